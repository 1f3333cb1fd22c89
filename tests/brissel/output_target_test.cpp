// What -o and --png may write: every refusal comes before the first frame
// and leaves every file as it was; each kind of target is written the way
// its kind needs (a regular file replaced when complete, a link's target,
// a device or FIFO straight through); a signal leaves no partial file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "tests/brissel/scratch_file.h"
#include "tests/brissel/tool_harness.h"

namespace {

namespace fs = std::filesystem;

// The unnamed stream is closed at the end of the statement, so the bytes are in the file when this
// returns. A file that exists is emptied first.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every entry of a folder with what it holds (a link: where it leads; a
// file: its size and a hash of its bytes).
std::string Summary(const std::string& bytes) {
  // Two short values stand for the contents, so a failed comparison prints a readable line instead
  // of a whole video.
  return std::to_string(bytes.size()) + " bytes, hash " +
         std::to_string(std::hash<std::string>()(bytes));
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Left out so that captured error output, which may come or go between two snapshots, does not
    // count as a change.
    if (name == "stderr.txt") continue;
    // The link test has to come first, because is_regular_file follows links and would report
    // link.y4m as a plain file. A FIFO is named but not opened, since opening one to read waits
    // for a writer.
    entries[name] = entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                    : entry.is_regular_file()
                        ? Summary(ReadWholeFile(entry.path().string()))
                        : "not a file";
  }
  return entries;
}

// A folder with clip.y4m, a symbolic and a hard link to it, an earlier
// output, a FIFO and a folder.
std::string OutputFolder() {
  const std::string folder = TestFolder();
  WriteFile(folder + "/clip.y4m", ReadWholeFile(Clip(64, 48, "yuv420p")));
  // The target is relative to the link's own folder, so the link works wherever the test folder
  // lies.
  fs::create_symlink("clip.y4m", folder + "/link.y4m");
  fs::create_hard_link(folder + "/clip.y4m", folder + "/hard.y4m");
  // Opening a FIFO waits for its other end, so a tool that opened this one before refusing would
  // hang the test. With the FIFO the folder comes to six entries, a number the device test counts
  // on.
  EXPECT_EQ(mkfifo((folder + "/fifo").c_str(), 0644), 0);
  WriteFile(folder + "/same.y4m", "an earlier run's output");
  fs::create_directory(folder + "/dir");
  return folder;
}

