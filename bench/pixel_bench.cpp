// The pixel routines beside their peers, in one process. One benchmark a
// case, <routine>/<form>/<size>/w+<extra>/<hot|cold>, routine flip, compose
// (flip switch off) or compose-flip (on, the host's default), whose
// iterations run every peer once, in an order that turns with each
// iteration, so that the machine's drift falls on all of them alike:
//   brissel_tT     the routine through a pool of T threads (T = 1, 2, 4, 8)
//   again_tT       the same again, a peer of its own in the same rounds: two
//                  timings of one code whose ratio is the machine's noise
//   reference_t1   the routine on the plain C kernels
//   opencv_t1      cv::flip in place, or cv::copyMakeBorder (and cv::flip)
//   floor_tT       reading and writing back every row in place, T slices
//                  through the pool (flips only)
//   memcpy_tT      memcpy of the frame's bytes, T slices through the pool
//   libyuvcopy_tT  the same bytes with libyuv's CopyPlane, row by row in
//                  the frame's layout (compositions only)
//   stringcopy_tT  the same with rep movsb a row (compositions only)
//   libyuv_tT      the composition written with libyuv (compositions only)
// Each peer's median time per frame, in milliseconds, is a counter of the
// case; the benchmark's own time is brissel_t1's. Then
// slices/<case>/hot/threads:T: each slice of a hot 720p or 1080p flip or
// flipped composition at 4 and 8 threads alone on one thread, beside the
// same slice of what it is held to. The runner's hand-over per run follows:
// handover/pool/threads:T (an empty job through the pool) and
// handover/processframe/threads:T (ProcessFrame with the benchmark switch on
// over a frame with no rows), medians of their repetitions. Last, the same
// under a competing load of one busy thread per core, T up to 15:
// loaded/handover/threads:T and loaded/compose/yuy2/1920x1080/threads:T (a
// hot composition per run). The context names the caches and kernels as
// the filter reads them, and the time a line takes from core to core.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_frames.h"
#include "bench/peers.h"
#include "devhost/filter_host.h"
#include "devhost/worker_pool.h"
#include "host/controls.h"
#include "pixel/compose_bands.h"
#include "pixel/flip_in_place.h"
#include "pixel/row_kernels.h"
#include "platform/cache_info.h"
#include "plugin/descriptor.h"

