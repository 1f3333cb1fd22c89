// The plug-in built beside the test program, loaded once for the suite.
#ifndef BRISSEL_TESTS_PLUGIN_PLUGIN_FIXTURE_H
#define BRISSEL_TESTS_PLUGIN_PLUGIN_FIXTURE_H

#include <string>

#include "devhost/plugin_library.h"

// The loaded plug-in file; the test fails at once when it cannot be loaded.
const devhost::PluginLibrary& Plugin();
const FilterDescriptor& PluginDescriptor();

// Makes Plugin() load `path` from its next call on, unloading the file in
// use. Call it only between tests.
void UsePluginFile(const std::string& path);

// The test build of the plug-in file beside the program whose kernel
// cascade starts at `kernelSet` (a set's name): tarvek-sse2.auf for "SSE2".
std::string PluginBuiltForKernelSet(const char* kernelSet);

#endif  // BRISSEL_TESTS_PLUGIN_PLUGIN_FIXTURE_H
