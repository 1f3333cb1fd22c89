#include "tools/brissel/conversion/host_form.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tools/brissel/conversion/yc_rows.h"

namespace {

using namespace brissel::tool;

TEST(YcScale, EveryEightBitValueComesBackExactly) {
  for (bool full : {false, true}) {
    for (int v = 0; v < 256; ++v) {
      const uint8_t value = static_cast<uint8_t>(v);
      EXPECT_EQ(LumaOfYc(YcLuma(value, full), full), value) << v << " full " << full;
      EXPECT_EQ(ChromaOfYc(YcChroma(value, full), full), value) << v << " full " << full;
    }
  }
}

struct AnchorCase {
  bool full;
  uint8_t luma, chroma;
  int16_t ycLuma, ycChroma;
};

class YcAnchors : public testing::TestWithParam<AnchorCase> {};

TEST_P(YcAnchors, BlackIsZeroWhiteIs4096ChromaSpans2048EachWay) {
  const AnchorCase& c = GetParam();
  EXPECT_EQ(YcLuma(c.luma, c.full), c.ycLuma);
  EXPECT_EQ(YcChroma(c.chroma, c.full), c.ycChroma);
}

INSTANTIATE_TEST_SUITE_P(Cases, YcAnchors,
                         testing::Values(AnchorCase{false, 16, 128, 0, 0},
                                         AnchorCase{false, 235, 240, 4096, 2048},
                                         AnchorCase{false, 0, 16, -299, -2048},
                                         AnchorCase{false, 255, 255, 4470, 2322},
                                         AnchorCase{true, 0, 0, 0, -2056},
                                         AnchorCase{true, 255, 255, 4096, 2040}));

TEST(HostBlack, ComesOutAsEachFormsBlack) {
  std::vector<uint8_t> ycBlack(6, 0);
  uint8_t yuy2Black[2] = {0x00, 0x80};
  PlanarFrame out;
  FromHostForm(ycBlack.data(), 6, 1, 1, HostForm::kYc, false, ChromaLayout::k444, &out);
  EXPECT_EQ(std::vector<uint8_t>({out.y[0], out.cb[0], out.cr[0]}),
            std::vector<uint8_t>({16, 128, 128}));
  FromHostForm(ycBlack.data(), 6, 1, 1, HostForm::kYc, true, ChromaLayout::k420, &out);
  EXPECT_EQ(out.y[0], 0);
  FromHostForm(yuy2Black, 2, 1, 1, HostForm::kYuy2, false, ChromaLayout::k422, &out);
  EXPECT_EQ(std::vector<uint8_t>({out.y[0], out.cb[0], out.cr[0]}),
            std::vector<uint8_t>({0, 128, 128}));
}

TEST(Yuy2Row, IsLumaThenCbOnEvenAndCrOnOddPixels) {
  const uint8_t y[3] = {10, 20, 50}, cb[2] = {30, 60}, cr[2] = {40, 70};
  uint8_t out[6];
  PlanarRowToYuy2(y, cb, cr, 1, 3, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6),
            std::vector<uint8_t>({10, 30, 20, 40, 50, 60}));
}

TEST(Yuy2Row, FromFullChromaTakesTheRoundedMeanOfEachPair) {
  const uint8_t y[3] = {0, 0, 0}, cb[3] = {10, 21, 99}, cr[3] = {200, 201, 7};
  uint8_t out[6];
  PlanarRowToYuy2(y, cb, cr, 0, 3, out);
  EXPECT_EQ(out[1], 16);   // (10 + 21 + 1) / 2
  EXPECT_EQ(out[3], 201);  // (200 + 201 + 1) / 2
  EXPECT_EQ(out[5], 99);   // the odd width's last pixel alone
}

PlanarFrame NoiseFrame(int width, int height, ChromaLayout layout) {
  std::mt19937 random(width * 1000 + height);
  PlanarFrame frame;
  frame.Reshape(width, height, layout);
  for (auto* plane : {&frame.y, &frame.cb, &frame.cr}) {
    for (uint8_t& b : *plane) b = static_cast<uint8_t>(random());
  }
  return frame;
}

// Host rows with room to spare after each row, as in the host's buffers.
PlanarFrame ThroughHostForm(const PlanarFrame& in, HostForm form, bool fullRange,
                            ChromaLayout outLayout) {
  const size_t stride = static_cast<size_t>(in.width + 3) * PixelSizeOf(form);
  std::vector<uint8_t> image(stride * in.height, 0xEE);
  ToHostForm(in, form, fullRange, image.data(), stride);
  PlanarFrame out;
  FromHostForm(image.data(), stride, in.width, in.height, form, fullRange, outLayout,
               &out);
  return out;
}

