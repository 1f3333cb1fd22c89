// A frame in two guarded host buffers, every byte of both filled with a
// seeded pattern (capacity padding included), and the results the filter
// must leave, worked out pixel by pixel from the frame's definition.
#ifndef BRISSEL_TESTS_SUPPORT_TEST_FRAME_H
#define BRISSEL_TESTS_SUPPORT_TEST_FRAME_H

#include <array>
#include <cstdint>
#include <vector>

#include "devhost/frame_buffers.h"
#include "host/records.h"

// Runner calls of a timed frame: the ten thousand runs the check box
// promises, then the real one. The tests state the count on their own
// rather than take the plug-in's constant, which is what they check.
inline constexpr long kRunsOfATimedFrame = 10000 + 1;

using Bytes = std::vector<uint8_t>;
using Bands = std::array<int32_t, 4>;  // top, bottom, left, right

struct FrameShape {
  int32_t width;
  int32_t height;
  int32_t capacityWidth;
  int32_t capacityHeight;
  int32_t pixelSize;  // 2 is YUY2, anything else YC
  size_t startOffset = 0;
};

int32_t PixelBytesOf(int32_t pixelSize);

class TestFrame {
 public:
  explicit TestFrame(const FrameShape& shape, void* editHandle = nullptr,
                     uint32_t seed = 1);

  FrameRecord record;  // handed to the filter
  Bytes initial[2];    // both buffers before the filter ran

  const FrameShape& shape() const { return shape_; }
  size_t stride() const { return buffers_.stride(); }
  // The current bytes of buffer 0 (the first edit image) or 1.
  Bytes Image(int which) const;
  // Which buffer a record's image pointer is, 0 or 1 (-1 for neither).
  int Which(const void* image) const { return buffers_.Which(image); }
  bool GuardsIntact() const { return buffers_.GuardsIntact(); }

 private:
  FrameShape shape_;
  devhost::FrameBuffers buffers_;
};

// Every field of two frame records is the same.
bool SameRecord(const FrameRecord& a, const FrameRecord& b);

// The edit image after an in-place flip of `image`.
Bytes ExpectedFlip(const Bytes& image, const FrameShape& shape);

// The work image after composing `edit` into `work` with these band values
// (as the reconciliation left them) and flip switch.
Bytes ExpectedCompose(const Bytes& edit, const Bytes& work, const FrameShape& shape,
                      const Bands& bands, bool flip);

#endif  // BRISSEL_TESTS_SUPPORT_TEST_FRAME_H
