// An output that writes only what its path names, as a shell redirect
// would write it, and nothing at all when the run fails. A regular file,
// new or existing (also one reached through symbolic links), receives the
// video only when it is complete: it is written into a temporary file
// that only its owner can read, without a name where the file system
// allows it (else with a hidden one nobody can guess), put on the disk,
// and at the end given what the target is and renamed over it, or, where
// a rename would not keep the existing file as it was (its owner, group,
// other names, attributes, access control list or folder forbid it) or
// fails, copied into it. The commit is one step that no signal splits;
// when it fails, the target is as it was or the message says what it
// holds, and the finished video is kept and named.
// Standard output by any of its names, devices (/dev/null, NUL, CON) and
// FIFOs are written straight through, never replaced; what went out before
// a failure stays out.
#ifndef BRISSEL_TOOLS_BRISSEL_FILES_OUTPUT_FILE_H
#define BRISSEL_TOOLS_BRISSEL_FILES_OUTPUT_FILE_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace brissel::tool {

class OutputFile {
 public:
  // Opens the output: the temporary file, or the target itself when it is
  // written straight through. Throws ToolError naming the path and why
  // when it is a folder, a terminal, a write-protected file, or lies in a
  // folder that does not exist or cannot be written.
  explicit OutputFile(const std::string& path);
  // Removes the temporary file unless Commit() succeeded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& path() const { return path_; }
  // The path, or "standard output" for "-": what messages call it.
  std::string name() const;
  // True when bytes reach the target as they are written: what was written
  // before a failure has been delivered and stays.
  bool straightThrough() const { return way_ == Way::kStraight; }
  std::FILE* stream() { return stream_; }
  // False once a write has failed and the output was given up.
  bool usable() const { return stream_ != nullptr; }

  // Writes bytes; throws ToolError naming the output when the write fails.
  void Write(const void* data, size_t bytes);
  // Throws ToolError naming the output when the last write through
  // stream() failed.
  void Check(bool written);
  // Flushes the output and puts a temporary file on the disk: after it
  // only the commit is left, which cannot run out of room. Throws
  // ToolError naming the output (and, when it is full, the temporary
  // file's folder).
  void Finish();
  // Finishes the output, then closes it; a temporary file takes its name
  // or is copied into the existing file. Throws ToolError saying what the
  // target holds and where the finished video was kept.
  void Commit();
  // Gives the output up: closes it, and removes the temporary file, if any.
  void Discard();

  // Where the bytes go once committed: written as they come, renamed
  // over the target, or copied into it.
  enum class Way { kStraight, kRename, kCopyIn };

 private:
  void OpenStandardOutput();
  void OpenStraight();
  void OpenExisting(bool replaceable);
  void OpenNew();
  int TryTemporaryIn(const std::string& folder);
  int NameTemporary();
  void CloseTemporary();
  bool RenameIntoPlace();
  void CopyIn();
  std::string KeepTemporary();
  [[noreturn]] void Fail();

  std::string path_;
  std::string target_;     // the regular file a temporary one becomes
  std::string folder_;     // where the temporary file is
  std::string temporary_;  // its name; empty while it has none
  std::FILE* stream_ = nullptr;
  std::FILE* inPlace_ = nullptr;  // the existing file, for kCopyIn
  Way way_ = Way::kStraight;
  bool existing_ = false;  // the target was there when the output was opened
  bool finished_ = false;
  int slot_ = -1;  // the temporary name, kept for a signal to remove
};

// Refuses, with a ToolError, outputs that would harm what they were not
// asked to write: an output that is the input (by name, link, hard link or
// the file behind standard input or output), and two outputs that reach
// one file, device, FIFO or stream, standard output by any of its names
// included (the null device excepted: it takes any number of writers).
// Where the system cannot identify standard input's file, an output that
// names an existing file is refused. Outputs are paths; empty ones are
// left out.
void RefuseClashingOutputs(
    const std::string& input,
    const std::vector<std::pair<std::string, std::string>>& outputs);

// Every signal that ends a run (INT, TERM, HUP, QUIT, ALRM, USR1 and every
// other whose default ends the process; on Windows Ctrl-C, Ctrl-Break,
// closing the console, logging off and shutting down) removes the
// temporary outputs first, or waits for a commit under way to finish: on
// Linux in the handler; on Windows, where
// the event comes on a thread of its own, by calling `wake` there, which
// answers whether a started run will stop and unwind by itself
// (files::InterruptRequested). A closed pipe shows as a failed write
// instead, which names it.
void RemoveOutputsOnInterrupt(bool (*wake)());

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_FILES_OUTPUT_FILE_H
