#include "tools/brissel/pipeline/clip_input.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "tools/brissel/tool_error.h"

namespace brissel::tool {
namespace {

std::FILE* Open(const std::string& path) {
  if (path == "-") {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    return stdin;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    throw ToolError("cannot read " + path + ": " + std::strerror(errno));
  return file;
}

}  // namespace

ClipInput::ClipInput(const std::string& path)
    : path_(path),
      file_(Open(path)),
      reader_(file_, path == "-" ? std::string("standard input") : path) {}

ClipInput::~ClipInput() {
  if (ring_) ring_->Stop();
  if (thread_.joinable()) thread_.join();
  if (file_ != stdin) std::fclose(file_);
}

void ClipInput::Start() {
  const Y4mHeader& h = reader_.header();
  ring_ = std::make_unique<FrameRing<TaggedFrame>>(
      FramesInFlight(PayloadBytes(h.width, h.height, h.layout)));
  thread_ = std::thread([this] { ReadAhead(); });
}

void ClipInput::ReadAhead() {
  try {
    while (TaggedFrame* slot = ring_->TakeEmpty()) {
      if (!reader_.ReadFrame(&slot->picture)) break;
      slot->tags = reader_.frameTags();
      ring_->HandOn(slot);
    }
  } catch (...) {
    error_ = std::current_exception();
  }
  ring_->Finish();
}

TaggedFrame* ClipInput::Next() {
  TaggedFrame* frame = ring_->TakeFilled();
  if (frame == nullptr && error_) std::rethrow_exception(error_);
  return frame;
}

long ClipInput::ExpectedFrames() const {
  std::error_code error;
  if (file_ == stdin || !std::filesystem::is_regular_file(path_, error)) return 0;
  const auto bytes = std::filesystem::file_size(path_, error);
  const size_t headerBytes = reader_.headerBytes();
  if (error || bytes < headerBytes) return 0;
  return static_cast<long>((bytes - headerBytes) / UntaggedFrameBytes(reader_.header()));
}

}  // namespace brissel::tool
