#include "devhost/worker_pool.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace devhost {
namespace {

using Clock = std::chrono::steady_clock;

// How long an idle worker watches for the next run once a run has ended.
// Long enough to catch back-to-back runs, short enough that an idle editor
// does not keep cores busy.
constexpr std::chrono::microseconds kSpinTime{200};
// Pauses between two looks at the clock, about a microsecond or two.
constexpr int kPausesPerCheck = 64;
// Looks at the clock between two offers of the core to another thread.
constexpr int kChecksPerYield = 8;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

WorkerPool::WorkerPool(int threads) : threadCount_(threads < 1 ? 1 : threads) {
  workers_.reserve(threadCount_ - 1);
  for (int index = 1; index < threadCount_; ++index) {
    workers_.emplace_back(&WorkerPool::WorkerLoop, this, index);
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_.store(true, std::memory_order_seq_cst);
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::Run(RowWorker routine, FilterInstance* instance,
                     FrameRecord* frame) {
  job_ = {routine, instance, frame};
  pending_.store(threadCount_ - 1, std::memory_order_relaxed);
  // Publishes the job. Sequentially consistent with the sleepers count: a
  // worker that counted itself asleep before this increment is woken below,
  // and one that counts itself later sees the new generation and stays up.
  generation_.fetch_add(1, std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_seq_cst) > 0) {
    // Taking the lock waits for a worker between counting itself and
    // sleeping, so that the notification cannot pass it by.
    { std::lock_guard<std::mutex> lock(mutex_); }
    wake_.notify_all();
  }
  routine(0, threadCount_, instance, frame);
  AwaitWorkers();
}

template <typename Done>
bool WorkerPool::SpinUntil(Done done) const {
  // The clock is first read after the first round of pauses: most waits end
  // before it, and under Wine a reading costs a good part of a hand-over.
  Clock::time_point deadline;
  for (int check = 1;; ++check) {
    for (int i = 0; i < kPausesPerCheck; ++i) {
      if (done()) return true;
      CpuRelax();
    }
    const Clock::time_point now = Clock::now();
    // No run can start before the current one has ended, so the watch for
    // the next begins when it ends.
    if (check == 1 || pending_.load(std::memory_order_relaxed) != 0) {
      deadline = now + kSpinTime;
    } else if (now >= deadline) {
      return done();
    }
    // A thread woken onto this core would otherwise wait for the scheduler
    // to take the core from a spinner.
    if (check % kChecksPerYield == 0) std::this_thread::yield();
  }
}

void WorkerPool::AwaitWorkers() {
  const auto finished = [this] {
    return pending_.load(std::memory_order_acquire) == 0;
  };
  // The workers' slices are running: spinning ends only with them.
  SpinUntil(finished);
}

bool WorkerPool::AwaitJob(uint32_t seen) {
  const auto ready = [this, seen] {
    return generation_.load(std::memory_order_seq_cst) != seen ||
           stopping_.load(std::memory_order_seq_cst);
  };
  if (!SpinUntil(ready)) {
    std::unique_lock<std::mutex> lock(mutex_);
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    wake_.wait(lock, ready);
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
  }
  return !stopping_.load(std::memory_order_acquire);
}

void WorkerPool::WorkerLoop(int index) {
  uint32_t seen = 0;
  while (AwaitJob(seen)) {
    seen = generation_.load(std::memory_order_acquire);
    const Job job = job_;
    job.routine(index, threadCount_, job.instance, job.frame);
    pending_.fetch_sub(1, std::memory_order_release);
  }
}

}  // namespace devhost
