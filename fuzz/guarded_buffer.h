// A host image buffer fenced in on both sides, so that the plug-in cannot
// touch a byte outside it unseen: an inaccessible page on each side faults
// on any access, and the readable bytes between a fence and the buffer hold
// a known fill that must survive.
#ifndef BRISSEL_FUZZ_GUARDED_BUFFER_H
#define BRISSEL_FUZZ_GUARDED_BUFFER_H

#include <cstddef>
#include <cstdint>

namespace reference {

class GuardedBuffer {
 public:
  static constexpr uint8_t kGuardFill = 0xA5;

  enum class Placement {
    kEndOnPage,    // the last byte lies just before the inaccessible page
    kStartOnPage,  // the first byte lies `startOffset` bytes after the page
  };

  // `bytes` may be 0: data() then points at the fence itself. Aborts when
  // the memory cannot be had.
  GuardedBuffer(size_t bytes, Placement placement, size_t startOffset);
  ~GuardedBuffer();
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return bytes_; }

  // True when every readable byte outside the buffer still holds the fill.
  bool FillIntact() const;

 private:
  size_t page_;
  size_t mapped_;      // fence + readable pages + fence
  uint8_t* base_;      // start of the first fence
  uint8_t* readable_;  // first readable byte
  size_t readableBytes_;
  uint8_t* data_;
  size_t bytes_;
};

}  // namespace reference

#endif  // BRISSEL_FUZZ_GUARDED_BUFFER_H
