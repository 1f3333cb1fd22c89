/*
 * Draws a synthetic scene by integer arithmetic and converts it to planar limited-range 4:2:0.
 * DemoFrame asks SceneColour for the RGB of each pixel, stores its luma directly and averages its
 * chroma over 2x2 blocks. A frame depends only on the clip and the index, so frames can be made in
 * any order.
 */
#include "tools/brissel/demo/demo_clip.h"

#include <algorithm>
#include <cstdlib>

#include "tools/brissel/formats/colour.h"

namespace brissel::tool {
namespace {

struct Rgb {
  int r, g, b;
};

// Multiplies before dividing, since num / den alone would truncate to 0 for num below den; den
// must not be 0.
Rgb Mix(Rgb a, Rgb b, int num, int den) {
  return {a.r + (b.r - a.r) * num / den, a.g + (b.g - a.g) * num / den,
          a.b + (b.b - a.b) * num / den};
}

// 75% colour bars: white, yellow, cyan, green, magenta, red, blue.
constexpr Rgb kBars[7] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                          {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};

// The arrow pointing up: a triangle on a shaft, in a box of `size` pixels.
bool InArrow(int x, int y, int size) {
  if (x < 0 || y < 0 || x >= size || y >= size) return false;
  // Doubling x keeps the centre exact for odd sizes. At size 67 the head fills rows 0 to 32 and
  // the shaft spans x 26 to 41.
  const int head = size / 2;
  if (y < head) return std::abs(2 * x - size) <= 2 * y;  // widens downwards
  return std::abs(2 * x - size) <= size / 4;
}

// The first match wins, so the order of the tests is the stacking order: border, sun, arrow, bars,
// then sky or ground.
Rgb SceneColour(const DemoClip& clip, int index, int x, int y) {
  const int w = clip.width, h = clip.height;
  const int border = 3;
  if (x < border || y < border || x >= w - border || y >= h - border) {
    return {235, 235, 235};
  }
  const int horizon = h * 11 / 20;
  const int sunRadius = h / 10;
  // Over 48 frames the centre moves from x = 60 to 420; max keeps a one-frame clip from dividing
  // by zero.
  const int sunX = w / 8 + (w * 3 / 4) * index / std::max(clip.frames - 1, 1);
  const int sunY = h / 5;
  const int dx = x - sunX, dy = y - sunY;
  if (dx * dx + dy * dy <= sunRadius * sunRadius) return {250, 210, 40};
  const int arrowSize = h / 4;
  if (InArrow(x - w / 16, y - h / 10, arrowSize)) return {250, 250, 250};
  const int barsTop = horizon + (h - horizon) / 3;
  const int barsBottom = barsTop + (h - horizon) / 3;
  if (y >= barsTop && y < barsBottom && x >= w / 8 && x < w * 7 / 8) {
    // At width 480 the bars cover x 60 to 419, and the last gives 359 * 7 / 360 = 6, the final
    // entry.
    return kBars[(x - w / 8) * 7 / (w * 3 / 4)];
  }
  if (y < horizon) return Mix({20, 50, 150}, {150, 200, 240}, y, horizon);
  return Mix({60, 150, 50}, {20, 70, 25}, y - horizon, h - horizon);
}

// BT.601 limited range in 8.8 fixed point, the coefficients rounded when
// compiled: luma scaled to its span, chroma to its span over the full
// swing of B - Y (2(1 - Kb)) or R - Y (2(1 - Kr)).
constexpr int Fixed8(double v) {
  return static_cast<int>(v * 256.0 + (v < 0 ? -0.5 : 0.5));
}
constexpr double kKg = 1.0 - kBt601Kr - kBt601Kb;
constexpr double kLumaScale = double(kLimitedRange.lumaSpan) / 255.0;
constexpr double kChromaScale = double(kLimitedRange.chromaSpan) / 255.0;
constexpr double kCbSwing = 2.0 * (1.0 - kBt601Kb);
constexpr double kCrSwing = 2.0 * (1.0 - kBt601Kr);

// Adding 128, half of 256, makes the shift round to nearest. Chroma sums can be negative and rely
// on an arithmetic shift: Cr of the blue bar is (-3438 + 128) >> 8 = -13, stored as 115.
uint8_t Weighted(Rgb c, double r, double g, double b, int offset) {
  return static_cast<uint8_t>(
      ((Fixed8(r) * c.r + Fixed8(g) * c.g + Fixed8(b) * c.b + 128) >> 8) + offset);
}
uint8_t Luma(Rgb c) {
  return Weighted(c, kBt601Kr * kLumaScale, kKg * kLumaScale, kBt601Kb * kLumaScale,
                  kLimitedRange.lumaBlack);
}
// The rounded weights -38, -74 and 112 sum to 0, so greys land exactly on the chroma centre.
uint8_t Cb(Rgb c) {
  return Weighted(c, -kBt601Kr / kCbSwing * kChromaScale, -kKg / kCbSwing * kChromaScale,
                  (1.0 - kBt601Kb) / kCbSwing * kChromaScale, kChromaCentre);
}
uint8_t Cr(Rgb c) {
  return Weighted(c, (1.0 - kBt601Kr) / kCrSwing * kChromaScale,
                  -kKg / kCrSwing * kChromaScale, -kBt601Kb / kCrSwing * kChromaScale,
                  kChromaCentre);
}

}  // namespace

Y4mHeader DemoHeader(const DemoClip& clip) {
  Y4mHeader header;
  header.width = clip.width;
  header.height = clip.height;
  header.layout = ChromaLayout::k420;
  header.colourSpace = "420mpeg2";
  header.otherTags = {"F24:1", "Ip", "A1:1", "XCOLORRANGE=LIMITED"};
  return header;
}

PlanarFrame DemoFrame(const DemoClip& clip, int index) {
  PlanarFrame frame;
  frame.Reshape(clip.width, clip.height, ChromaLayout::k420);
  const int cw = frame.chromaWidth();
  std::vector<int> cbSum(frame.cb.size()), crSum(frame.cr.size()), count(frame.cb.size());
  for (int y = 0; y < clip.height; ++y) {
    for (int x = 0; x < clip.width; ++x) {
      const Rgb c = SceneColour(clip, index, x, y);
      frame.y[static_cast<size_t>(y) * clip.width + x] = Luma(c);
      const size_t at = static_cast<size_t>(y / 2) * cw + x / 2;
      cbSum[at] += Cb(c);
      crSum[at] += Cr(c);
      ++count[at];
    }
  }
  for (size_t i = 0; i < frame.cb.size(); ++i) {
    // Half the count is added to round: a sum of 402 over 4 pixels gives 101. Dividing by count
    // also suits blocks cut short by an odd size.
    frame.cb[i] = static_cast<uint8_t>((cbSum[i] + count[i] / 2) / count[i]);
    frame.cr[i] = static_cast<uint8_t>((crSum[i] + count[i] / 2) / count[i]);
  }
  return frame;
}

}  // namespace brissel::tool
