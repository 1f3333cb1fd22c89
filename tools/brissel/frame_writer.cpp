#include "tools/brissel/frame_writer.h"

#include <cerrno>

#include "tools/brissel/y4m.h"

namespace brissel::tool {
namespace {
// Frames waiting to be written: enough to ride out a slow reader at the
// other end of a pipe, few enough that memory stays a handful of frames.
constexpr size_t kFramesBehind = 3;
}  // namespace

FrameWriter::FrameWriter(std::FILE* out)
    : out_(out), ring_(kFramesBehind), thread_([this] { WriteBehind(); }) {}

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
