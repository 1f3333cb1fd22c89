// The pool the kernels are timed through: every thread pinned to a CPU of
// its own and spinning between runs for the pool's whole life, so that a
// run starts the same way whatever ran before it. The development host's
// pool sleeps after a millisecond, and a virtual CPU that has idled comes
// back slower: through it the same routine moves by tens of percent from
// one process to the next. That pool's own cost is timed apart, against
// this one.
#ifndef BRISSEL_BENCH_SPIN_POOL_H
#define BRISSEL_BENCH_SPIN_POOL_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/records.h"

namespace bench {

// The CPUs this process could run on when it started, in order.
const std::vector<int>& AllowedCpus();

// Calls start() with the calling thread free to run on every allowed CPU,
// so that the threads it starts are pinned to none (threads inherit their
// creator's CPUs), then restores the caller's own.
void StartUnpinned(const std::function<void()>& start);

class SpinPool {
 public:
  // Pins the calling thread to the first allowed CPU and starts threads - 1
  // workers, worker i pinned to the i-th (threads at most the allowed CPUs).
  explicit SpinPool(int threads);
  ~SpinPool();
  SpinPool(const SpinPool&) = delete;
  SpinPool& operator=(const SpinPool&) = delete;

  int threads() const { return threadCount_; }

  // Calls routine(i, count, instance, frame) once for every i < count, index
  // 0 on the caller and i on worker i, as the host's runner does, and
  // returns when every call has returned. 1 <= count <= threads().
  void Run(int count, RowWorker routine, FilterInstance* instance, FrameRecord* frame);

  // Park blocks the workers until Resume, so that another pool can be timed
  // on the same CPUs; both return once every worker has stopped or resumed
  // spinning.
  void Park();
  void Resume();

 private:
  struct alignas(64) Board {
    std::atomic<uint32_t> run{0};  // run number << 8 | thread count
    std::atomic<bool> parked{false};
    std::atomic<bool> stopping{false};
    RowWorker routine = nullptr;
    FilterInstance* instance = nullptr;
    FrameRecord* frame = nullptr;
  };
  struct alignas(64) Slot {
    std::atomic<uint32_t> done{0};
  };

  void WorkerLoop(int index, int cpu);
  void ParkWorker();

  const int threadCount_;
  Board board_;
  std::unique_ptr<Slot[]> slots_;  // worker i at slots_[i]; slots_[0] unused
  std::mutex mutex_;
  std::condition_variable changed_;
  int parkedWorkers_ = 0;  // guarded by mutex_
  std::vector<std::thread> workers_;
};

}  // namespace bench

#endif  // BRISSEL_BENCH_SPIN_POOL_H
