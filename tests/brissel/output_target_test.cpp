// What -o and --png may write: every refusal comes before the first frame
// and leaves every file as it was; each kind of target is written the way
// its kind needs (a regular file replaced when complete, a link's target,
// a device or FIFO straight through); a signal leaves no partial file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "tests/brissel/scratch_file.h"
#include "tests/brissel/tool_harness.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every entry of a folder with what it holds (a link: where it leads; a
// file: its size and a hash of its bytes).
std::string Summary(const std::string& bytes) {
  return std::to_string(bytes.size()) + " bytes, hash " +
         std::to_string(std::hash<std::string>()(bytes));
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name == "stderr.txt") continue;
    entries[name] = entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                    : entry.is_regular_file()
                        ? Summary(ReadWholeFile(entry.path().string()))
                        : "not a file";
  }
  return entries;
}

// A folder with clip.y4m, a link to it, an earlier output and a folder.
std::string OutputFolder() {
  const std::string folder = TestFolder();
  WriteFile(folder + "/clip.y4m", ReadWholeFile(Clip(64, 48, "yuv420p")));
  fs::create_symlink("clip.y4m", folder + "/link.y4m");
  WriteFile(folder + "/same.y4m", "an earlier run's output");
  fs::create_directory(folder + "/dir");
  return folder;
}

