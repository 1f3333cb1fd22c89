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
// columns into YC), so taking the repeated samples back out gives the input
// unchanged. 4:4:4 into YUY2 averages each pair of chroma samples. An odd
// width in YUY2 leaves its last pixel a Cb word only; its Cr comes back as
// the Cr of the pair before it (neutral when the frame is one pixel wide).
#ifndef BRISSEL_TOOLS_BRISSEL_HOST_FORM_H
#define BRISSEL_TOOLS_BRISSEL_HOST_FORM_H

#include <cstddef>
#include <cstdint>

#include "tools/brissel/planar_frame.h"

namespace brissel::tool {

enum class HostForm { kYc, kYuy2 };

const char* NameOf(HostForm form);          // "YC" or "YUY2"
int32_t PixelSizeOf(HostForm form);         // the frame record's pixelSize
ChromaLayout OutputLayoutOf(HostForm form);  // 4:4:4 from YC, 4:2:2 from YUY2

// YC components for 8-bit values, and back (clamped to 0..255).
int16_t YcLuma(uint8_t y, bool fullRange);
int16_t YcChroma(uint8_t c, bool fullRange);
uint8_t LumaOfYc(int16_t y, bool fullRange);
uint8_t ChromaOfYc(int16_t c, bool fullRange);

// One picture row: `width` luma bytes and the row's chroma samples at the
// horizontal subsampling `shiftX` (0 or 1), written as host pixels.
void PlanarRowToYc(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                   int shiftX, int width, bool fullRange, uint8_t* out);
void PlanarRowToYuy2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                     int shiftX, int width, uint8_t* out);
// One row of host pixels back into planar bytes: YC into 4:4:4 (width
// chroma samples), YUY2 into 4:2:2 ((width + 1) / 2 chroma samples).
void YcRowToPlanar(const uint8_t* in, int width, bool fullRange, uint8_t* y,
                   uint8_t* cb, uint8_t* cr);
void Yuy2RowToPlanar(const uint8_t* in, int width, uint8_t* y, uint8_t* cb,
                     uint8_t* cr);

// A whole picture into host rows that start `stride` bytes apart.
void ToHostForm(const PlanarFrame& in, HostForm form, bool fullRange,
                uint8_t* image, size_t stride);
// width x height host pixels into *out, in the form's output layout.
void FromHostForm(const uint8_t* image, size_t stride, int width, int height,
                  HostForm form, bool fullRange, PlanarFrame* out);

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_HOST_FORM_H
