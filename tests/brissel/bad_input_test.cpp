// Every kind of bad input: one line on standard error naming the problem,
// a non-zero exit, and nothing lost: an earlier output file stays as it
// was, or holds exactly the complete frames before a bad one, and no
// half-written file is left anywhere.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/brissel/scratch_file.h"
#include "tests/brissel/tool_harness.h"

namespace {

namespace fs = std::filesystem;

// The bytes put in out.y4m before the tool runs. They are no YUV4MPEG2 stream, so a case that
// expects them back compares the raw bytes and does not parse the file.
constexpr char kEarlier[] = "an earlier run's output";
// Stands in keptFrames for "the old file is untouched". It is negative so that it cannot be taken
// for a number of frames.
constexpr int kKeepsEarlier = -1;

// Replaces whatever the file held, which lets a case copy the clip and then write a damaged one
// over it. Binary mode keeps NUL and "\r\n" bytes as given, and the temporary stream closes at the
// end of the statement, so the file is complete before the tool starts.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A 64x48 4:2:0 clip of 3 frames, 4608 bytes each, copied into the folder
// as clip.y4m; returns its bytes.
std::string CopyClip(const std::string& folder) {
  const std::string bytes = ReadWholeFile(Clip(64, 48, "yuv420p"));
  WriteFile(folder + "/clip.y4m", bytes);
  return bytes;
}

// Leaves the clip without its last `cut` bytes. With a cut of 1000 the third frame keeps 4608 -
// 1000 = 3608 bytes, the number the message must name. `cut` must not exceed the clip's size: the
// subtraction is unsigned and would wrap, and substr would then keep the whole clip.
std::string ClipCutBy(const std::string& folder, size_t cut) {
  const std::string bytes = ReadWholeFile(Clip(64, 48, "yuv420p"));
  WriteFile(folder + "/clip.y4m", bytes.substr(0, bytes.size() - cut));
  return "clip.y4m";
}

// Length of the stream's first line with its newline, hence the offset of the first FRAME line. A
// stream without a newline gives 0, since npos + 1 wraps.
size_t HeaderBytes(const std::string& stream) { return stream.find('\n') + 1; }

struct BadInputCase {
  const char* name;
  // Writes the input into the folder; returns the arguments.
  std::function<std::string(const std::string& folder)> prepare;
  // The cases expect 2 where the command line itself is wrong (an unknown option, a band value out
  // of range) and 1 where an input, a plug-in or a requested frame fails.
  int status;
  // Compared as a prefix, so a case may stop before text it cannot foresee, as FileThatIsNoPlugin
  // does after the colon.
  std::string message;  // the line's start, after "brissel: "
  int keptFrames;       // or kKeepsEarlier
};

// GoogleTest finds this overload by the argument's type and uses it to describe the parameter;
// without it a failure would show the struct as raw bytes.
void PrintTo(const BadInputCase& c, std::ostream* out) { *out << c.name; }

class BadInput : public testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, GetsOneLineAndLosesNothing) {
  const BadInputCase& c = GetParam();
  const std::string folder = TestFolder();
  // Written before prepare runs, so that each case starts with an output file that could be lost.
  WriteFile(folder + "/out.y4m", kEarlier);
  const std::string args = c.prepare(folder);
  const ToolRun run = RunBrissel(folder, args + " -o out.y4m");

  EXPECT_EQ(run.status, c.status);
  // Takes the text up to and including the first newline. If there is no newline, npos + 1 is 0
  // and `line` is empty, so an unterminated message fails the comparison as well as a second line
  // does. Wholly empty output passes here but fails the prefix check below.
  const std::string line = run.err.substr(0, run.err.find('\n') + 1);
  EXPECT_EQ(line, run.err) << "more than one line";
  // rfind with position 0 can match only at the start, which makes this a "starts with" test.
  EXPECT_EQ(run.err.rfind("brissel: " + c.message, 0), 0u) << run.err;

