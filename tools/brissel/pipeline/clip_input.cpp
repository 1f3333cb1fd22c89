#include "tools/brissel/pipeline/clip_input.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "tools/brissel/files/output_file_system.h"
#include "tools/brissel/tool_error.h"

namespace brissel::tool {
namespace {

std::FILE* Open(const std::string& path) {
  if (path == "-") return files::StandardInput();
  std::FILE* file = files::OpenToRead(path);
  if (file == nullptr)
    throw ToolError("cannot read " + path + ": " + std::strerror(errno));
  return file;
}

// The inputs a run has started, for an interruption to wake.
std::mutex gStartedLock;
std::set<ClipInput*> gStarted;
// Set once a reader thread was left blocked in a read.
std::atomic<bool> gReaderLeft{false};

}  // namespace

ClipInput::Shared::~Shared() {
  if (file != stdin) std::fclose(file);
}

ClipInput::ClipInput(const std::string& path)
    : path_(path),
      shared_(std::make_shared<Shared>(
          Open(path), path == "-" ? std::string("standard input") : path)) {}

ClipInput::~ClipInput() {
  {
    std::lock_guard<std::mutex> lock(gStartedLock);
    gStarted.erase(this);
  }
  if (shared_->ring) shared_->ring->Stop();
  if (!thread_.joinable()) return;
  // A reader still going is in a read that only its source can end; it
  // keeps what it uses and ends with the process.
  if (shared_->done.load()) {
    thread_.join();
  } else {
    gReaderLeft.store(true);
    thread_.detach();
  }
}

void ClipInput::Start() {
  const Y4mHeader& h = shared_->reader.header();
  shared_->ring = std::make_unique<FrameRing<TaggedFrame>>(
      FramesInFlight(PayloadBytes(h.width, h.height, h.layout)));
  thread_ = std::thread([shared = shared_] { ReadAhead(shared.get()); });
  std::lock_guard<std::mutex> lock(gStartedLock);
  gStarted.insert(this);
}

void ClipInput::ReadAhead(Shared* shared) {
  try {
    while (TaggedFrame* slot = shared->ring->TakeEmpty()) {
      if (!shared->reader.ReadFrame(&slot->picture)) break;
      slot->tags = shared->reader.frameTags();
      shared->ring->HandOn(slot);
    }
  } catch (...) {
    shared->error = std::current_exception();
  }
  // Done before the ring says so: a run that sees the end finds the error.
  shared->done.store(true);
  shared->ring->Finish();
}

TaggedFrame* ClipInput::Next() {
  TaggedFrame* frame = shared_->ring->TakeFilled();
  if (frame == nullptr && shared_->done.load() && shared_->error)
    std::rethrow_exception(shared_->error);
  return frame;
}

bool CancelAllInputs() {
  std::lock_guard<std::mutex> lock(gStartedLock);
  for (ClipInput* input : gStarted) input->Cancel();
  return !gStarted.empty();
}

int EndProcess(int status) {
  if (!gReaderLeft.load()) return status;
  files::EndNow(status);
}

long ClipInput::ExpectedFrames() const {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path path = fs::u8path(path_);
  if (path_ == "-" || !fs::is_regular_file(path, error)) return 0;
  const auto bytes = fs::file_size(path, error);
  const size_t headerBytes = shared_->reader.headerBytes();
  if (error || bytes < headerBytes) return 0;
  return static_cast<long>((bytes - headerBytes) /
                           UntaggedFrameBytes(shared_->reader.header()));
}

}  // namespace brissel::tool
