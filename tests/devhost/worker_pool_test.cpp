#include "devhost/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Counts the calls of each thread index of the current run, and the calls
// that saw a thread count other than the pool's.
struct CallLog {
  std::vector<std::atomic<int>> calls;
  std::atomic<int> wrongCounts{0};
  int pause = -1;  // index whose call sleeps a little, if any
  explicit CallLog(int threads) : calls(threads) {}
};

int BRISSEL_CALL CountCall(int index, int count, FilterInstance* instance, FrameRecord*) {
  CallLog& log = *reinterpret_cast<CallLog*>(instance);
  if (count != static_cast<int>(log.calls.size())) ++log.wrongCounts;
  if (index == log.pause) std::this_thread::sleep_for(std::chrono::microseconds(200));
  ++log.calls[index];
  return 1;
}

// Back-to-back runs, runs after the workers have gone to sleep, and runs in
// which the caller outlasts its workers and the other way round, of routines
// and of the host's own jobs in turn: every index is called exactly once a
// run, with the pool's thread count.
TEST(WorkerPoolTest, EveryIndexIsCalledOnceEachRun) {
  for (const int threads : {1, 2, 3, 8, 15}) {
    devhost::WorkerPool pool(threads);
    CallLog log(threads);
    FilterInstance* instance = reinterpret_cast<FilterInstance*>(&log);
    const devhost::WorkerPool::Job job = [instance](int index, int count) {
      CountCall(index, count, instance, nullptr);
    };
    int runs = 0;
    for (const int pause : {-1, 0, threads - 1}) {
      log.pause = pause;
      for (int i = 0; i < 300; ++i, ++runs) {
        if (i % 2 == 0) {
          pool.Run(CountCall, instance, nullptr);
        } else {
          pool.Run(job);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      pool.Run(CountCall, instance, nullptr);
      ++runs;
    }
    for (int index = 0; index < threads; ++index) {
      EXPECT_EQ(log.calls[index].load(), runs) << threads << " threads, index " << index;
    }
    EXPECT_EQ(log.wrongCounts.load(), 0) << threads << " threads";
  }
}

}  // namespace
