#include "tests/plugin/plugin_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

const devhost::PluginLibrary& Plugin() {
  static const devhost::PluginLibrary* library = [] {
    std::string error;
    // Deliberately never unloaded: the suite uses it until the process ends.
    devhost::PluginLibrary* opened =
        devhost::PluginLibrary::Open(devhost::PluginBesideProgram(), &error).release();
    if (opened == nullptr) {
      ADD_FAILURE() << error;
      std::abort();
    }
    return opened;
  }();
  return *library;
}

const FilterDescriptor& PluginDescriptor() { return *Plugin().Descriptor(); }
