#include "platform/cache_info.h"

#include <gtest/gtest.h>

namespace {

using brissel::os::LastLevelCacheBytes;
using brissel::os::LastLevelCacheBytesFromProcessor;
using brissel::os::LastLevelCacheBytesFromSystem;

// Any last-level cache of a machine that runs the host: at least 256 KiB,
// less than 4 GiB, a whole number of 4 KiB.
void ExpectSaneCacheSize(size_t bytes, const char* source) {
  EXPECT_GE(bytes, size_t{256} << 10) << source;
  EXPECT_LT(bytes, size_t{4095} << 20) << source;
  EXPECT_EQ(bytes % 4096, 0u) << source;
}

TEST(CacheInfoTest, LastLevelCacheIsSaneAndTheSameEveryTime) {
  const size_t bytes = LastLevelCacheBytes();
  ExpectSaneCacheSize(bytes, "LastLevelCacheBytes");
  EXPECT_EQ(LastLevelCacheBytes(), bytes);
}

TEST(CacheInfoTest, EachSourceThatAnswersIsSaneAndTheyAgree) {
  const size_t processor = LastLevelCacheBytesFromProcessor();
  const size_t system = LastLevelCacheBytesFromSystem();
  if (processor != 0) ExpectSaneCacheSize(processor, "processor");
  if (system != 0) ExpectSaneCacheSize(system, "system");
  if (processor != 0 && system != 0) {
    EXPECT_EQ(processor, system);
  }
  // The processor's answer comes first, the system's where it has none.
  const size_t expected = processor != 0 ? processor
                          : system != 0  ? system
                                         : brissel::os::kDefaultLastLevelCacheBytes;
  EXPECT_EQ(LastLevelCacheBytes(), expected);
}

// Where the processor names a level-2 cache below its last level, it is at
// least 64 KiB and smaller than the last level; 0 means none to count.
TEST(CacheInfoTest, CoreCacheIsNoneOrBelowTheLastLevelAndTheSameEveryTime) {
  const size_t bytes = brissel::os::CoreCacheBytes();
  if (bytes != 0) {
    EXPECT_GE(bytes, size_t{64} << 10);
    EXPECT_LT(bytes, LastLevelCacheBytes());
    EXPECT_EQ(bytes % 4096, 0u);
  }
  EXPECT_EQ(brissel::os::CoreCacheBytes(), bytes);
}

}  // namespace
