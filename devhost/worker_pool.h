// The development host's worker threads, as the editor's parallel runner
// provides them: a persistent pool that calls a routine once per thread index.
#ifndef BRISSEL_DEVHOST_WORKER_POOL_H
#define BRISSEL_DEVHOST_WORKER_POOL_H

#include <atomic>
#include <condition_variable>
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

  // Calls routine(i, threads(), instance, frame) once for every i, index 0 on
  // the calling thread, and returns when every call has returned. Not
  // reentrant: one Run at a time.
  //
  // Hand-over: a worker watches for the next run by spinning on shared state
  // while a run lasts and for a short while after it, so that back-to-back
  // runs (a benchmarked frame makes 10,000) start in about a microsecond;
  // then it sleeps, so that an idle editor keeps no core busy, and Run wakes
  // it. A spinning worker gives way now and then to whatever else waits for
  // its core.
  void Run(RowWorker routine, FilterInstance* instance, FrameRecord* frame);

 private:
  struct Job {
    RowWorker routine;
    FilterInstance* instance;
    FrameRecord* frame;
  };

  void WorkerLoop(int index);
  // Waits for a generation other than `seen`. Returns false when the pool is
  // stopping.
  bool AwaitJob(uint32_t seen);
  void AwaitWorkers();
  // Spins until done() holds, while the current run lasts and a short while
  // after; returns done().
  template <typename Done>
  bool SpinUntil(Done done) const;

  const int threadCount_;
  // Written by Run, read by the workers: the job is published by the
  // increment of generation_. Each of the three counters below has a cache
  // line of its own, so that the workers' decrements do not disturb those
  // that watch for the next job.
  Job job_ = {};
  alignas(64) std::atomic<uint32_t> generation_{0};
  std::atomic<bool> stopping_{false};
  alignas(64) std::atomic<int> pending_{0};   // workers still in this run
  alignas(64) std::atomic<int> sleepers_{0};  // workers that went to sleep
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::thread> workers_;
};

}  // namespace devhost

#endif  // BRISSEL_DEVHOST_WORKER_POOL_H
