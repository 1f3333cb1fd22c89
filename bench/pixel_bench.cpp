// The pixel routines beside their peers: one process of the report's runs
// (scripts/bench-report runs several and takes the median). Every case is
// timed in rounds, one series of rounds for each thread count, each round
// timing every variant of that count once in an order drawn anew, so that
// the machine's drift falls on all of them alike and none always follows
// the same one (the loaded machine's two thread counts, which are compared
// with each other, share one series). Kernels are timed through a pool that
// spins on pinned CPUs (spin_pool.h); the development host's pool is timed
// as a figure of its own. Prints CSV lines on stdout:
//   meta,<key>,<value>   sets (the build's kernel sets, best first), active
//                        (the set the routines choose), threads, rounds,
//                        the hot warm-up and batch in milliseconds, and
//                        streams from MiB (for each thread count, the bytes
//                        a composition touches from which it writes around
//                        the caches)
//   time,<case>,<hot|cold>,<variant>,<threads>,<seconds a frame, round by
//                        round, separated by spaces>
//   streams,<case>,<the thread counts at which the composition writes
//                        around the caches, separated by spaces>
// Cases are <routine>/<form>/<size>/w+<extra> (bench_frames.h), then
// handover (an empty job) and loaded/... (under one busy thread per core).
// Variants, through the spinning pool unless said otherwise:
//   brissel           the routine, on the best kernel set
//   set:NAME          the routine on kernel set NAME (1080p, T = 1 and most)
//   strings, memcpy,  same-layout compositions of other means (peers.h)
//   libyuv
//   opencv            cv::flip or cv::copyMakeBorder, one thread
//   copy              the output bytes end to end, each thread its slice:
//                     the physical headroom of a composition
//   floor             reading and writing back every row pair (flips)
//   devhost           the routine through the development host's pool
//   spin              the empty job through the spinning pool (handover)
// Every variant that leaves the routine's bytes is checked against it byte
// for byte once per case; a difference stops the process.
// Options: --rounds N (21), --only REGEX (the cases whose name holds a match,
// as grep -E finds it: ^flip/ for the flips alone).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_frames.h"
#include "bench/peers.h"
#include "bench/spin_pool.h"
#include "devhost/worker_pool.h"
#include "host/controls.h"
#include "pixel/band_geometry.h"
#include "pixel/compose_bands.h"
#include "pixel/flip_in_place.h"
#include "pixel/row_kernels.h"

