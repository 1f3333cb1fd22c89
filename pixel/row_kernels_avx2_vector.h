// The 32-byte vector of the AVX2 kernels, for the files compiled for AVX2
// or more (row_kernels_avx2.cpp, row_kernels_avx512.cpp); the interface is
// the one row_kernels_simd.h describes. Internal linkage, for the reason
// given in row_kernels_pieces.h.
#ifndef BRISSEL_PIXEL_ROW_KERNELS_AVX2_VECTOR_H
#define BRISSEL_PIXEL_ROW_KERNELS_AVX2_VECTOR_H

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace brissel {
namespace {

struct Avx2Vector {
  using Reg = __m256i;
  static constexpr size_t kBytes = 32;
  static Reg Load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static void Store(uint8_t* p, Reg v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  }
  static void StoreAligned(uint8_t* p, Reg v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
  }
  static void Stream(uint8_t* p, Reg v) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
  }
  static Reg Splat(uint16_t word) { return _mm256_set1_epi16(static_cast<short>(word)); }
};

}  // namespace
}  // namespace brissel

#endif  // BRISSEL_PIXEL_ROW_KERNELS_AVX2_VECTOR_H
