/*
 * Sends pictures into the host's YC or YUY2 rows and back, and checks the samples at both ends.
 * Single-pixel helpers pin down the YC scale, and hand-written rows pin down the YUY2 byte order
 * and chroma averaging. Noise pictures then make the whole round trip, with chroma subsampled or
 * repeated as the layouts ask. Last, the plain rows serve as the reference for each other
 * available conversion and for the chosen one with its rows split in two, so the earlier tests
 * carry the later ones.
 */
#include "tools/brissel/conversion/host_form.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tools/brissel/conversion/row_conversions.h"

namespace {

using namespace brissel::tool;

// One pixel's YC luma and chroma words for 8-bit values, and back, through
// the plain rows.
struct YcPixel {
  int16_t luma, chroma;
};

// Low byte first. The bytes are joined as an unsigned value and then reinterpreted, so D5 FE
// becomes 0xFED5 and reads as -299.
int16_t WordAt(const uint8_t* at) {
  return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

YcPixel YcOf(uint8_t luma, uint8_t chroma, bool full) {
  uint8_t out[6];
  // The same byte serves as Cb and Cr, and the 0 is the chroma shift, one chroma sample per pixel.
  // The pixel is three words, luma, Cb and Cr, of which the Cr word is not looked at.
  PlanarRowToYc(&luma, &chroma, &chroma, 0, 1, full, out);
  return {WordAt(out), WordAt(out + 2)};
}

std::pair<uint8_t, uint8_t> BytesOf(YcPixel pixel, bool full) {
  uint8_t in[6];
  // Writes the three words low byte first, with the chroma word in both the Cb and the Cr place.
  for (int k = 0; k < 3; ++k) {
    const int16_t word = k == 0 ? pixel.luma : pixel.chroma;
    in[2 * k] = static_cast<uint8_t>(word & 0xff);
    in[2 * k + 1] = static_cast<uint8_t>((word >> 8) & 0xff);
  }
  uint8_t y, cb, cr;
  YcRowToPlanar(in, 1, full, 0, &y, &cb, &cr);
  return {y, cb};
}

// A whole picture into host rows, and host rows back into a picture of
// `layout`.
void ToHostForm(const PlanarFrame& in, HostForm form, bool fullRange, uint8_t* image,
                size_t stride) {
  // All rows in one call; ConvertedRows covers the calls that take part of them.
  ToHostRows(in, form, fullRange, {image, stride}, 0, in.height);
}

void FromHostForm(uint8_t* image, size_t stride, int width, int height, HostForm form,
                  bool fullRange, ChromaLayout layout, PlanarFrame* out) {
  // Has to come first: the host rows carry only an address and a stride, so the width and the
  // layout are taken from `out`, and its planes must already have their size.
  out->Reshape(width, height, layout);
  FromHostRows({image, stride}, form, fullRange, 0, height, out);
}

// Runs all 256 values in both ranges, so neither the scaling nor the rounding may merge two
// neighbouring values or shift one.
TEST(YcScale, EveryEightBitValueComesBackExactly) {
  for (bool full : {false, true}) {
    for (int v = 0; v < 256; ++v) {
      const uint8_t value = static_cast<uint8_t>(v);
      EXPECT_EQ(BytesOf(YcOf(value, value, full), full), std::pair(value, value))
          << v << " full " << full;
    }
  }
}

struct AnchorCase {
  bool full;
  uint8_t luma, chroma;
  int16_t ycLuma, ycChroma;
};

class YcAnchors : public testing::TestWithParam<AnchorCase> {};

// Fixes the absolute scale, which the round trip above can't see: a wrong factor used in both
// directions would still bring every byte back.
TEST_P(YcAnchors, BlackIsZeroWhiteIs4096ChromaSpans2048EachWay) {
  const AnchorCase& c = GetParam();
  const YcPixel pixel = YcOf(c.luma, c.chroma, c.full);
  EXPECT_EQ(pixel.luma, c.ycLuma);
  EXPECT_EQ(pixel.chroma, c.ycChroma);
}

// In limited range the values fit (v - 16) * 4096 / 219 for luma and (v - 128) * 2048 / 112 for
// chroma, rounded: luma 0 gives -299.25, so -299, and chroma 255 gives 2322.3, so 2322. In full
// range both use 4096 / 255, so chroma 0 gives -128 * 16.063 = -2056. Values outside the nominal
// range are kept, not clamped, on the way in.
INSTANTIATE_TEST_SUITE_P(Cases, YcAnchors,
                         testing::Values(AnchorCase{false, 16, 128, 0, 0},
                                         AnchorCase{false, 235, 240, 4096, 2048},
                                         AnchorCase{false, 0, 16, -299, -2048},
                                         AnchorCase{false, 255, 255, 4470, 2322},
                                         AnchorCase{true, 0, 0, 0, -2056},
                                         AnchorCase{true, 255, 255, 4096, 2040}));

TEST(HostBlack, ComesOutAsEachFormsBlack) {
  std::vector<uint8_t> ycBlack(6, 0);
  // One pixel: luma 0, then the neutral chroma byte 128.
  uint8_t yuy2Black[2] = {0x00, 0x80};
  PlanarFrame out;
  FromHostForm(ycBlack.data(), 6, 1, 1, HostForm::kYc, false, ChromaLayout::k444, &out);
  EXPECT_EQ(std::vector<uint8_t>({out.y[0], out.cb[0], out.cr[0]}),
            std::vector<uint8_t>({16, 128, 128}));
  FromHostForm(ycBlack.data(), 6, 1, 1, HostForm::kYc, true, ChromaLayout::k420, &out);
  EXPECT_EQ(out.y[0], 0);
  // Luma passes through YUY2 unscaled, so black stays 0 and does not become 16. A single pixel
  // stores only a Cb, so the Cr of 128 is filled in.
  FromHostForm(yuy2Black, 2, 1, 1, HostForm::kYuy2, false, ChromaLayout::k422, &out);
  EXPECT_EQ(std::vector<uint8_t>({out.y[0], out.cb[0], out.cr[0]}),
            std::vector<uint8_t>({0, 128, 128}));
}

TEST(Yuy2Row, IsLumaThenCbOnEvenAndCrOnOddPixels) {
  const uint8_t y[3] = {10, 20, 50}, cb[2] = {30, 60}, cr[2] = {40, 70};
  uint8_t out[6];
  // With a chroma shift of 1, three pixels share two chroma samples. The third pixel is an even
  // one and takes cb[1] = 60, while cr[1] = 70 has no pixel to go to.
  PlanarRowToYuy2(y, cb, cr, 1, 3, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6),
            std::vector<uint8_t>({10, 30, 20, 40, 50, 60}));
}

TEST(Yuy2Row, FromFullChromaTakesTheRoundedMeanOfEachPair) {
  const uint8_t y[3] = {0, 0, 0}, cb[3] = {10, 21, 99}, cr[3] = {200, 201, 7};
  uint8_t out[6];
  // A shift of 0 means one chroma sample per pixel, so pairs have to be averaged. The last Cr, 7,
  // is not stored at all.
  PlanarRowToYuy2(y, cb, cr, 0, 3, out);
  EXPECT_EQ(out[1], 16);   // (10 + 21 + 1) / 2
  EXPECT_EQ(out[3], 201);  // (200 + 201 + 1) / 2
  EXPECT_EQ(out[5], 99);   // the odd width's last pixel alone
}

PlanarFrame NoiseFrame(int width, int height, ChromaLayout layout) {
  // Seeded from the size, so each run and each call with the same arguments gives the same
  // picture, and a failure can be repeated.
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
  // Three spare pixels after each row make the stride differ from the row's length, so code that
  // takes one for the other reads or writes the wrong place.
  const size_t stride = static_cast<size_t>(in.width + 3) * PixelSizeOf(form);
  std::vector<uint8_t> image(stride * in.height, 0xEE);
  ToHostForm(in, form, fullRange, image.data(), stride);
  PlanarFrame out;
  FromHostForm(image.data(), stride, in.width, in.height, form, fullRange, outLayout,
               &out);
  return out;
}

// Reads the rows back in the layout that belongs to the form itself.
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
  // The input's own layout is tried in both ranges, the form's layout in limited range only.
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
        // The pixel where this chroma sample starts. For a 7x5 4:2:0 input, k = 2 and row = 1 is
        // sample 1 * 4 + 2 = 6 and starts at pixel (4, 2); in a 4:4:4 output that is sample 2 * 7
        // + 4 = 18.
        const int x = k << inShift.x, y = row << inShift.y;
        const size_t at = static_cast<size_t>(row) * in.chromaWidth() + k;
        const size_t outAt =
            static_cast<size_t>(y >> outShift.y) * out.chromaWidth() + (x >> outShift.x);
        EXPECT_EQ(out.cb[outAt], in.cb[at]) << "Cb " << k << "," << row;
        // With an odd YUY2 width the last pixel is an even one and carries Cb only. At width 7
        // that is k = 3, pixel 6; its Cr can't come back and is left out here.
        const bool lostCr =
            c.form == HostForm::kYuy2 && (c.width & 1) && k == in.chromaWidth() - 1;
        if (!lostCr) {
          EXPECT_EQ(out.cr[outAt], in.cr[at]) << "Cr " << k << "," << row;
        }
      }
    }
  }
}

