// brissel: runs YUV4MPEG2 video through the filter plug-in the way the
// editor does, or, with --demo, a built-in demo.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "tools/brissel/cli/options.h"
#include "tools/brissel/cli/run_report.h"
#include "tools/brissel/demo/demo.h"
#include "tools/brissel/files/output_file.h"
#include "tools/brissel/files/output_file_system.h"
#include "tools/brissel/pipeline/clip_input.h"
#include "tools/brissel/pipeline/run.h"
#include "tools/brissel/tool_error.h"

namespace {

using namespace brissel::tool;

constexpr char kToolVersion[] = BRISSEL_VERSION;  // the project's, from CMake

// The run's own thread and one worker: in a pipe, where reading and
// writing have threads of their own, more workers bought nothing on a
// 15-core machine and cost time while others shared it (the tool section
// of docs/performance.md has the figures); fewer on a one-core machine.
int DefaultThreads() {
  constexpr int kFastest = 2;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? std::min(static_cast<int>(cores), kFastest) : 1;
}

bool Asks(const std::vector<std::string>& args, const char* a, const char* b) {
  for (const std::string& arg : OptionArguments(args)) {
    if (arg == a || arg == b) return true;
  }
  return false;
}

// Help is worth having even when the plug-in is broken.
std::string Usage(const std::string& pluginPath) {
  Controls controls;
  try {
    controls = ControlsOf(*LoadPlugin(pluginPath).descriptor);
  } catch (const ToolError&) {
  }
  return UsageText(controls, DefaultThreads());
}

int Main(const std::string& program, const std::vector<std::string>& args) {
  std::string path = PluginOption(args);
  if (path.empty()) path = devhost::PluginOfProgram(BRISSEL_PLUGIN_FROM_PROGRAM);
  if (Asks(args, "--help", "-h")) {
    std::fputs(Usage(path).c_str(), stdout);
    return 0;
  }
  const LoadedPlugin plugin = LoadPlugin(path);
  Options options = ParseOptions(args, ControlsOf(*plugin.descriptor), DefaultThreads());
  if (options.version) {
    std::printf("brissel %s, plug-in %s: %s\n", kToolVersion, path.c_str(),
                plugin.descriptor->information ? plugin.descriptor->information : "");
    return 0;
  }
  if (options.demo) {
    RunDemo(options, plugin, program, stdout, stderr);
    return 0;
  }
  if (options.input.empty()) {
    // Video is never typed in: someone at a terminal wants to know how.
    if (StandardInputIsTerminal()) {
      std::fputs(Usage(path).c_str(), stderr);
      return ToolError::kBadCommand;
    }
    options.input = "-";
  }
  std::vector<PictureRequest> pictures;
  if (!options.png.empty()) pictures.push_back({options.pngFrame, options.png});
  const RunSummary summary = RunClip(options, plugin, pictures, stderr);
  if (!options.quiet) std::fputs(FormatSummary(summary).c_str(), stderr);
  return 0;
}

// Every exit goes through EndProcess, which does not wait for a reader
// left blocked on a source that has stopped sending.
int RunTool(const std::string& program, const std::vector<std::string>& args) {
  files::OpenClosedStandardStreams();
  RemoveOutputsOnInterrupt(CancelAllInputs);
  try {
    return EndProcess(Main(program, args));
  } catch (const ToolError& error) {
    std::fprintf(stderr, "brissel: %s\n", error.what());
    return EndProcess(error.exitStatus());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "brissel: out of memory\n");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "brissel: %s\n", error.what());
  }
  return EndProcess(1);
}

}  // namespace

#if defined(_WIN32)
// The arguments as the system has them, in UTF-16 (linked with
// -municode), carried on in UTF-8 like every name in the tool.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(files::Utf8Of(argv[i]));
  if (args.empty()) args.push_back("brissel");
  return RunTool(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
}
#else
int main(int argc, char** argv) {
  return RunTool(argc > 0 ? argv[0] : "brissel",
                 std::vector<std::string>(argv + 1, argv + argc));
}
#endif
