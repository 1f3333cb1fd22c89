/*
 * Parses a 32-bit PE file held wholly in memory and copies what the tests ask about into a
 * PeImage. The bytes go into a Reader first, then ReadHeaders checks the signatures and hands the
 * Reader its section table, without which no image-relative address can be turned into a file
 * offset. The debug link has to be read before the constructors are counted, since a file without
 * symbols sends that count to the linked symbol file. Helpers report bad input by throwing, and
 * ReadPeImage turns the exception into false and a message.
 */
#include "tests/pe/pe_image.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// Positions are file offsets, except in OffsetOf, which takes an address relative to the image
// base. Reads past the end throw.
class Reader {
 public:
  explicit Reader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  uint32_t U8(size_t at) const {
    Need(at, 1);
    return bytes_[at];
  }
  uint32_t U16(size_t at) const {
    Need(at, 2);
    // Little-endian: the bytes 4C 01 give 0x014C.
    return bytes_[at] | bytes_[at + 1] << 8;
  }
  uint32_t U32(size_t at) const { return U16(at) | U16(at + 2) << 16; }
  std::string Text(size_t at) const {
    std::string text;
    for (;; ++at) {
      // Checked for each byte, so a text without its closing zero ends in an exception at the end
      // of the file.
      Need(at, 1);
      if (bytes_[at] == 0) return text;
      text += static_cast<char>(bytes_[at]);
    }
  }

  std::string Name(size_t at, size_t n) const {
    Need(at, n);
    std::string name(reinterpret_cast<const char*>(&bytes_[at]), n);
    // A name that fills all n bytes has no zero; find then returns npos and substr keeps the whole
    // name.
    return name.substr(0, name.find('\0'));
  }

  void AddSection(uint32_t virtualAddress, uint32_t virtualSize, uint32_t rawOffset) {
    // Table order is kept because symbols refer to sections by number.
    sections_.push_back({virtualAddress, virtualSize, rawOffset});
  }
  uint32_t SectionAddress(size_t index) const {
    return sections_.at(index).virtualAddress;
  }
  size_t OffsetOf(uint32_t rva) const {
    for (const Section& s : sections_) {
      // With a section at 0x1000, of size 0x200 and stored at 0x400, the address 0x1010 becomes
      // offset 0x410.
      if (rva >= s.virtualAddress && rva < s.virtualAddress + s.virtualSize) {
        return rva - s.virtualAddress + s.rawOffset;
      }
    }
    throw std::runtime_error("address outside every section");
  }

 private:
  struct Section {
    uint32_t virtualAddress, virtualSize, rawOffset;
  };
  void Need(size_t at, size_t n) const {
    if (at + n > bytes_.size()) throw std::runtime_error("read past the end of the file");
  }
  std::vector<uint8_t> bytes_;
  std::vector<Section> sections_;
};

// Walks the name table and the ordinal table side by side, so a function exported without a name
// is not listed.
void ReadExports(const Reader& r, uint32_t directoryRva, PeImage* image) {
  const size_t dir = r.OffsetOf(directoryRva);
  image->exportName = r.Text(r.OffsetOf(r.U32(dir + 12)));
  image->ordinalBase = r.U32(dir + 16);
  const uint32_t nameCount = r.U32(dir + 24);
  const size_t functions = r.OffsetOf(r.U32(dir + 28));
  const size_t names = r.OffsetOf(r.U32(dir + 32));
  const size_t ordinals = r.OffsetOf(r.U32(dir + 36));
  for (uint32_t i = 0; i < nameCount; ++i) {
    // The ordinal table holds indexes into the function table, not final ordinals: with base 1,
    // index 0 is ordinal 1 and takes the first address.
    const uint32_t index = r.U16(ordinals + 2 * i);
    image->exports.push_back({r.Text(r.OffsetOf(r.U32(names + 4 * i))),
                              index + image->ordinalBase, r.U32(functions + 4 * index)});
  }
}

void ReadImports(const Reader& r, uint32_t directoryRva, PeImage* image) {
  for (size_t entry = r.OffsetOf(directoryRva);; entry += 20) {
    const uint32_t nameRva = r.U32(entry + 12);
    // The directory has no count; an entry without a DLL name ends it.
    if (nameRva == 0) return;
    const std::string dll = r.Text(r.OffsetOf(nameRva));
    image->importedDlls.push_back(dll);
    // The lookup table names each function; bit 31 marks an ordinal.
    for (size_t lookup = r.OffsetOf(r.U32(entry));; lookup += 4) {
      const uint32_t item = r.U32(lookup);
      if (item == 0) break;
      // A named item points at a two-byte hint followed by the name, hence the + 2. Item
      // 0x80000005 is recorded as "DLL!#5".
      image->importedFunctions.push_back(dll + "!" +
                                         (item & 0x80000000u
                                              ? "#" + std::to_string(item & 0xFFFF)
                                              : r.Text(r.OffsetOf(item) + 2)));
    }
  }
}

// The COFF header, at the PE signature: where the symbol table starts and
// how many symbols it holds; the string table follows it.
struct Coff {
  // File offset of the signature. The header proper starts four bytes later, so its fields at 8
  // and 12 are read at 12 and 16.
  size_t pe;
  size_t Symbols(const Reader& r) const { return r.U32(pe + 12); }
  uint32_t SymbolCount(const Reader& r) const { return r.U32(pe + 16); }
  size_t Strings(const Reader& r) const { return Symbols(r) + 18 * SymbolCount(r); }
};

