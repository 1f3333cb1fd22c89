// The SSE2 row kernels: 16-byte vectors, the baseline of both builds.
#include "pixel/row_kernels.h"

#if defined(BRISSEL_HAS_X86_KERNELS)

#include <emmintrin.h>

#include "pixel/row_kernels_simd.h"

namespace brissel {
namespace {

struct Sse2Vector {
  using Reg = __m128i;
  // Four vectors make one 64-byte line; CopyShort's overlapping 16-byte moves need a wider vector,
  // so shorter copies go straight to pieces.
  static constexpr size_t kBytes = 16;
  static Reg Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static void Store(uint8_t* p, Reg v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
  // Faults unless p is a multiple of 16.
  static void StoreAligned(uint8_t* p, Reg v) {
    _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
  }
  // Same alignment rule; weakly ordered, hence the fence in FinishStreamingStores.
  static void Stream(uint8_t* p, Reg v) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
  }
  // The cast keeps the bits: 0x8010 repeats as bytes 10 80.
  static Reg Splat(uint16_t word) { return _mm_set1_epi16(static_cast<short>(word)); }
};

}  // namespace

// Constant-initialised, so usable during other files' static initialisation.
const RowKernels kRowKernelsSse2 = simd::KernelSet<Sse2Vector>("SSE2");

}  // namespace brissel

#endif  // BRISSEL_HAS_X86_KERNELS