namespace bench {
namespace {

constexpr int kDefaultRounds = 21;
// A hot measurement first runs the variant untimed for this long: after
// another variant the frame's lines lie where that one left them (in other
// cores' caches, or written around them), and the first runs are slower
// until they settle.
constexpr double kHotWarmUpSeconds = 2e-3;
// Then it repeats the run back to back until it lasts this long.
constexpr double kHotBatchSeconds = 0.2e-3;
constexpr int kMostThreads = 8;
constexpr FrameSize k720p = {1280, 720}, k1080p = {1920, 1080}, k2160p = {3840, 2160};

struct Options {
  int rounds = kDefaultRounds;
  std::string only;
};

// 1, 2, 4, 8, those the machine has CPUs for, and its CPU count below 8.
std::vector<int> ThreadCounts() {
  const int cpus = std::min(static_cast<int>(AllowedCpus().size()), kMostThreads);
  std::vector<int> counts;
  for (const int n : {1, 2, 4, 8}) {
    if (n <= cpus) counts.push_back(n);
  }
  if (counts.back() < cpus) counts.push_back(cpus);
  return counts;
}

// The development host's pools, one a thread count, for the process's life.
devhost::WorkerPool& DevhostPool(int threads) {
  static std::map<int, std::unique_ptr<devhost::WorkerPool>> pools;
  std::unique_ptr<devhost::WorkerPool>& pool = pools[threads];
  if (!pool) {
    StartUnpinned(
        [&pool, threads] { pool = std::make_unique<devhost::WorkerPool>(threads); });
  }
  return *pool;
}

struct Variant {
  std::string name;
  int threads = 1;
  std::function<void()> run;
  // Untimed, around every measurement: the kernel set chosen, the
  // spinning pool parked.
  std::function<void()> before = [] {};
  std::function<void()> after = [] {};
  // Empties the caches through the variant's own pool, for a cold run.
  std::function<void()> flush = [] {};
  bool leavesRoutineBytes = false;
  int batch = 1;
  std::vector<double> seconds;
};

double TimeOnce(const std::function<void()>& op) {
  const double start = Now();
  op();
  return Now() - start;
}

// Runs op untimed until `seconds` have passed, at least once.
void RunFor(const std::function<void()>& op, double seconds) {
  const double start = Now();
  do {
    op();
  } while (Now() - start < seconds);
}

// Seconds a frame. Cold: the frame's lines flushed, the caches filled with
// other data, one run. Hot: untimed runs for the warm-up, then the batch
// back to back.
double Measure(Variant& v, BenchFrame* frame, bool cold) {
  v.before();
  double seconds = 0;
  if (cold) {
    EvictFrame(*frame);
    v.flush();
    seconds = TimeOnce(v.run);
  } else {
    RunFor(v.run, kHotWarmUpSeconds);
    seconds = TimeOnce([&v] {
                for (int i = 0; i < v.batch; ++i) v.run();
              }) /
              v.batch;
  }
  v.after();
  return seconds;
}

// Times every variant once a round. Each round's order is drawn anew: a
// variant leaves the frame's lines in the caches of its own threads, and the
// one timed next starts from there, so that a variant always timed after the
// same one would carry that one's state in all its figures.
void TimeRounds(std::vector<Variant*> variants, BenchFrame* frame, bool cold,
                int rounds) {
  static std::mt19937 order{std::random_device{}()};
  for (Variant* v : variants) {
    v->seconds.clear();
    v->before();
    RunFor(v->run, kHotWarmUpSeconds);  // first touch, then settled, untimed
    const double once = std::max(TimeOnce(v->run), 1e-9);
    v->batch = static_cast<int>(std::clamp(std::ceil(kHotBatchSeconds / once), 1.0, 1e4));
    v->after();
  }
  for (int round = 0; round < rounds; ++round) {
    std::shuffle(variants.begin(), variants.end(), order);
    for (Variant* v : variants) v->seconds.push_back(Measure(*v, frame, cold));
  }
}

std::vector<Variant*> AllOf(std::vector<Variant>& variants) {
  std::vector<Variant*> all;
  for (Variant& v : variants) all.push_back(&v);
  return all;
}

// The variants of a case are compared only at equal thread counts, so each
// count has rounds of its own: every variant then follows one that left the
// frame's lines where that many threads leave them.
void TimeRoundsByThreads(std::vector<Variant>& variants, BenchFrame* frame, bool cold,
                         int rounds) {
  std::map<int, std::vector<Variant*>> byThreads;
  for (Variant& v : variants) byThreads[v.threads].push_back(&v);
  for (auto& [threads, group] : byThreads) TimeRounds(group, frame, cold, rounds);
}

void Print(const std::string& name, bool cold, const std::vector<Variant>& variants) {
  for (const Variant& v : variants) {
    std::printf("time,%s,%s,%s,%d,", name.c_str(), cold ? "cold" : "hot", v.name.c_str(),
                v.threads);
    for (size_t i = 0; i < v.seconds.size(); ++i) {
      std::printf(i ? " %.4g" : "%.4g", v.seconds[i]);
    }
    std::printf("\n");
  }
  std::fflush(stdout);
}

RowWorker RoutineOf(const FrameCase& c) {
  const bool yuy2 = c.form == Form::kYuy2;
  if (IsFlip(c.routine)) return yuy2 ? FlipInPlaceYuy2 : FlipInPlaceYc;
  return yuy2 ? ComposeBandsYuy2 : ComposeBandsYc;
}

// What every case needs: the spinning pool, the thread counts, the kernel
// sets besides the one the routines choose.
struct Bench {
  SpinPool& spin;
  std::vector<int> threads;
  std::vector<const brissel::RowKernels*> otherSets;
  int mostThreads() const { return threads.back(); }
};

// A worker through the spinning pool at T threads over frame() or, for
// the copy, wholeFrame().
Variant Spun(Bench& b, BenchFrame& f, const char* name, int threads, RowWorker worker,
             bool whole = false) {
  Variant v;
  v.name = name;
  v.threads = threads;
  SpinPool* spin = &b.spin;
  v.run = [spin, &f, threads, worker, whole] {
    spin->Run(threads, worker, f.instance(), whole ? f.wholeFrame() : f.frame());
  };
  v.flush = [spin, &f] {
    spin->Run(spin->threads(), ReadFlushBuffer, nullptr, f.frame());
  };
  return v;
}

// The routine through the development host's pool, the spinning one parked.
Variant ThroughDevhost(Bench& b, BenchFrame& f, int threads, RowWorker routine) {
  Variant v;
  v.name = "devhost";
  v.threads = threads;
  devhost::WorkerPool* pool = &DevhostPool(threads);
  v.run = [pool, &f, routine] { pool->Run(routine, f.instance(), f.frame()); };
  v.flush = [pool, &f] { pool->Run(ReadFlushBuffer, nullptr, f.frame()); };
  SpinPool* spin = &b.spin;
  v.before = [spin] { spin->Park(); };
  v.after = [spin] { spin->Resume(); };
  v.leavesRoutineBytes = true;
  return v;
}

bool TimesSets(const FrameCase& c) { return c.size.height == k1080p.height; }
bool TimesDevhost(const FrameCase& c) {
  return c.size.height == k1080p.height && c.routine == Routine::kComposeFlipped;
}

std::vector<Variant> VariantsOf(Bench& b, const FrameCase& c, BenchFrame& f) {
  const RowWorker routine = RoutineOf(c);
  const bool flip = IsFlip(c.routine);
  std::vector<Variant> vs;
  const auto add = [&vs](Variant v, bool leavesRoutineBytes) {
    v.leavesRoutineBytes = leavesRoutineBytes;
    vs.push_back(std::move(v));
  };
  for (const int t : b.threads) {
    add(Spun(b, f, "brissel", t, routine), true);
    if (flip) {
      add(Spun(b, f, "floor", t, ReadAndWriteBack), false);
    } else {
      add(Spun(b, f, "strings", t, StringCompose), true);
      add(Spun(b, f, "memcpy", t, MemcpyCompose), true);
      add(Spun(b, f, "libyuv", t, LibyuvCompose), true);
      add(Spun(b, f, "copy", t, CopyFrame, true), false);
    }
  }
  Variant opencv;
  opencv.name = "opencv";
  opencv.flush = vs.front().flush;
  opencv.run = [&f, flip] {
    FrameRecord* frame = f.frame();
    if (flip) {
      OpenCvFlip(*frame);
    } else {
      OpenCvCompose(*frame, f.bands().data(), f.instance()->switchValues[kSwitchFlip]);
    }
  };
  add(std::move(opencv), true);
  if (TimesSets(c)) {
    for (const brissel::RowKernels* set : b.otherSets) {
      for (const int t : {1, b.mostThreads()}) {
        Variant v = Spun(b, f, "", t, routine);
        v.name = std::string("set:") + set->name;
        v.before = [set] { brissel::UseRowKernels(set); };
        v.after = [] { brissel::UseRowKernels(nullptr); };
        add(std::move(v), true);
      }
    }
  }
  if (TimesDevhost(c)) vs.push_back(ThroughDevhost(b, f, b.mostThreads(), routine));
  return vs;
}

// The rows the case leaves: the frame in place for a flip, the composed
// frame in the work buffer for a composition.
std::vector<uint8_t> OutputOf(const FrameCase& c, BenchFrame& f) {
  const uint8_t* image = f.image(IsFlip(c.routine) ? 0 : 1);
  std::vector<uint8_t> rows;
  for (int32_t r = 0; r < f.rows(); ++r) {
    rows.insert(rows.end(), image + r * f.stride(),
                image + r * f.stride() + f.rowBytes());
  }
  return rows;
}

// Runs every variant that leaves the routine's bytes once from the same
// picture and a work buffer of other bytes, and stops the process where
// one leaves other bytes than the routine at one thread.
void CheckBytes(const FrameCase& c, BenchFrame& f, std::vector<Variant>& vs) {
  const std::vector<uint8_t> picture(f.image(0), f.image(0) + f.imageBytes());
  const auto outputOf = [&](Variant& v) {
    std::copy(picture.begin(), picture.end(), f.image(0));
    std::fill(f.image(1), f.image(1) + f.imageBytes(), uint8_t{0xa5});
    v.before();
    v.run();
    v.after();
    return OutputOf(c, f);
  };
  const std::vector<uint8_t> routine = outputOf(vs.front());
  for (Variant& v : vs) {
    if (v.leavesRoutineBytes && outputOf(v) != routine) {
      std::fprintf(stderr,
                   "pixel_bench: %s: %s at %d threads leaves other bytes than %s\n",
                   NameOf(c).c_str(), v.name.c_str(), v.threads, vs.front().name.c_str());
      std::exit(1);
    }
  }
  std::copy(picture.begin(), picture.end(), f.image(0));
}

std::vector<FrameCase> Cases() {
  std::vector<FrameCase> cases;
  for (const Form form : {Form::kYc, Form::kYuy2}) {
    for (const FrameSize size : {k720p, k1080p, k2160p}) {
      for (const Routine routine :
           {Routine::kFlip, Routine::kCompose, Routine::kComposeFlipped}) {
        for (const int32_t extra : {0, 3}) cases.push_back({routine, form, size, extra});
      }
    }
    for (const Routine routine : {Routine::kMask, Routine::kMaskFlipped}) {
      cases.push_back({routine, form, k1080p, 3});
    }
  }
  return cases;
}

// Adds `word` to the space-separated list of a CSV field.
void AppendWord(std::string& list, const std::string& word) {
  list += (list.empty() ? "" : " ") + word;
}

// The thread counts at which the routine writes a composition around the
// caches, by the rule it decides with.
void PrintStreamed(const Bench& b, const FrameCase& c, BenchFrame& f) {
  if (IsFlip(c.routine)) return;
  const FrameRecord* frame = f.frame();
  const brissel::PixelForm& form = PixelFormOf(c.form);
  const size_t touched = brissel::ComposedBytesTouched(
      brissel::GeometryOf(form, f.instance()->bandValues, frame->width, frame->height),
      form.pixelBytes);
  std::string counts;
  for (const int t : b.threads) {
    if (brissel::WritesAroundCaches(touched, t)) AppendWord(counts, std::to_string(t));
  }
  std::printf("streams,%s,%s\n", NameOf(c).c_str(), counts.c_str());
}

void TimeCase(Bench& b, const FrameCase& c, int rounds) {
  BenchFrame frame(c);
  PrintStreamed(b, c, frame);
  std::vector<Variant> variants = VariantsOf(b, c, frame);
  CheckBytes(c, frame, variants);
  for (const bool cold : {false, true}) {
    TimeRoundsByThreads(variants, &frame, cold, rounds);
    Print(NameOf(c), cold, variants);
  }
}

// An empty job, back to back: the hand-over of a run and its return.
Variant EmptyJob(const std::string& name, int threads, std::function<void()> run) {
  Variant v;
  v.name = name;
  v.threads = threads;
  v.run = std::move(run);
  return v;
}

void TimeHandOver(Bench& b, int rounds) {
  static FrameRecord empty = {};
  const int t = b.mostThreads();
  SpinPool* spin = &b.spin;
  devhost::WorkerPool* pool = &DevhostPool(t);
  std::vector<Variant> vs;
  vs.push_back(
      EmptyJob("spin", t, [spin, t] { spin->Run(t, DoNothing, nullptr, &empty); }));
  Variant devhost =
      EmptyJob("devhost", t, [pool] { pool->Run(DoNothing, nullptr, &empty); });
  devhost.before = [spin] { spin->Park(); };
  devhost.after = [spin] { spin->Resume(); };
  vs.push_back(std::move(devhost));
  TimeRounds(AllOf(vs), nullptr, false, rounds);
  Print("handover", false, vs);
}

// One busy thread per CPU for the object's lifetime: a machine with more
// runnable threads than cores, as when other programs run beside the editor.
class CompetingLoad {
 public:
  CompetingLoad() {
    StartUnpinned([this] {
      for (size_t i = 0; i < AllowedCpus().size(); ++i) {
        busy_.emplace_back([this] {
          while (!stop_.load(std::memory_order_relaxed)) Spin();
        });
      }
    });
  }
  ~CompetingLoad() {
    stop_.store(true, std::memory_order_relaxed);
    for (std::thread& t : busy_) t.join();
  }
  CompetingLoad(const CompetingLoad&) = delete;
  CompetingLoad& operator=(const CompetingLoad&) = delete;

