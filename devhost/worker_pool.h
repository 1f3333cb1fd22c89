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
  void Run(RowWorker routine, FilterInstance* instance, FrameRecord* frame);

 private:
  struct Job {
    RowWorker routine;
    FilterInstance* instance;
    FrameRecord* frame;
  };

  void WorkerLoop(int index);
  // Spins briefly for a generation other than `seen`, then sleeps for it.
  // Returns false when the pool is stopping.
  bool AwaitJob(uint32_t seen);
  void AwaitWorkers();

  const int threadCount_;
  Job job_ = {};  // published by the release increment of generation_
  std::atomic<uint32_t> generation_{0};
  std::atomic<int> pending_{0};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::thread> workers_;
};

}  // namespace devhost

#endif  // BRISSEL_DEVHOST_WORKER_POOL_H