// 4:4:4 is not paired with YUY2, because averaging each pair loses the single samples.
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
  // Width 5 has three chroma samples a row, and the third Cr was never stored, so it must equal
  // the second.
  for (int row = 0; row < 2; ++row) EXPECT_EQ(out.cr[row * 3 + 2], in.cr[row * 3 + 1]);
  const PlanarFrame narrow =
      ThroughHostForm(NoiseFrame(1, 2, ChromaLayout::k422), HostForm::kYuy2, false);
  // With one pixel there is no earlier Cr to repeat, so both rows get the neutral 128.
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
      // For k = 2, m = 1 this is output sample 5 and input sample 2 * 5 + 4 = 14. The odd last
      // column and row count as the first of a pair of their own.
      EXPECT_EQ(out.cb[m * 3 + k], in.cb[2 * m * 5 + 2 * k]) << k << "," << m;
      EXPECT_EQ(out.cr[m * 3 + k], in.cr[2 * m * 5 + 2 * k]) << k << "," << m;
    }
  }
}

struct SplitCase {
  // Used only by the split test; the other test goes through every layout for each case.
  ChromaLayout layout;
  HostForm form;
  int width, height;
};

// Every layout and form, odd sizes, and for the vector rows widths around
// their 8-pixel step (each way is run from and into every layout).
const SplitCase kSplitCases[] = {{ChromaLayout::k420, HostForm::kYuy2, 67, 13},
                                 {ChromaLayout::k420, HostForm::kYuy2, 64, 12},
                                 {ChromaLayout::k422, HostForm::kYuy2, 67, 9},
                                 {ChromaLayout::k422, HostForm::kYuy2, 2, 1},
                                 {ChromaLayout::k444, HostForm::kYuy2, 33, 7},
                                 {ChromaLayout::k420, HostForm::kYc, 67, 13},
                                 {ChromaLayout::k444, HostForm::kYc, 1, 3},
                                 {ChromaLayout::k444, HostForm::kYc, 7, 2},
                                 {ChromaLayout::k422, HostForm::kYc, 8, 2},
                                 {ChromaLayout::k444, HostForm::kYc, 9, 2},
                                 {ChromaLayout::k422, HostForm::kYc, 15, 2},
                                 {ChromaLayout::k444, HostForm::kYc, 16, 2},
                                 {ChromaLayout::k422, HostForm::kYc, 17, 2},
                                 {ChromaLayout::k444, HostForm::kYc, 263, 3},
                                 {ChromaLayout::k422, HostForm::kYc, 263, 3}};