 private:
  static void Spin() {
    volatile uint64_t x = 0;
    for (int i = 0; i < 1000; ++i) x = x + 1;
  }
  std::atomic<bool> stop_{false};
  std::vector<std::thread> busy_;
};

// The development host's pool on a loaded machine, the spinning pool
// parked: a hot composition at 4 threads (half the CPUs on a machine of 4
// or fewer) and at one a CPU, and the hand-over at the most threads.
void TimeLoaded(Bench& b, int rounds) {
  const FrameCase c = {Routine::kComposeFlipped, Form::kYuy2, k1080p, 0};
  BenchFrame frame(c);
  const int cpus = static_cast<int>(AllowedCpus().size());
  const int few = cpus > 4 ? 4 : std::max(1, cpus / 2);
  std::vector<Variant> composes;
  for (const int t : {few, cpus}) {
    devhost::WorkerPool* pool = &DevhostPool(t);
    composes.push_back(EmptyJob("devhost", t, [pool, &frame] {
      pool->Run(ComposeBandsYuy2, frame.instance(), frame.frame());
    }));
  }
  static FrameRecord empty = {};
  devhost::WorkerPool* pool = &DevhostPool(b.mostThreads());
  std::vector<Variant> handover = {EmptyJob(
      "devhost", b.mostThreads(), [pool] { pool->Run(DoNothing, nullptr, &empty); })};
  b.spin.Park();
  {
    CompetingLoad load;
    TimeRounds(AllOf(composes), &frame, false, rounds);
    TimeRounds(AllOf(handover), nullptr, false, rounds);
  }
  b.spin.Resume();
  Print("loaded/" + NameOf(c), false, composes);
  Print("loaded/handover", false, handover);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) {
      options.rounds = std::max(1, std::atoi(argv[i + 1]));
    } else if (std::strcmp(argv[i], "--only") == 0) {
      options.only = argv[i + 1];
    } else {
      std::fprintf(stderr, "usage: pixel_bench [--rounds N] [--only REGEX]\n");
      std::exit(2);
    }
  }
  return options;
}