namespace bench {
namespace {

using brissel::kBenchmarkRuns;

constexpr int kThreadCounts[] = {1, 2, 4, 8};
constexpr int kLoadedThreadCounts[] = {1, 4, 8, 15};
constexpr int kColdRounds = 31;
constexpr int kHotRounds = 41;
// A hot measurement repeats the run until it lasts this long, after runs
// that bring the frame to where the peer's own threads keep it and those
// threads to full speed.
constexpr double kHotBatchSeconds = 0.3e-3;
constexpr int kHotWarmUpRuns = 2;
// The warm-up lasts at least this long. A pool whose workers slept while
// other peers ran, and the virtual cores they sleep on, take a while to
// come back: with the two warm-up runs alone, the first peer measured after
// a change of pool (the routine, at every thread count) took 0.97 to 1.79
// times as long as the same code measured right after it, hot 720p YUY2 at
// 2 to 8 threads (the compositions at 8 threads 1.37 to 1.79); with 2 ms,
// 0.88 to 1.10, 720p YUY2 and 1080p YC, flips and compositions.
constexpr double kHotWarmUpSeconds = 2e-3;
constexpr int kHandOverRepetitions = 9;

// Pools live for the whole run and are stopped before exit.
std::map<int, std::unique_ptr<devhost::WorkerPool>> gPools;
devhost::WorkerPool& PoolOf(int threads) {
  std::unique_ptr<devhost::WorkerPool>& pool = gPools[threads];
  if (!pool) pool = std::make_unique<devhost::WorkerPool>(threads);
  return *pool;
}

RowWorker RoutineOf(const FrameCase& c) {
  const bool yuy2 = c.form == Form::kYuy2;
  if (c.routine == Routine::kFlip) return yuy2 ? FlipInPlaceYuy2 : FlipInPlaceYc;
  return yuy2 ? ComposeBandsYuy2 : ComposeBandsYc;
}

struct Peer {
  std::string name;
  devhost::WorkerPool* pool = nullptr;
  std::function<void(BenchFrame&)> run;
  int batch = 1;  // runs per hot measurement
  std::vector<double> seconds;
};

std::vector<Peer> PeersOf(const FrameCase& c) {
  const RowWorker routine = RoutineOf(c);
  std::vector<Peer> peers;
  const auto add = [&peers](const char* name, int threads,
                            std::function<void(BenchFrame&)> run) {
    Peer peer;
    peer.name = std::string(name) + "_t" + std::to_string(threads);
    peer.pool = &PoolOf(threads);
    peer.run = std::move(run);
    peers.push_back(std::move(peer));
  };
  for (const int threads : kThreadCounts) {
    devhost::WorkerPool* pool = &PoolOf(threads);
    for (const char* name : {"brissel", "again"}) {
      add(name, threads, [pool, routine](BenchFrame& f) {
        pool->Run(routine, f.instance(), f.frame());
      });
    }
    add("memcpy", threads,
        [pool](BenchFrame& f) { pool->Run(CopyFrame, f.instance(), f.wholeFrame()); });
    if (c.routine == Routine::kFlip) {
      add("floor", threads, [pool](BenchFrame& f) {
        pool->Run(ReadAndWriteBack, f.instance(), f.frame());
      });
    } else {
      add("libyuvcopy", threads, [pool](BenchFrame& f) {
        pool->Run(LibyuvCopyRows, f.instance(), f.wholeFrame());
      });
      add("stringcopy", threads, [pool](BenchFrame& f) {
        pool->Run(StringCopyRows, f.instance(), f.wholeFrame());
      });
      add("libyuv", threads,
          [pool](BenchFrame& f) { pool->Run(LibyuvCompose, f.instance(), f.frame()); });
    }
  }
  add("reference", 1, [routine](BenchFrame& f) {
    brissel::UseRowKernels(&brissel::kRowKernelsC);
    routine(0, 1, f.instance(), f.frame());
    brissel::UseRowKernels(nullptr);
  });
  if (c.routine == Routine::kFlip) {
    add("opencv", 1, [](BenchFrame& f) { OpenCvFlip(*f.frame()); });
  } else {
    add("opencv", 1, [](BenchFrame& f) {
      OpenCvCompose(*f.frame(), f.bands().data(),
                    f.instance()->switchValues[kSwitchFlip]);
    });
  }
  return peers;
}

double TimeOnce(const std::function<void()>& op) {
  const double start = Now();
  op();
  return Now() - start;
}

// Runs per hot measurement of a run that took `once` seconds: enough to
// last kHotBatchSeconds.
int HotBatchFor(double once) {
  return static_cast<int>(
      std::clamp(std::ceil(kHotBatchSeconds / std::max(once, 1e-9)), 1.0, 1e4));
}

// Seconds per run of `batch` runs back to back, after the warm-up runs.
double HotSeconds(const std::function<void()>& run, int batch) {
  const double warmUpEnd = Now() + kHotWarmUpSeconds;
  for (int i = 0; i < kHotWarmUpRuns || Now() < warmUpEnd; ++i) run();
  return TimeOnce([&] {
           for (int i = 0; i < batch; ++i) run();
         }) /
         batch;
}

// One measurement of a peer, in seconds per frame. Cold: the caches are
// emptied first, the last step through the peer's own pool, which leaves its
// workers awake as they are between back-to-back runs. Hot: the batch runs
// back to back after the warm-up runs.
double Measure(Peer& peer, BenchFrame& frame, bool cold) {
  if (cold) {
    EvictFrame(frame);
    peer.pool->Run(ReadFlushBuffer, nullptr, frame.frame());
    return TimeOnce([&] { peer.run(frame); });
  }
  return HotSeconds([&] { peer.run(frame); }, peer.batch);
}

// (third quartile - first quartile) / median: how much the runs scattered.
double Spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.size() < 4) return 0;
  return (v[v.size() * 3 / 4] - v[v.size() / 4]) / v[v.size() / 2];
}