constexpr ChromaLayout kLayouts[] = {ChromaLayout::k420, ChromaLayout::k422,
                                     ChromaLayout::k444};

// Host rows with room after each row and sentinel bytes around them.
struct HostRows {
  size_t stride;
  std::vector<uint8_t> bytes;
  // Leaves 32 sentinel bytes before the first row. The address is worked out on each call, so a
  // copied HostRows points into its own bytes.
  HostImage image() { return {bytes.data() + 32, stride}; }
};

HostRows HostRowsFor(const SplitCase& c) {
  // The extra byte makes the stride odd, so rows start at unaligned addresses: 67 YUY2 pixels give
  // 72 * 2 + 1 = 145.
  const size_t stride = static_cast<size_t>(c.width + 5) * PixelSizeOf(c.form) + 1;
  // The 64 extra bytes are the 32 before the rows and 32 after them.
  return {stride, std::vector<uint8_t>(stride * c.height + 64, 0xEE)};
}

PlanarFrame Shaped(const SplitCase& c, ChromaLayout layout) {
  PlanarFrame frame;
  frame.Reshape(c.width, c.height, layout);
  return frame;
}

void ExpectSamePlanes(const PlanarFrame& a, const PlanarFrame& b, const char* what) {
  EXPECT_EQ(a.y, b.y) << what;
  EXPECT_EQ(a.cb, b.cb) << what;
  EXPECT_EQ(a.cr, b.cr) << what;
}

