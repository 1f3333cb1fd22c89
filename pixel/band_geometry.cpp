/*
 * Turns four signed band values into the counts one composition works by, rounding each side's
 * columns to the form separately, so that the parts of a row add up to its full width.
 */
#include "pixel/band_geometry.h"

#include "host/records.h"

namespace brissel {

BandGeometry GeometryOf(const PixelForm& form, const int32_t* bands, int32_t width,
                        int32_t height) {
  const auto pad = [bands](int side) { return static_cast<int32_t>(PadOf(bands[side])); };
  const auto mask = [bands](int side) {
    return static_cast<int32_t>(MaskOf(bands[side]));
  };
  const BandPads pads = {pad(kBandTop), pad(kBandBottom), pad(kBandLeft),
                         pad(kBandRight)};
  const int32_t maskLeft = FormColumns(form, mask(kBandLeft));
  const int32_t maskRight = FormColumns(form, mask(kBandRight));
  const FrameSize size = ComposedSizeOf(form, pads, width, height);

  BandGeometry g;
  g.padTop = pads.top;
  g.padBottom = pads.bottom;
  g.maskTop = mask(kBandTop);
  g.maskBottom = mask(kBandBottom);
  g.maskLeft = maskLeft;
  g.leftBlack = FormColumns(form, pads.left) + maskLeft;
  g.rightBlack = maskRight + FormColumns(form, pads.right);
  // In YUY2, width 720 with left 5 and right -3 gives 4 black, 718 copied and 2 black: 724
  // columns.
  g.copied = width - maskLeft - maskRight;
  g.rows = size.height;
  g.columns = size.width;
  return g;
}

}  // namespace brissel