PlanarFrame ThroughHostForm(const PlanarFrame& in, HostForm form, bool fullRange) {
  return ThroughHostForm(in, form, fullRange, FormLayoutOf(form));
}

struct RoundTripCase {
  ChromaLayout layout;
  HostForm form;
  int width, height;
};

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

// In the input's own layout the output is the input; in the form's, taking
// the repeated chroma back out gives the input's chroma. Luma always comes
// back as it was.
TEST_P(RoundTrip, GivesBackEveryInputSampleUnchanged) {
  const RoundTripCase& c = GetParam();
  for (const auto& [full, outLayout] :
       {std::pair{false, c.layout}, std::pair{true, c.layout},
        std::pair{false, FormLayoutOf(c.form)}}) {
    const PlanarFrame in = NoiseFrame(c.width, c.height, c.layout);
    const PlanarFrame out = ThroughHostForm(in, c.form, full, outLayout);
    ASSERT_EQ(out.layout, outLayout);
    EXPECT_EQ(out.y, in.y);
    const ChromaShift inShift = ShiftOf(in.layout), outShift = ShiftOf(out.layout);
    for (int row = 0; row < in.chromaHeight(); ++row) {
      for (int k = 0; k < in.chromaWidth(); ++k) {
        const int x = k << inShift.x, y = row << inShift.y;
        const size_t at = static_cast<size_t>(row) * in.chromaWidth() + k;
        const size_t outAt =
            static_cast<size_t>(y >> outShift.y) * out.chromaWidth() + (x >> outShift.x);
        EXPECT_EQ(out.cb[outAt], in.cb[at]) << "Cb " << k << "," << row;
        const bool lostCr =
            c.form == HostForm::kYuy2 && (c.width & 1) && k == in.chromaWidth() - 1;
        if (!lostCr) {
          EXPECT_EQ(out.cr[outAt], in.cr[at]) << "Cr " << k << "," << row;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundTrip,
    testing::Values(RoundTripCase{ChromaLayout::k444, HostForm::kYc, 7, 5},
                    RoundTripCase{ChromaLayout::k422, HostForm::kYc, 7, 5},
                    RoundTripCase{ChromaLayout::k420, HostForm::kYc, 7, 5},
                    RoundTripCase{ChromaLayout::k420, HostForm::kYc, 1, 1},
                    RoundTripCase{ChromaLayout::k422, HostForm::kYuy2, 8, 3},
                    RoundTripCase{ChromaLayout::k422, HostForm::kYuy2, 7, 3},
                    RoundTripCase{ChromaLayout::k420, HostForm::kYuy2, 8, 5},
                    RoundTripCase{ChromaLayout::k420, HostForm::kYuy2, 9, 6}));

TEST(RoundTrip, OddYuy2WidthRepeatsTheCrBeforeTheLastPixel) {
  const PlanarFrame in = NoiseFrame(5, 2, ChromaLayout::k422);
  const PlanarFrame out = ThroughHostForm(in, HostForm::kYuy2, false);
  for (int row = 0; row < 2; ++row) EXPECT_EQ(out.cr[row * 3 + 2], in.cr[row * 3 + 1]);
  const PlanarFrame narrow =
      ThroughHostForm(NoiseFrame(1, 2, ChromaLayout::k422), HostForm::kYuy2, false);
  EXPECT_EQ(narrow.cr, std::vector<uint8_t>({128, 128}));
}

// Subsampling takes the sample at the pair's first pixel: the left column,
// the upper row.
TEST(Subsampling, TakesTheChromaOfEachPairsFirstPixel) {
  const PlanarFrame in = NoiseFrame(5, 3, ChromaLayout::k444);
  const PlanarFrame out = ThroughHostForm(in, HostForm::kYc, false, ChromaLayout::k420);
  ASSERT_EQ(out.cb.size(), 3u * 2u);
  for (int m = 0; m < 2; ++m) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(out.cb[m * 3 + k], in.cb[2 * m * 5 + 2 * k]) << k << "," << m;
      EXPECT_EQ(out.cr[m * 3 + k], in.cr[2 * m * 5 + 2 * k]) << k << "," << m;
    }
  }
}

// The chosen routines (libyuv's where the build has it) against the plain
// rows: every layout and form, odd sizes, rows split at even rows as
// threads split them, host rows between sentinel bytes.
struct SplitCase {
  ChromaLayout layout;
  HostForm form;
  int width, height;
};

class FastRows : public testing::TestWithParam<SplitCase> {};

TEST_P(FastRows, WriteWhatThePlainRowsWrite) {
  const SplitCase& c = GetParam();
  const PlanarFrame in = NoiseFrame(c.width, c.height, c.layout);
  const size_t stride = static_cast<size_t>(c.width + 5) * PixelSizeOf(c.form) + 1;
  std::vector<uint8_t> fast(stride * c.height + 64, 0xEE), plain = fast;
  const int split = (c.height / 3) & ~1;
  for (bool full : {false, true}) {
    ToHostRows(in, c.form, full, {fast.data() + 32, stride}, 0, split);
    ToHostRows(in, c.form, full, {fast.data() + 32, stride}, split, c.height);
    ToHostRowsPlain(in, c.form, full, {plain.data() + 32, stride}, 0, c.height);
    ASSERT_EQ(fast, plain) << "into the host form, full range " << full;
    for (ChromaLayout outLayout :
         {ChromaLayout::k420, ChromaLayout::k422, ChromaLayout::k444}) {
      PlanarFrame a, b;
      a.Reshape(c.width, c.height, outLayout);
      b.Reshape(c.width, c.height, outLayout);
      FromHostRows({fast.data() + 32, stride}, c.form, full, 0, split, &a);
      FromHostRows({fast.data() + 32, stride}, c.form, full, split, c.height, &a);
      FromHostRowsPlain({plain.data() + 32, stride}, c.form, full, 0, c.height, &b);
      EXPECT_EQ(a.y, b.y);
      EXPECT_EQ(a.cb, b.cb);
      EXPECT_EQ(a.cr, b.cr);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FastRows,
    testing::Values(SplitCase{ChromaLayout::k420, HostForm::kYuy2, 67, 13},
                    SplitCase{ChromaLayout::k420, HostForm::kYuy2, 64, 12},
                    SplitCase{ChromaLayout::k422, HostForm::kYuy2, 67, 9},
                    SplitCase{ChromaLayout::k422, HostForm::kYuy2, 2, 1},
                    SplitCase{ChromaLayout::k444, HostForm::kYuy2, 33, 7},
                    SplitCase{ChromaLayout::k420, HostForm::kYc, 67, 13},
                    SplitCase{ChromaLayout::k444, HostForm::kYc, 1, 3}));

// The vector YC rows against the plain ones: every 8-bit value, any
// 16-bit YC value on the way back, widths around the 8-pixel step, both
// chroma widths and ranges, outputs between sentinel bytes. Only 64-bit x86
// builds have them; the others leave the test out rather than skip it, as a
// skip under Wine starts GoogleTest's watcher thread (tests/CMakeLists.txt).
#if defined(__x86_64__)
TEST(YcVectorRows, WriteWhatThePlainRowsWrite) {
  if (!HasYcVectorRows()) GTEST_SKIP() << "no vector YC rows in this build or processor";
  std::mt19937 random(7);
  constexpr size_t kPad = 16;
  for (int width : {1, 7, 8, 9, 15, 16, 17, 263}) {
    for (int shift : {0, 1}) {
      for (bool full : {false, true}) {
        std::vector<uint8_t> y(width), cb(width), cr(width);
        for (int x = 0; x < width; ++x) {
          y[x] = static_cast<uint8_t>(x);
          cb[x] = static_cast<uint8_t>(255 - x);
          cr[x] = static_cast<uint8_t>(random());
        }
        std::vector<uint8_t> fast(6 * width + 2 * kPad, 0xEE), plain = fast;
        PlanarRowToYcVector(y.data(), cb.data(), cr.data(), shift, width, full,
                            fast.data() + kPad);
        PlanarRowToYc(y.data(), cb.data(), cr.data(), shift, width, full,
                      plain.data() + kPad);
        ASSERT_EQ(fast, plain) << "into YC, width " << width << " shift " << shift;

        std::vector<uint8_t> yc(6 * width);
        for (uint8_t& b : yc) b = static_cast<uint8_t>(random());
        for (bool chroma : {true, false}) {
          std::vector<uint8_t> out[2][3];
          for (int k = 0; k < 2; ++k) {
            for (auto& plane : out[k]) plane.assign(width + 2 * kPad, 0xEE);
            uint8_t* cbOut = chroma ? out[k][1].data() + kPad : nullptr;
            uint8_t* crOut = chroma ? out[k][2].data() + kPad : nullptr;
            (k ? YcRowToPlanar : YcRowToPlanarVector)(
                yc.data(), width, full, shift, out[k][0].data() + kPad, cbOut, crOut);
          }
          for (int plane = 0; plane < 3; ++plane) {
            ASSERT_EQ(out[0][plane], out[1][plane])
                << "out of YC, plane " << plane << " width " << width << " shift "
                << shift;
          }
        }
      }
    }
  }
}
#endif

}  // namespace
