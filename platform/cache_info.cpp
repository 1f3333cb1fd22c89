// The processor's own description of its caches, shared by both builds: the
// deterministic cache leaves of CPUID, which need no system call, allocate
// nothing and answer the same under Wine. Leaf 0x80000006 is not read: some
// processors and hypervisors put a wrong last-level size there.
#include "platform/cache_info.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace brissel {
namespace os {
namespace {

// 0 until the first reading; constant-initialised, so nothing runs at load.
std::atomic<size_t> gLastLevelCacheBytes{0};
// The same for the core's cache; kNotRead until the first reading, since 0
// is an answer.
constexpr size_t kNotRead = ~size_t{0};
std::atomic<size_t> gCoreCacheBytes{kNotRead};

// A test build of the plug-in file sets this to take the path of a
// processor that describes no cache; the shipped file asks the processor.
#if defined(BRISSEL_PROCESSOR_DESCRIBES_NO_CACHE)
constexpr bool kAskProcessor = false;
#else
constexpr bool kAskProcessor = true;
#endif

#if defined(__x86_64__) || defined(__i386__)
// Walks one deterministic cache leaf (4 on Intel, 0x8000001D on AMD) and
// returns the size of the data or unified cache of level `wantedLevel`, the
// largest of that level; of the highest level when `wantedLevel` is 0.
size_t WalkCacheLeaf(unsigned leaf, unsigned wantedLevel) {
  LastLevelChoice choice;
  for (unsigned index = 0; index < 16; ++index) {
    unsigned a, b, c, d;
    __cpuid_count(leaf, index, a, b, c, d);
    const unsigned type = a & 0x1f;  // 1 data, 2 instruction, 3 unified
    if (type == 0) break;
    if (type == 2) continue;
    const unsigned level = (a >> 5) & 0x7;
    if (wantedLevel != 0 && level != wantedLevel) continue;
    const size_t ways = ((b >> 22) & 0x3ff) + 1;
    const size_t partitions = ((b >> 12) & 0x3ff) + 1;
    const size_t lineBytes = (b & 0xfff) + 1;
    const size_t sets = static_cast<size_t>(c) + 1;
    choice.Offer(level, ways * partitions * lineBytes * sets);
  }
  return choice.bytes;
}
#endif

// The largest cache of level `wantedLevel` (0: the highest) as the processor
// describes it; 0 where it does not.
size_t CacheBytesFromProcessor(unsigned wantedLevel) {
  if (!kAskProcessor) return 0;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  if (__get_cpuid(0x80000000, &a, &b, &c, &d) && a >= 0x8000001d &&
      __get_cpuid(0x80000001, &a, &b, &c, &d) && (c & (1u << 22)) != 0) {
    return WalkCacheLeaf(0x8000001d, wantedLevel);  // AMD's topology extensions
  }
  if (__get_cpuid(0, &a, &b, &c, &d) && a >= 4) return WalkCacheLeaf(4, wantedLevel);
#else
  (void)wantedLevel;
#endif
  return 0;
}

}  // namespace

size_t LastLevelCacheBytesFromProcessor() { return CacheBytesFromProcessor(0); }

size_t CoreCacheBytes() {
  size_t bytes = gCoreCacheBytes.load(std::memory_order_relaxed);
  if (bytes != kNotRead) return bytes;
  // Only below a third level: a last level of 2 is counted there already.
  bytes = CacheBytesFromProcessor(3) != 0 ? CacheBytesFromProcessor(2) : 0;
  gCoreCacheBytes.store(bytes, std::memory_order_relaxed);
  return bytes;
}

size_t LastLevelCacheBytes() {
  size_t bytes = gLastLevelCacheBytes.load(std::memory_order_relaxed);
  if (bytes != 0) return bytes;
  bytes = LastLevelCacheBytesFromProcessor();
  if (bytes == 0) bytes = LastLevelCacheBytesFromSystem();
  if (bytes == 0) bytes = kDefaultLastLevelCacheBytes;
  gLastLevelCacheBytes.store(bytes, std::memory_order_relaxed);
  return bytes;
}

}  // namespace os
}  // namespace brissel
