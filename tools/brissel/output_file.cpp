/*
 * Output goes to a temporary file beside the target, which Commit renames into place, or directly
 * to standard output. The constructor enters the temporary name in a fixed table before creating
 * the file, and Commit or Discard frees the entry. A failed write, flush, close or rename goes
 * through Fail, which discards the output and then throws. The signal handler walks the same table
 * to remove unfinished files.
 */
#include "tools/brissel/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "tools/brissel/tool_error.h"

namespace brissel::tool {
namespace {

// Temporary names live in fixed storage so that an interrupt can remove
// them without touching the heap.
constexpr int kSlots = 8;
constexpr size_t kNameBytes = 4096;
char gPending[kSlots][kNameBytes];
volatile std::sig_atomic_t gUsed[kSlots];

// Returns -1 when no slot is free or the name is longer than 4095 characters, which leave one byte
// for the terminator. The name is copied before the flag is set, because the flag is what makes
// AbandonAllAndExit read it.
int Claim(const std::string& name) {
  if (name.size() >= kNameBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (!gUsed[i]) {
      std::memcpy(gPending[i], name.c_str(), name.size() + 1);
      gUsed[i] = 1;
      return i;
    }
  }
  return -1;
}

void Release(int slot) {
  if (slot >= 0) gUsed[slot] = 0;
}

int ProcessId() {
#if defined(_WIN32)
  return _getpid();
#else
  return static_cast<int>(getpid());
#endif
}

// The same folder, a hidden name that tells what it is for.
std::string TemporaryNameFor(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  // In process 41, out/clip.y4m becomes out/.clip.y4m.part-41.
  return path.substr(0, nameAt) + "." + path.substr(nameAt) + ".part-" +
         std::to_string(ProcessId());
}

bool RenameOver(const std::string& from, const std::string& to) {
#if defined(_WIN32)
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

void BinaryStandardOutput() {
#if defined(_WIN32)
  // Text mode would put a carriage return before each newline byte and so damage binary frames.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

extern "C" void OnInterrupt(int signal) {
  OutputFile::AbandonAllAndExit(128 + signal);
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path) {
  if (isStandardOutput()) {
    BinaryStandardOutput();
    stream_ = stdout;
    return;
  }
  temporary_ = TemporaryNameFor(path);
  // Claimed before the file exists, so that a signal just after its creation finds the name.
  slot_ = Claim(temporary_);
  stream_ = std::fopen(temporary_.c_str(), "wb");
  if (stream_ == nullptr) {
    // No destructor runs for a constructor that throws, so the slot is freed here.
    Release(slot_);
    throw ToolError("cannot write " + path + ": " + std::strerror(errno));
  }
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (!isStandardOutput()) {
    if (stream_ != nullptr) std::fclose(stream_);
    if (!temporary_.empty()) std::remove(temporary_.c_str());
  }
  stream_ = nullptr;
  temporary_.clear();
  Release(slot_);
  slot_ = -1;
}

void OutputFile::Fail(const std::string& what) {
  // Read first, because the closing and removing in Discard can change errno.
  const std::string reason = std::strerror(errno);
  Discard();
  throw ToolError("cannot write " + (isStandardOutput() ? "standard output" : path_) +
                  ": " + what + reason);
}

void OutputFile::Write(const void* data, size_t bytes) {
  Check(std::fwrite(data, 1, bytes, stream_) == bytes);
}

void OutputFile::Check(bool written) {
  if (!written) Fail("");
}

void OutputFile::Commit() {
  if (std::fflush(stream_) != 0) Fail("");
  if (isStandardOutput()) return;
  const bool closed = std::fclose(stream_) == 0;
  // Even a failed fclose ends the stream, so Discard must not close it again.
  stream_ = nullptr;
  if (!closed) Fail("");
  if (!RenameOver(temporary_, path_)) Fail("cannot give the finished file its name: ");
  temporary_.clear();
  Release(slot_);
  slot_ = -1;
}

void OutputFile::AbandonAllAndExit(int status) {
  for (int i = 0; i < kSlots; ++i) {
    if (gUsed[i]) {
#if defined(_WIN32)
      _unlink(gPending[i]);
#else
      unlink(gPending[i]);
#endif
    }
  }
  std::_Exit(status);
}

void RemoveOutputsOnInterrupt() {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
#if !defined(_WIN32)
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe shows as a failed write
#endif
}

}  // namespace brissel::tool
