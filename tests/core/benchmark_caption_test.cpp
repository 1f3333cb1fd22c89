// The caption's text against the C library's "%.4f sec" of ticks / 1000.0,
// the text it must reproduce, under the default floating-point state.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "process/benchmark.h"

namespace {

// The return builds a string from the array, so the formatter must end its text with a null within
// kBenchmarkCaptionSize.
std::string Formatted(int32_t ticks) {
  char caption[brissel::kBenchmarkCaptionSize];
  brissel::FormatBenchmarkCaption(ticks, caption);
  return caption;
}

std::string Printed(int32_t ticks) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f sec", ticks / 1000.0);
  return text;
}

TEST(BenchmarkCaptionTest, MatchesTheLibraryAtTheEdges) {
  // A tick counter that wraps between start and end: the unsigned difference is 0x140, so 320
  // ticks, or "0.3200 sec".
  const uint32_t wrapStart = 0xFFFFFF00u, wrapEnd = 0x40u;
  const int32_t cases[] = {0,
                           1,
                           999,
                           1000,
                           250,
                           -1,
                           -999,
                           -1000,
                           1001,
                           10000,
                           INT32_MAX,
                           INT32_MIN,
                           INT32_MIN + 1,
                           static_cast<int32_t>(wrapEnd - wrapStart)};
  for (int32_t ticks : cases) {
    EXPECT_EQ(Formatted(ticks), Printed(ticks)) << "ticks " << ticks;
  }
}

TEST(BenchmarkCaptionTest, MatchesTheLibraryOverARunOfTicks) {
  for (int32_t ticks = -200000; ticks <= 200000; ++ticks) {
    // ASSERT stops at the first mismatch instead of reporting up to 400001 of them.
    ASSERT_EQ(Formatted(ticks), Printed(ticks)) << "ticks " << ticks;
  }
  for (int64_t step = 0; step < 1000; ++step) {  // spread over the whole range
    // The 64-bit step makes the sum 64-bit. The last one, 999 x 4294967 - 2147483648 = 2143188385,
    // still fits an int32_t, so the cast loses nothing.
    const int32_t ticks = static_cast<int32_t>(INT32_MIN + step * 4294967);
    ASSERT_EQ(Formatted(ticks), Printed(ticks)) << "ticks " << ticks;
  }
}

}  // namespace
