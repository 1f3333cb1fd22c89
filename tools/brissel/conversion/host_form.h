// The two pixel forms a host hands to the filter, and the conversion of
// 8-bit planar pictures into them and back.
//
// YUY2 is 8-bit 4:2:2 as it stands: each pixel one little-endian word, the
// low byte its luma, the high byte Cb on even columns and Cr on odd ones.
// YC is three signed 16-bit little-endian components a pixel (Y, Cb, Cr):
// luma 0 is black and 4096 white, chroma 0 is neutral and +-2048 the
// extremes, so six zero bytes are black. From limited-range 8-bit values,
//   Y  = (y - 16) * 4096 / 219,   Cb = (cb - 128) * 4096 / 224   (same for Cr)
// rounded to the nearest whole number; full-range values (XCOLORRANGE=FULL)
// use 0 and 255 for luma black and white and a chroma span of 255. One
// 8-bit step is more than 16 YC steps, so rounding back to 8 bits recovers
// every value exactly.
//
// Chroma is upsampled by repeating samples (4:2:0 rows into 4:2:2, 4:2:x
// columns into YC) and subsampled by taking the sample at the first pixel
// (left column, upper row) of each pair, so taking a picture in and back
// out in its own layout gives it back unchanged, flipped or not: a row of
// the host picture is a whole row of the input. The one exception is 4:4:4
// into YUY2, which averages each pair of chroma samples. An odd width in
// YUY2 leaves its last pixel a Cb word only; its Cr comes back as the Cr of
// the pair before it (neutral when the frame is one pixel wide).
#ifndef BRISSEL_TOOLS_BRISSEL_CONVERSION_HOST_FORM_H
#define BRISSEL_TOOLS_BRISSEL_CONVERSION_HOST_FORM_H

#include <cstddef>
#include <cstdint>

#include "tools/brissel/formats/planar_frame.h"

namespace brissel::tool {

enum class HostForm { kYc, kYuy2 };

const char* NameOf(HostForm form);         // "YC" or "YUY2"
int32_t PixelSizeOf(HostForm form);        // the frame record's pixelSize
ChromaLayout FormLayoutOf(HostForm form);  // 4:4:4 for YC, 4:2:2 for YUY2

// One picture row: `width` luma bytes and the row's chroma samples at the
// horizontal subsampling `shiftX` (0 or 1), written as host pixels.
void PlanarRowToYc(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int shiftX,
                   int width, bool fullRange, uint8_t* out);
void PlanarRowToYuy2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int shiftX,
                     int width, uint8_t* out);
// One row of host pixels back into planar bytes, chroma at the horizontal
// subsampling `shiftX`; cb and cr may be null for a row that keeps no
// chroma (the lower row of a 4:2:0 pair).
void YcRowToPlanar(const uint8_t* in, int width, bool fullRange, int shiftX, uint8_t* y,
                   uint8_t* cb, uint8_t* cr);
void Yuy2RowToPlanar(const uint8_t* in, int width, int shiftX, uint8_t* y, uint8_t* cb,
                     uint8_t* cr);

// Host pixels in rows `stride` bytes apart.
struct HostImage {
  uint8_t* data;
  size_t stride;
};

// Rows [first, end) of a picture into host rows, or host rows back into
// rows [first, end) of *out, which the caller has shaped. Different row
// ranges touch different bytes when each range but the last starts and
// ends on an even row, so ranges can go to different threads. These take
// the first way of row_conversions.h's cascade that the build, the
// processor and the case allow; every way gives the plain rows' bytes.
void ToHostRows(const PlanarFrame& in, HostForm form, bool fullRange, HostImage image,
                int first, int end);
void FromHostRows(HostImage image, HostForm form, bool fullRange, int first, int end,
                  PlanarFrame* out);

// The row loops of the plain conversions with another YC row routine, one
// that gives the same bytes as PlanarRowToYc or YcRowToPlanar.
using PlanarToYcRow = void (*)(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                               int shiftX, int width, bool fullRange, uint8_t* out);
using YcToPlanarRow = void (*)(const uint8_t* in, int width, bool fullRange, int shiftX,
                               uint8_t* y, uint8_t* cb, uint8_t* cr);
void ToHostRowsWith(PlanarToYcRow ycRow, const PlanarFrame& in, HostForm form,
                    bool fullRange, HostImage image, int first, int end);
void FromHostRowsWith(YcToPlanarRow ycRow, HostImage image, HostForm form, bool fullRange,
                      int first, int end, PlanarFrame* out);

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_CONVERSION_HOST_FORM_H
