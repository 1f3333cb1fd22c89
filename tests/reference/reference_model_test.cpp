// The reference model on the filter's own worked examples, so that the
// model that judges the plug-in is itself held to the rules and not only to
// the plug-in's agreement.
#include "fuzz/reference_model.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using reference::Bands;
using reference::Bytes;
using reference::FrameInput;
using reference::FrameOutcome;
using reference::Model;
using reference::Path;

// A frame whose picture bytes count up from 1 and whose padding is 0xEE.
FrameInput Frame(int32_t width, int32_t height, int32_t capacityWidth,
                 int32_t capacityHeight, int32_t pixelSize, Bands bands) {
  // The flip and a host runner are on by default, so an example without bands takes the flip path
  // and counts one runner call.
  FrameInput in;
  in.bands = bands;
  in.flipSwitch = 1;
  in.hostRunner = true;
  in.width = width;
  in.height = height;
  in.capacityWidth = capacityWidth;
  in.capacityHeight = capacityHeight;
  in.pixelSize = pixelSize;
  const size_t bytes = reference::BufferBytes(capacityWidth, capacityHeight, pixelSize);
  const size_t stride = size_t(capacityWidth) * reference::PixelBytes(pixelSize);
  in.edit.assign(bytes, 0xEE);
  // The counter wraps from 255 to 0, so bytes repeat in larger frames; comparing rows by content
  // needs a frame small enough for its rows to differ.
  uint8_t next = 1;
  for (int32_t row = 0; row < height; ++row) {
    for (size_t b = 0; b < size_t(width) * reference::PixelBytes(pixelSize); ++b) {
      // Rows start a capacity width apart. The "outside_contract" row is 31 wide in 30, so each
      // row runs one pixel into the next; its last ends at pixel 241 of 600, still inside the
      // buffer.
      in.edit[row * stride + b] = next++;
    }
  }
  // A fill unlike the edit padding shows which work bytes the model left alone.
  in.work.assign(bytes, 0x77);
  return in;
}

// One worked example. Ten columns with YUY2 pads of 11 and 9 give a width of 28, not 30: each pad
// counts rounded down to even, as 10 and 8, while the written controls stay odd.
struct Reconciliation {
  const char* name;
  int32_t width, height, capacityWidth, capacityHeight, pixelSize;
  Bands bands;
  Bands written;
  // One refresh for each kind of band reduced: "pad_and_mask_steps" cuts a pad from 15 to 12 and a
  // mask from 10 to 8, hence 2.
  size_t refreshes;
  int32_t newWidth, newHeight;
  Path path;
};

void PrintTo(const Reconciliation& r, std::ostream* os) { *os << r.name; }

class ModelReconciliationTest : public testing::TestWithParam<Reconciliation> {};

TEST_P(ModelReconciliationTest, WritesBackRefreshesAndResizesAsTheExamplesSay) {
  const Reconciliation& r = GetParam();
  const FrameOutcome out = Model(
      Frame(r.width, r.height, r.capacityWidth, r.capacityHeight, r.pixelSize, r.bands));
  EXPECT_EQ(out.bands, r.written);
  EXPECT_EQ(out.refreshes.size(), r.refreshes);
  // With two refreshes the first may show controls only partly reduced; the last must show the
  // final ones.
  if (!out.refreshes.empty()) {
    EXPECT_EQ(out.refreshes.back(), r.written);
  }
  EXPECT_EQ(out.width, r.newWidth);
  EXPECT_EQ(out.height, r.newHeight);
  EXPECT_EQ(out.path, r.path);
  // Only composition swaps the two buffers; a flip works in place and an untouched frame has
  // nothing to swap.
  EXPECT_EQ(out.exchanged, r.path == Path::kBands);
  EXPECT_EQ(out.runnerCalls, r.path == Path::kNone ? 0 : 1);
}

