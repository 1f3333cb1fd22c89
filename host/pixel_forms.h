// The two pixel forms the host hands over: their sizes, black and column
// rounding, defined once for the filter, the tool and the benchmarks.
#ifndef BRISSEL_HOST_PIXEL_FORMS_H
#define BRISSEL_HOST_PIXEL_FORMS_H

#include <cstdint>

namespace brissel {

// Both forms are runs of 16-bit little-endian words, so black is one word
// repeated: YC is three signed components that are all zero for black, YUY2
// alternates luma and chroma words whose black is luma 0, chroma centred.
struct PixelForm {
  int32_t pixelBytes;
  uint16_t blackWord;
  int32_t columnMask;  // ANDed with a column count to round it down for the form
};

// YC: 6 bytes a pixel, black is six zero bytes.
inline constexpr PixelForm kYc = {6, 0x0000, ~0};
// YUY2: 2 bytes a pixel, black is the word 0x8000; chroma is shared by pixel
// pairs, so column counts are rounded down to even.
inline constexpr PixelForm kYuy2 = {2, 0x8000, ~1};

// The host marks YUY2 frames with pixelSize 2; any other value is YC, for
// which the host itself sends the pixel's 6 bytes.
inline constexpr int32_t kYuy2PixelSize = 2;
inline constexpr int32_t kYcPixelSize = 6;
inline bool IsYuy2(int32_t pixelSize) { return pixelSize == kYuy2PixelSize; }
inline const PixelForm& PixelFormOf(int32_t pixelSize) {
  return IsYuy2(pixelSize) ? kYuy2 : kYc;
}

// A column count as the form lays it out: YUY2 shares chroma between pixel
// pairs, so its column counts, pads and masks alike, are rounded down to
// even. Row counts are never rounded.
inline int32_t FormColumns(const PixelForm& form, int32_t columns) {
  return columns & form.columnMask;
}

}  // namespace brissel

#endif  // BRISSEL_HOST_PIXEL_FORMS_H
