// Which row-kernel set the loaded plug-in file runs, read from the file's
// own memory after its first frame: the symbol list written beside the file
// when it was built says where its choice lives, and the address its export
// resolves to says where the file was loaded. The file carries nothing for
// this test, neither an export nor a look at its environment.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>

#include "devhost/filter_host.h"
#include "pixel/row_kernels.h"
#include "tests/plugin/plugin_fixture.h"
#include "tests/support/kernel_set_rounds.h"
#include "tests/support/test_frame.h"

namespace {

// The file's symbols as built: name to address, from nm's "address type
// name" lines. 32-bit Windows puts an underscore before every name.
class FileSymbols {
 public:
  explicit FileSymbols(const std::string& path) {
    std::ifstream in(path);
    std::string address, type, name;
    while (in >> address >> type >> name) {
#if defined(_WIN32) && defined(__i386__)
      if (name[0] == '_') name.erase(0, 1);
#endif
      addresses_[name] = std::stoull(address, nullptr, 16);
    }
  }

  bool empty() const { return addresses_.empty(); }

  // Where the loaded file holds `variable` of the filter's unnamed
  // namespace, given where it holds `anchor`; null when it has none. The
  // compilers mangle such a name alike, but one may mark it as internal
  // ("L") or, once it has split an object into its fields, add a suffix.
  const void* Find(const std::string& variable, const void* anchor,
                   const std::string& anchorName) const {
    const uintptr_t shift =
        reinterpret_cast<uintptr_t>(anchor) - addresses_.at(anchorName);
    const std::string mangled = std::to_string(variable.size()) + variable + "E";
    for (const auto& [name, address] : addresses_) {
      const size_t scope = name.find("7brissel12_GLOBAL__N_1");
      if (scope != std::string::npos && name.find(mangled, scope) != std::string::npos) {
        return reinterpret_cast<const void*>(address + shift);
      }
    }
    return nullptr;
  }

 private:
  std::map<std::string, uint64_t> addresses_;
};

// Each round loads the file built for the round's set (reference_main.cpp);
// the file must run that set, and the shipped one the best the processor has.
TEST(KernelChoiceTest, LoadedFileRunsTheRoundsSet) {
  const devhost::PluginLibrary& plugin = Plugin();
  devhost::FilterHost host(PluginDescriptor(), {1, 0});
  host.SetBands({1, 0, 0, 0});
  TestFrame frame({8, 4, 8, 6, 6}, host.editHandle());
  host.Process(&frame.record);  // the first frame makes the choice

  const FileSymbols symbols(plugin.path() + ".symbols");
  ASSERT_FALSE(symbols.empty()) << "no symbol list beside " << plugin.path();
  const void* const anchor = plugin.Export(BRISSEL_EXPORT_YC);
  const auto* choice = static_cast<const std::atomic<int>*>(
      symbols.Find("gChoice", anchor, BRISSEL_EXPORT_YC));
  const auto* cascade = static_cast<const brissel::KernelCascadeEntry*>(
      symbols.Find("kCascade", anchor, BRISSEL_EXPORT_YC));
  ASSERT_TRUE(choice != nullptr && cascade != nullptr)
      << "the kernel choice is not in the symbols of " << plugin.path();

  ASSERT_GE(choice->load(), 0) << plugin.path();
  EXPECT_STREQ(cascade[choice->load()].set->name, RoundKernelSet().name) << plugin.path();
}

}  // namespace
