-- Turns docs/brissel.md into the brissel(1) manual page (pandoc -t man):
-- the page's title becomes the NAME line, its sections the page's
-- sections; pictures are left out (the text says what they show), links
-- keep their text only, and each table becomes a list of tagged
-- paragraphs, its first column the tag (a table's narrow columns would
-- break option names at 80 columns). Sections marked "repository only"
-- (how to build, test and measure from a checkout) are left out. The
-- installed plug-in's path, given as the metadata "plugin-file", stands
-- for LIBDIR/brissel/tarvek.so. Nothing else of the text changes.

local pluginFile

local function upper(inlines)
  return pandoc.text.upper(pandoc.utils.stringify(inlines))
end

local function Meta(meta)
  pluginFile = pandoc.utils.stringify(meta["plugin-file"] or "LIBDIR/brissel/tarvek.so")
end

local function Header(header)
  if header.level == 2 then
    -- "brissel: what it does" gives "NAME", then "brissel - what it does".
    local name, summary = pandoc.utils.stringify(header.content):match("^(%S+):%s*(.+)$")
    return {
      pandoc.Header(1, "NAME"),
      pandoc.Para({pandoc.Str(name), pandoc.Space(), pandoc.Str("-"), pandoc.Space(),
                   pandoc.Str(summary)}),
    }
  end
  return pandoc.Header(header.level - 2, upper(header.content))
end

local function Para(para)
  if #para.content == 1 and para.content[1].t == "Image" then return {} end
end

local function Link(link)
  return link.content
end

local function Code(code)
  if code.text == "LIBDIR/brissel/tarvek.so" then return pandoc.Code(pluginFile) end
end

local function CellText(cell)
  return pandoc.utils.blocks_to_inlines(cell.contents)
end

-- A row "a | b | c" under the heads "x | y | z" gives the tag a and the
-- paragraph "b", then "z: c" where c is not empty.
local function Table(tbl)
  local heads = tbl.head.rows[1].cells
  local items = {}
  for _, body in ipairs(tbl.bodies) do
    for _, row in ipairs(body.body) do
      local text = pandoc.List(CellText(row.cells[2]))
      for i = 3, #row.cells do
        local value = CellText(row.cells[i])
        if #value > 0 then
          text:extend({pandoc.Str(";"), pandoc.Space(),
                       pandoc.Str(pandoc.utils.stringify(CellText(heads[i])) .. ":"),
                       pandoc.Space()})
          text:extend(value)
        end
      end
      table.insert(items, {CellText(row.cells[1]), {pandoc.Plain(text)}})
    end
  end
  return pandoc.DefinitionList(items)
end

local function IsRepositoryOnly(block)
  return block.t == "RawBlock" and block.text:find("repository only", 1, true)
end

-- Drops each marked section: the marker, its heading and what follows up to
-- the next heading.
local function Pandoc(doc)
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

-- The metadata first, so that Code knows the plug-in's path.
return {
  {Meta = Meta},
  {Header = Header, Para = Para, Link = Link, Code = Code, Table = Table, Pandoc = Pandoc},
}
