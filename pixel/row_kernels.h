// Row kernels: the only code that touches pixel bytes. Each takes pointers and
// a length and knows nothing of frames, strides or pixel forms; the routines
// in this folder lay out the geometry and call these once per run of bytes.
//
// Every kernel has a plain C reference (the _C functions), which is also the
// default; faster versions are chosen at run time from what the processor
// has, and must leave exactly the bytes the reference leaves.
#ifndef BRISSEL_PIXEL_ROW_KERNELS_H
#define BRISSEL_PIXEL_ROW_KERNELS_H

#include <cstddef>
#include <cstdint>

namespace brissel {

// Exchanges bytes [0, n) of a with those of b. The two runs do not overlap;
// neither pointer needs any alignment.
using SwapRowsFn = void (*)(uint8_t* a, uint8_t* b, size_t n);
// Copies n bytes from src to dst. The runs do not overlap; any alignment.
using CopyRowFn = void (*)(uint8_t* dst, const uint8_t* src, size_t n);
// Writes `words` copies of the 16-bit little-endian `word` from dst on: bytes
// low, high, low, high, ... whatever dst's alignment.
using FillWordsFn = void (*)(uint8_t* dst, uint16_t word, size_t words);

struct RowKernels {
  const char* name;
  SwapRowsFn swapRows;
  CopyRowFn copyRow;
  FillWordsFn fillWords;
};

void SwapRows_C(uint8_t* a, uint8_t* b, size_t n);
void CopyRow_C(uint8_t* dst, const uint8_t* src, size_t n);
void FillWords_C(uint8_t* dst, uint16_t word, size_t words);

#if defined(__x86_64__) || defined(__i386__)
#define BRISSEL_HAS_X86_KERNELS 1
void SwapRows_SSE2(uint8_t* a, uint8_t* b, size_t n);
void CopyRow_SSE2(uint8_t* dst, const uint8_t* src, size_t n);
void FillWords_SSE2(uint8_t* dst, uint16_t word, size_t words);
void SwapRows_AVX2(uint8_t* a, uint8_t* b, size_t n);
void CopyRow_AVX2(uint8_t* dst, const uint8_t* src, size_t n);
void FillWords_AVX2(uint8_t* dst, uint16_t word, size_t words);
#endif

// The kernel sets this processor can run, best first; the last is the plain
// reference. Fixed data: the list never changes while the library is loaded.
struct RowKernelList {
  const RowKernels* const* sets;
  int count;
};
RowKernelList AvailableRowKernels();

// The best set this processor can run, chosen on first use.
const RowKernels& ActiveRowKernels();

}  // namespace brissel

#endif  // BRISSEL_PIXEL_ROW_KERNELS_H
