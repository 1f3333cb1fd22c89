// Run-time choice of the row kernels, as a cascade in priority order.
#include "pixel/row_kernels.h"

namespace brissel {
namespace {

const RowKernels kReference = {"C", SwapRows_C, CopyRow_C, FillWords_C};

#if defined(BRISSEL_HAS_X86_KERNELS)
const RowKernels kSse2 = {"SSE2", SwapRows_SSE2, CopyRow_SSE2, FillWords_SSE2};
const RowKernels kAvx2 = {"AVX2", SwapRows_AVX2, CopyRow_AVX2, FillWords_AVX2};

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

struct KernelTable {
  const RowKernels* sets[3];
  int count;
};

KernelTable DetectKernels() {
  KernelTable table = {{}, 0};
#if defined(BRISSEL_HAS_X86_KERNELS)
  if (HasAvx2()) table.sets[table.count++] = &kAvx2;
  // SSE2 is part of both builds' baseline instruction set.
  table.sets[table.count++] = &kSse2;
#endif
  table.sets[table.count++] = &kReference;
  return table;
}

const KernelTable& Kernels() {
  static const KernelTable table = DetectKernels();
  return table;
}

}  // namespace

RowKernelList AvailableRowKernels() {
  return {Kernels().sets, Kernels().count};
}

const RowKernels& ActiveRowKernels() { return *Kernels().sets[0]; }

}  // namespace brissel
