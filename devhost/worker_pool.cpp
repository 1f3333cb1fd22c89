#include "devhost/worker_pool.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace devhost {
namespace {

// How long an idle worker watches for the next job before it sleeps. Long
// enough to catch back-to-back runs (the benchmark's 10,000 in a row), short
// enough that an idle editor does not keep cores busy.
constexpr std::chrono::microseconds kSpinTime{200};

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// Spins until done() holds or kSpinTime has passed; returns done().
template <typename Done>
bool SpinFor(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kSpinTime;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
      CpuRelax();
    }
    if (std::chrono::steady_clock::now() >= deadline) return done();
  }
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
    stopping_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::Run(RowWorker routine, FilterInstance* instance,
                     FrameRecord* frame) {
  job_ = {routine, instance, frame};
  pending_.store(threadCount_ - 1, std::memory_order_relaxed);
  {
    // Under the lock, so a worker that is about to sleep sees the new job.
    std::lock_guard<std::mutex> lock(mutex_);
    generation_.fetch_add(1, std::memory_order_release);
  }
  wake_.notify_all();
  routine(0, threadCount_, instance, frame);
  AwaitWorkers();
}

void WorkerPool::AwaitWorkers() {
  const auto finished = [this] {
    return pending_.load(std::memory_order_acquire) == 0;
  };
  while (!SpinFor(finished)) std::this_thread::yield();
}

bool WorkerPool::AwaitJob(uint32_t seen) {
  const auto ready = [this, seen] {
    return generation_.load(std::memory_order_acquire) != seen ||
           stopping_.load(std::memory_order_acquire);
  };
  if (!SpinFor(ready)) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, ready);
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
