/*
 * Generates a test clip, runs the plug-in over it and prints a report that ends with the
 * equivalent command line. RunDemo makes the folder first, then settles the options, because the
 * clip is written to the input path they hold. The clip must be committed before the run opens it
 * by that path. A ToolError from any step ends the demo before the report is printed.
 */
#include "tools/brissel/demo/demo.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "tools/brissel/demo/demo_clip.h"
#include "tools/brissel/files/output_file.h"
#include "tools/brissel/tool_error.h"

namespace brissel::tool {
namespace {

constexpr int kRoom = 64;

// Until Commit() the frames sit in a temporary file when the path is a regular file, so a failed
// write throws from Check() and the destructor removes the partial clip.
void WriteDemoClip(const std::string& path) {
  OutputFile file(path);
  file.Check(WriteY4mHeader(file.stream(), DemoHeader(kDemoClip)));
  for (int i = 0; i < kDemoClip.frames; ++i) {
    file.Check(WriteY4mFrame(file.stream(), DemoFrame(kDemoClip, i)));
  }
  file.Commit();
}

// A failed run's message says that the demo's clip was written before it.
RunSummary RunWithClipWritten(const Options& options, const LoadedPlugin& plugin,
                              const std::vector<PictureRequest>& pictures,
                              std::FILE* log) {
  try {
    return RunClip(options, plugin, pictures, log);
  } catch (const ToolError& error) {
    static const std::string kNothing = "; nothing was written";
    std::string what = error.what();
    // The length is tested first because the unsigned subtraction would wrap for a message shorter
    // than the suffix.
    const bool nothing =
        what.size() >= kNothing.size() &&
        what.compare(what.size() - kNothing.size(), kNothing.size(), kNothing) == 0;
    if (nothing) what.resize(what.size() - kNothing.size());
    // "X; nothing was written" becomes "X; only demo/input.y4m was written", while a plain "X"
    // becomes "X; demo/input.y4m was written". The exit status passes through unchanged.
    throw ToolError(what + (nothing ? "; only " : "; ") + options.input + " was written",
                    error.exitStatus());
  }
}

std::string PictureName(long frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%03ld.png", frame);
  return name;
}

}  // namespace

Options DemoOptions(const Options& base, const std::string& input,
                    const std::string& output) {
  constexpr std::array<int32_t, 4> kShowcase = {40, 100, 32, -24};
  Options options = base;
  options.input = input;
  options.output = output;
  // Given() is asked rather than the value, so a band explicitly set to 0 keeps its 0.
  for (int band = 0; band < 4; ++band) {
    if (!base.Given(kBandNames[band])) options.bands[band] = kShowcase[band];
  }
  if (!base.Given("flip") && !base.Given("no-flip")) options.flip = 1;
  // The default is 544x334. The showcase's first two bands need 270 + 40 + 100 = 410 rows, more
  // than that height.
  if (!base.Given("capacity")) {
    options.capacityWidth = kDemoClip.width + kRoom;
    options.capacityHeight = kDemoClip.height + kRoom;
  }
  return options;
}

void RunDemo(const Options& base, const LoadedPlugin& plugin, const std::string& program,
             std::FILE* out, std::FILE* log) {
  std::error_code error;
  // A folder that already exists is not an error, so the demo can be repeated in it.
  std::filesystem::create_directories(std::filesystem::u8path(base.demoDir), error);
  if (error)
    throw ToolError("cannot make the demo folder " + base.demoDir + ": " +
                    error.message());
  const std::string folder = base.demoDir + "/";
  const Options options = DemoOptions(base, folder + "input.y4m", folder + "output.y4m");
  WriteDemoClip(options.input);

  std::vector<PictureRequest> pictures;
  // Picture frames count from 1, unlike DemoFrame's index: 48 frames give 1, 24 and 48.
  for (long frame : {1L, long{kDemoClip.frames / 2}, long{kDemoClip.frames}}) {
    pictures.push_back({frame, folder + PictureName(frame)});
  }
  const RunSummary summary = RunWithClipWritten(options, plugin, pictures, log);
  // The temporary strings behind these c_str() pointers live until the call returns.
  std::fprintf(out,
               "%s\n"
               "The demo is in %s\n"
               "  input.y4m        the generated clip (%dx%d, %d frames, 4:2:0)\n"
               "  output.y4m       the clip as the plug-in left it\n"
               "  frame-*.png      frames before (left) and after (right): %s\n"
               "The same run by hand:\n  %s %s\n",
               FormatSummary(summary).c_str(),
               std::filesystem::absolute(std::filesystem::u8path(folder), error)
                   .lexically_normal()
                   .u8string()
                   .c_str(),
               kDemoClip.width, kDemoClip.height, kDemoClip.frames,
               (PictureName(pictures[0].frame) + ", " + PictureName(pictures[1].frame) +
                ", " + PictureName(pictures[2].frame))
                   .c_str(),
               program.c_str(),
               CommandLineOf(options, ControlsOf(*plugin.descriptor)).c_str());
}

}  // namespace brissel::tool
