// The core suite links the filter itself: each round makes its routines use
// the round's kernel set.
#include "tests/support/kernel_set_rounds.h"

int main(int argc, char** argv) {
  return RunTestsOnEveryKernelSet(argc, argv, [](const brissel::RowKernels& set, int) {
    brissel::UseRowKernels(&set);
  });
}
