/*
 * Lays out two image buffers in oversized storage filled with a guard pattern, aligns each image
 * start, and later checks that the bytes around the images still hold the pattern. Frame records
 * made here point into that storage, so they are valid only while this object lives.
 */
#include "devhost/frame_buffers.h"

#include <algorithm>

namespace devhost {
namespace {
constexpr size_t kAlignment = 64;
}

FrameBuffers::FrameBuffers(const BufferShape& shape) : shape_(shape) {
  zoneBytes_ = shape.guardBytes + shape.startOffset + imageBytes() + shape.guardBytes;
  for (int i = 0; i < 2; ++i) {
    // Aligning moves the image up by at most 63 bytes; the extra 64 keep the rear guard at full
    // size.
    storage_[i].assign(zoneBytes_ + kAlignment, kGuardByte);
    const uintptr_t raw = reinterpret_cast<uintptr_t>(storage_[i].data());
    // With raw 1000, a 256-byte guard and no offset, 1319 / 64 * 64 gives 1280, so the image
    // starts 280 bytes in.
    const uintptr_t imageStart =
        (raw + shape.guardBytes + kAlignment - 1) / kAlignment * kAlignment +
        shape.startOffset;
    images_[i] = storage_[i].data() + (imageStart - raw);
    std::fill_n(images_[i], imageBytes(), uint8_t{0});
  }
}

size_t FrameBuffers::stride() const {
  return static_cast<size_t>(shape_.capacityWidth) * shape_.pixelBytes;
}

size_t FrameBuffers::imageBytes() const {
  return stride() * static_cast<size_t>(shape_.capacityHeight);
}

uint8_t* FrameBuffers::image(int which) { return images_[which]; }
const uint8_t* FrameBuffers::image(int which) const { return images_[which]; }

int FrameBuffers::Which(const void* start) const {
  if (start == images_[0]) return 0;
  if (start == images_[1]) return 1;
  return -1;
}

FrameRecord FrameBuffers::Frame(int32_t width, int32_t height, int32_t pixelSize,
                                void* editHandle) const {
  FrameRecord frame = {};
  frame.editImage = images_[0];
  frame.workImage = images_[1];
  frame.width = width;
  frame.height = height;
  frame.capacityWidth = shape_.capacityWidth;
  frame.capacityHeight = shape_.capacityHeight;
  frame.editHandle = editHandle;
  frame.pixelSize = pixelSize;
  return frame;
}

bool FrameBuffers::GuardsIntact() const {
  for (int i = 0; i < 2; ++i) {
    // The front check also covers the alignment gap and start offset, the rear one the spare
    // bytes.
    const uint8_t* begin = storage_[i].data();
    const uint8_t* end = begin + storage_[i].size();
    const auto intact = [](const uint8_t* from, const uint8_t* to) {
      return std::all_of(from, to, [](uint8_t b) { return b == kGuardByte; });
    };
    if (!intact(begin, images_[i]) || !intact(images_[i] + imageBytes(), end)) {
      return false;
    }
  }
  return true;
}

}  // namespace devhost