void PrintMeta(const Bench& b, int rounds) {
  std::string sets;
  const brissel::RowKernelList list = brissel::AvailableRowKernels();
  for (int i = 0; i < list.count; ++i) AppendWord(sets, list.sets[i]->name);
  std::string threads;
  for (const int t : b.threads) AppendWord(threads, std::to_string(t));
  std::printf("meta,sets,%s\nmeta,active,%s\nmeta,threads,%s\nmeta,rounds,%d\n",
              sets.c_str(), brissel::ActiveRowKernels().name, threads.c_str(), rounds);
  std::printf("meta,hot warm-up ms,%g\nmeta,hot batch ms,%g\n", kHotWarmUpSeconds * 1e3,
              kHotBatchSeconds * 1e3);
  std::string streamsFrom;
  for (const int t : b.threads) {
    char mib[32];
    std::snprintf(mib, sizeof mib, "%.1f",
                  static_cast<double>(brissel::CacheBytesOfThreads(t)) / (1 << 20));
    AppendWord(streamsFrom, mib);
  }
  std::printf("meta,streams from MiB,%s\n", streamsFrom.c_str());
}

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  std::regex only;
  try {
    only = std::regex(options.only, std::regex::extended);
  } catch (const std::regex_error& e) {
    std::fprintf(stderr, "pixel_bench: --only %s: %s\n", options.only.c_str(), e.what());
    return 2;
  }
  // OpenCV on the calling thread alone, as the routines are at one thread.
  cv::setNumThreads(1);
  const std::vector<int> threads = ThreadCounts();
  SpinPool spin(threads.back());
  Bench b{spin, threads, {}};
  const brissel::RowKernelList list = brissel::AvailableRowKernels();
  for (int i = 0; i < list.count; ++i) {
    if (list.sets[i] != &brissel::ActiveRowKernels()) b.otherSets.push_back(list.sets[i]);
  }
  PrintMeta(b, options.rounds);
  const auto chosen = [&only](const std::string& name) {
    return std::regex_search(name, only);
  };
  for (const FrameCase& c : Cases()) {
    if (chosen(NameOf(c))) TimeCase(b, c, options.rounds);
  }
  if (chosen("handover")) TimeHandOver(b, options.rounds);
  if (chosen("loaded/")) TimeLoaded(b, options.rounds);
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::Main(argc, argv); }
