// The sizes of the processor's caches, learnt at run time.
//
// Read on first use and kept: no heap use, no guarded static, nothing done
// at load, so that the plug-in can ask for it while it processes a frame.
// Several threads may ask at once; each then reads the same answer.
#ifndef BRISSEL_PLATFORM_CACHE_INFO_H
#define BRISSEL_PLATFORM_CACHE_INFO_H

#include <cstddef>

namespace brissel {
namespace os {

// Assumed when neither the processor nor the system answers.
inline constexpr size_t kDefaultLastLevelCacheBytes = size_t{8} << 20;

// Bytes of the largest data cache of the highest level, as the processor
// describes it, else as the operating system does, else the default. The
// answer may be a cache shared by many cores.
size_t LastLevelCacheBytes();

// Bytes of the processor's level-2 data or unified cache, which each core
// has for its own on the processors of today, as the processor describes it;
// 0 where it does not, or where level 2 is the last level (the system is not
// asked: the figure only adds to what the last level gives).
size_t CoreCacheBytes();

// The highest-level data or unified cache offered so far, the largest of its
// level: how each source picks the last level from its list of caches.
struct LastLevelChoice {
  unsigned level = 0;
  size_t bytes = 0;
  void Offer(unsigned cacheLevel, size_t cacheBytes) {
    if (cacheLevel > level || (cacheLevel == level && cacheBytes > bytes)) {
      level = cacheLevel;
      bytes = cacheBytes;
    }
  }
};

// The two sources alone, 0 where one does not answer; for tests that hold
// them against each other.
size_t LastLevelCacheBytesFromProcessor();
size_t LastLevelCacheBytesFromSystem();

}  // namespace os
}  // namespace brissel

#endif  // BRISSEL_PLATFORM_CACHE_INFO_H
