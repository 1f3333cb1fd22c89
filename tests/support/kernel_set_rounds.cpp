/*
 * Stretches GoogleTest's repeat count to cover the kernel sets and lets a listener select one at
 * the start of each iteration. RoundKernelSet() dereferences gRoundSet, which is null until the
 * first iteration starts.
 */
#include "tests/support/kernel_set_rounds.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

const brissel::RowKernels* gRoundSet = nullptr;

class KernelSetRounds : public testing::EmptyTestEventListener {
 public:
  explicit KernelSetRounds(KernelSetChosen onSet)
      : sets_(brissel::AvailableRowKernels()), onSet_(onSet) {}

  void OnTestIterationStart(const testing::UnitTest&, int iteration) override {
    // With 3 sets and --gtest_repeat=2, iteration 4 of 0 to 5 takes place 1.
    const int place = iteration % sets_.count;
    std::printf("[ KERNELS  ] %s\n", sets_.sets[place]->name);
    std::fflush(stdout);
    gRoundSet = sets_.sets[place];
    onSet_(*sets_.sets[place], place);
  }

  int count() const { return sets_.count; }

 private:
  const brissel::RowKernelList sets_;
  const KernelSetChosen onSet_;
};

}  // namespace

const brissel::RowKernels& RoundKernelSet() { return *gRoundSet; }

int RunTestsOnEveryKernelSet(int argc, char** argv, KernelSetChosen onSet) {
  testing::InitGoogleTest(&argc, argv);
  KernelSetRounds* rounds = new KernelSetRounds(onSet);
  // Must follow InitGoogleTest, which reads --gtest_repeat from the arguments.
  GTEST_FLAG_SET(repeat, GTEST_FLAG_GET(repeat) * rounds->count());
  testing::UnitTest::GetInstance()->listeners().Append(rounds);  // owns it
  return RUN_ALL_TESTS();
}
