// SSE2 and AVX2 row kernels. SSE2 is the baseline of both builds; the AVX2
// functions are compiled for AVX2 alone and only called where the processor
// has it. Loads and stores are unaligned: on these processors they cost the
// same as aligned ones when the address happens to be aligned.
#include "pixel/row_kernels.h"

#if defined(BRISSEL_HAS_X86_KERNELS)

#include <immintrin.h>

#include "pixel/row_kernels_pieces.h"

namespace brissel {

using pieces::CopyUnder16;
using pieces::FillUnder16;
using pieces::RepeatWord;
using pieces::SwapUnder16;

namespace {

inline __m128i Load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store16(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

}  // namespace

void SwapRows_SSE2(uint8_t* a, uint8_t* b, size_t n) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m128i a0 = Load16(a + i), a1 = Load16(a + i + 16);
    const __m128i b0 = Load16(b + i), b1 = Load16(b + i + 16);
    Store16(a + i, b0);
    Store16(a + i + 16, b1);
    Store16(b + i, a0);
    Store16(b + i + 16, a1);
  }
  if (i + 16 <= n) {
    const __m128i a0 = Load16(a + i), b0 = Load16(b + i);
    Store16(a + i, b0);
    Store16(b + i, a0);
    i += 16;
  }
  SwapUnder16(a + i, b + i, n - i);
}

void CopyRow_SSE2(uint8_t* dst, const uint8_t* src, size_t n) {
  if (n < 16) return CopyUnder16(dst, src, n);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) Store16(dst + i, Load16(src + i));
  // A copy may write a byte twice: finish with the last 16 bytes.
  if (i < n) Store16(dst + n - 16, Load16(src + n - 16));
}

void FillWords_SSE2(uint8_t* dst, uint16_t word, size_t words) {
  const size_t n = words * 2;
  if (n < 16) return FillUnder16(dst, RepeatWord(word), n);
  const __m128i v = _mm_set1_epi16(static_cast<short>(word));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) Store16(dst + i, v);
  // n is even, so the last 16 bytes start in phase with the pattern.
  if (i < n) Store16(dst + n - 16, v);
}

namespace {

__attribute__((target("avx2"))) inline __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) inline void Store32(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

}  // namespace

__attribute__((target("avx2"))) void SwapRows_AVX2(uint8_t* a, uint8_t* b,
                                                   size_t n) {
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m256i a0 = Load32(a + i), a1 = Load32(a + i + 32);
    const __m256i b0 = Load32(b + i), b1 = Load32(b + i + 32);
    Store32(a + i, b0);
    Store32(a + i + 32, b1);
    Store32(b + i, a0);
    Store32(b + i + 32, a1);
  }
  if (i + 32 <= n) {
    const __m256i a0 = Load32(a + i), b0 = Load32(b + i);
    Store32(a + i, b0);
    Store32(b + i, a0);
    i += 32;
  }
  if (i + 16 <= n) {
    const __m128i a0 = Load16(a + i), b0 = Load16(b + i);
    Store16(a + i, b0);
    Store16(b + i, a0);
    i += 16;
  }
  SwapUnder16(a + i, b + i, n - i);
  _mm256_zeroupper();
}

__attribute__((target("avx2"))) void CopyRow_AVX2(uint8_t* dst,
                                                  const uint8_t* src,
                                                  size_t n) {
  if (n < 32) return CopyRow_SSE2(dst, src, n);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) Store32(dst + i, Load32(src + i));
  if (i < n) Store32(dst + n - 32, Load32(src + n - 32));
  _mm256_zeroupper();
}

__attribute__((target("avx2"))) void FillWords_AVX2(uint8_t* dst,
                                                    uint16_t word,
                                                    size_t words) {
  const size_t n = words * 2;
  if (n < 32) return FillWords_SSE2(dst, word, words);
  const __m256i v = _mm256_set1_epi16(static_cast<short>(word));
  size_t i = 0;
  for (; i + 32 <= n; i += 32) Store32(dst + i, v);
  if (i < n) Store32(dst + n - 32, v);
  _mm256_zeroupper();
}

}  // namespace brissel

#endif  // BRISSEL_HAS_X86_KERNELS
