// The plug-in file called from threads in the floating-point states a host
// may set: it must not trap, the caption must read as usual, and the
// thread's x87 control word, MXCSR and x87 stack must be as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "devhost/filter_host.h"
#include "devhost/plugin_library.h"
#include "tests/support/test_frame.h"

#if defined(__i386__) || defined(__x86_64__)

namespace {

struct FloatState {
  uint16_t x87Control;
  uint32_t mxcsr;
};

struct StateCase {
  const char* name;
  FloatState state;
};

// The x87 environment as FNSTENV writes it, in 32-bit protected mode.
struct X87Environment {
  uint32_t control, status, tags, rest[4];
};

struct Seen {
  FloatState state;
  uint32_t x87Top;   // bits 11-13 of the status word
  uint32_t x87Tags;  // 0xFFFF: every register empty
};

// Sets `state`, makes the call, reads the state back and restores `normal`,
// all before anything else of the test runs in the set state.
template <typename Call>
Seen CallIn(const FloatState& state, const FloatState& normal, Call call) {
  __asm__ volatile("fninit\n\tfldcw %0\n\tldmxcsr %1" ::"m"(state.x87Control),
                   "m"(state.mxcsr));
  call();
  Seen seen;
  X87Environment env;
  __asm__ volatile("stmxcsr %0\n\tfnstenv %1" : "=m"(seen.state.mxcsr), "=m"(env));
  __asm__ volatile("fnclex\n\tfldcw %0\n\tldmxcsr %1" ::"m"(normal.x87Control),
                   "m"(normal.mxcsr));
  seen.state.x87Control = static_cast<uint16_t>(env.control);
  seen.x87Top = (env.status >> 11) & 7;
  seen.x87Tags = env.tags & 0xFFFF;
  return seen;
}

FloatState CurrentState() {
  FloatState state;
  __asm__ volatile("fnstcw %0\n\tstmxcsr %1" : "=m"(state.x87Control), "=m"(state.mxcsr));
  return state;
}

// "S.MMM0 sec" with one or more digits S and three M: what whole ticks give.
bool IsWholeMillisecondsCaption(const std::string& text) {
  const size_t n = text.size();
  if (n < 10 || text[n - 9] != '.' || text.compare(n - 5, 5, "0 sec") != 0) return false;
  for (size_t i = 0; i < n - 5; ++i) {
    if (i != n - 9 && (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

class FloatStateTest : public testing::TestWithParam<StateCase> {};

TEST_P(FloatStateTest, FramesAndCaptionLeaveTheStateAsItWas) {
  const FloatState state = GetParam().state;
  const FloatState normal = CurrentState();
  std::string error;
  auto plugin = devhost::PluginLibrary::Open(devhost::PluginBesideProgram(), &error);
  ASSERT_NE(plugin, nullptr) << error;

  // No runner: the whole frame, caption included, runs on this thread. The
  // timed frame is large enough for its 10,000 runs to take milliseconds:
  // a caption of zero ticks would not exercise the formatting's fractions.
  devhost::FilterHost timed(*plugin->Descriptor(), {0, 1});
  TestFrame flipped({160, 120, 160, 120, 2}, timed.editHandle());
  devhost::FilterHost banded(*plugin->Descriptor(), {0, 0});
  banded.SetBands({2, -1, 3, 0});
  TestFrame composed({9, 7, 16, 12, 6}, banded.editHandle());

  const Seen seen = CallIn(state, normal, [&] {
    timed.Process(&flipped.record);
    banded.Process(&composed.record);
  });

  EXPECT_EQ(seen.state.x87Control & 0x1F3F, state.x87Control & 0x1F3F);
  EXPECT_EQ(seen.state.mxcsr, state.mxcsr);
  EXPECT_EQ(seen.x87Tags, 0xFFFFu) << "values left on the x87 stack";
  EXPECT_EQ(seen.x87Top, 0u);
  EXPECT_TRUE(IsWholeMillisecondsCaption(timed.WindowTitle())) << timed.WindowTitle();
  EXPECT_EQ(flipped.Image(0), ExpectedFlip(flipped.initial[0], flipped.shape()));
  EXPECT_EQ(composed.record.height, 7 + 2);
}

// x87 control word: masks in bits 0-5, precision in 8-9, rounding in 10-11.
// MXCSR: masks in bits 7-12, rounding in 13-14, flush to zero in 15, denormals
// are zero in 6.
INSTANTIATE_TEST_SUITE_P(
    States, FloatStateTest,
    testing::Values(StateCase{"default", {0x037F, 0x1F80}},
                    StateCase{"precision_24_bits", {0x007F, 0x1F80}},
                    StateCase{"x87_exceptions_unmasked", {0x0340, 0x1F80}},
                    StateCase{"x87_unmasked_24_bits", {0x0040, 0x1F80}},
                    StateCase{"mxcsr_exceptions_unmasked", {0x037F, 0x0000}},
                    StateCase{"round_to_zero_flush_to_zero", {0x0F7F, 0xFFC0}},
                    StateCase{"both_unmasked", {0x0340, 0x0000}},
                    StateCase{"delphi_like", {0x1332, 0x1900}}),
    [](const testing::TestParamInfo<StateCase>& info) { return info.param.name; });

}  // namespace

#endif