  if (c.keptFrames == kKeepsEarlier) {
    EXPECT_EQ(ReadWholeFile(folder + "/out.y4m"), kEarlier);
  } else {
    // The reference is a run of the same tool over the undamaged clip, made in the same folder. It
    // must succeed, or there would be nothing to compare the kept frames with.
    ASSERT_EQ(
        RunBrissel(folder, "'" + Clip(64, 48, "yuv420p") + "' -o complete.y4m").status,
        0);
    ClipFrames complete = ReadClip(folder + "/complete.y4m");
    // Cuts the reference down to the frames before the bad one: for TruncatedFrame, the first 2 of
    // 3.
    complete.frames.resize(c.keptFrames);
    const ClipFrames kept = ReadClip(folder + "/out.y4m");
    // Fatal, because the loop indexes both lists by the same number.
    ASSERT_EQ(kept.frames.size(), complete.frames.size());
    for (size_t i = 0; i < kept.frames.size(); ++i) {
      EXPECT_EQ(kept.frames[i].y, complete.frames[i].y) << "frame " << i + 1;
      EXPECT_EQ(kept.frames[i].cr, complete.frames[i].cr) << "frame " << i + 1;
    }
  }
  // Runs for both outcomes, since a temporary file may be left whether or not the output was
  // replaced.
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".part"), std::string::npos) << name << " left behind";
    EXPECT_NE(name, "p.png") << "a picture of a frame the clip lacks";
  }
}

