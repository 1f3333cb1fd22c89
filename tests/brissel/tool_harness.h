// The brissel program run as a user runs it, on clips that Debian's ffmpeg
// makes at test time, with the results read back through the tool's own
// YUV4MPEG2 reader.
#ifndef BRISSEL_TESTS_BRISSEL_TOOL_HARNESS_H
#define BRISSEL_TESTS_BRISSEL_TOOL_HARNESS_H

#include <string>
#include <vector>

#include "tools/brissel/formats/planar_frame.h"
#include "tools/brissel/formats/y4m.h"

struct ToolRun {
  int status;       // the exit status
  std::string err;  // what it wrote to standard error
};

// A folder of its own for the running test, made empty.
std::string TestFolder();

// Runs brissel with `arguments` (a shell word list) in `folder`; standard
// input from `input` when given, standard output into `output` when given.
ToolRun RunBrissel(const std::string& folder, const std::string& arguments,
                   const std::string& input = "", const std::string& output = "");
// Runs a shell command line in `folder`, with the tool's path in
// $BRISSEL (exported) and standard error captured.
ToolRun RunShell(const std::string& folder, const std::string& command);
// The plain output of clip.y4m in `folder`, as a new file: plain.y4m.
std::string PlainOutput(const std::string& folder);

// A testsrc2 clip of `frames` frames, made once and shared by all tests:
// `layout` is an ffmpeg pixel format (yuv420p, yuv422p, yuv444p). Odd
// sizes are cropped from the next even size.
std::string Clip(int width, int height, const std::string& pixelFormat, int frames = 3);

// ffmpeg's vertical flip of a clip, in the clip's own pixel format.
std::string FlippedByFfmpeg(const std::string& clip);

struct ClipFrames {
  brissel::tool::Y4mHeader header;
  std::vector<brissel::tool::PlanarFrame> frames;
};
// Every frame of a YUV4MPEG2 file; fails the test when it does not read.
ClipFrames ReadClip(const std::string& path);

std::string Ffmpeg();  // the ffmpeg program

#endif  // BRISSEL_TESTS_BRISSEL_TOOL_HARNESS_H
