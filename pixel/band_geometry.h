// The geometry of a banded frame, defined once: how large the composed frame
// is and which rows and columns are black, copied or kept. The band path's
// size update and the composition take it from here; which band values pad
// and which mask is the host's (host/controls.h), and so is the column
// rounding (host/pixel_forms.h).
#ifndef BRISSEL_PIXEL_BAND_GEOMETRY_H
#define BRISSEL_PIXEL_BAND_GEOMETRY_H

#include <cstddef>
#include <cstdint>

#include "host/controls.h"
#include "host/pixel_forms.h"

namespace brissel {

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

// The composed rows [FirstPictureRow, EndPictureRow) hold the picture;
// empty (end <= first) where the masks cover it.
inline int32_t FirstPictureRow(const BandGeometry& g) { return g.padTop + g.maskTop; }
inline int32_t EndPictureRow(const BandGeometry& g) {
  return g.rows - g.padBottom - g.maskBottom;
}

// Bytes a composition of this geometry reads and writes: the picture rows
// it copies and every row of the composed frame.
inline size_t ComposedBytesTouched(const BandGeometry& g, int32_t pixelBytes) {
  const int32_t pictureRows = EndPictureRow(g) - FirstPictureRow(g);
  const size_t copied = static_cast<size_t>(g.copied);
  const size_t read = pictureRows > 0 ? static_cast<size_t>(pictureRows) * copied : 0;
  const size_t written = static_cast<size_t>(g.rows) * static_cast<size_t>(g.columns);
  return (read + written) * static_cast<size_t>(pixelBytes);
}

// The geometry of band values that the reconciliation has brought within
// the frame's limits (so every count fits 32 bits), for a picture of
// width x height in the given form.
BandGeometry GeometryOf(const PixelForm& form, const int32_t* bands, int32_t width,
                        int32_t height);

}  // namespace brissel

#endif  // BRISSEL_PIXEL_BAND_GEOMETRY_H
