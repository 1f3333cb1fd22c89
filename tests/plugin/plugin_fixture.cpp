/*
 * Opens the plug-in file on first use and keeps it for later calls. The path and library live in
 * function-local statics; choosing another file deletes the library and clears the pointer, so the
 * next Plugin() opens the new path. References and descriptors obtained before that change dangle
 * afterwards.
 */
#include "tests/plugin/plugin_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

namespace {

std::string& PluginPath() {
  static std::string path = devhost::PluginBesideProgram();
  return path;
}

// Deliberately never unloaded at exit: the suite uses it until the process
// ends. Only choosing another file unloads it.
devhost::PluginLibrary*& Loaded() {
  static devhost::PluginLibrary* library = nullptr;
  return library;
}

}  // namespace

const devhost::PluginLibrary& Plugin() {
  devhost::PluginLibrary*& library = Loaded();
  if (library == nullptr) {
    std::string error;
    // release() passes ownership to the static pointer, which UsePluginFile() later deletes.
    library = devhost::PluginLibrary::Open(PluginPath(), &error).release();
    if (library == nullptr) {
      ADD_FAILURE() << error;
      std::abort();
    }
  }
  return *library;
}

const FilterDescriptor& PluginDescriptor() { return *Plugin().Descriptor(); }

void UsePluginFile(const std::string& path) {
  delete Loaded();
  Loaded() = nullptr;
  PluginPath() = path;
}

std::string PluginBuiltForKernelSet(const char* kernelSet) {
  std::string path = devhost::PluginBesideProgram();
  std::string suffix = "-";
  for (const char* c = kernelSet; *c != '\0'; ++c) {
    suffix += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  // Inserted before the last dot, to keep the extension. A path without a dot would make insert()
  // throw.
  return path.insert(path.rfind('.'), suffix);
}
