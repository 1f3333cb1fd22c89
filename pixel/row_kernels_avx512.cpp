// The AVX-512 row kernels: 64-byte vectors, one a cache line. This file
// alone is compiled for AVX-512 (foundation instructions only), and its
// kernels run only where the processor and the system have it.
//
// The exchange of rows that lie alike on their lines keeps the 32-byte line
// loop (see SwapRows): on a processor with AVX-512, hot YUY2 720p and
// 1080p flips at 4 and 8 threads took 0.87 to 0.93 of the
// read-and-write-back floor with it, 1.02 to 1.17 with 64-byte vectors.
// Rows off the line boundaries went the other way: the same flips with
// rows 3 pixels past the width took 1.07 to 1.15 of the floor in 64-byte
// vectors, 1.15 to 1.24 in 32-byte ones. Compositions ran alike in both
// widths.
#include "pixel/row_kernels.h"

#if defined(BRISSEL_HAS_X86_KERNELS)

#include <immintrin.h>

#include "pixel/row_kernels_avx2_vector.h"
#include "pixel/row_kernels_simd.h"

namespace brissel {
namespace {

struct Avx512Vector {
  using Reg = __m512i;
  static constexpr size_t kBytes = 64;
  static Reg Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
  static void Store(uint8_t* p, Reg v) { _mm512_storeu_si512(p, v); }
  static void StoreAligned(uint8_t* p, Reg v) { _mm512_store_si512(p, v); }
  static void Stream(uint8_t* p, Reg v) {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(p), v);
  }
  static Reg Splat(uint16_t word) { return _mm512_set1_epi16(static_cast<short>(word)); }
};

}  // namespace

const RowKernels kRowKernelsAvx512 = simd::KernelSet<Avx2Vector, Avx512Vector>("AVX512");

}  // namespace brissel

#endif  // BRISSEL_HAS_X86_KERNELS
