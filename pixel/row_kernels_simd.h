// The vector row kernels, written once for any vector width. Each
// instruction-set file supplies a vector type V and instantiates these:
//
//   V::Reg                    the register type
//   V::kBytes                 its width, 16 or 32
//   V::Load(p), V::Store(p,r) unaligned
//   V::StoreAligned(p, r)     p on a kBytes boundary
//   V::Stream(p, r)           the same, written around the caches
//   V::Splat(word)            the 16-bit word in every lane
//
// Runs of two cache lines or more keep their main loop on 64-byte boundaries
// of the row that is written (for the exchange, of the first row): a store
// there never splits a line, and streamed lines are written whole. Copy and fill may
// write a byte twice with the same value, so their unaligned ends are single
// overlapping lines; the exchange may not, so its ends go in exact pieces.
// Internal linkage throughout, for the reason given in row_kernels_pieces.h.
#ifndef BRISSEL_PIXEL_ROW_KERNELS_SIMD_H
#define BRISSEL_PIXEL_ROW_KERNELS_SIMD_H

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "pixel/row_kernels.h"
#include "pixel/row_kernels_pieces.h"

namespace brissel {
namespace {
namespace simd {

constexpr size_t kLine = 64;

inline size_t BytesToLine(const uint8_t* p) {
  return (kLine - (reinterpret_cast<uintptr_t>(p) & (kLine - 1))) & (kLine - 1);
}

// Stores one line of vectors at p, which is on a line boundary.
template <class V, bool kStream>
inline void StoreLine(uint8_t* p, const typename V::Reg* line) {
  for (size_t k = 0; k < kLine / V::kBytes; ++k) {
    if constexpr (kStream) {
      V::Stream(p + k * V::kBytes, line[k]);
    } else {
      V::StoreAligned(p + k * V::kBytes, line[k]);
    }
  }
}

template <class V>
inline void StoreLineUnaligned(uint8_t* p, typename V::Reg v) {
  for (size_t k = 0; k < kLine / V::kBytes; ++k) V::Store(p + k * V::kBytes, v);
}

// Exchanges whole vectors, then the last n % kBytes bytes in pieces.
template <class V>
inline void SwapUnaligned(uint8_t* a, uint8_t* b, size_t n) {
  for (; n >= V::kBytes; n -= V::kBytes, a += V::kBytes, b += V::kBytes) {
    const typename V::Reg x = V::Load(a), y = V::Load(b);
    V::Store(a, y);
    V::Store(b, x);
  }
  pieces::SwapUnder32(a, b, n);
}

template <class V>
void SwapRows(uint8_t* a, uint8_t* b, size_t n) {
  if (n >= 2 * kLine) {
    const size_t head = BytesToLine(a);
    SwapUnaligned<V>(a, b, head);
    a += head;
    b += head;
    n -= head;
    constexpr size_t kPerLine = kLine / V::kBytes;
    for (; n >= kLine; n -= kLine, a += kLine, b += kLine) {
      typename V::Reg x[kPerLine], y[kPerLine];
      for (size_t k = 0; k < kPerLine; ++k) {
        x[k] = V::Load(a + k * V::kBytes);
        y[k] = V::Load(b + k * V::kBytes);
      }
      StoreLine<V, false>(a, y);
      for (size_t k = 0; k < kPerLine; ++k) V::Store(b + k * V::kBytes, x[k]);
    }
  }
  SwapUnaligned<V>(a, b, n);
}

// Copies n < kBytes: two overlapping 16-byte moves from 16 bytes on.
template <class V>
inline void CopyShort(uint8_t* dst, const uint8_t* src, size_t n) {
  if (V::kBytes > 16 && n >= 16) {
    uint8_t first[16], last[16];
    std::memcpy(first, src, 16);
    std::memcpy(last, src + n - 16, 16);
    std::memcpy(dst, first, 16);
    std::memcpy(dst + n - 16, last, 16);
    return;
  }
  pieces::CopyUnder16(dst, src, n);
}

template <class V, bool kStream>
void CopyRow(uint8_t* dst, const uint8_t* src, size_t n) {
  constexpr size_t B = V::kBytes;
  if (n < B) return CopyShort<V>(dst, src, n);
  if (n < 2 * kLine) {
    for (size_t i = 0; i + B <= n; i += B) V::Store(dst + i, V::Load(src + i));
    V::Store(dst + n - B, V::Load(src + n - B));
    return;
  }
  // Whole lines on boundaries; an unaligned line at either end for the rest.
  const size_t first = BytesToLine(dst);
  const size_t end = first + (n - first) / kLine * kLine;
  if (first != 0) {
    for (size_t k = 0; k < kLine; k += B) V::Store(dst + k, V::Load(src + k));
  }
  if (end != n) {
    for (size_t k = 0; k < kLine; k += B) {
      V::Store(dst + n - kLine + k, V::Load(src + n - kLine + k));
    }
  }
  constexpr size_t kPerLine = kLine / B;
  for (size_t i = first; i < end; i += kLine) {
    typename V::Reg line[kPerLine];
    for (size_t k = 0; k < kPerLine; ++k) line[k] = V::Load(src + i + k * B);
    StoreLine<V, kStream>(dst + i, line);
  }
}

// The word in memory order when the run starts `shift` bytes into it: an odd
// shift starts with the high byte.
inline uint16_t WordAtShift(uint16_t word, size_t shift) {
  return (shift & 1) ? static_cast<uint16_t>((word >> 8) | (word << 8)) : word;
}

template <class V, bool kStream>
void FillWords(uint8_t* dst, uint16_t word, size_t words) {
  constexpr size_t B = V::kBytes;
  const size_t n = words * 2;
  // Every store below starts an even number of bytes into the run, in phase
  // with v, except the aligned main loop, which gets its own phase.
  const typename V::Reg v = V::Splat(word);
  if (n < B) {
    if (B > 16 && n >= 16) {
      const __m128i half = _mm_set1_epi16(static_cast<short>(word));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), half);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 16), half);
      return;
    }
    return pieces::FillUnder16(dst, pieces::RepeatWord(word), n);
  }
  if (n < 2 * kLine) {
    for (size_t i = 0; i + B <= n; i += B) V::Store(dst + i, v);
    V::Store(dst + n - B, v);
    return;
  }
  const size_t first = BytesToLine(dst);
  const size_t end = first + (n - first) / kLine * kLine;
  if (first != 0) StoreLineUnaligned<V>(dst, v);
  if (end != n) StoreLineUnaligned<V>(dst + n - kLine, v);
  constexpr size_t kPerLine = kLine / B;
  typename V::Reg line[kPerLine];
  for (size_t k = 0; k < kPerLine; ++k) {
    line[k] = V::Splat(WordAtShift(word, first));
  }
  for (size_t i = first; i < end; i += kLine) {
    StoreLine<V, kStream>(dst + i, line);
  }
}

// The kernel set of one vector type.
template <class V>
constexpr RowKernels KernelSet(const char* name) {
  return {name,
          SwapRows<V>,
          CopyRow<V, false>,
          FillWords<V, false>,
          CopyRow<V, true>,
          FillWords<V, true>};
}

}  // namespace simd
}  // namespace
}  // namespace brissel

#endif  // BRISSEL_PIXEL_ROW_KERNELS_SIMD_H
