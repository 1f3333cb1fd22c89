// Times the pixel routines inside the plug-in file, reached as the editor
// reaches them: the file loaded from disk, ProcessFrame called through the
// descriptor, the routine it hands to the development host's runner timed
// through that runner. Built by both builds, so that the Windows DLL under
// Wine and the Linux build run the same cases. Prints CSV lines:
//   case,cache,threads,milliseconds
// with the median time per frame, then the runner's hand-over per run with
// the benchmark switch on over a frame with no rows (case "handover").
//
// With the argument "benchmark-switch" it times the benchmark switch's own
// case instead: ProcessFrame with the switch on over a composition, the
// 10,000 runs it makes, and prints the seconds the plug-in shows in the
// window caption as milliseconds (the median of a few for short cases),
// case "switch:" + the frame's name. A further argument names another
// plug-in file beside the program (the file as it was before, say): each
// case then runs on both files in turns, one ProcessFrame of each after the
// other, so that the machine's drift falls on both alike, and the other
// file's lines say "switch-other:".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_frames.h"
#include "devhost/filter_host.h"
#include "devhost/plugin_library.h"
#include "host/controls.h"

namespace {

using bench::BenchFrame;
using bench::FrameCase;

constexpr int kThreadCounts[] = {1, 8};
constexpr int kHotRuns = 31;
constexpr int kColdRuns = 15;

// The routine the plug-in's ProcessFrame picks for this frame, taken from
// the runner call it makes.
RowWorker RoutineFor(devhost::FilterHost& host, BenchFrame& frame) {
  FrameRecord record = *frame.frame();
  record.editHandle = host.editHandle();
  host.Process(&record);
  return host.lastRoutine();
}

double MedianMilliseconds(devhost::FilterHost& host, BenchFrame& frame, RowWorker routine,
                          bool cold) {
  const RowRunner runner = host.instance()->services->ParallelRunner;
  std::vector<double> times;
  for (int run = 0; run < (cold ? kColdRuns : kHotRuns); ++run) {
    FrameRecord* record = frame.frame();
    record->editHandle = host.editHandle();
    if (cold) bench::EvictFrame(frame);
    runner(cold ? bench::ReadFlushBuffer : bench::DoNothing, host.instance(), record);
    const double start = bench::Now();
    runner(routine, host.instance(), record);
    times.push_back((bench::Now() - start) * 1e3);
  }
  return bench::Median(times);
}

void TimeCase(const FilterDescriptor& descriptor, const FrameCase& c) {
  BenchFrame frame(c);
  for (const int threads : kThreadCounts) {
    devhost::HostSettings settings;
    settings.threads = threads;
    devhost::FilterHost host(descriptor, settings);
    host.SetBands(frame.bands());
    host.switchValues()[kSwitchFlip] = c.routine != bench::Routine::kCompose;
    const RowWorker routine = RoutineFor(host, frame);
    for (const bool cold : {false, true}) {
      std::printf("%s,%s,%d,%.4f\n", bench::NameOf(c).c_str(), cold ? "cold" : "hot",
                  threads, MedianMilliseconds(host, frame, routine, cold));
      std::fflush(stdout);
    }
  }
}

void TimeHandOver(const FilterDescriptor& descriptor, int threads) {
  bench::HandOverHost host(descriptor, threads);
  std::vector<double> perRun;
  for (int frame = 0; frame < 7; ++frame) {
    perRun.push_back(host.ProcessFrameSeconds() * 1e3 / (brissel::kBenchmarkRuns + 1));
  }
  std::printf("handover,hot,%d,%.6f\n", threads, bench::Median(perRun));
}

// The figure a user sees: the caption the plug-in sets, "<seconds> sec".
// Short cases run again, up to kSwitchRuns times or kSwitchSeconds in all,
// and give their median, so that a moment of load on a shared machine does
// not make the figure.
constexpr int kSwitchRuns = 5;
constexpr double kSwitchSeconds = 8;

// One plug-in file's host over its own copy of a case's frame, and the
// seconds each of its ProcessFrame calls showed.
class SwitchHost {
 public:
  SwitchHost(const FilterDescriptor& descriptor, const FrameCase& c, int threads)
      : frame_(c), host_(descriptor, SettingsFor(threads)) {
    host_.SetBands(frame_.bands());
  }
  // One ProcessFrame: 10,000 runs and the caption; returns its seconds.
  double ProcessOnce() {
    FrameRecord* record = frame_.frame();
    record->editHandle = host_.editHandle();
    host_.Process(record);
    seconds_.push_back(std::strtod(host_.WindowTitle().c_str(), nullptr));
    return seconds_.back();
  }
  size_t count() const { return seconds_.size(); }
  double MedianMilliseconds() const { return bench::Median(seconds_) * 1e3; }

