#include "tools/brissel/files/output_file.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>

#include "tests/brissel/scratch_file.h"
#include "tools/brissel/tool_error.h"

namespace {

using brissel::tool::OutputFile;
using brissel::tool::ToolError;

// Files in the working folder whose names contain `part`.
int FilesNamedWith(const std::string& part) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().filename().string().find(part) != std::string::npos) ++count;
  }
  return count;
}

class OutputFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // Must be a bare name without a folder, because FilesNamedWith looks for it inside file names,
    // which hold no slash.
    path_ = ScratchPath(".out");
    std::ofstream(path_, std::ios::binary) << "old contents";
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_;
};

TEST_F(OutputFileTest, TakesItsNameOnlyWhenCommitted) {
  OutputFile file(path_);
  file.Write("new", 3);
  std::fflush(file.stream());
  EXPECT_EQ(ReadWholeFile(path_), "old contents");
  // The old file alone: the temporary one has no name where the file
  // system allows it, a hidden one elsewhere.
  EXPECT_GE(FilesNamedWith(path_), 1);
  file.Commit();
  EXPECT_EQ(ReadWholeFile(path_), "new");
  EXPECT_EQ(FilesNamedWith(path_), 1);
}

TEST_F(OutputFileTest, LeavesNothingBehindWhenNotCommitted) {
  {
    OutputFile file(path_);
    // The block ends without Commit, so the destructor has to clear up.
    file.Write("half", 4);
  }
  EXPECT_EQ(ReadWholeFile(path_), "old contents");
  EXPECT_EQ(FilesNamedWith(path_), 1);
}

TEST(OutputFile, NamesTheFileItCannotWrite) {
  try {
    OutputFile file("no-such-folder/out.y4m");
    FAIL() << "no error";
  } catch (const ToolError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("cannot write no-such-folder/out.y4m: ", 0),
              0u)
        << error.what();
  }
}

#if defined(_WIN32)
// The null device is written as it is, never replaced by a renamed file.
TEST(OutputFile, WritesTheNullDeviceStraightThrough) {
  OutputFile file("NUL");
  EXPECT_TRUE(file.straightThrough());
  file.Write("frames", 6);
  file.Commit();
  EXPECT_EQ(FilesNamedWith("NUL"), 0);
}

// A file another program holds open: shared for reading alone, it is in
// use and refused up front; shared for writing too, the replacing rename
// cannot take it (no sharing for deletion), and the video is copied in.
TEST_F(OutputFileTest, FileHeldOpenIsRefusedOrCopiedInto) {
  const std::wstring wide(path_.begin(), path_.end());
  const auto hold = [&wide](DWORD sharing) {
    return CreateFileW(wide.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE reading = hold(FILE_SHARE_READ);
  ASSERT_NE(reading, INVALID_HANDLE_VALUE);
  try {
    OutputFile file(path_);
    FAIL() << "no error";
  } catch (const ToolError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot write " + path_ + ": it is in use by another program");
  }
  CloseHandle(reading);
  HANDLE sharing = hold(FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(sharing, INVALID_HANDLE_VALUE);
  {
    OutputFile file(path_);
    file.Write("new", 3);
    file.Commit();
  }
  CloseHandle(sharing);
  EXPECT_EQ(ReadWholeFile(path_), "new");
  EXPECT_EQ(FilesNamedWith(path_), 1);
}
#endif

}  // namespace
