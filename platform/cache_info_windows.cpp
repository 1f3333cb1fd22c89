// The system's description of the caches: GetLogicalProcessorInformation into
// a buffer on the stack. A system with more entries than it holds gets no
// answer here rather than a heap allocation.
//
// The call exists only from Windows XP SP3 on, and an import the system
// lacks would stop the whole file from loading, so it is looked up in
// kernel32 (loaded in every process) when it is first needed, through two
// calls that every Windows has. Without it the system gives no answer.
#include <windows.h>

#include "platform/cache_info.h"

namespace brissel {
namespace os {
namespace {

using GetLogicalProcessorInformationFn =
    BOOL(WINAPI*)(PSYSTEM_LOGICAL_PROCESSOR_INFORMATION, PDWORD);

GetLogicalProcessorInformationFn FindGetLogicalProcessorInformation() {
  const HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
  if (kernel32 == nullptr) return nullptr;
  return reinterpret_cast<GetLogicalProcessorInformationFn>(reinterpret_cast<void*>(
      GetProcAddress(kernel32, "GetLogicalProcessorInformation")));
}

}  // namespace

size_t LastLevelCacheBytesFromSystem() {
  const GetLogicalProcessorInformationFn getInformation =
      FindGetLogicalProcessorInformation();
  if (getInformation == nullptr) return 0;
  SYSTEM_LOGICAL_PROCESSOR_INFORMATION entries[128];
  DWORD length = sizeof entries;
  if (!getInformation(entries, &length)) return 0;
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
