#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "devhost/plugin_library.h"
#include "tests/pe/pe_image.h"

namespace {

class PeFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(ReadPeImage(devhost::PluginBesideProgram(), &image_, &error)) << error;
  }
  PeImage image_;
};

TEST_F(PeFileTest, IsA32BitX86Dll) {
  EXPECT_EQ(image_.machine, 0x14C);
  EXPECT_EQ(image_.optionalMagic, 0x10B);
  EXPECT_TRUE(image_.characteristics & 0x2000);
}

TEST_F(PeFileTest, ExportsExactlyTheFourNamesInOrdinalOrder) {
  EXPECT_EQ(image_.exportName, "tarvek.auf");
  std::vector<std::pair<std::string, uint32_t>> named;
  for (const PeExport& e : image_.exports) named.emplace_back(e.name, e.ordinal);
  std::sort(named.begin(), named.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  EXPECT_EQ(named,
            (std::vector<std::pair<std::string, uint32_t>>{{"GetFilterTable", 1},
                                                           {"GetFilterTable@0", 2},
                                                           {"GetFilterTableYUY2", 3},
                                                           {"GetFilterTableYUY2@0", 4}}));
}

TEST_F(PeFileTest, EachDecoratedNameIsAnAliasOfItsPlainName) {
  const auto addressOf = [this](const std::string& name) {
    for (const PeExport& e : image_.exports)
      if (e.name == name) return e.address;
    return 0u;
  };
  EXPECT_NE(addressOf("GetFilterTable"), 0u);
  EXPECT_EQ(addressOf("GetFilterTable@0"), addressOf("GetFilterTable"));
  EXPECT_NE(addressOf("GetFilterTableYUY2"), 0u);
  EXPECT_EQ(addressOf("GetFilterTableYUY2@0"), addressOf("GetFilterTableYUY2"));
}

TEST_F(PeFileTest, ImportsOnlyWindowsSystemDlls) {
  const std::vector<std::string> system = {"kernel32.dll", "user32.dll", "msvcrt.dll"};
  ASSERT_FALSE(image_.importedDlls.empty());
  for (std::string dll : image_.importedDlls) {
    std::transform(dll.begin(), dll.end(), dll.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_NE(std::find(system.begin(), system.end(), dll), system.end()) << dll;
  }
}

// Everything the file calls outside itself: what a DLL's start-up needs
// (turning thread calls off), the clock, the window caption and the look-up
// of the system's description of the caches (where the processor gives
// none, for the choice of store kind). Each exists on every Windows the
// editor runs on: a load-time import the system lacks would keep the whole
// file from loading, so anything newer is looked up when needed. Nothing of
// a C++ or thread runtime: no heap, locks, threads, TLS or exception
// handler, which would run inside the host's process.
TEST_F(PeFileTest, ImportsOnlyWhatTheFilterCallsAndEveryWindowsHas) {
  std::vector<std::string> imports = image_.importedFunctions;
  std::sort(imports.begin(), imports.end());
  EXPECT_EQ(imports, (std::vector<std::string>{
                         "KERNEL32.dll!DisableThreadLibraryCalls",
                         "KERNEL32.dll!GetModuleHandleA", "KERNEL32.dll!GetProcAddress",
                         "USER32.dll!SetWindowTextA", "msvcrt.dll!clock"}));
}

TEST_F(PeFileTest, HasNoThreadLocalStorage) { EXPECT_EQ(image_.tlsDirectorySize, 0u); }

// The file's entry point runs no constructors: every object of the filter
// must be constant-initialised, or it would silently stay zero.
TEST_F(PeFileTest, NeedsNoConstructors) { EXPECT_EQ(image_.constructorCount, 0); }

// The shipped file is stripped; its symbols and line tables are in the
// symbol file its debug link names, with that file's CRC-32, so that a
// debugger takes the file, and only that file, for it.
TEST_F(PeFileTest, IsStrippedAndLinkedToItsSymbolFile) {
  EXPECT_EQ(image_.debugLink, "tarvek.auf.debug");
  std::ifstream file(devhost::PluginBesideProgram() + ".debug", std::ios::binary);
  ASSERT_TRUE(file);
  const std::vector<unsigned char> symbols(std::istreambuf_iterator<char>(file), {});
  EXPECT_GT(symbols.size(), 0u);
  EXPECT_EQ(image_.debugLinkCrc, crc32(0, symbols.data(), symbols.size()));
}

}  // namespace
