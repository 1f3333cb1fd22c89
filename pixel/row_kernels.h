// Row kernels: the only code that touches pixel bytes. Each takes pointers and
// a length and knows nothing of frames, strides or pixel forms; the routines
// in this folder lay out the geometry and call these once per run of bytes.
//
// Every kernel has a plain C reference (the _C functions). The routines use
// the fastest set the processor runs, chosen at run time; the C set is the
// last resort, and every faster set must leave exactly the bytes it leaves.
#ifndef BRISSEL_PIXEL_ROW_KERNELS_H
#define BRISSEL_PIXEL_ROW_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "platform/cache_info.h"

#if defined(__x86_64__) || defined(__i386__)
#define BRISSEL_HAS_X86_KERNELS 1
#include <xmmintrin.h>
#endif

namespace brissel {

// Exchanges bytes [0, n) of a with those of b. The two runs do not overlap;
// neither pointer needs any alignment.
using SwapRowsFn = void (*)(uint8_t* a, uint8_t* b, size_t n);
// Copies n bytes from src to dst. The runs do not overlap; any alignment.
using CopyRowFn = void (*)(uint8_t* dst, const uint8_t* src, size_t n);
// Writes `words` copies of the 16-bit little-endian `word` from dst on: bytes
// low, high, low, high, ... whatever dst's alignment.
using FillWordsFn = void (*)(uint8_t* dst, uint16_t word, size_t words);

// One kernel set. The streaming copy and fill leave the same bytes as the
// plain ones but may write around the caches, for output too large to stay
// cached; a routine that used them calls FinishStreamingStores before it
// returns.
struct RowKernels {
  const char* name;
  SwapRowsFn swapRows;
  CopyRowFn copyRow;
  FillWordsFn fillWords;
  CopyRowFn copyRowStreaming;
  FillWordsFn fillWordsStreaming;
};

void SwapRows_C(uint8_t* a, uint8_t* b, size_t n);
void CopyRow_C(uint8_t* dst, const uint8_t* src, size_t n);
void FillWords_C(uint8_t* dst, uint16_t word, size_t words);

// The plain reference set; its streaming kernels are the plain ones.
extern const RowKernels kRowKernelsC;
#if defined(BRISSEL_HAS_X86_KERNELS)
// SSE2 is the baseline of both builds; AVX2 runs only where the processor
// and the system have it.
extern const RowKernels kRowKernelsSse2;
extern const RowKernels kRowKernelsAvx2;
#endif

// What a kernel set needs of the processor and the system, as bits of one
// mask; the cascade (row_kernels.cpp) holds each set's with the set.
enum CpuFeature : uint32_t {
  kCpuSse2 = 1u << 0,      // the SSE2 instructions
  kCpuAvx2 = 1u << 1,      // the AVX and AVX2 instructions
  kCpuYmmState = 1u << 2,  // a system that saves the 32-byte registers
};

// One entry of the cascade: a set and every feature it needs, written
// together or not at all.
struct KernelCascadeEntry {
  constexpr KernelCascadeEntry(const RowKernels& kernels, uint32_t features)
      : set(&kernels), needs(features) {}
  const RowKernels* set;
  uint32_t needs;
};

// The set the routines use: the first of the cascade whose features the
// processor and the system have, chosen on first use, unless UseRowKernels
// has named another.
const RowKernels& ActiveRowKernels();

// For measuring and testing one set against another; defined in the
// library the tests and benchmarks link, not in the plug-in file.
//
// The kernel sets this processor can run, best first; the last is the plain
// reference. Fixed data: the list never changes while the library is loaded.
struct RowKernelList {
  const RowKernels* const* sets;
  int count;
};
RowKernelList AvailableRowKernels();
// Makes the routines use `kernels` (one of AvailableRowKernels()) from their
// next call on, by choosing as the cascade does among the features that set
// needs; null returns to the best set. Call it only while no routine runs.
void UseRowKernels(const RowKernels* kernels);

// The cache that `threadCount` threads fill: the last level plus the
// level-2 caches of their cores. One thread fills the whole of a shared last
// level. Each thread's level-2 cache counts besides: where the last level is
// a victim cache of the level-2 ones it holds lines of its own, and
// elsewhere it is small beside the last level. Counted in 64 bits, which no
// thread count overflows.
inline uint64_t CacheBytesOfThreads(int threadCount) {
  const uint64_t threads = threadCount < 1 ? 1 : static_cast<uint64_t>(threadCount);
  return uint64_t{os::LastLevelCacheBytes()} + uint64_t{os::CoreCacheBytes()} * threads;
}

// Whether a run of `threadCount` threads that reads and writes
// `touchedBytes` in all (input plus output of the whole frame, every
// thread's slice counted) writes with the streaming kernels: when those
// bytes do not fit the cache the threads fill.
//
// Why: ordinary stores read every line before they write it and leave it
// cached; streaming stores skip that read but first have to throw out a
// line that is cached, which makes them slower on a frame that is in cache.
// A frame whose input and output fit the cache is usually there already:
// the previous filter has just written it, and the benchmark switch runs the
// same frame back to back. One that does not fit has left the cache before
// it is written, and streaming saves the reads.
inline bool WritesAroundCaches(size_t touchedBytes, int threadCount) {
  const uint64_t cached = CacheBytesOfThreads(threadCount);
  return touchedBytes >= cached;
}

// The unit the caches move: the prefetch below asks for one per line.
inline constexpr size_t kCacheLineBytes = 64;

// Asks for the lines of n bytes from p on to be brought into the caches,
// without waiting for them: for a run to be read next. Reads nothing itself
// and never faults, so p + n may lie past the buffer.
inline void PrefetchRun(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; i += kCacheLineBytes) __builtin_prefetch(p + i);
}

// Orders the streaming stores made so far before any later store, so that
// the thread that waits for the routine sees them. Cheap, once per call.
inline void FinishStreamingStores() {
#if defined(BRISSEL_HAS_X86_KERNELS)
  _mm_sfence();
#endif
}

}  // namespace brissel

#endif  // BRISSEL_PIXEL_ROW_KERNELS_H
