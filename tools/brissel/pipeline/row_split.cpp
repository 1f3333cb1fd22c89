#include "tools/brissel/pipeline/row_split.h"

#include <algorithm>

#include "host/slice_range.h"

namespace brissel::tool {

void ForRowRanges(devhost::WorkerPool* pool, int rows,
                  const std::function<void(int first, int end)>& work) {
  if (pool == nullptr || pool->threads() == 1 || rows < 4) {
    work(0, rows);
    return;
  }
  // Split by row pairs, so that every range starts on an even row.
  pool->Run([rows, &work](int index, int count) {
    const SliceRange pairs = SliceOf((rows + 1) / 2, index, count);
    if (!pairs.empty()) work(2 * pairs.begin, std::min(2 * pairs.end, rows));
  });
}

}  // namespace brissel::tool
