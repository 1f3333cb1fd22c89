// A file that appears under its name only when it is complete: it is
// written under a temporary name in the same folder and renamed at the
// end, so an interrupted or failed run never leaves a half-written file
// where the finished one belongs (an older file of that name stays as it
// was). "-" writes to standard output instead, as it goes.
#ifndef BRISSEL_TOOLS_BRISSEL_OUTPUT_FILE_H
#define BRISSEL_TOOLS_BRISSEL_OUTPUT_FILE_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace brissel::tool {

class OutputFile {
 public:
  // Creates the temporary file. Throws ToolError when it cannot.
  explicit OutputFile(const std::string& path);
  // Removes the temporary file unless Commit() succeeded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& path() const { return path_; }
  bool isStandardOutput() const { return path_ == "-"; }
  std::FILE* stream() { return stream_; }
  // False once a write has failed and the file was given up.
  bool usable() const { return stream_ != nullptr; }

  // Writes bytes; throws ToolError naming the file when the write fails.
  void Write(const void* data, size_t bytes);
  // Throws ToolError naming the file when the last write through stream()
  // failed.
  void Check(bool written);
  // Flushes, closes and gives the file its name. Throws ToolError.
  void Commit();

  // Removes every temporary file not yet committed and ends the process;
  // for an interrupt. Uses only calls that are safe in a signal handler.
  static void AbandonAllAndExit(int status);

 private:
  [[noreturn]] void Fail(const std::string& what);
  // Closes and removes the temporary file, if any.
  void Discard();

  std::string path_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
  int slot_ = -1;  // where the temporary name is kept for AbandonAllAndExit
};

// Removes the temporary outputs when the user interrupts the run.
void RemoveOutputsOnInterrupt();

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_OUTPUT_FILE_H
