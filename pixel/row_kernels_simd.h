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
// of the row that is written (for the exchange, of both rows, where they lie
// alike): a store there never splits a line, and streamed lines are written
// whole. For the plain copy and fill, the parts of a run before and after
// its whole lines are whole vectors that overlap the main loop, each byte
// written again with the value it already has: fewer stores than exact
// pieces, which keeps many threads on a hot frame from queueing on them.
// Streamed, and in the exchange, they go on their own in exact pieces.
// Plain copies and fills of kStringRunBytes and more are string moves
// instead.
// Nothing is ever written past the run.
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

// Rows that lie alike on their lines are exchanged line by line; others,
// whose stores to one of the two rows split lines whatever is done, in whole
// vectors from start to end and the last bytes in pieces: both rows are
// walked forwards only, as the processor's prefetcher follows them.
template <class V>
void SwapRows(uint8_t* a, uint8_t* b, size_t n) {
  if (n >= 2 * kLine && BytesToLine(a) == BytesToLine(b)) {
    const size_t head = BytesToLine(a);
    SwapUnaligned<V>(a, b, head);
    a += head;
    b += head;
    n -= head;
    constexpr size_t kPerLine = kLine / V::kBytes;
    for (; n >= kLine; n -= kLine, a += kLine, b += kLine) {
      for (size_t k = 0; k < kPerLine; ++k) {
        const typename V::Reg x = V::Load(a + k * V::kBytes);
        const typename V::Reg y = V::Load(b + k * V::kBytes);
        V::StoreAligned(a + k * V::kBytes, y);
        V::Store(b + k * V::kBytes, x);
      }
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

// Copies n bytes in vectors, the last one overlapping the one before it;
// writes nothing outside the run.
template <class V>
inline void CopyUnaligned(uint8_t* dst, const uint8_t* src, size_t n) {
  constexpr size_t B = V::kBytes;
  if (n < B) return CopyShort<V>(dst, src, n);
  for (size_t i = 0; i + B <= n; i += B) V::Store(dst + i, V::Load(src + i));
  V::Store(dst + n - B, V::Load(src + n - B));
}

// The vectors that cover bytes [begin, end) of a run of n >= 2 * kLine
// bytes, at offsets that are multiples of kBytes counted from the run's
// start (the head) or from its end (the tail): even offsets, so that a
// fill's pattern stays in phase.
template <class V, typename Store>
inline void StoreHead(size_t end, Store store) {
  for (size_t i = 0; i < end; i += V::kBytes) store(i);
}
template <class V, typename Store>
inline void StoreTail(size_t begin, size_t n, Store store) {
  for (size_t i = n; i > begin; i -= V::kBytes) store(i - V::kBytes);
}

// Runs from this length on go through the caches as string moves and
// stores: they take longer to start than a vector loop but write whole lines
// without reading them first. Long rows (a 1080p YC row) are such runs, and
// so are rows that lie one after another, composed as one.
constexpr size_t kStringRunBytes = size_t{4} << 10;

inline void StringCopy(uint8_t* dst, const uint8_t* src, size_t n) {
  void* to = dst;
  __asm__ volatile("rep movsb" : "+D"(to), "+S"(src), "+c"(n) : : "memory");
}
inline void StringFill(uint8_t* dst, uint8_t byte, size_t n) {
  void* to = dst;
  __asm__ volatile("rep stosb" : "+D"(to), "+c"(n) : "a"(byte) : "memory");
}

template <class V, bool kStream>
void CopyRow(uint8_t* dst, const uint8_t* src, size_t n) {
  if (n < 2 * kLine) return CopyUnaligned<V>(dst, src, n);
  if (!kStream && n >= kStringRunBytes) return StringCopy(dst, src, n);
  // Whole lines on boundaries, and the parts before and after them: whole
  // vectors through the caches, exact pieces when streamed, so that no line
  // is written both around the caches and through them, which would cost a
  // partial write to memory.
  const size_t first = BytesToLine(dst);
  const size_t end = first + (n - first) / kLine * kLine;
  const auto copyVector = [dst, src](size_t i) { V::Store(dst + i, V::Load(src + i)); };
  if constexpr (kStream) {
    CopyUnaligned<V>(dst, src, first);
  } else {
    StoreHead<V>(first, copyVector);
  }
  constexpr size_t kPerLine = kLine / V::kBytes;
  for (size_t i = first; i < end; i += kLine) {
    typename V::Reg line[kPerLine];
    for (size_t k = 0; k < kPerLine; ++k) {
      line[k] = V::Load(src + i + k * V::kBytes);
    }
    StoreLine<V, kStream>(dst + i, line);
  }
  if constexpr (kStream) {
    CopyUnaligned<V>(dst + end, src + end, n - end);
  } else {
    StoreTail<V>(end, n, copyVector);
  }
}

// The word in memory order when the run starts `shift` bytes into it: an odd
// shift starts with the high byte.
inline uint16_t WordAtShift(uint16_t word, size_t shift) {
  return (shift & 1) ? static_cast<uint16_t>((word >> 8) | (word << 8)) : word;
}

// Writes n < 64 bytes of the pattern of `word`, which is in memory order at
// dst, in pieces of 32, 16, 8, 4, 2 and 1 bytes, one per bit of n. Every
// piece but a last single byte is even, so each starts in phase.
inline void FillPieces(uint8_t* dst, uint16_t word, size_t n) {
  const __m128i v = _mm_set1_epi16(static_cast<short>(word));
  for (size_t piece = 32; piece >= 16; piece /= 2) {
    if (n & piece) {
      for (size_t k = 0; k < piece; k += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), v);
      }
      dst += piece;
    }
  }
  pieces::FillUnder16(dst, pieces::RepeatWord(word), n & 15);
}

template <class V, bool kStream>
void FillWords(uint8_t* dst, uint16_t word, size_t words) {
  constexpr size_t B = V::kBytes;
  const size_t n = words * 2;
  const uint8_t low = static_cast<uint8_t>(word), high = static_cast<uint8_t>(word >> 8);
  if (!kStream && n >= kStringRunBytes && low == high) return StringFill(dst, low, n);
  if (n < 2 * kLine) {
    if (n < kLine) return FillPieces(dst, word, n);
    // n is even, so every store starts an even number of bytes in.
    const typename V::Reg v = V::Splat(word);
    for (size_t i = 0; i + B <= n; i += B) V::Store(dst + i, v);
    V::Store(dst + n - B, v);
    return;
  }
  // As in CopyRow: whole lines, then the parts on either side.
  const size_t first = BytesToLine(dst);
  const size_t end = first + (n - first) / kLine * kLine;
  const typename V::Reg inPhase = V::Splat(word);
  const auto fillVector = [dst, inPhase](size_t i) { V::Store(dst + i, inPhase); };
  if constexpr (kStream) {
    FillPieces(dst, word, first);
  } else {
    StoreHead<V>(first, fillVector);
  }
  constexpr size_t kPerLine = kLine / B;
  typename V::Reg line[kPerLine];
  for (size_t k = 0; k < kPerLine; ++k) {
    line[k] = V::Splat(WordAtShift(word, first));
  }
  for (size_t i = first; i < end; i += kLine) {
    StoreLine<V, kStream>(dst + i, line);
  }
  if constexpr (kStream) {
    FillPieces(dst + end, WordAtShift(word, end), n - end);
  } else {
    StoreTail<V>(end, n, fillVector);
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
