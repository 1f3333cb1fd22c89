// Plain C row kernels: the reference every faster kernel is held to.
#include "pixel/row_kernels.h"

namespace brissel {

void SwapRows_C(uint8_t* a, uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

void CopyRow_C(uint8_t* dst, const uint8_t* src, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = src[i];
}

void FillWords_C(uint8_t* dst, uint16_t word, size_t words) {
  const uint8_t low = static_cast<uint8_t>(word & 0xFF);
  const uint8_t high = static_cast<uint8_t>(word >> 8);
  for (size_t i = 0; i < words; ++i) {
    dst[2 * i] = low;
    dst[2 * i + 1] = high;
  }
}

}  // namespace brissel
