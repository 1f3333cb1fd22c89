// Run-time choice of the row kernels, as a cascade in priority order.
#include "pixel/row_kernels.h"

#include <atomic>

namespace brissel {
namespace {

#if defined(BRISSEL_HAS_X86_KERNELS)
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
  if (HasAvx2()) table.sets[table.count++] = &kRowKernelsAvx2;
  table.sets[table.count++] = &kRowKernelsSse2;
#endif
  table.sets[table.count++] = &kRowKernelsC;
  return table;
}

const KernelTable& Kernels() {
  static const KernelTable table = DetectKernels();
  return table;
}

// Set only by UseRowKernels; null means the best set.
std::atomic<const RowKernels*> gChosen{nullptr};

}  // namespace

const RowKernels kRowKernelsC = {"C",        SwapRows_C, CopyRow_C,
                                 FillWords_C, CopyRow_C,  FillWords_C};

RowKernelList AvailableRowKernels() {
  return {Kernels().sets, Kernels().count};
}

const RowKernels& ActiveRowKernels() {
  const RowKernels* chosen = gChosen.load(std::memory_order_relaxed);
  return chosen != nullptr ? *chosen : *Kernels().sets[0];
}

void UseRowKernels(const RowKernels* kernels) {
  gChosen.store(kernels, std::memory_order_relaxed);
}

}  // namespace brissel