struct RefusalCase {
  const char* name;
  std::string args;
  std::string message;  // the whole line after "brissel: "
  bool clipOnStandardInput = false;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RefusedOutput : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedOutput, IsRefusedBeforeAnythingIsWritten) {
  const RefusalCase& c = GetParam();
  const std::string folder = OutputFolder();
  const auto before = Snapshot(folder);
  const ToolRun run =
      RunBrissel(folder, c.args, c.clipOnStandardInput ? folder + "/clip.y4m" : "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "brissel: " + c.message + "\n");
  EXPECT_EQ(Snapshot(folder), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedOutput,
    testing::Values(
        RefusalCase{"OutputIsTheInput", "clip.y4m -o clip.y4m",
                    "-o clip.y4m is the input: brissel never writes what it reads"},
        RefusalCase{"OutputLinksToTheInput", "clip.y4m -o link.y4m",
                    "-o link.y4m is the input: brissel never writes what it reads"},
        RefusalCase{"InputThroughALink", "link.y4m -o ./clip.y4m",
                    "-o ./clip.y4m is the input: brissel never writes what it reads"},
        RefusalCase{"OutputIsStandardInputsFile", "- -o clip.y4m",
                    "-o clip.y4m is the input: brissel never writes what it reads", true},
        RefusalCase{"PictureIsTheInput", "clip.y4m -o out.y4m --png clip.y4m",
                    "--png clip.y4m is the input: brissel never writes what it reads"},
        RefusalCase{
            "OutputAndPictureOneFile", "clip.y4m -o same.y4m --png ./same.y4m",
            "-o and --png both name same.y4m: each output needs a file of its own"},
        RefusalCase{
            "OutputAndPictureOneNewFile", "clip.y4m -o new.y4m --png dir/../new.y4m",
            "-o and --png both name new.y4m: each output needs a file of its own"},
        RefusalCase{"BothOnStandardOutput", "clip.y4m -o - --png -",
                    "-o - and --png - would both write to standard output"},
        RefusalCase{"OutputIsAFolder", "clip.y4m -o dir",
                    "cannot write dir: it is a folder"},
        RefusalCase{"PictureIsAFolder", "clip.y4m --png dir/",
                    "cannot write dir/: it is a folder"},
        RefusalCase{"FolderMissing", "clip.y4m -o none/out.y4m",
                    "cannot write none/out.y4m: the folder none does not exist"},
        RefusalCase{"PictureFolderMissing", "clip.y4m -o out.y4m --png none/p.png",
                    "cannot write none/p.png: the folder none does not exist"},
        RefusalCase{"FolderIsAFile", "clip.y4m -o clip.y4m/out.y4m",
                    "cannot write clip.y4m/out.y4m: clip.y4m is not a folder"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(RefusedOutput, FolderThatCannotBeWritten) {
  const std::string folder = OutputFolder();
  // Root may write any folder of its own; sysfs takes no new files from anyone.
  std::string shut = folder + "/shut";
  if (geteuid() == 0) {
    if (!fs::is_directory("/sys")) GTEST_SKIP() << "no sysfs here";
    shut = "/sys";
  } else {
    fs::create_directory(shut);
    fs::permissions(shut, fs::perms::owner_read | fs::perms::owner_exec);
  }
  const ToolRun run = RunBrissel(folder, "clip.y4m -o " + shut + "/out.y4m");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "brissel: cannot write " + shut + "/out.y4m: Permission denied\n");
  EXPECT_FALSE(fs::exists(shut + "/out.y4m"));
}

// The bytes a plain run writes into a new file.
std::string PlainOutput(const std::string& folder) {
  EXPECT_EQ(RunBrissel(folder, "clip.y4m -o plain.y4m").status, 0);
  return ReadWholeFile(folder + "/plain.y4m");
}

TEST(OutputTarget, ExistingFileKeepsItsPermissionsAndALinkItsTarget) {
  const std::string folder = OutputFolder();
  WriteFile(folder + "/kept.y4m", "old");
  fs::permissions(folder + "/kept.y4m",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("kept.y4m", folder + "/to-kept.y4m");
  fs::create_symlink("made.y4m", folder + "/to-made.y4m");
  ASSERT_EQ(RunBrissel(folder, "clip.y4m -o to-kept.y4m").status, 0);
  ASSERT_EQ(RunBrissel(folder, "clip.y4m -o to-made.y4m").status, 0);
  const std::string plain = PlainOutput(folder);
  EXPECT_TRUE(fs::is_symlink(folder + "/to-kept.y4m"));
  EXPECT_TRUE(fs::is_symlink(folder + "/to-made.y4m"));
  EXPECT_EQ(ReadWholeFile(folder + "/kept.y4m"), plain);
  EXPECT_EQ(ReadWholeFile(folder + "/made.y4m"), plain);
  EXPECT_EQ(fs::status(folder + "/kept.y4m").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Device nodes made in the test's folder: the null device and the one
// that is always full.
TEST(OutputTarget, DeviceIsWrittenStraightAndStaysADevice) {
  const std::string folder = OutputFolder();
  if (mknod((folder + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod((folder + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "mknod is not permitted here";
  }
  const ToolRun null = RunBrissel(folder, "clip.y4m -o null --png null");
  EXPECT_EQ(null.status, 0) << null.err;
  EXPECT_NE(null.err.find("wrote:      null\n"), std::string::npos) << null.err;
  const ToolRun full = RunBrissel(folder, "clip.y4m -o full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err,
            "brissel: cannot write full: No space left on device; "
            "no complete frame went to full\n");
  for (const char* node : {"/null", "/full"}) {
    EXPECT_TRUE(fs::is_character_file(folder + node)) << node;
  }
  EXPECT_EQ(Snapshot(folder).size(), 6u) << "no file made beside them";
}

pid_t Spawn(const std::string& command) {
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(
      posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ),
      0);
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(OutputTarget, FifoIsWrittenToItsReader) {
  const std::string folder = OutputFolder();
  ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0644), 0);
  const pid_t reader = Spawn("cat '" + folder + "/fifo' > '" + folder + "/read.y4m'");
  const ToolRun run = RunBrissel(folder, "clip.y4m -o fifo");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(WaitFor(reader), 0);
  EXPECT_EQ(ReadWholeFile(folder + "/read.y4m"), PlainOutput(folder));
  EXPECT_TRUE(fs::is_fifo(folder + "/fifo"));
}

// A reader that stops early: what went out is said, not denied, and the
// picture that was being made is not left half made.
TEST(OutputTarget, StandardOutputClosedEarlySaysWhatWentOut) {
  const std::string folder = TestFolder();
  const std::string clip = Clip(64, 48, "yuv420p", 100);  // far more than a pipe holds
  const std::string command =
      "cd '" + folder + "' && '" BRISSEL_TOOL "' '" + clip +
      "' -o - --png p.png --png-frame 100 2>err.txt | head -c 10000 "
      ">/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string err = ReadWholeFile(folder + "/err.txt");
  const std::string start = "brissel: cannot write standard output: Broken pipe; the ";
  ASSERT_EQ(err.rfind(start, 0), 0u) << err;
  size_t digits = 0;
  const long frames = std::stol(err.substr(start.size()), &digits);
  // head took 10000 bytes: the header and at least one 4:2:2 frame of 6150;
  // how many more the pipe held when head left is the machine's affair.
  EXPECT_GE(frames, 1) << err;
  EXPECT_LT(frames, 100) << err;
  const std::string rest = err.substr(start.size() + digits);
  EXPECT_TRUE(rest == " complete frame before it went to standard output\n" ||
              rest == " complete frames before it went to standard output\n")
      << err;
  fs::remove(folder + "/err.txt");
  EXPECT_TRUE(fs::is_empty(folder)) << "a picture or a partial file was left";
}

// After a bad frame, standard output has had the complete frames before
// it, and the pictures of those frames are still written.
TEST(OutputTarget, StandardOutputAfterABadFrameSaysWhatWentOut) {
  const std::string folder = OutputFolder();
  const std::string bytes = ReadWholeFile(folder + "/clip.y4m");
  WriteFile(folder + "/cut.y4m", bytes.substr(0, bytes.size() - 100));
  const ToolRun run = RunBrissel(folder, "cut.y4m -o - --png p.png --png-frame 2", "",
                                 folder + "/got.y4m");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "brissel: cut.y4m: frame 3 is truncated: the stream ends after 4508 of its "
            "4608 bytes; the 2 complete frames before it went to standard output; "
            "p.png was written\n");
  EXPECT_EQ(ReadClip(folder + "/got.y4m").frames.size(), 2u);
  EXPECT_EQ(ReadWholeFile(folder + "/p.png").substr(1, 3), "PNG");
}

// The run is held at the second frame by a FIFO on standard input, with
// its output half made; the signal must take the half-made file with it.
class EndingSignal : public testing::TestWithParam<int> {};

TEST_P(EndingSignal, LeavesNoPartialFile) {
  const int signal = GetParam();
  const std::string folder = OutputFolder();
  const std::string bytes = ReadWholeFile(folder + "/clip.y4m");
  const size_t firstFrameEnds = bytes.find('\n') + 1 + 6 + 64 * 48 * 3 / 2;
  ASSERT_EQ(mkfifo((folder + "/in").c_str(), 0644), 0);
  const pid_t tool = Spawn("cd '" + folder +
                           "' && exec '" BRISSEL_TOOL "' - -o same.y4m <in 2>/dev/null");
  const int in = open((folder + "/in").c_str(), O_WRONLY);
  ASSERT_GE(in, 0);
  ASSERT_EQ(write(in, bytes.data(), firstFrameEnds),
            static_cast<ssize_t>(firstFrameEnds));
  const auto partial = [&folder] {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename().string().find(".part") != std::string::npos)
        return true;
    }
    return false;
  };
  int status = 0;
  while (!partial()) {
    ASSERT_EQ(waitpid(tool, &status, WNOHANG), 0) << "the run ended before the signal";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(tool, signal);
  EXPECT_EQ(WaitFor(tool), 128 + signal);
  close(in);
  EXPECT_FALSE(partial());
  EXPECT_EQ(ReadWholeFile(folder + "/same.y4m"), "an earlier run's output");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
