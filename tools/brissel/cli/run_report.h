// What a run tells its user: the progress while it goes, and the summary at
// the end, both on standard error (standard output may carry the video).
#ifndef BRISSEL_TOOLS_BRISSEL_CLI_RUN_REPORT_H
#define BRISSEL_TOOLS_BRISSEL_CLI_RUN_REPORT_H

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "devhost/filter_host.h"
#include "tools/brissel/conversion/host_form.h"

namespace brissel::tool {

// A band value that the plug-in reduced and showed through
// RefreshFilterWindow.
struct Reduction {
  long frame;  // counted from 1
  int band;    // top, bottom, left, right
  int32_t from;
  int32_t to;
};

// The changes between the values set before a frame and each refresh of
// that frame, in order. A refresh that changed nothing adds nothing.
std::vector<Reduction> ReductionsOf(long frame, const devhost::BandValues& before,
                                    const std::vector<devhost::BandValues>& refreshes);

struct RunSummary {
  long frames = 0;
  int inputWidth = 0, inputHeight = 0;
  std::string inputLayout;  // the C tag, e.g. "420mpeg2"
  int outputWidth = 0, outputHeight = 0;
  std::string outputLayout;  // the C tag written, e.g. "420mpeg2"
  int capacityWidth = 0, capacityHeight = 0;
  HostForm form = HostForm::kYuy2;
  int threads = 0;                 // 0: no runner offered
  devhost::BandValues bands = {};  // as the plug-in left them
  int32_t flip = 0;
  std::vector<Reduction> reductions;
  double pluginSeconds = 0;  // inside ProcessFrame, all frames together
  double totalSeconds = 0;   // reading, converting, processing, writing
  bool benchmark = false;
  bool saving = false;
  std::vector<double> benchmarkSeconds;  // the caption of every timed frame
  std::vector<std::string> written;      // files, in the order written
};

// The summary's lines, each ending in a newline.
std::string FormatSummary(const RunSummary& summary);

// "10,000 runs": the plug-in's own count of timed runs per benchmarked
// frame, as messages name it.
std::string BenchmarkRunsText();

// A one-line bar redrawn in place on a terminal, at most a few times a
// second: frames done (of how many, when known) and frames per second.
class ProgressBar {
 public:
  // Draws nothing unless `enabled`. expectedFrames 0 means not known.
  ProgressBar(std::FILE* out, bool enabled, long expectedFrames);
  void Update(long framesDone);
  // Clears the bar, so that what follows starts on a clean line.
  void Clear();

 private:
  void Draw(long framesDone);

  std::FILE* out_;
  bool enabled_;
  long expected_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDrawn_;
  bool drawn_ = false;
};

// True when standard error, or standard input, is a terminal.
bool StandardErrorIsTerminal();
bool StandardInputIsTerminal();

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_CLI_RUN_REPORT_H
