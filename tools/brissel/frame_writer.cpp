/*
 * Writes queued frames on a thread of its own: WriteBehind drains the ring, and Finish joins it
 * before reporting its error through errno.
 */
#include "tools/brissel/frame_writer.h"

#include <cerrno>

#include "tools/brissel/y4m.h"

namespace brissel::tool {
FrameWriter::FrameWriter(std::FILE* out, size_t frameBytes)
    : out_(out), ring_(FramesInFlight(frameBytes)), thread_([this] { WriteBehind(); }) {}

FrameWriter::~FrameWriter() {
  ring_.Finish();
  if (thread_.joinable()) thread_.join();
}

void FrameWriter::WriteBehind() {
  while (TaggedFrame* frame = ring_.TakeFilled()) {
    if (!failed() && !WriteY4mFrame(out_, frame->picture, frame->tags)) {
      error_ = errno;
      failed_.store(true, std::memory_order_release);
    }
    // Frames are given back even after a failed write, so the ring keeps moving.
    ring_.GiveBack(frame);
  }
}

bool FrameWriter::Finish() {
  ring_.Finish();
  if (thread_.joinable()) thread_.join();
  if (failed()) errno = error_;
  return !failed();
}

}  // namespace brissel::tool