// The libyuv composition is a fair peer only if it leaves the routine's
// bytes; a case where it does not stops the run.
void CheckLibyuvComposes(const FrameCase& c, BenchFrame& frame) {
  if (c.routine == Routine::kFlip) return;
  uint8_t* const work = frame.image(1);
  const std::vector<uint8_t> before(work, work + frame.imageBytes());
  RoutineOf(c)(0, 1, frame.instance(), frame.frame());
  const std::vector<uint8_t> ours(work, work + frame.imageBytes());
  std::copy(before.begin(), before.end(), work);
  LibyuvCompose(0, 1, frame.instance(), frame.frame());
  if (!std::equal(ours.begin(), ours.end(), work)) {
    std::fprintf(stderr, "%s: libyuv's composition differs from the routine's\n",
                 NameOf(c).c_str());
    std::exit(1);
  }
}

void RunCase(benchmark::State& state, const FrameCase& c, bool cold) {
  BenchFrame frame(c);
  CheckLibyuvComposes(c, frame);
  std::vector<Peer> peers = PeersOf(c);
  for (Peer& peer : peers) {
    peer.run(frame);  // first touch and warm-up, untimed
    peer.batch = HotBatchFor(TimeOnce([&] { peer.run(frame); }));
  }
  size_t round = 0;
  for (auto _ : state) {
    double routineSeconds = 0;
    for (size_t k = 0; k < peers.size(); ++k) {
      Peer& peer = peers[(round + k) % peers.size()];
      const double seconds = Measure(peer, frame, cold);
      peer.seconds.push_back(seconds);
      if (peer.name == "brissel_t1") routineSeconds = seconds;
    }
    state.SetIterationTime(routineSeconds);
    ++round;
  }
  for (const Peer& peer : peers) {
    state.counters[peer.name] = Median(peer.seconds) * 1e3;
    state.counters[peer.name + "_spread"] = Spread(peer.seconds);
  }
  state.counters["frame_bytes"] = static_cast<double>(frame.frameBytes());
}

void RegisterCase(const FrameCase& c, bool cold) {
  const std::string name = NameOf(c) + (cold ? "/cold" : "/hot");
  benchmark::RegisterBenchmark(
      name.c_str(), [c, cold](benchmark::State& state) { RunCase(state, c, cold); })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(cold ? kColdRounds : kHotRounds);
}

// Each slice of a hot run at T threads alone on the calling thread, back to
// back, beside the same slice of what the routine is held to (the floor,
// or the fastest of the three copies): what the run would take if every
// thread ran as fast as one alone, the time of the slowest slice. The
// counters brissel_slowest and held_to_slowest are those times in ms, over
// the median of the rounds of each slice.
constexpr int kSliceThreadCounts[] = {4, 8};
constexpr int kSliceRounds = 21;

double SliceSeconds(RowWorker routine, int index, int threads, BenchFrame& frame,
                    bool whole) {
  const auto run = [&] {
    routine(index, threads, frame.instance(), whole ? frame.wholeFrame() : frame.frame());
  };
  run();  // first touch, untimed
  return HotSeconds(run, HotBatchFor(TimeOnce(run)));
}

void TimeSlicesAlone(benchmark::State& state, const FrameCase& c, int threads) {
  BenchFrame frame(c);
  const bool flip = c.routine == Routine::kFlip;
  const RowWorker routine = RoutineOf(c);
  std::vector<RowWorker> heldTo = {ReadAndWriteBack};
  if (!flip) heldTo = {CopyFrame, LibyuvCopyRows, StringCopyRows};
  std::vector<std::vector<double>> ours(threads), theirs(threads * heldTo.size());
  for (auto _ : state) {
    for (int index = 0; index < threads; ++index) {
      ours[index].push_back(SliceSeconds(routine, index, threads, frame, false));
      for (size_t k = 0; k < heldTo.size(); ++k) {
        theirs[index * heldTo.size() + k].push_back(
            SliceSeconds(heldTo[k], index, threads, frame, !flip));
      }
    }
  }
  double slowest = 0, heldToSlowest = 0;
  for (int index = 0; index < threads; ++index) {
    slowest = std::max(slowest, Median(ours[index]));
    double fastest = 1e9;
    for (size_t k = 0; k < heldTo.size(); ++k) {
      fastest = std::min(fastest, Median(theirs[index * heldTo.size() + k]));
    }
    heldToSlowest = std::max(heldToSlowest, fastest);
  }
  state.counters["brissel_slowest"] = slowest * 1e3;
  state.counters["held_to_slowest"] = heldToSlowest * 1e3;
}

