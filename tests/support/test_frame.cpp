/*
 * Builds reproducible frames for filter tests and computes the images a correct filter should
 * produce. A TestFrame fills both buffers from a seed, keeps copies in initial and then makes the
 * record for the filter. A test can pass those copies to ExpectedFlip or ExpectedCompose and
 * compare the result with Image() after the run. Both start from a whole buffer image, so bytes
 * outside the picture are expected to stay as they were.
 */
#include "tests/support/test_frame.h"

#include <algorithm>
#include <cstring>

#include "host/pixel_forms.h"

int32_t PixelBytesOf(int32_t pixelSize) {
  return brissel::PixelFormOf(pixelSize).pixelBytes;
}

namespace {

devhost::BufferShape BufferShapeOf(const FrameShape& shape) {
  devhost::BufferShape buffer;
  buffer.capacityWidth = shape.capacityWidth;
  buffer.capacityHeight = shape.capacityHeight;
  buffer.pixelBytes = PixelBytesOf(shape.pixelSize);
  buffer.startOffset = shape.startOffset;
  return buffer;
}

// A xorshift generator, so equal seeds give equal bytes. The + 1 keeps seed 0 from starting in
// state 0, which the shifts would never leave.
void FillPattern(uint8_t* bytes, size_t n, uint32_t seed) {
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<uint8_t>(x >> 24);
  }
}

}  // namespace

TestFrame::TestFrame(const FrameShape& shape, void* editHandle, uint32_t seed)
    : shape_(shape), buffers_(BufferShapeOf(shape)) {
  for (int which = 0; which < 2; ++which) {
    // Seed 1 gives the buffers seeds 2 and 3, and seed 2 gives 4 and 5, so neighbouring frames
    // share no pattern.
    FillPattern(buffers_.image(which), buffers_.imageBytes(), seed * 2 + which);
    initial[which] = Image(which);
  }
  record = buffers_.Frame(shape.width, shape.height, shape.pixelSize, editHandle);
}

Bytes TestFrame::Image(int which) const {
  const uint8_t* start = buffers_.image(which);
  return Bytes(start, start + buffers_.imageBytes());
}

// Compares raw bytes, so a field added to the record is covered without a change here.
bool SameRecord(const FrameRecord& a, const FrameRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

Bytes ExpectedFlip(const Bytes& image, const FrameShape& shape) {
  const size_t p = PixelBytesOf(shape.pixelSize);
  const size_t stride = shape.capacityWidth * p;
  const size_t rowBytes = shape.width * p;
  Bytes flipped = image;
  for (int32_t row = 0; row < shape.height; ++row) {
    const int32_t mirror = shape.height - 1 - row;
    // Reads from image, not from flipped, whose rows are already being replaced. Only rowBytes are
    // copied, so the capacity padding right of the picture stays in place.
    std::memcpy(&flipped[row * stride], &image[mirror * stride], rowBytes);
  }
  return flipped;
}

// The composition worked out pixel by pixel from the rules, which this
// states on its own (pads, masks, YUY2 column pairs, black) rather than
// through pixel/, so that a wrong rule there cannot hide behind it.
Bytes ExpectedCompose(const Bytes& edit, const Bytes& work, const FrameShape& shape,
                      const Bands& bands, bool flip) {
  const bool yuy2 = shape.pixelSize == 2;
  const size_t p = PixelBytesOf(shape.pixelSize);
  const size_t stride = shape.capacityWidth * p;
  // A band's sign decides its use: 8 gives pad 8 and mask 0, -8 gives pad 0 and mask 8.
  const auto pad = [](int32_t v) { return std::max(v, 0); };
  const auto mask = [](int32_t v) { return std::max(-v, 0); };
  // Two YUY2 pixels share their chroma, so columns round down to even: 5 becomes 4.
  const auto columns = [yuy2](int32_t n) { return yuy2 ? n & ~1 : n; };

  const int32_t padTop = pad(bands[0]), padBottom = pad(bands[1]);
  const int32_t maskTop = mask(bands[0]), maskBottom = mask(bands[1]);
  const int32_t padLeft = columns(pad(bands[2])), padRight = columns(pad(bands[3]));
  const int32_t maskLeft = columns(mask(bands[2]));
  const int32_t maskRight = columns(mask(bands[3]));
  const int32_t rows = padTop + shape.height + padBottom;
  const int32_t width = padLeft + shape.width + padRight;

  Bytes out = work;
  for (int32_t stored = 0; stored < rows; ++stored) {
    // The loop runs over rows as stored, and r is the row before the flip: of 10 rows, stored row
    // 0 shows row 9.
    const int32_t r = flip ? rows - 1 - stored : stored;
    for (int32_t c = 0; c < width; ++c) {
      uint8_t* pixel = &out[stored * stride + c * p];
      const int32_t sourceRow = r - padTop;
      const int32_t sourceColumn = c - padLeft;
      // Pads need no test of their own. With a top pad of 3, row 0 has sourceRow -3, which is
      // below maskTop.
      const bool black = sourceRow < maskTop || sourceRow >= shape.height - maskBottom ||
                         sourceColumn < maskLeft ||
                         sourceColumn >= shape.width - maskRight;
      if (black) {
        // In YUY2 the second byte of a pixel is chroma, where 0x80 means no colour.
        for (size_t b = 0; b < p; ++b) pixel[b] = (yuy2 && b == 1) ? 0x80 : 0x00;
      } else {
        std::memcpy(pixel, &edit[sourceRow * stride + sourceColumn * p], p);
      }
    }
  }
  return out;
}
