// Run-time choice of the row kernels: one table, the cascade, in priority
// order, each set beside every feature it needs; the routines use the first
// set whose features the processor and the system have.
//
// The choice lives in constant-initialised atomics at namespace scope and is
// made on first use: no guarded function-local static, which would take the
// C++ runtime's lock (heap and synchronisation objects on the host's threads)
// the first time a frame is processed. Racing first uses agree on the result,
// and the sets are constant data, so relaxed order suffices.
#include "pixel/row_kernels.h"

#include <atomic>

#if defined(BRISSEL_HAS_X86_KERNELS)
#include <cpuid.h>
#endif

namespace brissel {

const RowKernels kRowKernelsC = {"C",         SwapRows_C, CopyRow_C,
                                 FillWords_C, CopyRow_C,  FillWords_C};

namespace {

// Each set needs all that the next one needs and more, so that the sets a
// processor runs are the end of the cascade from its first on, and a build
// limited to one set's features (below) chooses that set.
constexpr KernelCascadeEntry kCascade[] = {
#if defined(BRISSEL_HAS_X86_KERNELS)
    {kRowKernelsAvx2, kCpuAvx2 | kCpuYmmState | kCpuSse2},
    {kRowKernelsSse2, kCpuSse2},
#endif
    {kRowKernelsC, 0},
};
constexpr int kSetCount = sizeof kCascade / sizeof kCascade[0];

constexpr bool EachNeedsMoreThanTheNext() {
  for (int i = 0; i + 1 < kSetCount; ++i) {
    const uint32_t next = kCascade[i + 1].needs;
    if ((kCascade[i].needs & next) != next || kCascade[i].needs == next) return false;
  }
  return kCascade[kSetCount - 1].needs == 0;
}
static_assert(EachNeedsMoreThanTheNext(),
              "each set must need more than the next, and the last nothing");

constexpr int FirstWithin(uint32_t features) {
  int place = 0;
  while ((kCascade[place].needs & ~features) != 0) ++place;
  return place;
}

constexpr uint32_t NeedsOf(const RowKernels* set) {
  for (const KernelCascadeEntry& entry : kCascade) {
    if (entry.set == set) return entry.needs;
  }
  return ~0u;
}

// Test builds of the plug-in file name a set here (kRowKernelsSse2, say):
// the file then uses no feature that set does not need, so that the
// routines inside it can be run on every set. The shipped file may use all
// that the best set needs.
#if !defined(BRISSEL_ROW_KERNELS_AT_MOST)
#define BRISSEL_ROW_KERNELS_AT_MOST (*kCascade[0].set)
#endif
constexpr uint32_t kBuildFeatures = NeedsOf(&BRISSEL_ROW_KERNELS_AT_MOST);
static_assert(kBuildFeatures != ~0u, "the named kernel set is not in the cascade");

#if defined(BRISSEL_HAS_X86_KERNELS)
// The register state the system saves across thread switches (XCR0), or
// none where it does not say.
unsigned SavedRegisterState(unsigned leaf1Ecx) {
  if (!(leaf1Ecx & bit_OSXSAVE)) return 0;
  unsigned xcr0, xcr0High;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  return xcr0;
}

uint32_t ReadFeatures() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
  uint32_t features = 0;
  if (d & bit_SSE2) features |= kCpuSse2;
  // XCR0 bits 1 and 2: the 16-byte and 32-byte register halves.
  if ((SavedRegisterState(c) & 0x6) == 0x6) features |= kCpuYmmState;
  const bool avx = (c & bit_AVX) != 0;
  if (avx && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2)) {
    features |= kCpuAvx2;
  }
  return features;
}
#else
uint32_t ReadFeatures() { return 0; }
#endif

// Place in kCascade of the set the routines use; -1 until the first use.
std::atomic<int> gChoice{-1};

int Choice() {
  int choice = gChoice.load(std::memory_order_relaxed);
  if (choice < 0) {
    choice = FirstWithin(ReadFeatures() & kBuildFeatures);
    gChoice.store(choice, std::memory_order_relaxed);
  }
  return choice;
}

}  // namespace

const RowKernels& ActiveRowKernels() { return *kCascade[Choice()].set; }

#if defined(BRISSEL_ROW_KERNELS_SETTABLE)
namespace {

// The cascade's sets alone, for AvailableRowKernels.
struct CascadeSets {
  const RowKernels* sets[kSetCount];
};
constexpr CascadeSets SetsOfCascade() {
  CascadeSets all = {};
  for (int i = 0; i < kSetCount; ++i) all.sets[i] = kCascade[i].set;
  return all;
}
constexpr CascadeSets kSets = SetsOfCascade();

}  // namespace

RowKernelList AvailableRowKernels() {
  const int best = FirstWithin(ReadFeatures() & kBuildFeatures);
  return {kSets.sets + best, kSetCount - best};
}

void UseRowKernels(const RowKernels* kernels) {
  const uint32_t allowed = kernels != nullptr ? NeedsOf(kernels) : kBuildFeatures;
  gChoice.store(FirstWithin(ReadFeatures() & kBuildFeatures & allowed),
                std::memory_order_relaxed);
}
#endif

}  // namespace brissel
