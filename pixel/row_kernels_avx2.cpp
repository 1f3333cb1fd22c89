// The AVX2 row kernels: 32-byte vectors. This file alone is compiled for
// AVX2, and its kernels run only where the processor has it.
#include "pixel/row_kernels.h"

#if defined(BRISSEL_HAS_X86_KERNELS)

#include <immintrin.h>

#include "pixel/row_kernels_simd.h"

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

const RowKernels kRowKernelsAvx2 = simd::KernelSet<Avx2Vector>("AVX2");

}  // namespace brissel

#endif  // BRISSEL_HAS_X86_KERNELS
