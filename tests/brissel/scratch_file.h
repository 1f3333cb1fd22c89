// Files for tests that read or write through the C library: each in the
// test's working folder, named after the running test so that suites run
// in parallel never share one.
#ifndef BRISSEL_TESTS_BRISSEL_SCRATCH_FILE_H
#define BRISSEL_TESTS_BRISSEL_SCRATCH_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A path unique to the running test, ending in `suffix`.
std::string ScratchPath(const std::string& suffix);

// Writes `bytes` to a scratch file and opens it for reading. Closes it and
// removes it when done.
class ScratchInput {
 public:
  explicit ScratchInput(const std::string& bytes);
  ~ScratchInput();
  std::FILE* file() const { return file_; }

 private:
  std::string path_;
  std::FILE* file_;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);

#endif  // BRISSEL_TESTS_BRISSEL_SCRATCH_FILE_H
