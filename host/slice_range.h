// How a run's units are split among the runner's thread indices: by the
// filter's routines, and by a host for its own work on the same threads.
#ifndef BRISSEL_HOST_SLICE_RANGE_H
#define BRISSEL_HOST_SLICE_RANGE_H

#include <cstdint>

namespace brissel {

// Units [begin, end) of one thread. Empty when the thread has nothing to do.
struct SliceRange {
  int32_t begin;
  int32_t end;
  bool empty() const { return begin >= end; }
};

// Of `units` units, thread `index` of `count` takes index*units/m up to
// (index+1)*units/m, where m = min(count, units); threads from m on take none.
// Contiguous and even to within one unit; no division happens when m is 0.
inline SliceRange SliceOf(int32_t units, int32_t index, int32_t count) {
  const int32_t m = count < units ? count : units;
  if (index < 0 || index >= m) return {0, 0};
  const int64_t n = units;
  return {static_cast<int32_t>(index * n / m), static_cast<int32_t>((index + 1) * n / m)};
}

}  // namespace brissel

#endif  // BRISSEL_HOST_SLICE_RANGE_H
