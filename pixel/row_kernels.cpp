// Run-time choice of the row kernels, as a cascade in priority order.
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

// Every set this build has, best first; the plain reference last.
constexpr const RowKernels* kEverySet[] = {
#if defined(BRISSEL_HAS_X86_KERNELS)
    &kRowKernelsAvx512, &kRowKernelsAvx2, &kRowKernelsSse2Strings, &kRowKernelsSse2,
#endif
    &kRowKernelsC};
constexpr int kSetCount = sizeof kEverySet / sizeof kEverySet[0];

constexpr int PlaceOf(const RowKernels* set) {
  int place = 0;
  while (place < kSetCount && kEverySet[place] != set) ++place;
  return place;
}

// Test builds of the plug-in file name a set here (kRowKernelsSse2, say) to
// start the cascade at it, so that the routines inside the file can be run
// on every set; the shipped file starts at the best.
#if !defined(BRISSEL_FIRST_ROW_KERNELS)
#define BRISSEL_FIRST_ROW_KERNELS (*kEverySet[0])
#endif
constexpr int kFirstPlace = PlaceOf(&BRISSEL_FIRST_ROW_KERNELS);
static_assert(kFirstPlace < kSetCount, "the first kernel set is not in the cascade");

#if defined(BRISSEL_HAS_X86_KERNELS)
// The register state the system saves across thread switches (XCR0), or
// none where it does not say.
unsigned SavedRegisterState() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
  if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return 0;
  unsigned xcr0, xcr0High;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  return xcr0;
}

// Leaf 7's feature bits in EBX.
unsigned ExtendedFeatures() {
  unsigned a, b, c, d;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return 0;
  return b;
}

// AVX2 needs the instructions and a system that saves the 32-byte registers
// (XCR0 bits 1 and 2).
bool HasAvx2() {
  return (SavedRegisterState() & 0x6) == 0x6 && (ExtendedFeatures() & bit_AVX2) != 0;
}

// AVX-512's foundation, on top of AVX2, with a system that saves the mask
// and 64-byte registers too (XCR0 bits 5 to 7).
bool HasAvx512() {
  return HasAvx2() && (SavedRegisterState() & 0xe6) == 0xe6 &&
         (ExtendedFeatures() & bit_AVX512F) != 0;
}

// Enhanced string moves and stores (ERMS, leaf 7, EBX bit 9): the processor
// says its string copy and fill are as fast as its best loop.
bool HasFastStrings() { return (ExtendedFeatures() & (1u << 9)) != 0; }
#endif

// SSE2 is the baseline of both builds, and the plain set runs anywhere.
bool Runs(const RowKernels* set) {
#if defined(BRISSEL_HAS_X86_KERNELS)
  if (set == &kRowKernelsAvx512) return HasAvx512();
  if (set == &kRowKernelsAvx2) return HasAvx2();
  if (set == &kRowKernelsSse2Strings) return HasFastStrings();
#else
  (void)set;
#endif
  return true;
}

int DetectBest() {
  int best = kFirstPlace;
  while (!Runs(kEverySet[best])) ++best;
  return best;
}

// Index in kEverySet of the best set this processor runs; -1 until asked.
std::atomic<int> gBest{-1};
// Set only by UseRowKernels; null means the best set.
std::atomic<const RowKernels*> gChosen{nullptr};

int Best() {
  int best = gBest.load(std::memory_order_relaxed);
  if (best < 0) {
    best = DetectBest();
    gBest.store(best, std::memory_order_relaxed);
  }
  return best;
}

}  // namespace

RowKernelList AvailableRowKernels() {
  const int best = Best();
  return {kEverySet + best, kSetCount - best};
}

const RowKernels& ActiveRowKernels() {
  const RowKernels* chosen = gChosen.load(std::memory_order_relaxed);
  return chosen != nullptr ? *chosen : *kEverySet[Best()];
}

void UseRowKernels(const RowKernels* kernels) {
  gChosen.store(kernels, std::memory_order_relaxed);
}

}  // namespace brissel