void RegisterSlices(const FrameCase& c, int threads) {
  const std::string name =
      "slices/" + NameOf(c) + "/hot/threads:" + std::to_string(threads);
  benchmark::RegisterBenchmark(name.c_str(), [c, threads](benchmark::State& state) {
    TimeSlicesAlone(state, c, threads);
  })->Iterations(kSliceRounds);
}

// An empty job that counts the calls the caller made itself: once its own
// call has returned, the pool's caller takes every call whose worker has not
// started it, so with nothing to do a late worker finds its call gone.
std::thread::id gCaller;
struct alignas(64) CallerCount {
  long calls = 0;
};
CallerCount gCallsByCaller[16];

int BRISSEL_CALL NoteCaller(int index, int, FilterInstance*, FrameRecord*) {
  if (std::this_thread::get_id() == gCaller) ++gCallsByCaller[index].calls;
  return 1;
}

// The empty job through the pool, each iteration one run; the counter
// taken_by_caller is the share of the workers' calls the caller made.
void TimeHandOver(benchmark::State& state, int threads) {
  devhost::WorkerPool& pool = PoolOf(threads);
  FrameRecord frame = {};
  gCaller = std::this_thread::get_id();
  for (CallerCount& count : gCallsByCaller) count.calls = 0;
  for (auto _ : state) pool.Run(NoteCaller, nullptr, &frame);
  long taken = 0;
  for (int index = 1; index < threads; ++index) taken += gCallsByCaller[index].calls;
  const double calls = static_cast<double>(state.iterations()) * (threads - 1);
  state.counters["taken_by_caller"] = threads > 1 ? taken / calls : 0;
}

void RegisterHandOver(int threads) {
  const std::string suffix = "/threads:" + std::to_string(threads);
  benchmark::RegisterBenchmark(
      ("handover/pool" + suffix).c_str(),
      [threads](benchmark::State& state) { TimeHandOver(state, threads); })
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond)
      ->Repetitions(kHandOverRepetitions)
      ->ReportAggregatesOnly(true);

  // Each iteration is one ProcessFrame, which makes kBenchmarkRuns + 1 runs;
  // the time given is per run.
  benchmark::RegisterBenchmark(
      ("handover/processframe" + suffix).c_str(),
      [threads](benchmark::State& state) {
        HandOverHost host(gFilterDescriptor, threads);
        for (auto _ : state) {
          state.SetIterationTime(host.ProcessFrameSeconds() / (kBenchmarkRuns + 1));
        }
      })
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(3)
      ->Repetitions(kHandOverRepetitions)
      ->ReportAggregatesOnly(true);
}

void PinTo(const cpu_set_t& cores) {
  pthread_setaffinity_np(pthread_self(), sizeof cores, &cores);
}

void PinToCore(int core) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(core, &one);
  PinTo(one);
}

// One-way nanoseconds for a line written on one core to be seen on another:
// a flag bounced between the first core this process may use, pinned, and
// each other core in turn. A run through the pool reaches every worker and
// its return comes back, two such transfers at the least.
std::vector<double> CoreToCoreNanoseconds() {
  // Untimed bounces first, so that both cores are awake and in place.
  constexpr int kWarmUpBounces = 500;
  constexpr int kBounces = 5000;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed);
  std::vector<int> cores;
  for (int core = 0; core < CPU_SETSIZE; ++core) {
    if (CPU_ISSET(core, &allowed)) cores.push_back(core);
  }
  PinToCore(cores[0]);
  std::vector<double> nanoseconds;
  for (size_t k = 1; k < cores.size(); ++k) {
    // A line of its own: nothing else the two threads touch may share it.
    struct alignas(64) Line {
      std::atomic<int> flag{0};
    } line;
    std::atomic<int>& flag = line.flag;
    std::thread partner([&flag, core = cores[k]] {
      PinToCore(core);
      for (int i = 0; i < kWarmUpBounces + kBounces; ++i) {
        while (flag.load(std::memory_order_acquire) != 2 * i + 1) {
        }
        flag.store(2 * i + 2, std::memory_order_release);
      }
    });
    const auto bounce = [&flag](int i) {
      flag.store(2 * i + 1, std::memory_order_release);
      while (flag.load(std::memory_order_acquire) != 2 * i + 2) {
      }
    };
    for (int i = 0; i < kWarmUpBounces; ++i) bounce(i);
    const double start = Now();
    for (int i = kWarmUpBounces; i < kWarmUpBounces + kBounces; ++i) bounce(i);
    nanoseconds.push_back((Now() - start) / (2 * kBounces) * 1e9);
    partner.join();
  }
  PinTo(allowed);
  return nanoseconds;
}

