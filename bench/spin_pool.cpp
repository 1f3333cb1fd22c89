/*
 * Runs a row routine on threads that busy-wait between runs. Run fills the shared board, publishes
 * it through one atomic word, does share 0 itself and spins until each participating worker has
 * echoed that word in its slot. Between Park and Resume the workers sleep on the condition
 * variable, so a Run with a count above 1 there would never return.
 */
#include "bench/spin_pool.h"

#include <immintrin.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace bench {
namespace {

void PinToCpu(int cpu) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}

}  // namespace

// The mask is read once, at the first call, which must come before the calling thread is pinned:
// afterwards it would hold a single CPU. The pool's constructor keeps that order.
const std::vector<int>& AllowedCpus() {
  static const std::vector<int> cpus = [] {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    std::vector<int> list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &allowed)) list.push_back(cpu);
    }
    return list;
  }();
  return cpus;
}

void StartUnpinned(const std::function<void()>& start) {
  cpu_set_t own, all;
  pthread_getaffinity_np(pthread_self(), sizeof own, &own);
  CPU_ZERO(&all);
  for (const int cpu : AllowedCpus()) CPU_SET(cpu, &all);
  pthread_setaffinity_np(pthread_self(), sizeof all, &all);
  start();
  pthread_setaffinity_np(pthread_self(), sizeof own, &own);
}

SpinPool::SpinPool(int threads)
    : threadCount_(std::clamp(threads, 1, static_cast<int>(AllowedCpus().size()))),
      slots_(new Slot[threadCount_]) {
  const std::vector<int>& cpus = AllowedCpus();
  PinToCpu(cpus[0]);
  for (int index = 1; index < threadCount_; ++index) {
    workers_.emplace_back(&SpinPool::WorkerLoop, this, index, cpus[index]);
  }
}

SpinPool::~SpinPool() {
  {
    // The flags change under the mutex so that a worker between its check and its wait cannot miss
    // the wake-up. Clearing parked lets sleeping workers out to see stopping.
    std::lock_guard<std::mutex> lock(mutex_);
    board_.stopping.store(true);
    board_.parked.store(false);
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void SpinPool::Run(int count, RowWorker routine, FilterInstance* instance,
                   FrameRecord* frame) {
  if (count <= 1) {
    routine(0, 1, instance, frame);
    return;
  }
  board_.routine = routine;
  board_.instance = instance;
  board_.frame = frame;
  // The run's number and its thread count in one word, so that a worker
  // that takes no part reads nothing else of the board, which the next run
  // may already be rewriting.
  const uint32_t run = ((board_.run.load(std::memory_order_relaxed) >> 8) + 1) << 8 |
                       static_cast<uint32_t>(count);
  // Release pairs with the acquire in WorkerLoop, so a worker that sees the new word also sees the
  // three plain fields. The third run on 4 threads stores 3 << 8 | 4 = 772; count must fit the low
  // 8 bits.
  board_.run.store(run, std::memory_order_release);
  routine(0, count, instance, frame);
  for (int index = 1; index < count; ++index) {
    while (slots_[index].done.load(std::memory_order_acquire) != run) _mm_pause();
  }
}

void SpinPool::Park() {
  std::unique_lock<std::mutex> lock(mutex_);
  board_.parked.store(true);
  changed_.wait(lock, [this] { return parkedWorkers_ == threadCount_ - 1; });
}

void SpinPool::Resume() {
  std::unique_lock<std::mutex> lock(mutex_);
  board_.parked.store(false);
  changed_.notify_all();
  // Waiting for zero keeps a following Park from counting a worker that is still leaving.
  changed_.wait(lock, [this] { return parkedWorkers_ == 0; });
}

void SpinPool::ParkWorker() {
  std::unique_lock<std::mutex> lock(mutex_);
  ++parkedWorkers_;
  changed_.notify_all();
  changed_.wait(lock, [this] { return !board_.parked.load(); });
  --parkedWorkers_;
  changed_.notify_all();
}

void SpinPool::WorkerLoop(int index, int cpu) {
  PinToCpu(cpu);
  uint32_t seen = 0;
  while (!board_.stopping.load(std::memory_order_relaxed)) {
    const uint32_t run = board_.run.load(std::memory_order_acquire);
    if (run == seen) {
      if (board_.parked.load(std::memory_order_relaxed)) ParkWorker();
      _mm_pause();
      continue;
    }
    seen = run;
    const int count = static_cast<int>(run & 0xff);
    if (index >= count) continue;
    board_.routine(index, count, board_.instance, board_.frame);
    slots_[index].done.store(run, std::memory_order_release);
  }
}

}  // namespace bench