struct RefusalCase {
  const char* name;
  std::string args;
  std::string message;  // the whole line after "brissel: "
  bool clipOnStandardInput = false;
  // Where standard output goes instead of /dev/null, as a shell
  // redirection (">> clip.y4m").
  std::string standardOutput = "";
  std::string layOut = "";  // a shell command that adds to the folder first
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RefusedOutput : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedOutput, IsRefusedBeforeAnythingIsWritten) {
  const RefusalCase& c = GetParam();
  const std::string folder = OutputFolder();
  if (!c.layOut.empty()) {
    ASSERT_EQ(RunShell(folder, c.layOut).status, 0);
  }
  const auto before = Snapshot(folder);
  const std::string in = c.clipOnStandardInput ? " <clip.y4m" : " </dev/null";
  const std::string out =
      c.standardOutput.empty() ? " >/dev/null" : " " + c.standardOutput;
  const ToolRun run = RunShell(folder, "\"$BRISSEL\" " + c.args + in + out);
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
        RefusalCase{"OutputIsAHardLinkToTheInput", "clip.y4m -o hard.y4m",
                    "-o hard.y4m is the input: brissel never writes what it reads"},
        RefusalCase{"OutputIsStandardInputsFile", "- -o clip.y4m",
                    "-o clip.y4m is the input: brissel never writes what it reads", true},
        RefusalCase{"StandardOutputIsTheInput", "clip.y4m -o -",
                    "-o - (standard output) is the input: brissel never writes what it "
                    "reads",
                    false, ">>clip.y4m"},
        RefusalCase{"StandardOutputByNameIsTheInput", "clip.y4m -o /dev/stdout",
                    "-o /dev/stdout (standard output) is the input: brissel never writes "
                    "what it reads",
                    false, ">>hard.y4m"},
        RefusalCase{"StandardOutputIsStandardInput", "- -o -",
                    "-o - (standard output) is the input: brissel never writes what it "
                    "reads",
                    true, ">>clip.y4m"},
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
        RefusalCase{"BothOnStandardOutputByName", "clip.y4m -o - --png /dev/stdout",
                    "-o - and --png /dev/stdout would both write to standard output"},
        RefusalCase{"BothOnStandardOutputByDescriptor",
                    "clip.y4m -o /dev/fd/1 --png /proc/self/fd/1",
                    "-o /dev/fd/1 and --png /proc/self/fd/1 would both write to standard "
                    "output"},
        RefusalCase{"PictureOnStandardOutputIsTheOutput", "clip.y4m -o same.y4m --png -",
                    "-o same.y4m and --png - would both write to standard output", false,
                    ">>same.y4m"},
        RefusalCase{"OutputAndPictureOneFifo", "clip.y4m -o fifo --png ./fifo",
                    "-o and --png both name fifo: each output needs a file of its own"},
        RefusalCase{"OutputIsAFolder", "clip.y4m -o dir",
                    "cannot write dir: it is a folder"},
        RefusalCase{"PictureIsAFolder", "clip.y4m --png dir/",
                    "cannot write dir/: it is a folder"},
        RefusalCase{"FolderMissing", "clip.y4m -o none/out.y4m",
                    "cannot write none/out.y4m: the folder none does not exist"},
        RefusalCase{"PictureFolderMissing", "clip.y4m -o out.y4m --png none/p.png",
                    "cannot write none/p.png: the folder none does not exist"},
        RefusalCase{"FolderIsAFile", "clip.y4m -o clip.y4m/out.y4m",
                    "cannot write clip.y4m/out.y4m: clip.y4m is not a folder"},
        // Where a redirect fails too: neither a file nor a place for one.
        RefusalCase{"LinksThatLeadRound", "clip.y4m -o loop.y4m --png p.png",
                    "cannot write loop.y4m: Too many levels of symbolic links", false, "",
                    "ln -s round.y4m loop.y4m && ln -s loop.y4m round.y4m"},
        RefusalCase{
            "PictureNameTooLong", "clip.y4m --png " + std::string(300, 'n') + ".png",
            "cannot write " + std::string(300, 'n') + ".png: File name too long"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// An existing file is written as a shell redirect would write it, by an
// ordinary user (the tests drop to nobody when they run as root) or by
// root: refused up front where the user may not write it, and otherwise
// given the new video with its owner, group, permissions and links kept;
// where a rename could not keep them, the file itself takes the video.
constexpr uid_t kOtherUser = 65534;  // nobody
constexpr gid_t kOtherGroup = 65534;

struct ExistingFileCase {
  const char* name;
  // Lays out the files in `folder` (which everyone may write); returns
  // the output's path.
  std::function<std::string(const std::string& folder)> prepare;
  // True runs the tool as root, false as the unprivileged user.
  bool asRoot;
  std::string message;  // after "brissel: "; empty when the run succeeds
  // False only drops the inode check: the tool may then put a new file in place, but owner, group,
  // mode and link count must still match.
  bool keepsInode = true;
};

void PrintTo(const ExistingFileCase& c, std::ostream* out) { *out << c.name; }

// chmod comes last, for two reasons: it sets the mode exactly, whatever the umask took away at
// creation, and a chown after it could clear special mode bits.
std::string OwnedFile(const std::string& path, uid_t owner, gid_t group, mode_t mode) {
  WriteFile(path, "an earlier run's output");
  EXPECT_EQ(chown(path.c_str(), owner, group), 0);
  EXPECT_EQ(chmod(path.c_str(), mode), 0);
  return path;
}

// The mode is set by a separate chmod because the umask would cut it at creation; 01777 and 0555
// have to arrive as written.
std::string Subfolder(const std::string& folder, const char* name, mode_t mode) {
  const std::string path = folder + "/" + name;
  fs::create_directory(path);
  EXPECT_EQ(chmod(path.c_str(), mode), 0);
  return path;
}

// What a command prints on standard output.
std::string OutputOf(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    while (const size_t got = std::fread(chunk, 1, sizeof chunk, pipe))
      out.append(chunk, got);
    pclose(pipe);
  }
  return out;
}

// A file's access control list and extended attributes, as getfacl and
// getfattr print them.
std::string AclAndAttributes(const std::string& path) {
  return OutputOf("getfacl -cp '" + path + "' 2>&1; getfattr -dh -m - '" + path +
                  "' 2>&1 | grep -v '^# file'");
}

// An access control list that names a user and denies a group, and an
// extended attribute of the user's own.
void GiveAclAndAttribute(const std::string& path) {
  EXPECT_EQ(std::system(("setfacl -m u:daemon:rw,g:daemon:- '" + path +
                         "' && setfattr -n user.note -v kept '" + path + "'")
                            .c_str()),
            0);
}

class ExistingFile : public testing::TestWithParam<ExistingFileCase> {};

TEST_P(ExistingFile, IsWrittenAsARedirectWouldWriteIt) {
  const ExistingFileCase& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to lay out files of two owners";
  if (getpwuid(kOtherUser) == nullptr)
    GTEST_SKIP() << "no unprivileged user (nobody) here";
  const std::string folder = OutputFolder();
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  const std::string plain = PlainOutput(folder);
  const std::string target = c.prepare(folder);
  const std::string old = ReadWholeFile(folder + "/" + target);
  const std::string attributes = AclAndAttributes(folder + "/" + target);
  struct stat before, after;
  const bool existed = stat((folder + "/" + target).c_str(), &before) == 0;
  const std::string user =
      c.asRoot ? "" : "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  const ToolRun run = RunShell(
      folder, user + "\"$BRISSEL\" clip.y4m -o " + target + " </dev/null >/dev/null");
  if (!c.message.empty()) {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "brissel: " + c.message + "\n");
    EXPECT_EQ(ReadWholeFile(folder + "/" + target), old);
    return;
  }
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(existed);
  EXPECT_EQ(ReadWholeFile(folder + "/" + target), plain);
  ASSERT_EQ(stat((folder + "/" + target).c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_nlink, before.st_nlink);
  EXPECT_EQ(AclAndAttributes(folder + "/" + target), attributes);
  if (c.keepsInode) {
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos)
        << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExistingFile,
    testing::Values(
        ExistingFileCase{
            "ReadOnly",
            [](const std::string& folder) {
              OwnedFile(folder + "/ro.y4m", kOtherUser, kOtherGroup, 0444);
              return "ro.y4m";
            },
            false, "cannot write ro.y4m: it is write-protected (Permission denied)"},
        ExistingFileCase{"ReadOnlyForRoot",
                         [](const std::string& folder) {
                           OwnedFile(folder + "/ro.y4m", 0, 0, 0444);
                           return "ro.y4m";
                         },
                         true, "", false},
        ExistingFileCase{"HardLinked",
                         [](const std::string& folder) {
                           OwnedFile(folder + "/own.y4m", kOtherUser, kOtherGroup, 0644);
                           fs::create_hard_link(folder + "/own.y4m",
                                                folder + "/twin.y4m");
                           return "own.y4m";
                         },
                         false, ""},
        // An earlier output longer than the new one: its tail goes.
        ExistingFileCase{
            "HardLinkedLongerThanTheNew",
            [](const std::string& folder) {
              OwnedFile(folder + "/own.y4m", kOtherUser, kOtherGroup, 0644);
              WriteFile(folder + "/own.y4m", ReadWholeFile(Clip(64, 48, "yuv420p", 30)));
              fs::create_hard_link(folder + "/own.y4m", folder + "/twin.y4m");
              return "own.y4m";
            },
            false, ""},
        ExistingFileCase{"WithAnAclAndAttributes",
                         [](const std::string& folder) {
                           OwnedFile(folder + "/own.y4m", kOtherUser, kOtherGroup, 0640);
                           GiveAclAndAttribute(folder + "/own.y4m");
                           return "own.y4m";
                         },
                         false, "", false},
        ExistingFileCase{"WithAnAclAndAttributesForRoot",
                         [](const std::string& folder) {
                           OwnedFile(folder + "/theirs.y4m", kOtherUser, kOtherGroup,
                                     0600);
                           GiveAclAndAttribute(folder + "/theirs.y4m");
                           return "theirs.y4m";
                         },
                         true, "", false},
        ExistingFileCase{"OfAnotherGroup",
                         [](const std::string& folder) {
                           OwnedFile(folder + "/own.y4m", kOtherUser, 0, 0664);
                           return "own.y4m";
                         },
                         false, ""},
        ExistingFileCase{"OfAnotherOwnerForRoot",
                         [](const std::string& folder) {
                           OwnedFile(folder + "/theirs.y4m", kOtherUser, kOtherGroup,
                                     0640);
                           return "theirs.y4m";
                         },
                         true, "", false},
        ExistingFileCase{"OfAnotherOwnerInAStickyFolder",
                         [](const std::string& folder) {
                           Subfolder(folder, "shared", 01777);
                           OwnedFile(folder + "/shared/theirs.y4m", 0, 0, 0666);
                           return "shared/theirs.y4m";
                         },
                         false, ""},
        ExistingFileCase{"InAFolderThatCannotBeWritten",
                         [](const std::string& folder) {
                           Subfolder(folder, "shut", 0555);
                           OwnedFile(folder + "/shut/own.y4m", kOtherUser, kOtherGroup,
                                     0644);
                           return "shut/own.y4m";
                         },
                         false, ""},
        ExistingFileCase{"NewInAFolderThatCannotBeWritten",
                         [](const std::string& folder) {
                           Subfolder(folder, "shut", 0555);
                           return "shut/new.y4m";
                         },
                         false,
                         "cannot write shut/new.y4m: the folder shut cannot be written "
                         "(Permission denied)"}),
    [](const testing::TestParamInfo<ExistingFileCase>& info) { return info.param.name; });

