// An output that writes only what its path names. A regular file, new or
// existing (also one reached through symbolic links), appears under its
// name only when it is complete: it is written under a temporary name in
// its own folder, given the old file's permissions, and renamed at the end,
// so an interrupted or failed run leaves the old file as it was. Anything
// else a path can name (standard output for "-", a device such as
// /dev/null or NUL, a FIFO) is written straight through, never replaced;
// what went out before a failure stays out.
#ifndef BRISSEL_TOOLS_BRISSEL_OUTPUT_OUTPUT_FILE_H
#define BRISSEL_TOOLS_BRISSEL_OUTPUT_OUTPUT_FILE_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace brissel::tool {

class OutputFile {
 public:
  // Opens the output: the temporary file, or the target itself when it is
  // written straight through. Throws ToolError naming the path when it is
  // a folder, lies in a folder that does not exist, or cannot be written.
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
  bool straightThrough() const { return straight_; }
  std::FILE* stream() { return stream_; }
  // False once a write has failed and the output was given up.
  bool usable() const { return stream_ != nullptr; }

  // Writes bytes; throws ToolError naming the output when the write fails.
  void Write(const void* data, size_t bytes);
  // Throws ToolError naming the output when the last write through
  // stream() failed.
  void Check(bool written);
  // Flushes and closes the output; a temporary file takes its name.
  // Throws ToolError.
  void Commit();
  // Gives the output up: closes it, and removes the temporary file, if any.
  void Discard();

  // Removes every temporary file not yet committed and ends the process;
  // for a signal. Uses only calls that are safe in a signal handler.
  static void AbandonAllAndExit(int status);

 private:
  void OpenTemporary(const std::string& target);
  void OpenStraight();
  [[noreturn]] void Fail(const std::string& what);

  std::string path_;
  std::string target_;  // the regular file a temporary one replaces
  std::string temporary_;
  std::FILE* stream_ = nullptr;
  bool straight_ = false;
  int slot_ = -1;  // where the temporary name is kept for AbandonAllAndExit
};

// Refuses, with a ToolError, outputs that would harm what they were not
// asked to write: an output that is the input (also through links, and
// the file behind standard input for "-"), two outputs that are one file,
// and two outputs on standard output. Outputs are paths, "-" for
// standard output; empty ones are left out.
void RefuseClashingOutputs(
    const std::string& input,
    const std::vector<std::pair<std::string, std::string>>& outputs);

// Every signal that ends a run (INT, TERM, HUP; on Windows Ctrl-C,
// Ctrl-Break, closing the console, logging off and shutting down) removes
// the temporary outputs first. A closed pipe shows as a failed write
// instead, which names it.
void RemoveOutputsOnInterrupt();

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_OUTPUT_OUTPUT_FILE_H
