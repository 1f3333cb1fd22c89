// The host's two image buffers, each between guard zones, so that a stray
// write by the plug-in shows.
#ifndef BRISSEL_DEVHOST_FRAME_BUFFERS_H
#define BRISSEL_DEVHOST_FRAME_BUFFERS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/records.h"

namespace devhost {

struct BufferShape {
  int32_t capacityWidth = 0;
  int32_t capacityHeight = 0;
  int32_t pixelBytes = 6;   // 6 for YC, 2 for YUY2
  size_t guardBytes = 256;  // on each side of each buffer
  size_t startOffset = 0;   // bytes past a 64-byte boundary
};

class FrameBuffers {
 public:
  static constexpr uint8_t kGuardByte = 0xA5;

  explicit FrameBuffers(const BufferShape& shape);

  const BufferShape& shape() const { return shape_; }
  size_t stride() const;      // bytes from one row to the next
  size_t imageBytes() const;  // capacityHeight rows
  uint8_t* image(int which);  // 0 or 1
  const uint8_t* image(int which) const;
  // Which buffer a pointer is the start of: 0, 1, or -1 for neither.
  int Which(const void* start) const;

  // A frame record over the two buffers: editImage is image 0.
  FrameRecord Frame(int32_t width, int32_t height, int32_t pixelSize,
                    void* editHandle) const;

  // True when no byte of any guard zone has changed.
  bool GuardsIntact() const;

 private:
  BufferShape shape_;
  size_t zoneBytes_;  // guard + start offset + image + guard
  std::vector<uint8_t> storage_[2];
  uint8_t* images_[2];
};

}  // namespace devhost

#endif  // BRISSEL_DEVHOST_FRAME_BUFFERS_H
