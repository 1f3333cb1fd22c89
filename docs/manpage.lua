-- Turns docs/brissel.md into the brissel(1) manual page (pandoc -t man):
-- the page's title becomes the NAME line, its sections the page's
-- sections; pictures are left out (the text says what they show), links
-- keep their text only, and a list of choices such as "yc|yuy2" may break
-- after each bar (a narrow table column cannot hold it whole). Sections
-- marked "repository only" (how to build and test from a checkout) are left
-- out, and so are the lines of examples that run the repository's scripts;
-- the examples name the installed command. Nothing else of the text
-- changes.

local function upper(inlines)
  return pandoc.text.upper(pandoc.utils.stringify(inlines))
end

function Header(header)
  if header.level == 2 then
    -- "brissel: what it is" gives "NAME", then "brissel - what it is".
    local name, summary = pandoc.utils.stringify(header.content):match("^(%S+):%s*(.+)$")
    return {
      pandoc.Header(1, "NAME"),
      pandoc.Para({pandoc.Str(name), pandoc.Space(), pandoc.Str("-"), pandoc.Space(),
                   pandoc.Str(summary)}),
    }
  end
  return pandoc.Header(header.level - 2, upper(header.content))
end

function Para(para)
  if #para.content == 1 and para.content[1].t == "Image" then return {} end
end

function Link(link)
  return link.content
end

function Code(code)
  if not code.text:find("|", 1, true) then return nil end
  local pieces = {}
  for piece in code.text:gmatch("[^|]*|?") do
    if piece ~= "" then
      table.insert(pieces, pandoc.Code(piece))
      table.insert(pieces, pandoc.RawInline("man", "\\:"))
    end
  end
  table.remove(pieces)
  return pieces
end


-- On a terminal man sets one long page that grows as the text needs, and
-- groff 1.22.4's tables warn that a cell of several lines "will not fit on
-- one page" unless the page has grown first: ask for the room.
function Table(tbl)
  return {pandoc.RawBlock("man", ".ne 10v"), tbl}
end

function CodeBlock(block)
  local lines = {}
  for line in (block.text .. "\n"):gmatch("(.-)\n") do
    if not line:match("^scripts/") then
      table.insert(lines, (line:gsub("build/native/bin/brissel", "brissel")))
    end
  end
  block.text = table.concat(lines, "\n")
  return block
end

local function IsRepositoryOnly(block)
  return block.t == "RawBlock" and block.text:find("repository only", 1, true)
end

-- Drops each marked section: the marker, its heading and what follows up to
-- the next heading.
function Pandoc(doc)
  local kept, skipping, inSection = {}, false, false
  for _, block in ipairs(doc.blocks) do
    if IsRepositoryOnly(block) then
      skipping, inSection = true, false
    elseif skipping and block.t == "Header" and inSection then
      skipping = false
    elseif skipping and block.t == "Header" then
      inSection = true
    end
    if not skipping and not IsRepositoryOnly(block) then table.insert(kept, block) end
  end
  doc.blocks = kept
  return doc
end
