#include "tools/brissel/pipeline/frame_writer.h"

#include <cerrno>

#include "tools/brissel/formats/y4m.h"

namespace brissel::tool {
FrameWriter::FrameWriter(std::FILE* out, size_t frameBytes)
    : out_(out), ring_(FramesInFlight(frameBytes)), thread_([this] { WriteBehind(); }) {}

FrameWriter::~FrameWriter() {
  ring_.Finish();
  if (thread_.joinable()) thread_.join();
}

void FrameWriter::WriteBehind() {
  while (TaggedFrame* frame = ring_.TakeFilled()) {
    // After a failed write nothing more goes out: the frames after it
    // would not follow on from what the output holds.
    if (!failed()) WriteOne(*frame);
    ring_.GiveBack(frame);
  }
}

void FrameWriter::WriteOne(const TaggedFrame& frame) {
  if (WriteY4mFrame(out_, frame.picture, frame.tags)) {
    ++written_;
    return;
  }
  error_ = errno;
  failed_.store(true, std::memory_order_release);
}

bool FrameWriter::Finish() {
  ring_.Finish();
  if (thread_.joinable()) thread_.join();
  if (failed()) errno = error_;
  return !failed();
}

}  // namespace brissel::tool
