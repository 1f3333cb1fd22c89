// The development host's worker threads, as the editor's parallel runner
// provides them: a persistent pool that calls a routine once per thread index.
#ifndef BRISSEL_DEVHOST_WORKER_POOL_H
#define BRISSEL_DEVHOST_WORKER_POOL_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/records.h"

namespace devhost {

class WorkerPool {
 public:
  // threads >= 1. Thread index 0 runs on the caller; the others are kept
  // for the pool's lifetime. Start and stop pools explicitly: a pool in a
  // static object would be joined during unloading, which hangs on Windows.
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int threads() const { return threadCount_; }

  // Calls routine(i, threads(), instance, frame) exactly once for every i and
  // returns when every call has returned. Not reentrant: one Run at a time.
  //
  // Index i is meant for worker i (index 0 for the caller), but the caller,
  // once its own call has returned, takes any index whose worker has not yet
  // started it: a worker that is asleep, or waits for a core on a busy
  // machine, then costs the run nothing.
  //
  // Hand-over: a waiting thread (a worker between runs, the caller at the
  // end of a run) spins for a bounded time, so that back-to-back runs (a
  // benchmarked frame makes 10,000) start in well under a microsecond, then
  // sleeps until woken, so that neither an idle editor nor a machine with
  // more runnable threads than cores pays for spinning.
  void Run(RowWorker routine, FilterInstance* instance, FrameRecord* frame);

  // The same for the host's own work beside the plug-in's: calls
  // job(i, threads()) exactly once for every i, on the same threads and
  // with the same hand-over as Run.
  using Job = std::function<void(int index, int count)>;
  void Run(const Job& job);

 private:
  // One call of a run on thread `index`; context is what the run handed over.
  using Call = void (*)(const void* context, int index, int count);
  struct RowWorkerCall {
    RowWorker routine;
    FilterInstance* instance;
    FrameRecord* frame;
  };
  void RunCalls(Call call, const void* context);

  // What a run hands over, on one cache line with the generation that
  // publishes it, so that a worker that sees the new generation has the job
  // with the same read. The job is written only while no run is going on.
  struct alignas(64) Board {
    std::atomic<uint32_t> generation{0};
    std::atomic<bool> stopping{false};
    Call call = nullptr;
    const void* context = nullptr;
  };
  // Thread index i >= 1: the last generation whose call was claimed (by its
  // worker or by the caller) and the last whose call has returned. A line of
  // its own, so that completions do not disturb each other.
  struct alignas(64) Slot {
    std::atomic<uint32_t> claimed{0};
    std::atomic<uint32_t> done{0};
  };

  void WorkerLoop(int index);
  // Claims index i's call of generation g for the calling thread, and if it
  // gets it, makes the call and marks it returned.
  void CallOnce(int index, uint32_t generation);
  // Waits for a generation other than `seen` and returns it; returns `seen`
  // when the pool is stopping.
  uint32_t AwaitGeneration(uint32_t seen);
  void AwaitCalls(uint32_t generation);
  bool AllReturned(uint32_t generation) const;

  const int threadCount_;
  Board board_;
  std::unique_ptr<Slot[]> slots_;             // index i at slots_[i]; slots_[0] unused
  alignas(64) std::atomic<int> sleepers_{0};  // workers asleep
  std::atomic<bool> callerAsleep_{false};     // the caller, in AwaitCalls
  std::mutex mutex_;
  std::condition_variable wakeWorkers_;
  std::condition_variable wakeCaller_;
  std::vector<std::thread> workers_;
};

}  // namespace devhost

#endif  // BRISSEL_DEVHOST_WORKER_POOL_H