 private:
  static devhost::HostSettings SettingsFor(int threads) {
    devhost::HostSettings settings;
    settings.threads = threads;
    settings.benchmarkSwitch = 1;
    return settings;
  }
  BenchFrame frame_;
  devhost::FilterHost host_;
  std::vector<double> seconds_;
};

// Each file's median for the case, the files in turns, each up to
// kSwitchRuns times while the first has taken less than kSwitchSeconds.
std::vector<double> BenchmarkSwitchMilliseconds(
    const std::vector<const FilterDescriptor*>& files, const FrameCase& c, int threads) {
  std::vector<std::unique_ptr<SwitchHost>> hosts;
  for (const FilterDescriptor* descriptor : files) {
    hosts.push_back(std::make_unique<SwitchHost>(*descriptor, c, threads));
  }
  double total = 0;
  while (hosts[0]->count() < kSwitchRuns && total < kSwitchSeconds) {
    total += hosts[0]->ProcessOnce();
    for (size_t k = 1; k < hosts.size(); ++k) hosts[k]->ProcessOnce();
  }
  std::vector<double> medians;
  for (const auto& host : hosts) medians.push_back(host->MedianMilliseconds());
  return medians;
}

void TimeBenchmarkSwitch(const std::vector<const FilterDescriptor*>& files) {
  for (const bench::Form form : {bench::Form::kYc, bench::Form::kYuy2}) {
    for (const bench::FrameSize size :
         {bench::FrameSize{1920, 1080}, bench::FrameSize{3840, 2160}}) {
      const FrameCase c = {bench::Routine::kCompose, form, size, 0};
      for (const int threads : kThreadCounts) {
        const std::vector<double> medians =
            BenchmarkSwitchMilliseconds(files, c, threads);
        for (size_t k = 0; k < medians.size(); ++k) {
          std::printf("%s:%s,hot,%d,%.1f\n", k == 0 ? "switch" : "switch-other",
                      bench::NameOf(c).c_str(), threads, medians[k]);
        }
        std::fflush(stdout);
      }
    }
  }
}

// The plug-in file of that name beside the program.
std::string FileBesideProgram(const std::string& name) {
  const std::string ours = devhost::PluginBesideProgram();
  return ours.substr(0, ours.find_last_of("/\\") + 1) + name;
}

}  // namespace

int main(int argc, char** argv) {
  const bool benchmarkSwitch = argc > 1 && std::strcmp(argv[1], "benchmark-switch") == 0;
  std::vector<std::string> paths = {devhost::PluginBesideProgram()};
  if (benchmarkSwitch && argc > 2) paths.push_back(FileBesideProgram(argv[2]));
  std::vector<std::unique_ptr<devhost::PluginLibrary>> plugins;
  std::vector<const FilterDescriptor*> descriptors;
  for (const std::string& path : paths) {
    std::string error;
    plugins.push_back(devhost::PluginLibrary::Open(path, &error));
    if (!plugins.back()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    descriptors.push_back(plugins.back()->Descriptor());
  }
  const FilterDescriptor* descriptor = descriptors[0];
  std::printf("case,cache,threads,milliseconds\n");
  if (benchmarkSwitch) {
    TimeBenchmarkSwitch(descriptors);
    return 0;
  }
  for (const bench::Form form : {bench::Form::kYc, bench::Form::kYuy2}) {
    for (const bench::FrameSize size : bench::kFrameSizes) {
      for (const bench::Routine routine : bench::kRoutines) {
        for (const int32_t extra : bench::kStrideExtras) {
          TimeCase(*descriptor, {routine, form, size, extra});
        }
      }
    }
  }
  for (const int threads : {1, 2, 4, 8}) TimeHandOver(*descriptor, threads);
  return 0;
}
