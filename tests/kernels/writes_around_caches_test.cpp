// The store choice: a run streams from the size of the last-level cache
// plus one level-2 cache for each of its threads, whatever the thread count.
#include <gtest/gtest.h>

#include <limits>

#include "pixel/row_kernels.h"

namespace {

TEST(WritesAroundCachesTest, StreamsFromTheLastLevelPlusEachThreadsCoreCache) {
  const size_t last = brissel::os::LastLevelCacheBytes();
  const size_t core = brissel::os::CoreCacheBytes();
  const struct {
    int threads;
    size_t cached;  // the size from which the run streams
  } cases[] = {{-1, last + core},
               {0, last + core},
               {1, last + core},
               {2, last + 2 * core},
               {8, last + 8 * core}};
  for (const auto& c : cases) {
    EXPECT_FALSE(brissel::WritesAroundCaches(c.cached - 1, c.threads)) << c.threads;
    EXPECT_TRUE(brissel::WritesAroundCaches(c.cached, c.threads)) << c.threads;
  }
}

// The level-2 caches of this many threads add up past a 32-bit count; a
// frame one thread streams still fits them.
TEST(WritesAroundCachesTest, NoThreadCountMakesTheCacheSmaller) {
  const size_t oneThreadStreams =
      brissel::os::LastLevelCacheBytes() + brissel::os::CoreCacheBytes();
  EXPECT_FALSE(
      brissel::WritesAroundCaches(oneThreadStreams, std::numeric_limits<int>::max()));
}

}  // namespace
