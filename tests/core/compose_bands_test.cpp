/*
 * Runs the band-composing routines on small test frames and compares the whole work image with a
 * reference result, then checks some layouts pixel by pixel. Composed does the common work: it
 * builds a frame and an instance, calls the YUY2 or YC routine for all thread indexes and keeps
 * the record as it was before. Image 0 is the source and image 1 the destination, while
 * frame.initial holds both as they were before the run. The last test searches for the frame
 * height at which streaming stores begin and composes on both sides of it.
 */
#include "pixel/compose_bands.h"

#include <gtest/gtest.h>

#include <string>

#include "pixel/row_kernels.h"
#include "tests/support/test_frame.h"

namespace {

// Bands are given as top, bottom, left, right: positive values add black pads outside the picture,
// negative ones mask its edge without shrinking the output. A nonzero flip mirrors the result
// vertically, bands included.
struct ComposeCase {
  const char* name;
  FrameShape shape;
  Bands bands;
  int32_t flip;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on failure, instead
// of the raw bytes of the struct.
void PrintTo(const ComposeCase& c, std::ostream* os) { *os << c.name; }

class ComposeBandsTest : public testing::TestWithParam<std::tuple<ComposeCase, int>> {};

// Composes one frame with every thread index of a run, last index first.
struct Composed {
  // The instance points at arrays local to this constructor, so the routines may use it only
  // during the loop below; just the frame and the record outlive it.
  explicit Composed(const ComposeCase& c, int threads) : frame(c.shape) {
    int32_t bands[4] = {c.bands[0], c.bands[1], c.bands[2], c.bands[3]};
    int32_t switches[2] = {c.flip, 0};
    FilterInstance instance = {};
    instance.bandValues = bands;
    instance.switchValues = switches;
    const RowWorker routine = c.shape.pixelSize == 2 ? ComposeBandsYuy2 : ComposeBandsYc;
    // Taken before the first call, so that a routine changing the record itself can be detected
    // afterwards.
    before = frame.record;
    for (int i = threads - 1; i >= 0; --i) routine(i, threads, &instance, &frame.record);
  }
  TestFrame frame;
  FrameRecord before;
};

TEST_P(ComposeBandsTest, WritesTheBandedFrameIntoWorkImageOnly) {
  const auto& [c, threads] = GetParam();
  const std::string trace = std::string(c.name) + ", threads " + std::to_string(threads);
  Composed run(c, threads);
  const TestFrame& frame = run.frame;

  // The reference also takes the old work image, because bytes outside the composed area must keep
  // their earlier contents.
  EXPECT_EQ(frame.Image(1), ExpectedCompose(frame.initial[0], frame.initial[1], c.shape,
                                            c.bands, c.flip != 0))
      << trace;
  EXPECT_EQ(frame.Image(0), frame.initial[0]) << trace;
  EXPECT_TRUE(SameRecord(run.before, frame.record)) << trace;
  EXPECT_TRUE(frame.GuardsIntact()) << trace;
}

// YUY2 rounds left and right towards zero to even values, and does so before the masks are
// applied. With width 4, left -3 and right -1, the masks become 2 and 0 columns, so columns 2 and
// 3 stay visible; unrounded, they would cover all 4.
const ComposeCase kCases[] = {
    {"no bands copies", {10, 8, 30, 20, 6}, {0, 0, 0, 0}, 0},
    {"no bands copies mirrored", {10, 8, 30, 20, 6}, {0, 0, 0, 0}, 1},
    {"pads on every side", {10, 8, 30, 20, 6}, {5, 3, 4, 7}, 0},
    {"pads on every side mirrored", {10, 8, 30, 20, 6}, {5, 3, 4, 7}, 1},
    {"YUY2 pads round down to even", {10, 8, 30, 20, 2}, {5, 3, 4, 7}, 1},
    {"YUY2 left pad 1 is no pad", {10, 8, 30, 20, 2}, {0, 0, 1, 0}, 1},
    {"YUY2 left mask 1 is no mask", {10, 8, 30, 20, 2}, {0, 0, -1, 0}, 0},
    {"YUY2 right 1 and -1", {10, 8, 30, 20, 2}, {0, 0, 0, 1}, 0},
    {"YUY2 odd width, pad and mask", {5, 4, 9, 6, 2}, {0, 0, 3, -3}, 0},
    {"YUY2 masks round before covering", {4, 3, 4, 3, 2}, {0, 0, -3, -1}, 0},
    {"YUY2 masks cover the width", {6, 3, 6, 3, 2}, {0, 0, -3, -4}, 1},
    {"YC one left pad", {3, 2, 5, 2, 6}, {0, 0, 1, 0}, 0},
    {"masks cover the height", {4, 3, 4, 3, 6}, {-2, -1, 0, 0}, 1},
    {"top pad of a short frame mirrored", {4, 2, 4, 4, 6}, {2, 0, 0, 0}, 1},
    {"top mask and bottom pad mirrored", {4, 3, 6, 4, 6}, {-1, 1, 0, 0}, 1},
    {"empty picture with pads", {4, 0, 6, 3, 2}, {2, 1, 1, 2}, 0},
    {"empty picture without pads", {4, 0, 6, 3, 6}, {0, 0, 2, 2}, 0},
    {"masks on every side", {10, 8, 30, 20, 6}, {-5, -3, -4, -6}, 1},
    {"YUY2 masks on every side", {11, 9, 13, 9, 2}, {-2, -3, -5, -3}, 0},
    {"unaligned YC", {37, 9, 41, 12, 6, 5}, {1, 2, -3, 3}, 1},
    {"unaligned YUY2", {129, 7, 150, 9, 2, 33}, {2, -3, 17, -5}, 0},
    {"wide rows", {700, 5, 720, 8, 2, 1}, {0, 3, 18, -20}, 1},
};

// Seven threads outnumber the output rows of the smaller cases, so some thread indexes there have
// nothing to do.
INSTANTIATE_TEST_SUITE_P(Cases, ComposeBandsTest,
                         testing::Combine(testing::ValuesIn(kCases),
                                          testing::Values(1, 2, 3, 7)));

// A few layouts spelled out pixel by pixel, so the table above does not
// rest on the expected-result function alone.
bool IsBlack(const Bytes& image, const TestFrame& f, int row, int column) {
  const size_t p = PixelBytesOf(f.shape().pixelSize);
  const uint8_t* pixel = &image[row * f.stride() + column * p];
  for (size_t b = 0; b < p; ++b) {
    // A YUY2 pixel is a luma byte followed by a chroma byte, and neutral chroma is 0x80, not zero.
    // YC black is zero throughout.
    const uint8_t black = (p == 2 && b == 1) ? 0x80 : 0x00;
    if (pixel[b] != black) return false;
  }
  return true;
}

// Compares with the source as it was before the run, so damage to the source image cannot hide a
// wrong pixel.
bool Shows(const Bytes& image, const TestFrame& f, int row, int column, int sourceRow,
           int sourceColumn) {
  const size_t p = PixelBytesOf(f.shape().pixelSize);
  return std::equal(&image[row * f.stride() + column * p],
                    &image[row * f.stride() + (column + 1) * p],
                    &f.initial[0][sourceRow * f.stride() + sourceColumn * p]);
}

// Left 3 rounds to a pad of 2 and right -3 to a mask of 2. The output is 5 + 2 = 7 columns: two
// black, source columns 0 to 2, then two black.
TEST(ComposeBandsLayoutTest, Yuy2OddWidthWithLeftPadAndRightMask) {
  Composed run({"", {5, 2, 9, 2, 2}, {0, 0, 3, -3}, 0}, 1);
  const Bytes out = run.frame.Image(1);
  for (int row = 0; row < 2; ++row) {
    EXPECT_TRUE(IsBlack(out, run.frame, row, 0));
    EXPECT_TRUE(IsBlack(out, run.frame, row, 1));
    for (int x = 0; x < 3; ++x) EXPECT_TRUE(Shows(out, run.frame, row, 2 + x, row, x));
    EXPECT_TRUE(IsBlack(out, run.frame, row, 5));
    // Byte 14 starts column 7, the first one past the output. Rounding the odd width of 7 up to 8
    // would overwrite it.
    EXPECT_TRUE(IsBlack(out, run.frame, row, 6));
    EXPECT_EQ(out[row * run.frame.stride() + 14],
              run.frame.initial[1][row * run.frame.stride() + 14]);
  }
}

// Unflipped, the rows would be black mask, source 1, source 2, black pad. The flip reverses all
// four, so the pad comes out on top.
TEST(ComposeBandsLayoutTest, MirroredBandsSwapEnds) {
  // Height 3, top mask 1, bottom pad 1, flip on.
  Composed run({"", {2, 3, 2, 4, 6}, {-1, 1, 0, 0}, 1}, 2);
  const Bytes out = run.frame.Image(1);
  for (int x = 0; x < 2; ++x) {
    EXPECT_TRUE(IsBlack(out, run.frame, 0, x));  // the bottom pad
    EXPECT_TRUE(Shows(out, run.frame, 1, x, 2, x));
    EXPECT_TRUE(Shows(out, run.frame, 2, x, 1, x));
    EXPECT_TRUE(IsBlack(out, run.frame, 3, x));  // masked source row 0
  }
}

TEST(ComposeBandsLayoutTest, ThreadsBeyondTheRowsWriteNothing) {
  const ComposeCase c = {"", {4, 3, 4, 3, 6}, {0, 0, 0, 0}, 0};
  TestFrame frame(c.shape);
  int32_t bands[4] = {0, 0, 0, 0};
  int32_t switches[2] = {0, 0};
  FilterInstance instance = {};
  instance.bandValues = bands;
  instance.switchValues = switches;
  // With 3 rows for 7 threads, indexes 3 to 6 get no row, so the work image must stay as it was.
  // Composed is not used here because it runs all the indexes.
  for (int i = 3; i < 7; ++i) ComposeBandsYc(i, 7, &instance, &frame.record);
  EXPECT_EQ(frame.Image(1), frame.initial[1]);
  ComposeBandsYc(1, 7, &instance, &frame.record);
  const Bytes out = frame.Image(1);
  EXPECT_TRUE(Shows(out, frame, 1, 0, 1, 0));
  // Index 1 owns row 1 alone, so row 0 still holds its old bytes.
  EXPECT_TRUE(
      std::equal(out.begin(), out.begin() + frame.stride(), frame.initial[1].begin()));
}

// Frames of input plus output just under and just at the size from which a
// run of 3 threads streams, composed with the round's kernel set: the plain
// stores on one side of the threshold and the streaming ones on the other
// leave the same bytes. Rows of over 2048 bytes, longer than any kernel's
// short-run path.
TEST(ComposeBandsStoresTest, BothStoreKindsLeaveTheSameBytesAroundTheThreshold) {
  constexpr int kThreads = 3;
  const Bands bands = {3, 2, 5, 7};  // left and right round down to 4 and 6
  const int32_t width = 1100, columns = width + 4 + 6;
  // Bytes of output plus input at 2 bytes a pixel; the output has 3 + 2 more rows and 10 more
  // columns. Height 1 gives 6 x 1110 x 2 + 1100 x 2 = 15520.
  const auto touched = [&](int32_t height) {
    return static_cast<size_t>(height + 3 + 2) * columns * 2 +
           static_cast<size_t>(height) * width * 2;
  };
  int32_t height = 1;
  while (!brissel::WritesAroundCaches(touched(height), kThreads)) height *= 2;
  // Doubling stopped at the first power of two that streams; halving steps now lower it to the
  // smallest such height. If that were 100, the search would go from 128 to 112, 104 and 100.
  for (int32_t step = height / 2; step > 0; step /= 2) {
    if (brissel::WritesAroundCaches(touched(height - step), kThreads)) height -= step;
  }
  for (const int32_t h : {height - 1, height}) {
    const FrameShape shape = {width, h, columns + 3, h + 5, 2, 1};
    const std::string trace = "height " + std::to_string(h);
    // Neighbouring heights differ in parity, so one of the two runs is mirrored and the other is
    // not.
    Composed run({"", shape, bands, h % 2}, kThreads);
    EXPECT_EQ(run.frame.Image(1),
              ExpectedCompose(run.frame.initial[0], run.frame.initial[1], shape, bands,
                              h % 2 != 0))
        << trace;
    EXPECT_TRUE(run.frame.GuardsIntact()) << trace;
  }
}

}  // namespace