// Checks the signatures and reads the section table into the reader.
Coff ReadHeaders(Reader& r) {
  if (r.U16(0) != 0x5A4D) throw std::runtime_error("no MZ header");
  const Coff coff{r.U32(0x3C)};
  if (r.U32(coff.pe) != 0x00004550) throw std::runtime_error("no PE signature");
  const uint32_t sectionCount = r.U16(coff.pe + 6);
  // The optional header's size varies, so it is read from the file: 24 covers the signature and
  // the COFF header.
  const size_t sectionTable = coff.pe + 24 + r.U16(coff.pe + 20);
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const size_t s = sectionTable + 40 * i;
    r.AddSection(r.U32(s + 12), r.U32(s + 8), r.U32(s + 20));
  }
  return coff;
}

// A section's name: eight bytes, or "/N" for a longer one at offset N of the
// string table.
std::string SectionName(const Reader& r, const Coff& coff, size_t section) {
  const std::string name = r.Name(section, 8);
  if (name.empty() || name[0] != '/') return name;
  // "/4" names the first string, since offsets also count the table's own four-byte size field.
  // The debug link section needs this form, its name being 14 characters long.
  return r.Text(coff.Strings(r) + std::stoul(name.substr(1)));
}

// The debug link: the symbol file's name, padded to 4 bytes, then its CRC-32.
void ReadDebugLink(const Reader& r, const Coff& coff, PeImage* image) {
  const size_t sectionTable = coff.pe + 24 + r.U16(coff.pe + 20);
  for (uint32_t i = 0; i < r.U16(coff.pe + 6); ++i) {
    const size_t s = sectionTable + 40 * i;
    if (SectionName(r, coff, s) != ".gnu_debuglink") continue;
    const size_t at = r.U32(s + 20);
    image->debugLink = r.Text(at);
    // Rounds the name and its closing zero up to a multiple of 4: 16 characters put the CRC at 20,
    // 15 put it at 16.
    image->debugLinkCrc = r.U32(at + (image->debugLink.size() + 4) / 4 * 4);
  }
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// The linker's list of constructors, -1, the constructors, 0, found through
// the COFF symbol table of `symbols` (the file itself, or its symbol file,
// whose sections lie at the same addresses) and read from `image`. Returns
// how many there are, -1 without the list.
int CountConstructors(const Reader& image, const Reader& symbols, const Coff& coff) {
  const size_t table = coff.Symbols(symbols);
  const size_t strings = coff.Strings(symbols);
  // Byte 17 of a symbol counts the auxiliary records after it; they must be skipped, or they would
  // be read as symbols.
  for (uint32_t i = 0; i < coff.SymbolCount(symbols);
       i += 1 + symbols.U8(table + 18 * i + 17)) {
    const size_t symbol = table + 18 * i;
    // Four leading zero bytes mean the name is in the string table, as any name over eight
    // characters must be.
    const std::string name = symbols.U32(symbol) == 0
                                 ? symbols.Text(strings + symbols.U32(symbol + 4))
                                 : symbols.Name(symbol, 8);
    const uint32_t section = symbols.U16(symbol + 12);
    // Section numbers start at 1, and 0 marks a symbol that is not defined here.
    if (name != "___CTOR_LIST__" || section == 0) continue;
    // The symbol's value is relative to its section. Only the address comes from the symbols; the
    // list itself is read from the image.
    size_t entry =
        image.OffsetOf(symbols.SectionAddress(section - 1) + symbols.U32(symbol + 8));
    // The increment comes before each read and so steps over the leading -1: the list -1, A, B, 0
    // gives 2.
    int count = 0;
    while (image.U32(entry += 4) != 0) ++count;
    return count;
  }
  return -1;
}

// The stripped file's symbols are in the symbol file its debug link names,
// beside it.
int CountConstructors(const Reader& r, const Coff& coff, const std::string& path,
                      const PeImage& image) {
  // Symbols in the file itself take precedence. With neither symbols nor a link, the search runs
  // over an empty table and gives -1.
  if (coff.SymbolCount(r) != 0 || image.debugLink.empty()) {
    return CountConstructors(r, r, coff);
  }
  const size_t slash = path.find_last_of("/\\");
  // A path without a slash leaves the folder empty, so the symbol file is sought in the current
  // directory.
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  Reader symbols(FileBytes(folder + image.debugLink));
  // Also fills the section table of `symbols`, which the count needs for the list's address.
  const Coff symbolsCoff = ReadHeaders(symbols);
  return CountConstructors(r, symbols, symbolsCoff);
}

}  // namespace

// After a failure *image may be partly filled; *error is written only then.
bool ReadPeImage(const std::string& path, PeImage* image, std::string* error) {
  try {
    Reader r(FileBytes(path));
    const Coff coff = ReadHeaders(r);
    const size_t pe = coff.pe;
    image->machine = r.U16(pe + 4);
    image->characteristics = r.U16(pe + 22);
    const size_t optional = pe + 24;
    image->optionalMagic = r.U16(optional);
    // The directory offset below holds for PE32 alone, so other formats must stop here.
    if (image->optionalMagic != 0x10B) throw std::runtime_error("not a PE32 image");
    const size_t directories = optional + 96;
    ReadExports(r, r.U32(directories), image);
    ReadImports(r, r.U32(directories + 8), image);
    // Each directory is an address and a size, four bytes each; entry 9 is the TLS directory.
    image->tlsDirectorySize = r.U32(directories + 9 * 8 + 4);
    ReadDebugLink(r, coff, image);
    image->constructorCount = CountConstructors(r, coff, path, *image);
  } catch (const std::exception& e) {
    *error = path + ": " + e.what();
    return false;
  }
  return true;
}
