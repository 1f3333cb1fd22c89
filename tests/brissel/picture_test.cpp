/*
 * Checks three steps: planar YCbCr to RGB, two pictures set side by side, and RGB to PNG. ToRgb is
 * held against a floating-point calculation that shares no code with it, mostly on frames of one
 * pixel. The PNG test is a round trip: random pixels are encoded, then DecodePng unpacks the
 * chunks, inflates the data and undoes the row filters, and the result must equal the start.
 */
#include "tools/brissel/formats/picture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "tools/brissel/formats/png_writer.h"

namespace {

using namespace brissel::tool;

PlanarFrame OnePixel(uint8_t y, uint8_t cb, uint8_t cr) {
  PlanarFrame frame;
  // With 4:4:4 a 1x1 frame holds one sample in each plane, so index 0 is the whole picture.
  frame.Reshape(1, 1, ChromaLayout::k444);
  frame.y[0] = y;
  frame.cb[0] = cb;
  frame.cr[0] = cr;
  return frame;
}

std::vector<uint8_t> RgbOf(uint8_t y, uint8_t cb, uint8_t cr, bool full) {
  return ToRgb(OnePixel(y, cb, cr), full).rgb;
}

// BT.601 worked out in floating point, straight from its definition.
std::vector<int> ReferenceRgb(int y, int cb, int cr, bool full) {
  // Limited range puts black at 16 and white 219 steps above it, with chroma spanning 224 steps
  // about 128; full range divides by 255 throughout. Either way black is 0, white is 1 and neutral
  // chroma is 0.
  const double yy = full ? y / 255.0 : (y - 16) / 219.0;
  const double pb = full ? (cb - 128) / 255.0 : (cb - 128) / 224.0;
  const double pr = full ? (cr - 128) / 255.0 : (cr - 128) / 224.0;
  const double kr = 0.299, kb = 0.114, kg = 1 - kr - kb;
  const double r = yy + 2 * (1 - kr) * pr;
  const double b = yy + 2 * (1 - kb) * pb;
  // Green comes from solving the luma sum yy = kr*r + kg*g + kb*b, so red and blue must be ready
  // first and still unclamped.
  const double g = (yy - kr * r - kb * b) / kg;
  std::vector<int> rgb;
  for (double v : {r, g, b})
    rgb.push_back(static_cast<int>(std::lround(std::clamp(v * 255, 0.0, 255.0))));
  return rgb;
}

TEST(ToRgb, BlackWhiteAndGreyAreExact) {
  EXPECT_EQ(RgbOf(16, 128, 128, false), std::vector<uint8_t>({0, 0, 0}));
  EXPECT_EQ(RgbOf(235, 128, 128, false), std::vector<uint8_t>({255, 255, 255}));
  EXPECT_EQ(RgbOf(0, 128, 128, false), std::vector<uint8_t>({0, 0, 0}));  // below black
  EXPECT_EQ(RgbOf(0, 128, 128, true), std::vector<uint8_t>({0, 0, 0}));
  EXPECT_EQ(RgbOf(255, 128, 128, true), std::vector<uint8_t>({255, 255, 255}));
  // 110 steps above black: 110 * 255 / 219 = 128.08, which rounds to 128.
  EXPECT_EQ(RgbOf(126, 128, 128, false), std::vector<uint8_t>({128, 128, 128}));
}

TEST(ToRgb, AgreesWithTheBt601EquationsWithinOneStep) {
  for (bool full : {false, true}) {
    // The step sizes 15 and 17 both divide 255, so the loops reach 0 and 255 in Y, Cb and Cr,
    // where results are clamped.
    for (int y = 0; y < 256; y += 15) {
      for (int cb = 0; cb < 256; cb += 17) {
        for (int cr = 0; cr < 256; cr += 17) {
          const std::vector<uint8_t> got = RgbOf(y, cb, cr, full);
          const std::vector<int> want = ReferenceRgb(y, cb, cr, full);
          for (int i = 0; i < 3; ++i) {
            ASSERT_LE(std::abs(got[i] - want[i]), 1)
                << "Y " << y << " Cb " << cb << " Cr " << cr << " channel " << i;
          }
        }
      }
    }
  }
}

TEST(ToRgb, RepeatsSubsampledChromaOverThePixelsItCovers) {
  PlanarFrame frame;
  frame.Reshape(3, 3, ChromaLayout::k420);
  std::fill(frame.y.begin(), frame.y.end(), 128);
  frame.cb = {128, 128, 128, 128};
  frame.cr = {240, 128, 128, 16};  // red top-left pair of rows and columns
  const RgbImage image = ToRgb(frame, false);
  const auto red = [&image](int x, int y) { return image.rgb[(y * 3 + x) * 3]; };
  // Luma is 128 all over, so red differs by Cr alone: 240 raises it, 128 leaves it grey and 16
  // lowers it. The last sample covers pixel (2, 2) alone.
  EXPECT_EQ(red(0, 0), red(1, 1));
  EXPECT_GT(red(0, 0), red(2, 0));
  EXPECT_LT(red(2, 2), red(0, 2));
}

TEST(SideBySide, PlacesBothPicturesTopAlignedOnAGround) {
  RgbImage left{2, 3, std::vector<uint8_t>(2 * 3 * 3, 10)};
  RgbImage right{4, 1, std::vector<uint8_t>(4 * 1 * 3, 200)};
  const RgbImage both = SideBySide(left, right);
  // The width is three margins plus 2 and 4 pixels of picture, so the margin is worked out here,
  // not fixed by the test.
  const int margin = (both.width - 6) / 3;
  ASSERT_GT(margin, 0);
  EXPECT_EQ(both.height, 3 + 2 * margin);
  const auto at = [&both](int x, int y) { return both.rgb[(y * both.width + x) * 3]; };
  EXPECT_EQ(at(margin, margin), 10);
  EXPECT_EQ(at(margin + 1, margin + 2), 10);
  EXPECT_EQ(at(2 * margin + 2, margin), 200);
  EXPECT_EQ(at(2 * margin + 5, margin), 200);
  const uint8_t ground = at(0, 0);
  EXPECT_NE(ground, 10);
  EXPECT_NE(ground, 0);
  EXPECT_EQ(at(2 * margin + 2, margin + 1), ground);  // below the shorter one
}

uint32_t BigEndian(const uint8_t* p) {
  // The casts come before the shifts because a byte promotes to int, and 0x89 << 24 would not fit
  // one.
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A PNG reader for 8-bit RGB files, with every filter type, checking each
// chunk's CRC; enough to read back what EncodePng writes.
RgbImage DecodePng(const std::vector<uint8_t>& file) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_TRUE(std::equal(kSignature, kSignature + 8, file.begin()));
  RgbImage image;
  std::vector<uint8_t> deflated;
  std::vector<std::string> types;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = BigEndian(&file[at]);
    const std::string type(file.begin() + at + 4, file.begin() + at + 8);
    types.push_back(type);
    const uint8_t* data = &file[at + 8];
    // The CRC covers the type and the data but not the length, hence the 4 extra bytes.
    EXPECT_EQ(crc32(0, &file[at + 4], length + 4), BigEndian(data + length)) << type;
    if (type == "IHDR") {
      image.width = static_cast<int>(BigEndian(data));
      image.height = static_cast<int>(BigEndian(data + 4));
      EXPECT_EQ(std::vector<uint8_t>(data + 8, data + 13),
                std::vector<uint8_t>({8, 2, 0, 0, 0}));
    }
    if (type == "IDAT") deflated.insert(deflated.end(), data, data + length);
    at += 12 + length;
  }
  EXPECT_EQ(types.front(), "IHDR");
  EXPECT_EQ(types.back(), "IEND");
  const size_t rowBytes = static_cast<size_t>(image.width) * 3;
  // Each row has a filter byte before its pixels: a 5x4 picture has 4 * 16 = 64 raw bytes.
  std::vector<uint8_t> raw((rowBytes + 1) * image.height);
  uLongf rawSize = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &rawSize, deflated.data(), deflated.size()), Z_OK);
  EXPECT_EQ(rawSize, raw.size());
  image.rgb.resize(rowBytes * image.height);
  for (int row = 0; row < image.height; ++row) {
    const uint8_t filter = raw[row * (rowBytes + 1)];
    const uint8_t* in = &raw[row * (rowBytes + 1) + 1];
    uint8_t* out = &image.rgb[row * rowBytes];
    const uint8_t* above = row > 0 ? out - rowBytes : nullptr;
    for (size_t i = 0; i < rowBytes; ++i) {
      // a is the byte one pixel to the left, b the one above and c the one above a, all already
      // restored; outside the picture each counts as 0.
      const int a = i >= 3 ? out[i - 3] : 0;
      const int b = row > 0 ? above[i] : 0;
      const int c = row > 0 && i >= 3 ? above[i - 3] : 0;
      const int p = a + b - c;
      // Ties favour a, then b. With a = 10, b = 20, c = 15, p is 15 and the distances are 5, 5 and
      // 0, so c is chosen.
      const int paeth =
          (std::abs(p - a) <= std::abs(p - b) && std::abs(p - a) <= std::abs(p - c))
              ? a
              : (std::abs(p - b) <= std::abs(p - c) ? b : c);
      const int predictions[5] = {0, a, b, (a + b) / 2, paeth};
      // The sum wraps modulo 256, undoing the encoder's byte subtraction.
      out[i] = static_cast<uint8_t>(in[i] + predictions[filter]);
    }
  }
  return image;
}

TEST(EncodePng, ReadsBackAsTheSamePixels) {
  std::mt19937 random(7);
  for (const auto& [width, height] :
       {std::pair{1, 1}, std::pair{5, 4}, std::pair{64, 3}}) {
    RgbImage image{width, height, std::vector<uint8_t>(width * height * 3)};
    for (uint8_t& b : image.rgb) b = static_cast<uint8_t>(random());
    const RgbImage back = DecodePng(EncodePng(image));
    EXPECT_EQ(back.width, width);
    EXPECT_EQ(back.height, height);
    EXPECT_EQ(back.rgb, image.rgb);
  }
}

}  // namespace