// A std::string, so that the literals on either side of it can be joined with +.
const std::string kSupported =
    "(brissel reads 420jpeg, 420mpeg2, 420paldv, 420, 422 and 444)";

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInput,
    testing::Values(
        BadInputCase{"MalformedHeader",
                     [](const std::string& f) {
                       WriteFile(f + "/bad.y4m", "YUV4MPEG2 W320 Hx\nFRAME\n");
                       return std::string("bad.y4m");
                     },
                     1, "bad.y4m: bad frame height 'Hx' in the header", kKeepsEarlier},
        BadInputCase{"UnsupportedColourSpace",
                     [](const std::string& f) {
                       WriteFile(f + "/bad.y4m", "YUV4MPEG2 W320 H240 Cmono\n");
                       return std::string("bad.y4m");
                     },
                     1,
                     "bad.y4m: unsupported colour space 'Cmono' " + kSupported +
                         ": convert in the ffmpeg step, ffmpeg -i INPUT -pix_fmt yuv420p "
                         "-f yuv4mpegpipe - | brissel - ...",
                     kKeepsEarlier},
        // ffmpeg's header for 10-bit 4:2:2: the hint keeps the chroma.
        BadInputCase{"TenBitSamples",
                     [](const std::string& f) {
                       WriteFile(f + "/bad.y4m",
                                 "YUV4MPEG2 W320 H240 F25:1 C422p10 XYSCSS=422P10\n");
                       return std::string("bad.y4m");
                     },
                     1,
                     "bad.y4m: unsupported colour space 'C422p10': 10-bit samples; "
                     "brissel takes 8 bits: convert in the ffmpeg step, ffmpeg -i INPUT "
                     "-pix_fmt yuv422p -f yuv4mpegpipe - | brissel - ...",
                     kKeepsEarlier},
        BadInputCase{"NotYuv4mpeg",
                     [](const std::string& f) {
                       // The expected text shows unprintable bytes as dots: 0x89 and the carriage
                       // return frame "PNG", and the quotation ends before the first newline.
                       WriteFile(f + "/bad.y4m", "\x89PNG\r\n\x1a\nrest");
                       return std::string("bad.y4m");
                     },
                     1, "bad.y4m: not a YUV4MPEG2 stream: it starts with '.PNG.'",
                     kKeepsEarlier},
        // An mp4's first bytes: the message names the ffmpeg step.
        BadInputCase{
            "CompressedVideo",
            [](const std::string& f) {
              // The length is given because the text contains NULs: 4 + 8 + 4 = 16 bytes. The
              // literal is split after \x20 because the "f" that follows is a hex digit and would
              // be read as part of the escape.
              WriteFile(f + "/clip.mp4", std::string("\0\0\0\x20"
                                                     "ftypisom\0\0\2\0",
                                                     16));
              return std::string("clip.mp4");
            },
            1,
            "clip.mp4: not a YUV4MPEG2 stream: it starts with '... ftypisom....'; "
            "brissel reads YUV4MPEG2 only: have ffmpeg decode other video, "
            "ffmpeg -i INPUT -f yuv4mpegpipe - | brissel - ...",
            kKeepsEarlier},
        BadInputCase{
            "EmptyStandardInput", [](const std::string&) { return std::string("-"); }, 1,
            "standard input: the input is empty (no YUV4MPEG2 header)", kKeepsEarlier},
        BadInputCase{
            "TruncatedFrame", [](const std::string& f) { return ClipCutBy(f, 1000); }, 1,
            "clip.y4m: frame 3 is truncated: the stream ends after 3608 of its 4608 "
            "bytes; out.y4m holds the 2 complete frames before it",
            2},
        BadInputCase{
            "TruncatedFirstFrame",
            [](const std::string& f) {
              const std::string bytes = CopyClip(f);
              // Keeps the header, the 6 bytes of "FRAME\n" and 100 bytes of picture. No frame is
              // complete, so the earlier output must survive.
              WriteFile(f + "/clip.y4m", bytes.substr(0, HeaderBytes(bytes) + 6 + 100));
              return std::string("clip.y4m");
            },
            1,
            "clip.y4m: frame 1 is truncated: the stream ends after 100 of its 4608 "
            "bytes; nothing was written",
            kKeepsEarlier},
        BadInputCase{
            "GarbageBetweenFrames",
            [](const std::string& f) {
              const std::string bytes = CopyClip(f);
              // Ends the first frame exactly where it should end and puts "JUNK" where the second
              // FRAME line belongs, so one frame is kept.
              WriteFile(f + "/clip.y4m",
                        bytes.substr(0, HeaderBytes(bytes) + 6 + 4608) + "JUNK\n");
              return std::string("clip.y4m");
            },
            1,
            "clip.y4m: frame 2: expected a FRAME line, found 'JUNK'; out.y4m holds "
            "the 1 complete frame before it",
            1},
        BadInputCase{"FrameBeyondTheCapacity",
                     [](const std::string& f) {
                       CopyClip(f);
                       // One column too narrow for the 64x48 clip, with height to spare, so the
                       // width alone must cause the refusal.
                       return std::string("clip.y4m --capacity 63x100");
                     },
                     1, "the 64x48 frame does not fit buffers of 63x100 (--capacity)",
                     kKeepsEarlier},
        BadInputCase{
            "FrameBeyondWhatBuffersHold",
            [](const std::string& f) {
              // A header with no frame after it: the size must be refused from the header alone.
              // At 2 bytes a pixel, 17000 x 17000 is 578,000,000 bytes, or 551 MiB.
              WriteFile(f + "/big.y4m", "YUV4MPEG2 W17000 H17000 C444\n");
              return std::string("big.y4m");
            },
            1,
            "the 17000x17000 frame needs buffers of 17000x17000 YUY2 pixels, 551 MiB "
            "each; at most 512 MiB fit",
            kKeepsEarlier},
        BadInputCase{"UnknownOption",
                     [](const std::string& f) {
                       CopyClip(f);
                       return std::string("clip.y4m --bogus");
                     },
                     2, "unknown option '--bogus' (brissel --help lists them)",
                     kKeepsEarlier},
        BadInputCase{"BandOutsideTheTrackBar",
                     [](const std::string& f) {
                       CopyClip(f);
                       // One past the track bar's maximum of 1024.
                       return std::string("clip.y4m --left 1025");
                     },
                     2, "--left 1025 is outside the track bar's range -1024 to 1024",
                     kKeepsEarlier},
        BadInputCase{"MissingInput",
                     [](const std::string&) { return std::string("nowhere.y4m"); }, 1,
                     "cannot read nowhere.y4m: No such file or directory", kKeepsEarlier},
        BadInputCase{"MissingPlugin",
                     [](const std::string& f) {
                       CopyClip(f);
                       return std::string("clip.y4m --plugin nowhere.so");
                     },
                     1, "plug-in file not found: nowhere.so", kKeepsEarlier},
        BadInputCase{"FileThatIsNoPlugin",
                     [](const std::string& f) {
                       CopyClip(f);
                       // The clip serves as a file that exists but is no library, unlike the
                       // missing one in the case before.
                       return std::string("clip.y4m --plugin clip.y4m");
                     },
                     1, "cannot load plug-in clip.y4m: ", kKeepsEarlier},
        BadInputCase{"LibraryWithoutTheExports",
                     [](const std::string& f) {
                       CopyClip(f);
                       return std::string("clip.y4m --plugin " BRISSEL_NOT_A_FILTER);
                     },
                     1,
                     BRISSEL_NOT_A_FILTER
                     " lacks the GetFilterTable export: it is no filter plug-in",
                     kKeepsEarlier},
        BadInputCase{"FilterWithoutTheYuy2Export",
                     [](const std::string& f) {
                       CopyClip(f);
                       // The format is named because only YUY2 frames need the absent export;
                       // RunsInYc below shows the same plug-in working with yc.
                       return std::string(
                           "clip.y4m --format yuy2 --plugin " BRISSEL_YC_ONLY_FILTER);
                     },
                     1,
                     BRISSEL_YC_ONLY_FILTER
                     " lacks the GetFilterTableYUY2 export, so it takes "
                     "no YUY2 frames (try --format yc)",
                     kKeepsEarlier},
        BadInputCase{"PictureOfAFrameTheClipLacks",
                     [](const std::string& f) {
                       CopyClip(f);
                       // The failure concerns the picture only: all 3 frames must still reach
                       // out.y4m, although the exit status is 1.
                       return std::string("clip.y4m --png p.png --png-frame 9");
                     },
                     1,
                     "--png-frame 9: the clip has only 3 frames, so p.png was not "
                     "written; out.y4m was "
                     "written",
                     3}),
    [](const testing::TestParamInfo<BadInputCase>& info) { return info.param.name; });