// The tool's file has the owner, group, permissions, access control list
// and attributes of the file a shell redirect wrote beside it.
void ExpectAsTheRedirect(const std::string& made, const std::string& redirect) {
  struct stat ours, theirs;
  ASSERT_EQ(stat(made.c_str(), &ours), 0);
  ASSERT_EQ(stat(redirect.c_str(), &theirs), 0);
  EXPECT_EQ(ours.st_mode, theirs.st_mode);
  EXPECT_EQ(ours.st_uid, theirs.st_uid);
  EXPECT_EQ(ours.st_gid, theirs.st_gid);
  EXPECT_EQ(AclAndAttributes(made), AclAndAttributes(redirect));
}

// A file renamed over keeps only what writing its bytes with a shell
// redirect would keep: never its file capabilities, and the set-user and
// set-group bits only for root.
class PrivilegedFile : public testing::TestWithParam<bool> {};

TEST_P(PrivilegedFile, LosesWhatARedirectTakes) {
  const bool asRoot = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file capabilities";
  if (getpwuid(kOtherUser) == nullptr) GTEST_SKIP() << "no unprivileged user (nobody)";
  const std::string folder = OutputFolder();
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  for (const char* name : {"redirect.y4m", "own.y4m"}) {
    const std::string path =
        OwnedFile(folder + "/" + name, kOtherUser, kOtherGroup, 06755);
    ASSERT_EQ(std::system(("setfattr -n security.capability -v "
                           "0sAQAAAgAgAAAAAAAAAAAAAAAAAAA= '" +
                           path + "'")
                              .c_str()),
              0);
  }
  const std::string user =
      asRoot ? "" : "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  const ToolRun run =
      RunShell(folder, user + "sh -c 'cat clip.y4m >redirect.y4m' && " + user +
                           "\"$BRISSEL\" clip.y4m -o own.y4m </dev/null");
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectAsTheRedirect(folder + "/own.y4m", folder + "/redirect.y4m");
}

INSTANTIATE_TEST_SUITE_P(Users, PrivilegedFile, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Root" : "Owner";
                         });

// A new file gets what a shell redirect beside it gets: permissions from
// the umask, or from the folder's default access control list (which
// the umask plays no part in), and a setgid folder's group.
struct NewFileCase {
  const char* name;
  const char* umask;
  const char* folder;  // a shell command that lays out the folder "in"
  bool needsRoot = false;
};

void PrintTo(const NewFileCase& c, std::ostream* out) { *out << c.name; }

class NewFile : public testing::TestWithParam<NewFileCase> {};

TEST_P(NewFile, GetsWhatARedirectGives) {
  const NewFileCase& c = GetParam();
  if (c.needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  const std::string folder = OutputFolder();
  const ToolRun run = RunShell(
      folder,
      std::string("mkdir in && ") + c.folder + " && cd in && umask " + c.umask +
          " && : >redirect.y4m && \"$BRISSEL\" ../clip.y4m -o new.y4m </dev/null");
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectAsTheRedirect(folder + "/in/new.y4m", folder + "/in/redirect.y4m");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewFile,
    testing::Values(
        NewFileCase{"Umask022", "022", "true"}, NewFileCase{"Umask077", "077", "true"},
        NewFileCase{"Umask000", "000", "true"},
        // Others shut out, a named user given more than the umask allows.
        NewFileCase{"DefaultAcl", "022",
                    "setfacl -d -m u::rwx,g::r-x,o::-,u:daemon:rwx,m::rwx in"},
        NewFileCase{"DefaultAclWithoutNamedEntries", "077",
                    "setfacl -d -m u::rw,g::r,o::r in"},
        NewFileCase{"SetgidFolder", "022", "chgrp daemon in && chmod 2775 in", true}),
    [](const testing::TestParamInfo<NewFileCase>& info) { return info.param.name; });

// A name at the file system's limit still leaves room for the temporary
// name, and whoever planted a link at the name the tool once used harms
// nothing: the temporary name is new and unguessable.
TEST(OutputTarget, LongNamesAndPlantedLinksAreWrittenAsNamed) {
  const std::string folder = OutputFolder();
  const std::string plain = PlainOutput(folder);
  // 246 letters and the ending make 250 characters, and common Linux file systems allow 255. A
  // temporary name that added a dot, .part- and a process id to the whole name would need more
  // than 257.
  const std::string longName = std::string(246, 'n') + ".y4m";
  ASSERT_EQ(RunBrissel(folder, "clip.y4m -o " + longName).status, 0);
  EXPECT_EQ(ReadWholeFile(folder + "/" + longName), plain);
  WriteFile(folder + "/victim.txt", "secret");
  fs::permissions(folder + "/victim.txt", fs::perms::owner_read | fs::perms::owner_write);
  // The single quotes leave $$ to the inner shell, and exec keeps that shell's process id for the
  // tool. The planted link thus carries the very id the tool runs under.
  const ToolRun planted =
      RunShell(folder,
               "sh -c 'ln -s victim.txt .target.y4m.part-$$; "
               "exec \"$BRISSEL\" clip.y4m -o target.y4m' </dev/null >/dev/null");
  EXPECT_EQ(planted.status, 0) << planted.err;
  EXPECT_EQ(ReadWholeFile(folder + "/victim.txt"), "secret");
  EXPECT_FALSE(fs::is_symlink(folder + "/target.y4m"));
  EXPECT_EQ(ReadWholeFile(folder + "/target.y4m"), plain);
}

// Standard output by every name is written straight through to what it
// is: appended to, here, never replaced.
class StandardOutputName : public testing::TestWithParam<const char*> {};

TEST_P(StandardOutputName, IsWrittenStraightThrough) {
  const std::string folder = OutputFolder();
  const std::string plain = PlainOutput(folder);
  WriteFile(folder + "/app.y4m", "KEEP\n");
  // Taken after app.y4m exists, so an equal number of entries means that nothing was added. Only
  // the number is compared, because app.y4m itself is meant to grow.
  const auto before = Snapshot(folder);
  const ToolRun run = RunShell(folder, std::string("\"$BRISSEL\" clip.y4m -o ") +
                                           GetParam() + " </dev/null >>app.y4m");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadWholeFile(folder + "/app.y4m"), "KEEP\n" + plain);
  EXPECT_EQ(Snapshot(folder).size(), before.size()) << "no file made beside it";
}

