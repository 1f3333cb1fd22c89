#include "tests/pe/pe_image.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

class Reader {
 public:
  explicit Reader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  uint32_t U8(size_t at) const {
    Need(at, 1);
    return bytes_[at];
  }
  uint32_t U16(size_t at) const {
    Need(at, 2);
    return bytes_[at] | bytes_[at + 1] << 8;
  }
  uint32_t U32(size_t at) const { return U16(at) | U16(at + 2) << 16; }
  std::string Text(size_t at) const {
    std::string text;
    for (;; ++at) {
      Need(at, 1);
      if (bytes_[at] == 0) return text;
      text += static_cast<char>(bytes_[at]);
    }
  }

  std::string Name(size_t at, size_t n) const {
    Need(at, n);
    std::string name(reinterpret_cast<const char*>(&bytes_[at]), n);
    return name.substr(0, name.find('\0'));
  }

  void AddSection(uint32_t virtualAddress, uint32_t virtualSize, uint32_t rawOffset) {
    sections_.push_back({virtualAddress, virtualSize, rawOffset});
  }
  uint32_t SectionAddress(size_t index) const {
    return sections_.at(index).virtualAddress;
  }
  size_t OffsetOf(uint32_t rva) const {
    for (const Section& s : sections_) {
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

void ReadExports(const Reader& r, uint32_t directoryRva, PeImage* image) {
  const size_t dir = r.OffsetOf(directoryRva);
  image->exportName = r.Text(r.OffsetOf(r.U32(dir + 12)));
  image->ordinalBase = r.U32(dir + 16);
  const uint32_t nameCount = r.U32(dir + 24);
  const size_t functions = r.OffsetOf(r.U32(dir + 28));
  const size_t names = r.OffsetOf(r.U32(dir + 32));
  const size_t ordinals = r.OffsetOf(r.U32(dir + 36));
  for (uint32_t i = 0; i < nameCount; ++i) {
    const uint32_t index = r.U16(ordinals + 2 * i);
    image->exports.push_back({r.Text(r.OffsetOf(r.U32(names + 4 * i))),
                              index + image->ordinalBase, r.U32(functions + 4 * index)});
  }
}

void ReadImports(const Reader& r, uint32_t directoryRva, PeImage* image) {
  for (size_t entry = r.OffsetOf(directoryRva);; entry += 20) {
    const uint32_t nameRva = r.U32(entry + 12);
    if (nameRva == 0) return;
    const std::string dll = r.Text(r.OffsetOf(nameRva));
    image->importedDlls.push_back(dll);
    // The lookup table names each function; bit 31 marks an ordinal.
    for (size_t lookup = r.OffsetOf(r.U32(entry));; lookup += 4) {
      const uint32_t item = r.U32(lookup);
      if (item == 0) break;
      image->importedFunctions.push_back(dll + "!" +
                                         (item & 0x80000000u
                                              ? "#" + std::to_string(item & 0xFFFF)
                                              : r.Text(r.OffsetOf(item) + 2)));
    }
  }
}

// The linker's list of constructors, found through the COFF symbol table:
// -1, the constructors, 0. Returns how many there are, -1 without the list.
int CountConstructors(const Reader& r, size_t pe) {
  const size_t symbols = r.U32(pe + 12);
  const uint32_t symbolCount = r.U32(pe + 16);
  const size_t strings = symbols + 18 * symbolCount;
  for (uint32_t i = 0; i < symbolCount; i += 1 + r.U8(symbols + 18 * i + 17)) {
    const size_t symbol = symbols + 18 * i;
    const std::string name =
        r.U32(symbol) == 0 ? r.Text(strings + r.U32(symbol + 4)) : r.Name(symbol, 8);
    const uint32_t section = r.U16(symbol + 12);
    if (name != "___CTOR_LIST__" || section == 0) continue;
    size_t entry = r.OffsetOf(r.SectionAddress(section - 1) + r.U32(symbol + 8));
    int count = 0;
    while (r.U32(entry += 4) != 0) ++count;
    return count;
  }
  return -1;
}

}  // namespace

bool ReadPeImage(const std::string& path, PeImage* image, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "cannot open " + path;
    return false;
  }
  try {
    Reader r(std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {}));
    if (r.U16(0) != 0x5A4D) throw std::runtime_error("no MZ header");
    const size_t pe = r.U32(0x3C);
    if (r.U32(pe) != 0x00004550) throw std::runtime_error("no PE signature");
    image->machine = r.U16(pe + 4);
    const uint32_t sectionCount = r.U16(pe + 6);
    const uint32_t optionalSize = r.U16(pe + 20);
    image->characteristics = r.U16(pe + 22);
    const size_t optional = pe + 24;
    image->optionalMagic = r.U16(optional);
    if (image->optionalMagic != 0x10B) throw std::runtime_error("not a PE32 image");
    const size_t directories = optional + 96;
    for (uint32_t i = 0; i < sectionCount; ++i) {
      const size_t s = optional + optionalSize + 40 * i;
      r.AddSection(r.U32(s + 12), r.U32(s + 8), r.U32(s + 20));
    }
    ReadExports(r, r.U32(directories), image);
    ReadImports(r, r.U32(directories + 8), image);
    image->tlsDirectorySize = r.U32(directories + 9 * 8 + 4);
    image->constructorCount = CountConstructors(r, pe);
  } catch (const std::exception& e) {
    *error = path + ": " + e.what();
    return false;
  }
  return true;
}