TEST(YcOnlyFilter, RunsInYc) {
  const std::string folder = TestFolder();
  CopyClip(folder);
  const ToolRun run = RunBrissel(
      folder, "clip.y4m --format yc --plugin " BRISSEL_YC_ONLY_FILTER " -o out.y4m");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadClip(folder + "/out.y4m").frames.size(), 3u);
}

// A header that promises huge frames costs nothing until a frame has
// arrived whole: a stream cut short in its first frame costs what it
// holds, far below the 384 MiB the header's frame would take.
TEST(BadInput, TruncatedHugeFrameCostsOnlyWhatArrived) {
  const std::string folder = TestFolder();
  // 16384 x 16384 x 3/2 is 402,653,184 bytes, the 384 MiB of one 4:2:0 frame, of which not one
  // byte follows the FRAME line.
  WriteFile(folder + "/huge.y4m", "YUV4MPEG2 W16384 H16384 F25:1 C420jpeg\nFRAME\n");
  // exec puts the tool in the shell's own process, so the exit status and memory use collected for
  // `pid` are the tool's.
  const std::string command = "cd '" + folder +
                              "' && exec '" BRISSEL_TOOL
                              "' huge.y4m -o out.y4m 2>err.txt </dev/null";
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  // posix_spawn returns 0 or an error number. A failure must stop the test here, as waiting on a
  // pid of -1 would mean waiting for any child.
  ASSERT_EQ(
      posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ),
      0);
  int status = 0;
  struct rusage usage = {};
  // wait4 is used because it hands back this child's resource usage along with its status.
  ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
  // WIFEXITED comes first because the exit status has meaning only for a normal exit; a tool
  // killed by a signal fails here.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(ReadWholeFile(folder + "/err.txt"),
            "brissel: huge.y4m: frame 1 is truncated: the stream ends after 0 of its "
            "402653184 bytes; nothing was written\n");
  const long peakMiB = usage.ru_maxrss / 1024;  // ru_maxrss is in KiB
  // A quarter of the frame's size: room for the process itself, but not for a buffer of the whole
  // frame once it is touched.
  EXPECT_LT(peakMiB, 96) << "peak memory " << peakMiB << " MiB";
  // No earlier output was placed in this folder, so there must be no file at all.
  EXPECT_FALSE(fs::exists(folder + "/out.y4m"));
}

}  // namespace
