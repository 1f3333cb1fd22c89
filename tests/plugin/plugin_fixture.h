// The plug-in built beside the test program, loaded once for the suite.
#ifndef BRISSEL_TESTS_PLUGIN_PLUGIN_FIXTURE_H
#define BRISSEL_TESTS_PLUGIN_PLUGIN_FIXTURE_H

#include "devhost/plugin_library.h"

// The loaded plug-in file; the test fails at once when it cannot be loaded.
const devhost::PluginLibrary& Plugin();
const FilterDescriptor& PluginDescriptor();

#endif  // BRISSEL_TESTS_PLUGIN_PLUGIN_FIXTURE_H
