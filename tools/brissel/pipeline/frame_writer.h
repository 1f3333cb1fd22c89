// Writes YUV4MPEG2 frames to a stream on a thread of its own, in the order
// they are handed on, so that writing overlaps the work on the frames
// after. The header is the caller's to write before the first frame.
#ifndef BRISSEL_TOOLS_BRISSEL_PIPELINE_FRAME_WRITER_H
#define BRISSEL_TOOLS_BRISSEL_PIPELINE_FRAME_WRITER_H

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include "tools/brissel/pipeline/frame_ring.h"

namespace brissel::tool {

class FrameWriter {
 public:
  // For frames of `frameBytes`, which set the ring's slots. `onFailure`
  // is called on the writing thread when a write fails, so that a run
  // waiting for something else learns of it at once.
  FrameWriter(std::FILE* out, size_t frameBytes, std::function<void()> onFailure);
  // Lets the thread take every frame already queued, writing each unless a
  // write has failed, then waits for it.
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // A slot for the next frame; waits while the ring is full.
  TaggedFrame* TakeEmpty() { return ring_.TakeEmpty(); }
  void Write(TaggedFrame* frame) { ring_.HandOn(frame); }

  // Waits until every frame handed on is written. False when a write
  // failed; errno is then what the failed write left.
  bool Finish();
  // True once a write has failed; the frames after it are not written.
  bool failed() const { return failed_.load(std::memory_order_acquire); }
  // errno of the failed write.
  int error() const { return error_; }
  // The frames written whole; read it after Finish().
  long framesWritten() const { return written_; }

 private:
  void WriteBehind();
  void WriteOne(const TaggedFrame& frame);

  std::FILE* out_;
  std::function<void()> onFailure_;
  FrameRing<TaggedFrame> ring_;
  int error_ = 0;  // written before failed_ is set
  long written_ = 0;
  std::atomic<bool> failed_{false};
  std::thread thread_;
};

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_PIPELINE_FRAME_WRITER_H