// YC 10 x 8 in 30 x 20 unless the row says otherwise.
// One case a line, kept so by hand.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Examples, ModelReconciliationTest,
    testing::Values(
        Reconciliation{"fits", 10, 8, 30, 20, 6, {5, 3, 4, 7}, {5, 3, 4, 7}, 0, 21, 16, Path::kBands},
        Reconciliation{"yuy2_pads_rounded", 10, 8, 30, 20, 2, {5, 3, 4, 7}, {5, 3, 4, 7}, 0, 20, 16, Path::kBands},
        Reconciliation{"yuy2_right_reduced", 10, 8, 30, 20, 2, {0, 0, 11, 11}, {0, 0, 11, 9}, 1, 28, 8, Path::kBands},
        Reconciliation{"bottom_gives_way", 10, 8, 30, 20, 6, {10, 10, 0, 0}, {10, 2, 0, 0}, 1, 10, 20, Path::kBands},
        Reconciliation{"top_alone_too_big", 10, 8, 30, 20, 6, {15, 5, 0, 0}, {12, 0, 0, 0}, 1, 10, 20, Path::kBands},
        Reconciliation{"pad_fills_exactly", 10, 8, 30, 16, 6, {8, 0, 0, 0}, {8, 0, 0, 0}, 0, 10, 16, Path::kBands},
        Reconciliation{"pad_and_mask_steps", 10, 8, 30, 20, 6, {-10, 15, 0, 0}, {-8, 12, 0, 0}, 2, 10, 20, Path::kBands},
        Reconciliation{"bottom_mask_gives_way", 10, 8, 30, 20, 6, {-5, -6, 0, 0}, {-5, -3, 0, 0}, 1, 10, 8, Path::kBands},
        Reconciliation{"masks_cover_exactly", 10, 8, 30, 20, 6, {-4, -4, 0, 0}, {-4, -4, 0, 0}, 0, 10, 8, Path::kBands},
        Reconciliation{"yuy2_left_mask_alone_too_big", 10, 8, 30, 20, 2, {0, 0, -12, -3}, {0, 0, -10, 0}, 1, 10, 8, Path::kBands},
        Reconciliation{"every_kind_reduced", 10, 8, 30, 20, 6, {20, 20, -20, -20}, {12, 0, -10, 0}, 2, 10, 20, Path::kBands},
        Reconciliation{"pad_reduced_to_nothing", 10, 8, 30, 8, 6, {5, 0, 0, 0}, {0, 0, 0, 0}, 1, 10, 8, Path::kFlip},
        Reconciliation{"masks_keep_the_size", 10, 8, 30, 20, 6, {-5, -3, -4, -7}, {-5, -3, -4, -6}, 1, 10, 8, Path::kBands},
        Reconciliation{"yuy2_odd_pad_rounds_away", 10, 8, 30, 20, 2, {0, 0, 1, 0}, {0, 0, 1, 0}, 0, 10, 8, Path::kBands},
        Reconciliation{"outside_contract", 31, 8, 30, 20, 6, {5, 0, 0, 0}, {5, 0, 0, 0}, 0, 31, 8, Path::kNone}),
    [](const testing::TestParamInfo<Reconciliation>& info) { return std::string(info.param.name); });
// clang-format on

// The stored rows of the composed frame: which source row each shows, -1
// for a black row.
std::vector<int> StoredRows(const FrameInput& in, const FrameOutcome& out) {
  // Compares whole picture widths from the left edge, so it suits only frames without side bands.
  // A row that matches no source row counts as black, whatever it holds.
  const size_t p = reference::PixelBytes(in.pixelSize);
  const size_t stride = size_t(in.capacityWidth) * p;
  std::vector<int> rows;
  for (int32_t r = 0; r < out.height; ++r) {
    const uint8_t* stored = &out.work[r * stride];
    int shown = -1;
    for (int32_t s = 0; s < in.height; ++s) {
      if (std::equal(stored, stored + size_t(in.width) * p, &in.edit[s * stride]))
        shown = s;
    }
    rows.push_back(shown);
  }
  return rows;
}

