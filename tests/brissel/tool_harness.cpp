/*
 * Runs the tool and ffmpeg through the shell and reads their files back. RunBrissel adds
 * redirections and hands over to RunShell, which changes folder, exports the tool's path and
 * collects standard error. Clips are made on first use through MakeOnce and stay under the work
 * folder, so later tests and later runs find them there; TestFolder instead empties its folder at
 * each call.
 */
#include "tests/brissel/tool_harness.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/brissel/scratch_file.h"

namespace fs = std::filesystem;

namespace {

const std::string kWork = BRISSEL_TOOL_TEST_DIR;

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  // A command killed by a signal gives 128 plus its number, as shells do, so signal 11 reads as
  // 139 and cannot pass for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Makes `path` by running `make` on a temporary name and renaming it, so
// that test programs running at once never read a half-made file.
void MakeOnce(const std::string& path, const std::string& makeCommand) {
  if (fs::exists(path)) return;
  const std::string temporary = path + ".making-" + std::to_string(getpid());
  // The temporary name goes last, where ffmpeg takes its output. It does not end in .y4m, so the
  // commands must name the format with -f.
  ASSERT_EQ(Shell(makeCommand + " '" + temporary + "'"), 0) << makeCommand;
  fs::rename(temporary, path);
}

}  // namespace

std::string Ffmpeg() { return BRISSEL_FFMPEG; }

std::string TestFolder() {
  const std::string folder = kWork + "/" + ScratchPath("");
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

ToolRun RunShell(const std::string& folder, const std::string& command) {
  const std::string errPath = folder + "/stderr.txt";
  ToolRun run;
  run.status = Shell("cd '" + folder + "' && export BRISSEL='" BRISSEL_TOOL "' && " +
                     command + " 2>'" + errPath + "'");
  run.err = ReadWholeFile(errPath);
  fs::remove(errPath);
  return run;
}

ToolRun RunBrissel(const std::string& folder, const std::string& arguments,
                   const std::string& input, const std::string& output) {
  std::string command = "\"$BRISSEL\" " + arguments;
  command += input.empty() ? " </dev/null" : " <'" + input + "'";
  command += output.empty() ? " >/dev/null" : " >'" + output + "'";
  return RunShell(folder, command);
}

std::string PlainOutput(const std::string& folder) {
  EXPECT_EQ(RunBrissel(folder, "clip.y4m -o plain.y4m").status, 0);
  return ReadWholeFile(folder + "/plain.y4m");
}

std::string Clip(int width, int height, const std::string& pixelFormat, int frames) {
  fs::create_directories(kWork + "/clips");
  // The name is the whole cache key: a change to the recipe below has no effect while an old clip
  // of that name exists.
  const std::string path = kWork + "/clips/testsrc2-" + std::to_string(width) + "x" +
                           std::to_string(height) + "-" + pixelFormat + "-" +
                           std::to_string(frames) + ".y4m";
  // An odd 321 is drawn as 322 and cropped while still rgb24, where no chroma sample is shared, so
  // the crop can fall on any pixel.
  const std::string source = "testsrc2=size=" + std::to_string(width + width % 2) + "x" +
                             std::to_string(height + height % 2) +
                             ":rate=25,format=rgb24,crop=" + std::to_string(width) + ":" +
                             std::to_string(height) + ":0:0";
  MakeOnce(path, Ffmpeg() + " -v error -nostdin -y -f lavfi -i '" + source +
                     "' -frames:v " + std::to_string(frames) + " -pix_fmt " +
                     pixelFormat + " -f yuv4mpegpipe");
  return path;
}

std::string FlippedByFfmpeg(const std::string& clip) {
  const std::string path = clip.substr(0, clip.size() - 4) + "-vflip.y4m";
  MakeOnce(path, Ffmpeg() + " -v error -nostdin -y -i '" + clip +
                     "' -vf vflip -f yuv4mpegpipe");
  return path;
}

ClipFrames ReadClip(const std::string& path) {
  ClipFrames clip;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    ADD_FAILURE() << "cannot open " << path;
    return clip;
  }
  // The catch lets the file be closed after a failed read too; frames read before the failure are
  // still returned.
  try {
    brissel::tool::Y4mReader reader(file, path);
    clip.header = reader.ReadHeader();
    brissel::tool::PlanarFrame frame;
    while (reader.ReadFrame(&frame)) clip.frames.push_back(frame);
  } catch (const std::exception& error) {
    ADD_FAILURE() << error.what();
  }
  std::fclose(file);
  return clip;
}
