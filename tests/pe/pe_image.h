// A reader for the parts of a PE image that decide how Windows loads a DLL
// and what it offers: the headers, the export table, the imports, the TLS
// directory, the linker's list of constructors (through the symbols of the
// file or of the symbol file beside it) and the debug link.
#ifndef BRISSEL_TESTS_PE_PE_IMAGE_H
#define BRISSEL_TESTS_PE_PE_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

struct PeExport {
  std::string name;
  uint32_t ordinal;
  uint32_t address;  // relative to the image base
};

struct PeImage {
  uint16_t machine = 0;          // 0x14C: i386
  uint16_t characteristics = 0;  // 0x2000: a DLL
  uint16_t optionalMagic = 0;    // 0x10B: PE32
  std::string exportName;        // the export directory's own name
  uint32_t ordinalBase = 0;
  std::vector<PeExport> exports;  // in the order of the name table
  std::vector<std::string> importedDlls;
  std::vector<std::string> importedFunctions;  // "DLL!name", in table order
  uint32_t tlsDirectorySize = 0;               // 0: no TLS set-up or callbacks at load
  int constructorCount = -1;                   // in the linker's list; -1: no list found
  std::string debugLink;                       // the symbol file's name; empty: none
  uint32_t debugLinkCrc = 0;                   // the CRC-32 of the symbol file's bytes
};

// Parses the file; on a malformed file returns false and sets *error.
bool ReadPeImage(const std::string& path, PeImage* image, std::string* error);

#endif  // BRISSEL_TESTS_PE_PE_IMAGE_H
