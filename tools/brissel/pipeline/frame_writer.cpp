#include "tools/brissel/pipeline/frame_writer.h"

#include <cerrno>
#include <utility>

#include "tools/brissel/files/output_file_system.h"
#include "tools/brissel/formats/y4m.h"

namespace brissel::tool {
FrameWriter::FrameWriter(std::FILE* out, size_t frameBytes,
                         std::function<void()> onFailure)
    : out_(out),
      onFailure_(std::move(onFailure)),
      ring_(FramesInFlight(frameBytes)),
      thread_([this] { WriteBehind(); }) {}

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
  error_ = files::LastError();
  failed_.store(true, std::memory_order_release);
  onFailure_();
}

bool FrameWriter::Finish() {
  ring_.Finish();
  if (thread_.joinable()) thread_.join();
  if (failed()) errno = error_;
  return !failed();
}

}  // namespace brissel::tool