INSTANTIATE_TEST_SUITE_P(Names, StandardOutputName,
                         testing::Values("-", "/dev/stdout", "/dev/fd/1",
                                         "/proc/self/fd/1"));

TEST(RefusedOutput, StandardOutputOnATerminal) {
  const std::string folder = OutputFolder();
  // O_NOCTTY keeps the new terminal from becoming the test's controlling terminal. O_NONBLOCK lets
  // the read below return at once when nothing has been written, instead of waiting.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(terminal, 0);
  // The other side of the pair can be opened by name only after grantpt and unlockpt.
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const ToolRun run = RunShell(
      folder, std::string("\"$BRISSEL\" clip.y4m -o - </dev/null >") + ptsname(terminal));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "brissel: cannot write standard output: it is a terminal; send it to a file "
            "or a pipe (> out.y4m, | player -) or name a file instead of -\n");
  char byte;
  EXPECT_LT(read(terminal, &byte, 1), 1) << "something reached the terminal";
  close(terminal);
}

TEST(OutputTarget, ExistingFileKeepsItsPermissionsAndALinkItsTarget) {
  const std::string folder = OutputFolder();
  WriteFile(folder + "/kept.y4m", "old");
  // 0640 differs from the 0644 that a new file gets under the common umask 022, so a replacement
  // that forgot the mode would show.
  fs::permissions(folder + "/kept.y4m",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("kept.y4m", folder + "/to-kept.y4m");
  // This link leads to a file that does not exist yet; the run must create made.y4m and leave the
  // link as it is.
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
  // Making device nodes needs a privilege that many containers and ordinary users lack, hence a
  // skip and not a failure. On Linux, device 1,3 throws away what it is given and 1,7 answers each
  // write with "no space left".
  if (mknod((folder + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod((folder + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "mknod is not permitted here";
  }
  // Both outputs may name the null device, although the same pair on a regular file or a FIFO is
  // refused.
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
  // The six entries of OutputFolder and the two nodes.
  EXPECT_EQ(Snapshot(folder).size(), 8u) << "no file made beside them";
}

// Starts the command and returns at once, so the test can act as its peer while it runs. The
// caller has to collect the process with WaitFor or waitpid. The cast is needed only for the
// parameter's type; posix_spawn does not change the words.
pid_t Spawn(const std::string& command) {
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(
      posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ),
      0);
  return pid;
}

// Follows the shell's convention: a normal end gives the exit status, and death by a signal gives
// 128 plus its number, so SIGTERM (15) becomes 143.
int WaitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(OutputTarget, FifoIsWrittenToItsReader) {
  const std::string folder = OutputFolder();
  // The reader has to be started first and in the background: the tool's opening of the FIFO waits
  // until someone reads, and RunBrissel returns only when the tool is done.
  const pid_t reader = Spawn("cat '" + folder + "/fifo' > '" + folder + "/read.y4m'");
  const ToolRun run = RunBrissel(folder, "clip.y4m -o fifo");
  EXPECT_EQ(run.status, 0) << run.err;
  // cat ends when the tool closes the FIFO. Waiting for it makes sure that read.y4m is complete
  // before it is compared.
  EXPECT_EQ(WaitFor(reader), 0);
  EXPECT_EQ(ReadWholeFile(folder + "/read.y4m"), PlainOutput(folder));
  EXPECT_TRUE(fs::is_fifo(folder + "/fifo"));
}

// A reader that stops early: what went out is said, not denied, and the
// picture that was being made is not left half made.
TEST(OutputTarget, StandardOutputClosedEarlySaysWhatWentOut) {
  const std::string folder = TestFolder();
  // Even as 4:2:0 a frame takes 4614 bytes, so 100 frames come to more than 460,000. head takes
  // 10,000 and a Linux pipe holds 65,536 by default, which keeps the count in the message well
  // below 100.
  const std::string clip = Clip(64, 48, "yuv420p", 100);  // far more than a pipe holds
  const std::string command =
      "cd '" + folder + "' && '" BRISSEL_TOOL "' '" + clip +
      "' -o - --png p.png --png-frame 100 2>err.txt | head -c 10000 "
      ">/dev/null";
  // The status of a pipeline is that of its last command, so 0 speaks for head. The tool's own
  // failure is read from err.txt.
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string err = ReadWholeFile(folder + "/err.txt");
  const std::string start =
      "brissel: cannot write standard output: Broken pipe; standard output took the ";
  ASSERT_EQ(err.rfind(start, 0), 0u) << err;
  size_t digits = 0;
  // stol also stores how many characters the number took, so the text after it can be compared
  // whatever the count was.
  const long frames = std::stol(err.substr(start.size()), &digits);
  // head took 10000 bytes: the header and at least one 4:2:2 frame of 6150;
  // how many more the pipe held when head left is the machine's affair.
  EXPECT_GE(frames, 1) << err;
  EXPECT_LT(frames, 100) << err;
  // Two endings are accepted because the count is not fixed, and one frame takes the singular.
  const std::string rest = err.substr(start.size() + digits);
  EXPECT_TRUE(rest == " complete frame before it (its reader may have read fewer)\n" ||
              rest == " complete frames before it (its reader may have read fewer)\n")
      << err;
  // With the captured messages gone the folder must be empty: neither p.png nor a temporary file
  // may remain.
  fs::remove(folder + "/err.txt");
  EXPECT_TRUE(fs::is_empty(folder)) << "a picture or a partial file was left";
}

// After a bad frame, standard output has had the complete frames before
// it, and the pictures of those frames are still written.
TEST(OutputTarget, StandardOutputAfterABadFrameSaysWhatWentOut) {
  const std::string folder = OutputFolder();
  const std::string bytes = ReadWholeFile(folder + "/clip.y4m");
  // A 64x48 4:2:0 frame holds 64 * 48 * 3 / 2 = 4608 bytes. Cutting 100 off the end leaves 4508 of
  // the third frame, the numbers expected in the message.
  WriteFile(folder + "/cut.y4m", bytes.substr(0, bytes.size() - 100));
  const ToolRun run = RunBrissel(folder, "cut.y4m -o - --png p.png --png-frame 2", "",
                                 folder + "/got.y4m");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "brissel: cut.y4m: frame 3 is truncated: the stream ends after 4508 of its "
            "4608 bytes; the 2 complete frames before it went to standard output; "
            "p.png was written\n");
  EXPECT_EQ(ReadClip(folder + "/got.y4m").frames.size(), 2u);
  // A PNG file starts with one byte that is not a letter, followed by the letters PNG, so the
  // comparison begins at index 1.
  EXPECT_EQ(ReadWholeFile(folder + "/p.png").substr(1, 3), "PNG");
}

// A write that fails while the source has paused ends the run at once:
// the reader is not waited for. The source here sends frame 2 after the
// output's reader has left and then sends nothing for 30 s.
TEST(OutputTarget, FailedOutputEndsTheRunWithoutWaitingForTheSource) {
  const std::string folder = OutputFolder();
  const std::string bytes = ReadWholeFile(folder + "/clip.y4m");
  const size_t header = bytes.find('\n') + 1;
  // Each frame starts with the six bytes of "FRAME" and its newline, then 4608 bytes of picture:
  // 4614 in all.
  const size_t frame = 6 + 64 * 48 * 3 / 2;
  ASSERT_EQ(mkfifo((folder + "/in").c_str(), 0644), 0);
  // exec puts the tool in the shell's place, so the process id and status collected below are the
  // tool's own. The shell waits at <in until the test opens that FIFO for writing.
  const pid_t tool =
      Spawn("cd '" + folder + "' && exec '" BRISSEL_TOOL "' - -o fifo <in 2>err.txt");
  const int in = open((folder + "/in").c_str(), O_WRONLY);
  ASSERT_GE(in, 0);
  // The header and frame 1 are sent before the output is opened, because opening fifo for reading
  // waits until the tool opens it for writing, and the tool may need input to get that far.
  ASSERT_EQ(write(in, bytes.data(), header + frame),
            static_cast<ssize_t>(header + frame));
  const int out = open((folder + "/fifo").c_str(), O_RDONLY);
  ASSERT_GE(out, 0);
  // The output's header line, then frame 1, before the reader leaves.
  std::string got;
  // One read may return only part of what was sent, so chunks are gathered until the header line
  // and frame more bytes have arrived. A read of 0 or -1 ends the test instead of looping on.
  while (got.find('\n') == std::string::npos || got.size() < got.find('\n') + 1 + frame) {
    char chunk[4096];
    const ssize_t n = read(out, chunk, sizeof chunk);
    ASSERT_GT(n, 0);
    got.append(chunk, static_cast<size_t>(n));
  }
  // Closing the only reader makes the tool's next write to the FIFO fail with a broken pipe. The
  // write end of in stays open, so the tool sees a source that pauses, not one that has ended.
  close(out);
  ASSERT_EQ(write(in, bytes.data() + header + frame, frame), static_cast<ssize_t>(frame));
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  // Polls without blocking, so that a tool that does wait for its source cannot hang the test for
  // longer than 30 s.
  while (waitpid(tool, &status, WNOHANG) == 0 &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Ends the tool's input, which lets a run that was still waiting finish. Only such a run is
  // collected by WaitFor; otherwise the loop has already done so.
  close(in);
  if (seconds >= 30) WaitFor(tool);
  // A run that ends on the failed write needs a fraction of a second; 5 s leaves room for a slow
  // machine and is still far from 30.
  EXPECT_LT(seconds, 5) << "the run waited for its source";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(ReadWholeFile(folder + "/err.txt"),
            "brissel: cannot write fifo: Broken pipe; fifo took the 1 complete frame "
            "before it (its reader may have read fewer)\n");
}

// A run of the tool paused at a named step (BRISSEL_TEST_PAUSE_AT, told
// on descriptor 3), so that a test can act there without timing: the
// tool says the step's name when it gets there and goes on once Resume()
// is called. TMPDIR is the folder's tmp/, so that every temporary file
// the tool may make is in sight.
class PausedRun {
 public:
  PausedRun(const std::string& folder, const std::string& arguments,
            const std::string& step) {
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    own_ = ends[0];
    fs::create_directories(folder + "/tmp");
    const std::string command = "cd '" + folder + "' && BRISSEL_TEST_PAUSE_AT=" + step +
                                " TMPDIR='" + folder + "/tmp' exec '" BRISSEL_TOOL "' " +
                                arguments + " </dev/null >/dev/null 2>stderr.txt";
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    EXPECT_EQ(posix_spawn(&pid_, "/bin/sh", &actions, nullptr, const_cast<char**>(argv),
                          environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    std::string told;
    char byte;
    while (read(own_, &byte, 1) == 1 && byte != '\n') told += byte;
    reached_ = told == step;
  }
  ~PausedRun() {
    close(own_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  bool reached() const { return reached_; }
  pid_t pid() const { return pid_; }
  void Resume() { EXPECT_EQ(write(own_, "", 1), 1); }
  // The exit status (128 + the signal when one ended it).
  int Wait() {
    close(own_);
    own_ = -1;
    const int status = WaitFor(pid_);
    pid_ = -1;
    return status;
  }

 private:
  int own_ = -1;
  pid_t pid_ = -1;
  bool reached_ = false;
};

// Every name in a folder and below it but the given ones: what a run left.
std::vector<std::string> Leftovers(const std::string& folder,
                                   const std::vector<std::string>& expected) {
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_directory() || name == "stderr.txt") continue;
    if (std::find(expected.begin(), expected.end(), name) == expected.end())
      left.push_back(name);
  }
  return left;
}

const std::vector<std::string> kLaidOut = {"clip.y4m", "link.y4m", "hard.y4m",
                                           "fifo",     "same.y4m", "plain.y4m"};

// A signal that ends the run before the commit takes every temporary
// file with it and leaves the earlier output as it was; one the tool
// cannot catch (KILL) leaves nothing either, the temporary file having no
// name.
class EndingSignal : public testing::TestWithParam<int> {};

TEST_P(EndingSignal, LeavesNoPartialFile) {
  const int signal = GetParam();
  const std::string folder = OutputFolder();
  PlainOutput(folder);
  PausedRun run(folder, "clip.y4m -o same.y4m", "opened");
  ASSERT_TRUE(run.reached());
  kill(run.pid(), signal);
  EXPECT_EQ(run.Wait(), 128 + signal);
  EXPECT_EQ(Leftovers(folder, kLaidOut), std::vector<std::string>());
  EXPECT_EQ(ReadWholeFile(folder + "/same.y4m"), "an earlier run's output");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM,
                                         SIGUSR1, SIGUSR2, SIGXCPU, SIGKILL),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

// A folder renamed while the run writes into it leaves nothing behind in
// it, the temporary file having no name, and the message says why the
// video could not be saved.
TEST(OutputTarget, FolderRenamedMidRunLeavesNothing) {
  const std::string folder = OutputFolder();
  fs::create_directory(folder + "/sub");
  PausedRun run(folder, "clip.y4m -o sub/out.y4m", "opened");
  ASSERT_TRUE(run.reached());
  fs::rename(folder + "/sub", folder + "/moved");
  run.Resume();
  EXPECT_EQ(run.Wait(), 1);
  EXPECT_EQ(ReadWholeFile(folder + "/stderr.txt"),
            "brissel: cannot write sub/out.y4m: the finished video could not take its "
            "name (No such file or directory); the finished video could not be kept\n");
  EXPECT_TRUE(fs::is_empty(folder + "/moved"));
}

// A signal that comes while the finished video takes the file's place
// waits for it: the file holds the whole new video under every name, no
// temporary file is left, and the run then ends as the signal asks.
struct CommitSignalCase {
  const char* name;
  const char* step;  // "commit": before the rename or copy; "copy-in": part way
  bool hardLinked;   // copied in, not renamed
  int signal;
  bool picture = false;  // a --png too, committed after the video
};

void PrintTo(const CommitSignalCase& c, std::ostream* out) { *out << c.name; }

class SignalDuringCommit : public testing::TestWithParam<CommitSignalCase> {};

TEST_P(SignalDuringCommit, WaitsForTheWholeVideo) {
  const CommitSignalCase& c = GetParam();
  const std::string folder = OutputFolder();
  const std::string plain = PlainOutput(folder);
  // An earlier output longer than the new one, whose tail must go.
  WriteFile(folder + "/same.y4m", ReadWholeFile(Clip(64, 48, "yuv420p", 30)));
  if (c.hardLinked) fs::create_hard_link(folder + "/same.y4m", folder + "/twin.y4m");
  PausedRun run(folder,
                std::string("clip.y4m -o same.y4m") + (c.picture ? " --png p.png" : ""),
                c.step);
  ASSERT_TRUE(run.reached());
  // To the thread the hook holds, so that its handler has run before the
  // hook lets go: a signal for the process goes to any thread.
  ASSERT_EQ(syscall(SYS_tgkill, run.pid(), run.pid(), c.signal), 0);
  run.Resume();
  EXPECT_EQ(run.Wait(), 128 + c.signal);
  EXPECT_EQ(ReadWholeFile(folder + "/same.y4m"), plain);
  if (c.hardLinked) {
    EXPECT_EQ(ReadWholeFile(folder + "/twin.y4m"), plain);
  }
  if (c.picture) {
    EXPECT_EQ(ReadWholeFile(folder + "/p.png").substr(1, 3), "PNG");
  }
  std::vector<std::string> expected = kLaidOut;
  expected.insert(expected.end(), {"twin.y4m", "p.png"});
  EXPECT_EQ(Leftovers(folder, expected), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalDuringCommit,
    testing::Values(CommitSignalCase{"RenameInt", "commit", false, SIGINT},
                    CommitSignalCase{"RenameTerm", "commit", false, SIGTERM},
                    CommitSignalCase{"RenameWithAPictureInt", "commit", false, SIGINT,
                                     true},
                    CommitSignalCase{"CopyInBeforeInt", "commit", true, SIGINT},
                    CommitSignalCase{"CopyInPartWayInt", "copy-in", true, SIGINT},
                    CommitSignalCase{"CopyInPartWayTerm", "copy-in", true, SIGTERM},
                    CommitSignalCase{"CopyInPartWayHup", "copy-in", true, SIGHUP},
                    CommitSignalCase{"CopyInPartWayUsr1", "copy-in", true, SIGUSR1}),
    [](const testing::TestParamInfo<CommitSignalCase>& info) { return info.param.name; });

// The temporary file of a private file is private too: it has no name,
// and what the process holds of it only its owner can read.
TEST(OutputTarget, TemporaryFileIsNeverMoreOpenThanTheFile) {
  const std::string folder = OutputFolder();
  PlainOutput(folder);
  ASSERT_EQ(chmod((folder + "/same.y4m").c_str(), 0600), 0);
  fs::create_hard_link(folder + "/same.y4m", folder + "/twin.y4m");
  PausedRun run(folder, "clip.y4m -o same.y4m", "commit");
  ASSERT_TRUE(run.reached());
  int temporaries = 0;
  const std::string descriptors = "/proc/" + std::to_string(run.pid()) + "/fd";
  for (const auto& entry : fs::directory_iterator(descriptors)) {
    struct stat status;
    if (stat(entry.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_nlink != 0) {
      continue;
    }
    ++temporaries;
    EXPECT_EQ(status.st_mode & 07777, 0600u) << entry.path();
  }
  EXPECT_EQ(temporaries, 1);
  std::vector<std::string> expected = kLaidOut;
  expected.push_back("twin.y4m");
  EXPECT_EQ(Leftovers(folder, expected), std::vector<std::string>());
  run.Resume();
  EXPECT_EQ(run.Wait(), 0);
  struct stat after;
  ASSERT_EQ(stat((folder + "/same.y4m").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
}

// Standard streams that arrive closed are the null device's: no file the
// tool makes takes their numbers, and standard output as -o says so.
TEST(OutputTarget, ClosedStandardStreams) {
  const std::string folder = OutputFolder();
  const std::string plain = PlainOutput(folder);
  const ToolRun noError = RunShell(
      folder, "sh -c '\"$BRISSEL\" clip.y4m -o out.y4m <&- >&- 2>&-; echo $? >status'");
  EXPECT_EQ(noError.status, 0);
  EXPECT_EQ(ReadWholeFile(folder + "/status"), "0\n");
  EXPECT_EQ(ReadWholeFile(folder + "/out.y4m"), plain);
  const ToolRun noOutput = RunShell(folder, "\"$BRISSEL\" clip.y4m -o - >&-");
  EXPECT_EQ(noOutput.status, 1);
  EXPECT_EQ(noOutput.err, "brissel: cannot write standard output: it is closed\n");
}

// A size limit (ulimit -f) fails the write, which names it, instead of
// ending the process with the temporary file left.
TEST(OutputTarget, FileSizeLimitFailsTheWrite) {
  const std::string folder = OutputFolder();
  WriteFile(folder + "/long.y4m", ReadWholeFile(Clip(64, 48, "yuv420p", 30)));
  const ToolRun run =
      RunShell(folder, "ulimit -f 40 && \"$BRISSEL\" long.y4m -o same.y4m </dev/null");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("brissel: cannot write same.y4m: File too large", 0), 0u)
      << run.err;
  EXPECT_EQ(ReadWholeFile(folder + "/same.y4m"), "an earlier run's output");
  std::vector<std::string> expected = kLaidOut;
  expected.push_back("long.y4m");
  EXPECT_EQ(Leftovers(folder, expected), std::vector<std::string>());
}

// A mount at `path` (a small tmpfs, a file bound over another) for the
// test's life (root only),
// unmounted even when the test fails.
class Mounted {
 public:
  Mounted(const std::string& path, const std::string& options) : path_(path) {
    if (!fs::exists(path)) fs::create_directories(path);
    mounted_ =
        geteuid() == 0 &&
        std::system(("mount " + options + " '" + path + "' 2>/dev/null").c_str()) == 0;
  }
  ~Mounted() {
    if (mounted_) std::system(("umount -l '" + path_ + "'").c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// Fills a disk until only `room` bytes are left (about: in its blocks).
void FillLeaving(const std::string& folder, uint64_t room) {
  struct statvfs disk;
  ASSERT_EQ(statvfs(folder.c_str(), &disk), 0);
  const uint64_t free = uint64_t{disk.f_bavail} * disk.f_frsize;
  ASSERT_GT(free, room);
  WriteFile(folder + "/filler", std::string(free - room, 'f'));
}

// A folder's entries whose names start with `start`.
std::vector<std::string> NamedFrom(const std::string& folder, const std::string& start) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(start, 0) == 0) names.push_back(name);
  }
  return names;
}

// The disk of a hard-linked file has room for the finished video but not
// for copying it in: the file is left as it was under both names, and the
// finished video is kept, private, and named.
TEST(FullDisk, CopyInThatCannotFitKeepsTheOldFileAndTheNewVideo) {
  const std::string folder = OutputFolder();
  Mounted disk(folder + "/disk", "-t tmpfs -o size=256k tmpfs");
  if (!disk.mounted()) GTEST_SKIP() << "needs root to mount a small disk";
  WriteFile(folder + "/long.y4m", ReadWholeFile(Clip(64, 48, "yuv420p", 30)));
  ASSERT_EQ(RunBrissel(folder, "long.y4m -o new.y4m").status, 0);
  const std::string video = ReadWholeFile(folder + "/new.y4m");
  WriteFile(folder + "/disk/own.y4m", "an earlier run's output");
  fs::create_hard_link(folder + "/disk/own.y4m", folder + "/disk/twin.y4m");
  FillLeaving(folder + "/disk", video.size() + 12 * 1024);
  const ToolRun run = RunBrissel(folder, "long.y4m -o disk/own.y4m");
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> kept = NamedFrom(folder + "/disk", ".own.y4m.part-");
  ASSERT_EQ(kept.size(), 1u) << run.err;
  EXPECT_EQ(run.err,
            "brissel: cannot write disk/own.y4m: copying the finished video into it "
            "failed before any byte of it was copied, so it is as it was (No space left "
            "on device); the whole new video is in disk/" +
                kept[0] + "\n");
  EXPECT_EQ(ReadWholeFile(folder + "/disk/own.y4m"), "an earlier run's output");
  EXPECT_EQ(ReadWholeFile(folder + "/disk/twin.y4m"), "an earlier run's output");
  EXPECT_EQ(ReadWholeFile(folder + "/disk/" + kept[0]), video);
  EXPECT_EQ(fs::status(folder + "/disk/" + kept[0]).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

// A full temporary folder is named as the folder that is full.
TEST(FullDisk, FullTemporaryFolderIsNamed) {
  const std::string folder = OutputFolder();
  if (getpwuid(kOtherUser) == nullptr) GTEST_SKIP() << "no unprivileged user (nobody)";
  Mounted disk(folder + "/tmpdir", "-t tmpfs -o size=64k,mode=1777 tmpfs");
  if (!disk.mounted()) GTEST_SKIP() << "needs root to mount a small disk";
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  Subfolder(folder, "shut", 0555);
  OwnedFile(folder + "/shut/own.y4m", kOtherUser, kOtherGroup, 0644);
  WriteFile(folder + "/long.y4m", ReadWholeFile(Clip(64, 48, "yuv420p", 30)));
  const ToolRun run =
      RunShell(folder, "TMPDIR='" + folder +
                           "/tmpdir' setpriv --reuid=65534 --regid=65534 --clear-groups "
                           "\"$BRISSEL\" long.y4m -o shut/own.y4m </dev/null");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("brissel: cannot write shut/own.y4m: the folder " + folder +
                              "/tmpdir, which holds its temporary file, has no room (No "
                              "space left on device)",
                          0),
            0u)
      << run.err;
  EXPECT_EQ(ReadWholeFile(folder + "/shut/own.y4m"), "an earlier run's output");
  EXPECT_TRUE(fs::is_empty(folder + "/tmpdir"));
}

// The outputs are committed together: a picture that cannot be finished
// leaves the video's earlier output as it was too.
TEST(FullDisk, PictureThatCannotBeWrittenCommitsNoOutput) {
  const std::string folder = OutputFolder();
  Mounted disk(folder + "/disk", "-t tmpfs -o size=64k tmpfs");
  if (!disk.mounted()) GTEST_SKIP() << "needs root to mount a small disk";
  FillLeaving(folder + "/disk", 0);
  const ToolRun run = RunBrissel(folder, "clip.y4m -o same.y4m --png disk/look.png");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "brissel: cannot write disk/look.png: the folder disk, which holds its "
            "temporary file, has no room (No space left on device)\n");
  EXPECT_EQ(ReadWholeFile(folder + "/same.y4m"), "an earlier run's output");
  EXPECT_EQ(NamedFrom(folder + "/disk", "").size(), 1u) << "only the filler";
}

// The demo's clip is written before the run: a failed run says so.
TEST(FullDisk, DemoIntoAFolderThatFillsSaysWhatWasWritten) {
  const std::string folder = TestFolder();
  Mounted disk(folder + "/disk", "-t tmpfs -o size=12m tmpfs");
  if (!disk.mounted()) GTEST_SKIP() << "needs root to mount a small disk";
  const ToolRun run = RunBrissel(folder, "--demo=disk/demo");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(
      run.err,
      "brissel: cannot write disk/demo/output.y4m: the folder disk/demo, which holds "
      "its temporary file, has no room (No space left on device); only "
      "disk/demo/input.y4m was written\n");
  EXPECT_EQ(NamedFrom(folder + "/disk/demo", ""), std::vector<std::string>{"input.y4m"});
}

// Where the finished file cannot take the name (a file mounted over it:
// "Device or resource busy"), it is copied in instead.
TEST(OutputTarget, RenameThatFailsIsCopiedIn) {
  const std::string folder = OutputFolder();
  const std::string plain = PlainOutput(folder);
  WriteFile(folder + "/behind.y4m", "an earlier run's output");
  Mounted bound(folder + "/same.y4m", "--bind '" + folder + "/behind.y4m'");
  if (!bound.mounted()) GTEST_SKIP() << "needs root to mount a file";
  const ToolRun run = RunBrissel(folder, "clip.y4m -o same.y4m");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadWholeFile(folder + "/same.y4m"), plain);
  EXPECT_EQ(ReadWholeFile(folder + "/behind.y4m"), plain);
  EXPECT_EQ(Leftovers(folder, kLaidOut), std::vector<std::string>({"behind.y4m"}));
}

// A signal held while a commit fails waits for the message, which names
// the kept video and what was written (after a bad frame, the run's own
// failure first): the run then ends as the signal asks. The commit fails
// as a folder takes the new file's name.
struct FailedCommitSignalCase {
  const char* name;
  const char* args;
  const char* spoiled;      // the new file the folder takes the place of
  std::string written;      // what the message ends with
  std::string before = "";  // what it starts with, for cut.y4m as input
};

void PrintTo(const FailedCommitSignalCase& c, std::ostream* out) { *out << c.name; }

class SignalDuringAFailedCommit : public testing::TestWithParam<FailedCommitSignalCase> {
};

TEST_P(SignalDuringAFailedCommit, WaitsForTheMessage) {
  const FailedCommitSignalCase& c = GetParam();
  const std::string folder = OutputFolder();
  // The first frame and 1000 bytes of the second.
  const std::string clip = ReadWholeFile(folder + "/clip.y4m");
  WriteFile(folder + "/cut.y4m",
            clip.substr(0, clip.find('\n') + 1 + 2 * 6 + 4608 + 1000));
  PausedRun run(folder, c.args, "commit");
  ASSERT_TRUE(run.reached());
  fs::create_directory(folder + "/" + c.spoiled);
  ASSERT_EQ(syscall(SYS_tgkill, run.pid(), run.pid(), SIGTERM), 0);
  run.Resume();
  EXPECT_EQ(run.Wait(), 128 + SIGTERM);
  const std::vector<std::string> kept =
      NamedFrom(folder, std::string(".") + c.spoiled + ".part-");
  ASSERT_EQ(kept.size(), 1u) << ReadWholeFile(folder + "/stderr.txt");
  EXPECT_EQ(ReadWholeFile(folder + "/stderr.txt"),
            "brissel: " + c.before + "cannot write " + c.spoiled +
                ": the finished video could not take its name (Is a directory); the "
                "whole new video is in ./" +
                kept[0] + c.written + "\n");
  EXPECT_GT(fs::file_size(folder + "/" + kept[0]), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalDuringAFailedCommit,
    testing::Values(
        FailedCommitSignalCase{"Video", "clip.y4m -o new.y4m", "new.y4m", ""},
        FailedCommitSignalCase{"PictureAfterTheVideo", "clip.y4m -o same.y4m --png p.png",
                               "p.png", "; same.y4m was written"},
        FailedCommitSignalCase{"PictureAfterABadFrame", "cut.y4m -o same.y4m --png p.png",
                               "p.png", "",
                               "cut.y4m: frame 2 is truncated: the stream ends after "
                               "1000 of its 4608 bytes; same.y4m holds the 1 complete "
                               "frame before it; "},
        FailedCommitSignalCase{"VideoAfterABadFrame", "cut.y4m -o new.y4m --png p.png",
                               "new.y4m", "",
                               "cut.y4m: frame 2 is truncated: the stream ends after "
                               "1000 of its 4608 bytes; "}),
    [](const testing::TestParamInfo<FailedCommitSignalCase>& info) {
      return info.param.name;
    });

}  // namespace