class ConvertedRows : public testing::TestWithParam<SplitCase> {};

// Each way the build has and the processor runs, on every case it takes,
// against the plain rows: into the host form from every layout, and back
// out of any 16-bit values (host rows of noise) into every layout.
TEST_P(ConvertedRows, OfEveryWayAreWhatThePlainRowsWrite) {
  const SplitCase& c = GetParam();
  HostRows noise = HostRowsFor(c);
  std::mt19937 random(c.width);
  // Noise gives words that no 8-bit picture would produce, so the way out must also agree on
  // values beyond the 8-bit range.
  for (uint8_t& b : noise.bytes) b = static_cast<uint8_t>(random());
  for (const RowConversion* way : AvailableRowConversions()) {
    for (bool full : {false, true}) {
      for (ChromaLayout layout : kLayouts) {
        // A conversion may decline a form, layout or width, and is then not held to anything for
        // it.
        if (!way->takes(c.form, layout, c.width, 0)) continue;
        const PlanarFrame in = NoiseFrame(c.width, c.height, layout);
        // Both buffers start out identical and are compared whole, so a write into the spare room
        // or the sentinels counts as a difference.
        HostRows converted = HostRowsFor(c), plain = converted;
        way->toHost(in, c.form, full, converted.image(), 0, c.height);
        kPlainRows.toHost(in, c.form, full, plain.image(), 0, c.height);
        ASSERT_EQ(converted.bytes, plain.bytes) << way->name << " into the host form";
        PlanarFrame a = Shaped(c, layout), b = a;
        way->fromHost(noise.image(), c.form, full, 0, c.height, &a);
        kPlainRows.fromHost(noise.image(), c.form, full, 0, c.height, &b);
        ExpectSamePlanes(a, b, way->name);
      }
    }
  }
}

// The cascade's choice, with rows split at an even row as threads split
// them, against the plain rows.
TEST_P(ConvertedRows, OfTheChosenWaysSplitAreWhatThePlainRowsWrite) {
  const SplitCase& c = GetParam();
  const PlanarFrame in = NoiseFrame(c.width, c.height, c.layout);
  // Rounded down to even, because in 4:2:0 two rows share a chroma row and a split between them
  // would divide it. Height 13 gives 4 and height 9 gives 2; heights of 3 or less give 0, so the
  // first call then gets an empty range.
  const int split = (c.height / 3) & ~1;
  for (bool full : {false, true}) {
    HostRows chosen = HostRowsFor(c), plain = chosen;
    ToHostRows(in, c.form, full, chosen.image(), 0, split);
    ToHostRows(in, c.form, full, chosen.image(), split, c.height);
    kPlainRows.toHost(in, c.form, full, plain.image(), 0, c.height);
    // Stops here on a difference, since the way back reads `chosen` on one side and `plain` on the
    // other and would only repeat the failure.
    ASSERT_EQ(chosen.bytes, plain.bytes) << "into the host form, full range " << full;
    for (ChromaLayout outLayout : kLayouts) {
      PlanarFrame a = Shaped(c, outLayout), b = a;
      FromHostRows(chosen.image(), c.form, full, 0, split, &a);
      FromHostRows(chosen.image(), c.form, full, split, c.height, &a);
      kPlainRows.fromHost(plain.image(), c.form, full, 0, c.height, &b);
      ExpectSamePlanes(a, b, "out of the host form");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertedRows, testing::ValuesIn(kSplitCases));

TEST(RowConversions, EndWithThePlainRows) {
  ASSERT_FALSE(AvailableRowConversions().empty());
  // Compares addresses, so the last entry must be the kPlainRows object itself and not a copy. The
  // check above guards back(), which is undefined on an empty list.
  EXPECT_EQ(AvailableRowConversions().back(), &kPlainRows);
}

}  // namespace
