/*
 * Turns planar Y'CbCr frames into packed RGB and sets two such pictures on one canvas. The
 * matrices are worked out at compile time in 16.16 fixed point, so the per-pixel work in ToRgb is
 * integer multiplication, addition and a shift. Its result can go straight into SideBySide, which
 * copies rows without scaling or converting them.
 */
#include "tools/brissel/formats/picture.h"

#include <algorithm>
#include <cstring>

#include "tools/brissel/formats/colour.h"

namespace brissel::tool {
namespace {

constexpr int kMargin = 12;
constexpr uint8_t kGround = 0x60;

// Coefficients in 16.16 fixed point, rounded when compiled, so that every
// build computes the same bytes.
constexpr int Fixed(double v) {
  // The cast cuts towards zero, so the half is added away from zero for both signs: 1.402 gives
  // 91881.47, stored as 91881.
  return static_cast<int>(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}

struct Matrix {
  int lumaBlack;
  int luma;  // per luma step
  int crToR;
  int cbToG;
  int crToG;
  int cbToB;
};

// The BT.601 matrix for one range: R = Y + 2(1 - Kr) Cr, B = Y + 2(1 - Kb) Cb,
// G from the luma equation, with Y and C scaled from the range's spans.
constexpr Matrix MatrixFor(const CodeRange& range) {
  constexpr double kg = 1.0 - kBt601Kr - kBt601Kb;
  constexpr double crToR = 2.0 * (1.0 - kBt601Kr);
  constexpr double cbToB = 2.0 * (1.0 - kBt601Kb);
  const double ys = 255.0 / range.lumaSpan;
  const double cs = 255.0 / range.chromaSpan;
  return {range.lumaBlack,
          Fixed(ys),
          Fixed(cs * crToR),
          Fixed(-cs * cbToB * kBt601Kb / kg),
          Fixed(-cs * crToR * kBt601Kr / kg),
          Fixed(cs * cbToB)};
}
constexpr Matrix kLimited = MatrixFor(kLimitedRange);
constexpr Matrix kFull = MatrixFor(kFullRange);

uint8_t Channel(int fixedValue) {
  // Adding 32768, one half in 16.16, before the shift rounds to nearest. Limited-range white gives
  // 219 * 76309 = 16711671, which becomes 255; luma below black goes negative and is clamped to 0.
  return static_cast<uint8_t>(std::clamp((fixedValue + 32768) >> 16, 0, 255));
}

}  // namespace

RgbImage ToRgb(const PlanarFrame& frame, bool fullRange) {
  const Matrix& m = fullRange ? kFull : kLimited;
  const ChromaShift shift = ShiftOf(frame.layout);
  RgbImage image;
  image.width = frame.width;
  image.height = frame.height;
  image.rgb.resize(static_cast<size_t>(frame.width) * frame.height * 3);
  uint8_t* out = image.rgb.data();
  for (int row = 0; row < frame.height; ++row) {
    // With 4:2:0, rows 0 and 1 both read chroma row 0. In a frame 5 rows high, row 4 reads chroma
    // row 2, which exists because chroma sizes round up.
    const size_t chromaRow = static_cast<size_t>(row >> shift.y) * frame.chromaWidth();
    for (int x = 0; x < frame.width; ++x, out += 3) {
      const int y =
          m.luma * (frame.y[static_cast<size_t>(row) * frame.width + x] - m.lumaBlack);
      const int cb = frame.cb[chromaRow + (x >> shift.x)] - kChromaCentre;
      const int cr = frame.cr[chromaRow + (x >> shift.x)] - kChromaCentre;
      out[0] = Channel(y + m.crToR * cr);
      out[1] = Channel(y + m.cbToG * cb + m.crToG * cr);
      out[2] = Channel(y + m.cbToB * cb);
    }
  }
  return image;
}

RgbImage SideBySide(const RgbImage& left, const RgbImage& right) {
  RgbImage canvas;
  canvas.width = kMargin + left.width + kMargin + right.width + kMargin;
  canvas.height = kMargin + std::max(left.height, right.height) + kMargin;
  canvas.rgb.assign(static_cast<size_t>(canvas.width) * canvas.height * 3, kGround);
  const auto place = [&canvas](const RgbImage& picture, int atX) {
    const size_t rowBytes = static_cast<size_t>(picture.width) * 3;
    for (int row = 0; row < picture.height; ++row) {
      std::memcpy(
          &canvas.rgb[(static_cast<size_t>(kMargin + row) * canvas.width + atX) * 3],
          picture.rgb.data() + row * rowBytes, rowBytes);
    }
  };
  place(left, kMargin);
  // Must agree with the canvas width above: pictures 100 and 50 wide give a canvas of 186, with
  // the right one starting at column 124.
  place(right, kMargin + left.width + kMargin);
  return canvas;
}

}  // namespace brissel::tool
