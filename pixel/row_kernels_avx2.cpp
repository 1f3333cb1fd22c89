// The AVX2 row kernels: 32-byte vectors. This file alone is compiled for
// AVX2, and its kernels run only where the processor has it.
#include "pixel/row_kernels.h"

#if defined(BRISSEL_HAS_X86_KERNELS)

#include "pixel/row_kernels_avx2_vector.h"
#include "pixel/row_kernels_simd.h"

namespace brissel {

const RowKernels kRowKernelsAvx2 = simd::KernelSet<Avx2Vector>("AVX2");

}  // namespace brissel

#endif  // BRISSEL_HAS_X86_KERNELS
