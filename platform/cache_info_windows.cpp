// The system's description of the caches: GetLogicalProcessorInformation into
// a buffer on the stack. A system with more entries than it holds gets no
// answer here rather than a heap allocation.
#include <windows.h>

#include "platform/cache_info.h"

namespace brissel {
namespace os {

size_t LastLevelCacheBytesFromSystem() {
  SYSTEM_LOGICAL_PROCESSOR_INFORMATION entries[128];
  DWORD length = sizeof entries;
  if (!GetLogicalProcessorInformation(entries, &length)) return 0;
  LastLevelChoice choice;
  for (DWORD i = 0; i < length / sizeof entries[0]; ++i) {
    if (entries[i].Relationship != RelationCache) continue;
    const CACHE_DESCRIPTOR& cache = entries[i].Cache;
    if (cache.Type == CacheInstruction || cache.Type == CacheTrace) continue;
    choice.Offer(cache.Level, cache.Size);
  }
  return choice.bytes;
}

}  // namespace os
}  // namespace brissel
