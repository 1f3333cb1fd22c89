#include "tools/brissel/row_split.h"

#include <algorithm>

namespace brissel::tool {
namespace {

struct RowJob {
  int rows;
  const std::function<void(int, int)>* work;
};

// The pool hands a routine the two host records; this job rides in the
// frame slot, which the pool passes on without reading it.
int BRISSEL_CALL RunRowJob(int index, int count, FilterInstance*, FrameRecord* frame) {
  const RowJob& job = *reinterpret_cast<const RowJob*>(frame);
  const int pairs = (job.rows + 1) / 2;
  const int m = std::min(count, pairs);
  if (index >= m) return 1;
  const int first = 2 * static_cast<int>(static_cast<long long>(index) * pairs / m);
  const int end = 2 * static_cast<int>(static_cast<long long>(index + 1) * pairs / m);
  (*job.work)(first, std::min(end, job.rows));
  return 1;
}

}  // namespace

void ForRowRanges(devhost::WorkerPool* pool, int rows,
                  const std::function<void(int first, int end)>& work) {
  if (pool == nullptr || pool->threads() == 1 || rows < 4) {
    work(0, rows);
    return;
  }
  RowJob job{rows, &work};
  pool->Run(&RunRowJob, nullptr, reinterpret_cast<FrameRecord*>(&job));
}

}  // namespace brissel::tool