TEST(ModelComposition, MirrorsTheBandsWithThePicture) {
  // Unflipped, two rows under a top pad of two would read black, black, 0, 1. The flip reverses
  // the whole list, pad included, to 1, 0, black, black.
  FrameInput padded = Frame(3, 2, 3, 4, 6, {2, 0, 0, 0});
  EXPECT_EQ(StoredRows(padded, Model(padded)), (std::vector<int>{1, 0, -1, -1}));

  // The top mask blackens row 0 and the bottom pad adds a row: black, 1, 2, black, which the flip
  // turns into black, 2, 1, black.
  FrameInput masked = Frame(3, 3, 3, 4, 6, {-1, 1, 0, 0});
  EXPECT_EQ(StoredRows(masked, Model(masked)), (std::vector<int>{-1, 2, 1, -1}));
}

TEST(ModelComposition, Yuy2RowIsBlackPadThenSourceThenBlackMask) {
  // The odd values round down to even: the left pad of 3 adds 2 columns, giving a width of 7, and
  // the right mask of 3 hides 2 of the 5 source columns, leaving 3.
  FrameInput in = Frame(5, 1, 9, 1, 2, {0, 0, 3, -3});
  const FrameOutcome out = Model(in);
  ASSERT_EQ(out.width, 7);
  // One YUY2 pixel: luma 0 and the neutral chroma 0x80.
  const Bytes black = {0x00, 0x80};
  Bytes expected;
  for (int i = 0; i < 2; ++i) expected.insert(expected.end(), black.begin(), black.end());
  expected.insert(expected.end(), in.edit.begin(), in.edit.begin() + 6);  // columns 0..2
  for (int i = 0; i < 2; ++i) expected.insert(expected.end(), black.begin(), black.end());
  // Seven pixels of two bytes end at byte 14; the rest of the 9-pixel row keeps its fill.
  expected.insert(expected.end(), in.work.begin() + 14, in.work.end());  // untouched
  EXPECT_EQ(out.work, expected);
}

TEST(ModelFlip, ExchangesRowPairsAndKeepsTheMiddleAndPadding) {
  FrameInput in = Frame(2, 3, 3, 4, 2, {0, 0, 0, 0});
  const FrameOutcome out = Model(in);
  const size_t stride = 6;
  Bytes expected = in.edit;
  // Rows 0 and 2 trade their 4 picture bytes. Row 1 is the middle, and the 2 padding bytes that
  // end each 6-byte row stay.
  std::swap_ranges(expected.begin(), expected.begin() + 4, expected.begin() + 2 * stride);
  EXPECT_EQ(out.edit, expected);
  EXPECT_EQ(out.work, in.work);
}

TEST(ModelBenchmark, TimesTenThousandRunsUnlessSaving) {
  FrameInput in = Frame(4, 2, 4, 2, 2, {0, 0, 0, 0});
  in.benchmarkSwitch = 1;
  FrameOutcome timed = Model(in);
  // The model's own count: ten thousand timed runs and the real one.
  EXPECT_EQ(timed.runnerCalls, 10001);
  EXPECT_EQ(timed.querySavingCalls, 1);
  EXPECT_TRUE(timed.captionSet);

  // Any nonzero answer means saving, not just 1, and leaves only the real run.
  in.savingAnswer = 3;
  FrameOutcome saving = Model(in);
  EXPECT_EQ(saving.runnerCalls, 1);
  EXPECT_FALSE(saving.captionSet);

  // With no flip and no bands there is nothing to time, so saving is not even asked about, though
  // the benchmark switch is still on.
  in.flipSwitch = 0;
  FrameOutcome idle = Model(in);
  EXPECT_EQ(idle.runnerCalls, 0);
  EXPECT_EQ(idle.querySavingCalls, 0);
}

}  // namespace
