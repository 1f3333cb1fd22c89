/*
 * Checks how units are divided into contiguous slices, one per thread, over whole runs and for
 * single calls with unusable or very large arguments.
 */
#include "host/slice_range.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using brissel::SliceOf;
using Slices = std::vector<std::pair<int32_t, int32_t>>;  // one per thread

struct SliceCase {
  int32_t units;
  int32_t threads;
  Slices expected;  // {0, 0} for a thread with nothing to do
};

class SliceRangeTest : public testing::TestWithParam<SliceCase> {};

TEST_P(SliceRangeTest, SplitsUnitsContiguouslyAmongThreads) {
  const SliceCase& c = GetParam();
  Slices slices;
  for (int32_t i = 0; i < c.threads; ++i) {
    const brissel::SliceRange s = SliceOf(c.units, i, c.threads);
    // The bounds of an empty slice aren't part of the check, so they are normalised to {0, 0}.
    slices.push_back(s.empty() ? std::make_pair(0, 0) : std::make_pair(s.begin, s.end));
  }
  EXPECT_EQ(slices, c.expected);
}

// With at least as many units as threads, the cuts fall at units * i / threads, rounded down: 5
// among 3 gives 0, 1, 3, 5. With fewer, the first threads take one unit each.
INSTANTIATE_TEST_SUITE_P(
    Cases, SliceRangeTest,
    testing::Values(
        SliceCase{1, 8, {{0, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        SliceCase{2, 4, {{0, 1}, {1, 2}, {0, 0}, {0, 0}}},
        SliceCase{5, 3, {{0, 1}, {1, 3}, {3, 5}}},
        SliceCase{10, 6, {{0, 1}, {1, 3}, {3, 5}, {5, 6}, {6, 8}, {8, 10}}},
        SliceCase{3, 7, {{0, 1}, {1, 2}, {2, 3}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        SliceCase{9, 2, {{0, 4}, {4, 9}}}, SliceCase{7, 1, {{0, 7}}},
        SliceCase{0, 3, {{0, 0}, {0, 0}, {0, 0}}}, SliceCase{4, 0, {}}));

TEST(SliceRangeTest, NoThreadOrEmptyFrameDividesNothing) {
  EXPECT_TRUE(SliceOf(4, 0, 0).empty());
  EXPECT_TRUE(SliceOf(0, 0, 1).empty());
  EXPECT_TRUE(SliceOf(5, -1, 2).empty());
}

TEST(SliceRangeTest, LargeFramesDoNotOverflow) {
  // 2,000,000,000 * 7 doesn't fit in 32 bits, so the cut needs a wider product.
  const brissel::SliceRange last = SliceOf(2000000000, 7, 8);
  EXPECT_EQ(last.begin, 1750000000);
  EXPECT_EQ(last.end, 2000000000);
}

}  // namespace
