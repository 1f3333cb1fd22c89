// Each round loads the plug-in file whose kernel cascade starts at the
// round's set: the shipped file for the best set, a test build of the same
// sources for each lesser one. The file itself reads nothing to choose.
#include "tests/plugin/plugin_fixture.h"
#include "tests/support/kernel_set_rounds.h"

int main(int argc, char** argv) {
  return RunTestsOnEveryKernelSet(
      argc, argv, [](const brissel::RowKernels& set, int place) {
        UsePluginFile(place == 0 ? devhost::PluginBesideProgram()
                                 : PluginBuiltForKernelSet(set.name));
      });
}
