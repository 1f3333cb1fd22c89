// Test programs whose routines must hold on every row-kernel set: the
// program's tests run once per set this processor has, best first.
#ifndef BRISSEL_TESTS_SUPPORT_KERNEL_SET_ROUNDS_H
#define BRISSEL_TESTS_SUPPORT_KERNEL_SET_ROUNDS_H

#include "pixel/row_kernels.h"

// Called before each round with the round's set and its place in
// AvailableRowKernels() (0: the best, which the shipped file chooses).
using KernelSetChosen = void (*)(const brissel::RowKernels& set, int place);

// The whole of a test program's main: GoogleTest repeats the selected tests
// once per set (times any --gtest_repeat), prints the set's name before each
// round and calls onSet. Returns what RUN_ALL_TESTS returns.
int RunTestsOnEveryKernelSet(int argc, char** argv, KernelSetChosen onSet);

// The set of the round that is running.
const brissel::RowKernels& RoundKernelSet();

#endif  // BRISSEL_TESTS_SUPPORT_KERNEL_SET_ROUNDS_H
