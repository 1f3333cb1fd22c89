// The AVX-512 row kernels: the AVX2 set but for the exchange of rows that
// lie differently on their cache lines, which goes in 64-byte vectors. This
// file alone is compiled for AVX-512 (foundation instructions only), and
// its kernels run only where the processor and the system have it.
//
// Measured on a processor with AVX-512, hot frames, against the AVX2 set:
// YUY2 720p and 1080p flips with rows 3 pixels past the width, at 4 and 8
// threads, took 1.07 to 1.15 of the read-and-write-back floor in 64-byte
// vectors, 1.15 to 1.24 in 32-byte ones. Everything else went the other
// way or ran alike: the 32-byte line loop exchanged rows that lie alike in
// 0.87 to 0.93 of the floor, 64-byte vectors in 1.02 to 1.17; 1080p YC
// compositions at one thread took 1.01 to 1.09 of the fastest copy of
// their output with 64-byte copies and fills, 0.87 to 0.97 with 32-byte
// ones, and most other compositions ran a few percent faster in 32-byte
// ones too.
//
// Nor do the string copy and fill (row_kernels_simd.h) earn a place here,
// though this processor has fast short strings (FSRM) as well as ERMS.
// Compositions, flip off and on, 720p to 2160p, 1 to 8 threads, time over
// the fastest copy of the output, geometric mean of two processes each,
// against this set's vectors: with both, cold 0.97 against 0.94 and hot
// 0.97 against 0.98 (YC hot 0.83 against 0.87, but the flipped YUY2 720p
// one with rows 3 pixels past the width, one thread, cold, 1.25 and 1.27
// against 0.90 and 0.96); with the string copy alone, cold 0.94 against
// 0.95 and hot 0.98 against 0.97 (the flipped YUY2 1080p one, one thread,
// hot, 1.13 in both processes against 0.97). The same code in two
// processes differed by up to 0.015.
#include "pixel/row_kernels.h"

#if defined(BRISSEL_HAS_X86_KERNELS)

#include <immintrin.h>

#include "pixel/row_kernels_avx2_vector.h"
#include "pixel/row_kernels_simd.h"

namespace brissel {
namespace {

// What the exchange needs of a vector type (see row_kernels_simd.h).
struct Avx512Vector {
  using Reg = __m512i;
  static constexpr size_t kBytes = 64;
  static Reg Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
  static void Store(uint8_t* p, Reg v) { _mm512_storeu_si512(p, v); }
};

}  // namespace

const RowKernels kRowKernelsAvx512 = simd::KernelSet<Avx2Vector, Avx512Vector>("AVX512");

}  // namespace brissel

#endif  // BRISSEL_HAS_X86_KERNELS
