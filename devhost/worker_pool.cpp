#include "devhost/worker_pool.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace devhost {
namespace {

using Clock = std::chrono::steady_clock;

// How long a waiting thread spins before it sleeps: long enough to catch
// back-to-back runs and the end of a run's slices without a sleep, short
// enough that an idle editor keeps no core busy. A sleep and its wake cost
// a few microseconds on Linux but go through the server under Wine, where
// on a loaded machine they cost far more than the spin: 10,000 runs of a
// 1080p YUY2 composition at 8 threads took 1.9 to 3.6 s with 50 us, 0.2 to
// 0.9 s with 0.5 to 2 ms. Spinning costs other threads little, since the
// spinner offers its core every few microseconds, and a worker that is
// late for want of a core no longer holds up the run (Run takes its call).
constexpr std::chrono::microseconds kSpinTime{1000};
// Pauses between two looks at the clock, about a microsecond or two.
constexpr int kPausesPerCheck = 64;
// Looks at the clock between two offers of the core to another thread.
constexpr int kChecksPerYield = 4;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// Spins until done() holds or the spin time has passed; returns done(). The
// clock is first read after the first round of pauses: most waits end
// before it, and under Wine a reading costs a good part of a hand-over.
template <typename Done>
bool SpinUntil(Done done) {
  Clock::time_point deadline;
  for (int check = 1;; ++check) {
    for (int i = 0; i < kPausesPerCheck; ++i) {
      if (done()) return true;
      CpuRelax();
    }
    const Clock::time_point now = Clock::now();
    if (check == 1) {
      deadline = now + kSpinTime;
    } else if (now >= deadline) {
      return done();
    }
    // A thread woken onto this core would otherwise wait for the scheduler
    // to take the core from a spinner.
    if (check % kChecksPerYield == 0) std::this_thread::yield();
  }
}

}  // namespace

WorkerPool::WorkerPool(int threads)
    : threadCount_(threads < 1 ? 1 : threads), slots_(new Slot[threadCount_]) {
  workers_.reserve(threadCount_ - 1);
  for (int index = 1; index < threadCount_; ++index) {
    workers_.emplace_back(&WorkerPool::WorkerLoop, this, index);
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    board_.stopping.store(true, std::memory_order_seq_cst);
  }
  wakeWorkers_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::Run(RowWorker routine, FilterInstance* instance, FrameRecord* frame) {
  const RowWorkerCall rowWorker{routine, instance, frame};
  RunCalls(
      [](const void* context, int index, int count) {
        const RowWorkerCall& c = *static_cast<const RowWorkerCall*>(context);
        c.routine(index, count, c.instance, c.frame);
      },
      &rowWorker);
}

void WorkerPool::Run(const Job& job) {
  RunCalls([](const void* context, int index,
              int count) { (*static_cast<const Job*>(context))(index, count); },
           &job);
}

void WorkerPool::RunCalls(Call call, const void* context) {
  if (threadCount_ == 1) {
    call(context, 0, 1);
    return;
  }
  board_.call = call;
  board_.context = context;
  const uint32_t generation = board_.generation.load(std::memory_order_relaxed) + 1;
  // Publishes the job. Sequentially consistent with the sleepers count: a
  // worker that counted itself asleep before this store is woken below,
  // and one that counts itself later sees the new generation and stays up.
  board_.generation.store(generation, std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_seq_cst) > 0) {
    // Taking the lock waits for a worker between counting itself and
    // sleeping, so that the notification cannot pass it by.
    { std::lock_guard<std::mutex> lock(mutex_); }
    wakeWorkers_.notify_all();
  }
  call(context, 0, threadCount_);
  for (int index = 1; index < threadCount_; ++index) {
    CallOnce(index, generation);
  }
  AwaitCalls(generation);
}

void WorkerPool::CallOnce(int index, uint32_t generation) {
  // Every generation's call is claimed exactly once and a run ends only when
  // it has returned, so the slot holds the previous generation until the
  // call is claimed. A thread that saw an older generation than the current
  // one finds something else there and leaves the slot alone.
  Slot& slot = slots_[index];
  uint32_t previous = generation - 1;
  if (slot.claimed.load(std::memory_order_relaxed) != previous ||
      !slot.claimed.compare_exchange_strong(
          previous, generation, std::memory_order_acquire, std::memory_order_relaxed)) {
    return;
  }
  board_.call(board_.context, index, threadCount_);
  // Sequentially consistent with callerAsleep_: either the caller sees this
  // call returned before it sleeps, or this thread sees it asleep.
  slot.done.store(generation, std::memory_order_seq_cst);
  if (callerAsleep_.load(std::memory_order_seq_cst)) {
    { std::lock_guard<std::mutex> lock(mutex_); }
    wakeCaller_.notify_one();
  }
}

bool WorkerPool::AllReturned(uint32_t generation) const {
  for (int index = 1; index < threadCount_; ++index) {
    if (slots_[index].done.load(std::memory_order_seq_cst) != generation) {
      return false;
    }
  }
  return true;
}

void WorkerPool::AwaitCalls(uint32_t generation) {
  const auto returned = [this, generation] { return AllReturned(generation); };
  if (SpinUntil(returned)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  callerAsleep_.store(true, std::memory_order_seq_cst);
  wakeCaller_.wait(lock, returned);
  callerAsleep_.store(false, std::memory_order_relaxed);
}

uint32_t WorkerPool::AwaitGeneration(uint32_t seen) {
  const auto changed = [this, seen] {
    return board_.generation.load(std::memory_order_seq_cst) != seen ||
           board_.stopping.load(std::memory_order_seq_cst);
  };
  if (!SpinUntil(changed)) {
    std::unique_lock<std::mutex> lock(mutex_);
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    wakeWorkers_.wait(lock, changed);
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
  }
  if (board_.stopping.load(std::memory_order_acquire)) return seen;
  return board_.generation.load(std::memory_order_acquire);
}

void WorkerPool::WorkerLoop(int index) {
  uint32_t seen = 0;
  for (;;) {
    const uint32_t generation = AwaitGeneration(seen);
    if (generation == seen) return;
    seen = generation;
    CallOnce(index, generation);
  }
}

}  // namespace devhost
