/*
 * Gives each test files named after it: paths come from the running test's suite and name, so
 * ScratchPath needs a test in progress, and ScratchInput holds its file from construction until
 * destruction.
 */
#include "tests/brissel/scratch_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

std::string ScratchPath(const std::string& suffix) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return "scratch-" + name + suffix;
}

ScratchInput::ScratchInput(const std::string& bytes) : path_(ScratchPath(".in")) {
  // The unnamed stream closes at the end of the statement, so the bytes are written out before
  // fopen.
  std::ofstream(path_, std::ios::binary) << bytes;
  file_ = std::fopen(path_.c_str(), "rb");
}

ScratchInput::~ScratchInput() {
  if (file_ != nullptr) std::fclose(file_);
  std::remove(path_.c_str());
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
