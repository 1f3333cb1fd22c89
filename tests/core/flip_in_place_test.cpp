#include "pixel/flip_in_place.h"

#include <gtest/gtest.h>

#include <string>

#include "host/pixel_forms.h"
#include "tests/support/test_frame.h"

namespace {

RowWorker FlipFor(int32_t pixelSize) {
  return brissel::IsYuy2(pixelSize) ? FlipInPlaceYuy2 : FlipInPlaceYc;
}

// One run: every thread index called, last index first, so that no slice
// depends on another having run before it.
void RunAllThreads(RowWorker routine, FrameRecord* frame, int threads) {
  for (int i = threads - 1; i >= 0; --i) routine(i, threads, nullptr, frame);
}

std::string Describe(const FrameShape& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) + " in " +
         std::to_string(s.capacityWidth) + "x" + std::to_string(s.capacityHeight) +
         " pixelSize " + std::to_string(s.pixelSize) + " offset " +
         std::to_string(s.startOffset);
}

const FrameShape kShapes[] = {
    // Odd and even heights, with and without capacity padding.
    {10, 0, 10, 4, 6},
    {10, 1, 10, 4, 6},
    {10, 2, 10, 4, 6},
    {7, 5, 9, 6, 6},
    {7, 10, 7, 12, 2},
    {7, 11, 8, 11, 2},
    {13, 20, 16, 24, 2},
    // Width 0 moves nothing; an odd stride puts every other row off 4 bytes.
    {0, 6, 4, 6, 6},
    {5, 9, 5, 9, 2},
    {33, 7, 35, 9, 2},
    // Rows below and above 64 bytes, at unaligned starts.
    {3, 4, 3, 4, 2, 1},
    {11, 6, 12, 6, 6, 3},
    {32, 5, 33, 5, 2, 7},
    {50, 8, 51, 9, 6, 13},
    {641, 9, 644, 9, 2, 63},
    // Any pixelSize other than 2 is YC.
    {9, 7, 11, 8, 0},
    {9, 7, 11, 8, 7},
};

class FlipInPlaceTest : public testing::TestWithParam<std::tuple<FrameShape, int>> {};

TEST_P(FlipInPlaceTest, ExchangesRowPairsAndNothingElse) {
  const auto& [shape, threads] = GetParam();
  const std::string trace = Describe(shape) + " threads " + std::to_string(threads);
  TestFrame frame(shape);
  const FrameRecord before = frame.record;

  RunAllThreads(FlipFor(shape.pixelSize), &frame.record, threads);

  EXPECT_EQ(frame.Image(0), ExpectedFlip(frame.initial[0], shape)) << trace;
  EXPECT_EQ(frame.Image(1), frame.initial[1]) << trace;
  EXPECT_TRUE(SameRecord(before, frame.record)) << trace;
  EXPECT_TRUE(frame.GuardsIntact()) << trace;
}

TEST_P(FlipInPlaceTest, TwoRunsRestoreTheFrame) {
  const auto& [shape, threads] = GetParam();
  TestFrame frame(shape);
  RunAllThreads(FlipFor(shape.pixelSize), &frame.record, threads);
  RunAllThreads(FlipFor(shape.pixelSize), &frame.record, threads);
  EXPECT_EQ(frame.Image(0), frame.initial[0]);
}

INSTANTIATE_TEST_SUITE_P(Shapes, FlipInPlaceTest,
                         testing::Combine(testing::ValuesIn(kShapes),
                                          testing::Values(1, 2, 3, 4, 6, 8)));

// Which rows one thread of a run exchanges on its own.
struct SliceCase {
  int32_t height;
  int threads;
  int index;
  std::vector<int32_t> topRows;  // each exchanged with its mirror row
};

class FlipSliceTest : public testing::TestWithParam<SliceCase> {};

TEST_P(FlipSliceTest, EachThreadExchangesOnlyItsOwnPairs) {
  const SliceCase& c = GetParam();
  const FrameShape shape = {4, c.height, 4, c.height, 6};
  TestFrame frame(shape);
  FlipInPlaceYc(c.index, c.threads, nullptr, &frame.record);

  Bytes expected = frame.initial[0];
  const size_t stride = frame.stride();
  for (int32_t top : c.topRows) {
    const int32_t bottom = c.height - 1 - top;
    std::copy_n(&frame.initial[0][bottom * stride], stride, &expected[top * stride]);
    std::copy_n(&frame.initial[0][top * stride], stride, &expected[bottom * stride]);
  }
  EXPECT_EQ(frame.Image(0), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Slices, FlipSliceTest,
    testing::Values(SliceCase{2, 8, 0, {0}}, SliceCase{2, 8, 1, {}},
                    SliceCase{2, 8, 7, {}}, SliceCase{5, 4, 0, {0}},
                    SliceCase{5, 4, 1, {1}}, SliceCase{5, 4, 2, {}},
                    SliceCase{10, 3, 0, {0}}, SliceCase{10, 3, 1, {1, 2}},
                    SliceCase{11, 3, 2, {3, 4}}, SliceCase{20, 6, 3, {5}},
                    SliceCase{20, 6, 5, {8, 9}}, SliceCase{1, 1, 0, {}},
                    SliceCase{6, 1, 0, {0, 1, 2}}));

}  // namespace