// "min median max" of CoreToCoreNanoseconds, or "" on a single core.
std::string CoreToCoreSummary() {
  std::vector<double> ns = CoreToCoreNanoseconds();
  if (ns.empty()) return "";
  std::sort(ns.begin(), ns.end());
  char text[64];
  std::snprintf(text, sizeof text, "%.0f %.0f %.0f", ns.front(), Median(ns), ns.back());
  return text;
}

// One busy thread per core for the object's lifetime: a machine with more
// runnable threads than cores, as when other programs run beside the editor.
class CompetingLoad {
 public:
  CompetingLoad() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
      busy_.emplace_back([this] {
        while (!stop_.load(std::memory_order_relaxed)) CpuSpin();
      });
    }
  }
  ~CompetingLoad() {
    stop_.store(true, std::memory_order_relaxed);
    for (std::thread& t : busy_) t.join();
  }

 private:
  static void CpuSpin() {
    volatile uint64_t x = 0;
    for (int i = 0; i < 1000; ++i) x = x + 1;
  }
  std::atomic<bool> stop_{false};
  std::vector<std::thread> busy_;
};

void RegisterLoaded(int threads) {
  const std::string suffix = "/threads:" + std::to_string(threads);
  benchmark::RegisterBenchmark(("loaded/handover" + suffix).c_str(),
                               [threads](benchmark::State& state) {
                                 CompetingLoad load;
                                 TimeHandOver(state, threads);
                               })
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond)
      ->MinTime(0.1)
      ->Repetitions(kHandOverRepetitions)
      ->ReportAggregatesOnly(true);

  const FrameCase c = {Routine::kCompose, Form::kYuy2, {1920, 1080}, 0};
  benchmark::RegisterBenchmark(
      ("loaded/" + NameOf(c) + suffix).c_str(),
      [threads, c](benchmark::State& state) {
        devhost::WorkerPool& pool = PoolOf(threads);
        BenchFrame frame(c);
        pool.Run(ComposeBandsYuy2, frame.instance(), frame.frame());
        CompetingLoad load;
        for (auto _ : state) {
          pool.Run(ComposeBandsYuy2, frame.instance(), frame.frame());
        }
      })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(100)
      ->Repetitions(kHandOverRepetitions)
      ->ReportAggregatesOnly(true);
}

void RegisterAll() {
  for (const bool cold : {false, true}) {
    for (const Form form : {Form::kYc, Form::kYuy2}) {
      for (const FrameSize size : kFrameSizes) {
        for (const Routine routine : kRoutines) {
          for (const int32_t extra : kStrideExtras) {
            RegisterCase({routine, form, size, extra}, cold);
          }
        }
      }
    }
  }
  for (const Form form : {Form::kYc, Form::kYuy2}) {
    for (const FrameSize size : {kFrameSizes[0], kFrameSizes[1]}) {
      for (const Routine routine : {Routine::kFlip, Routine::kComposeFlipped}) {
        for (const int32_t extra : kStrideExtras) {
          for (const int threads : kSliceThreadCounts) {
            RegisterSlices({routine, form, size, extra}, threads);
          }
        }
      }
    }
  }
  for (const int threads : kThreadCounts) RegisterHandOver(threads);
  for (const int threads : kLoadedThreadCounts) RegisterLoaded(threads);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  // OpenCV is measured on the calling thread alone, as the routines are at
  // one thread.
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  // What the filter itself reads, for the report's machine section.
  benchmark::AddCustomContext("filter_last_level_cache_bytes",
                              std::to_string(brissel::os::LastLevelCacheBytes()));
  benchmark::AddCustomContext("filter_core_cache_bytes",
                              std::to_string(brissel::os::CoreCacheBytes()));
  benchmark::AddCustomContext("filter_kernels", brissel::ActiveRowKernels().name);
  benchmark::AddCustomContext("core_to_core_ns", bench::CoreToCoreSummary());
  bench::RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench::gPools.clear();
  return 0;
}
