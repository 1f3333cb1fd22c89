// The geometry of a banded frame, defined once: which band values pad and
// which mask, how YUY2 pairs its columns, and how large the composed frame
// is. The band reconciliation, the band path's size update and the
// composition all take it from here.
#ifndef BRISSEL_PIXEL_BAND_GEOMETRY_H
#define BRISSEL_PIXEL_BAND_GEOMETRY_H

#include <cstdint>

#include "pixel/pixel_forms.h"

namespace brissel {

// A positive band value is a pad: that many black rows or columns added
// outside the picture. A negative one is a mask: that many of the picture's
// own edge rows or columns painted black. Zero is neither. In 64 bits, so
// that no 32-bit control value overflows, however far outside the bars.
inline int64_t PadOf(int32_t value) { return value > 0 ? value : 0; }
inline int64_t MaskOf(int32_t value) { return value < 0 ? -int64_t{value} : 0; }

// A column count as the form lays it out: YUY2 shares chroma between pixel
// pairs, so its column counts, pads and masks alike, are rounded down to
// even. Row counts are never rounded.
inline int32_t FormColumns(const PixelForm& form, int32_t columns) {
  return columns & form.columnMask;
}

// The four pads of a frame, each >= 0: top, bottom, left, right.
struct BandPads {
  int32_t top, bottom, left, right;
};

struct FrameSize {
  int32_t width, height;
};

// The composed frame's size: the pads add rows and, in the form's columns,
// columns; masks keep the size.
inline FrameSize ComposedSizeOf(const PixelForm& form, const BandPads& pads,
                                int32_t width, int32_t height) {
  return {FormColumns(form, pads.left) + width + FormColumns(form, pads.right),
          pads.top + height + pads.bottom};
}

// Row and column counts of one composition, all non-negative.
struct BandGeometry {
  int32_t padTop, padBottom, maskTop, maskBottom;
  int32_t maskLeft;    // first source column copied
  int32_t leftBlack;   // left pad + left mask columns
  int32_t rightBlack;  // right mask + right pad columns
  int32_t copied;      // source columns copied into each picture row
  int32_t rows;        // N: rows of the composed frame
  int32_t columns;     // Wo: pixels of each composed row
};

// The geometry of band values that the reconciliation has brought within
// the frame's limits (so every count fits 32 bits), for a picture of
// width x height in the given form.
BandGeometry GeometryOf(const PixelForm& form, const int32_t* bands, int32_t width,
                        int32_t height);

}  // namespace brissel

#endif  // BRISSEL_PIXEL_BAND_GEOMETRY_H
