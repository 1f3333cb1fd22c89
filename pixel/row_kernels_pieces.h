// Short pieces shared by the vector kernels: the runs below one vector.
// Fixed-size memcpy compiles to single unaligned moves. Everything here has
// internal linkage, because each instruction-set file compiles it with its
// own target flags and no copy may stand in for another's.
#ifndef BRISSEL_PIXEL_ROW_KERNELS_PIECES_H
#define BRISSEL_PIXEL_ROW_KERNELS_PIECES_H

#include <cstdint>
#include <cstring>

namespace brissel {
namespace {
namespace pieces {

template <size_t kBytes>
inline void SwapPiece(uint8_t* a, uint8_t* b) {
  uint8_t x[kBytes], y[kBytes];
  std::memcpy(x, a, kBytes);
  std::memcpy(y, b, kBytes);
  std::memcpy(a, y, kBytes);
  std::memcpy(b, x, kBytes);
}

// Exchanges n < 32 bytes in pieces of 16, 8, 4, 2 and 1, one per bit of n.
inline void SwapUnder32(uint8_t* a, uint8_t* b, size_t n) {
  if (n & 16) {
    SwapPiece<16>(a, b);
    a += 16;
    b += 16;
  }
  if (n & 8) {
    SwapPiece<8>(a, b);
    a += 8;
    b += 8;
  }
  if (n & 4) {
    SwapPiece<4>(a, b);
    a += 4;
    b += 4;
  }
  if (n & 2) {
    SwapPiece<2>(a, b);
    a += 2;
    b += 2;
  }
  if (n & 1) SwapPiece<1>(a, b);
}

// Copies n < 16 bytes in pieces of 8, 4, 2 and 1.
inline void CopyUnder16(uint8_t* dst, const uint8_t* src, size_t n) {
  if (n & 8) {
    std::memcpy(dst, src, 8);
    dst += 8;
    src += 8;
  }
  if (n & 4) {
    std::memcpy(dst, src, 4);
    dst += 4;
    src += 4;
  }
  if (n & 2) {
    std::memcpy(dst, src, 2);
    dst += 2;
    src += 2;
  }
  if (n & 1) *dst = *src;
}

// Writes n < 16 bytes of a pattern whose 8 bytes start in phase with dst.
inline void FillUnder16(uint8_t* dst, uint64_t pattern, size_t n) {
  if (n & 8) {
    std::memcpy(dst, &pattern, 8);
    dst += 8;
  }
  if (n & 4) {
    std::memcpy(dst, &pattern, 4);
    dst += 4;
  }
  if (n & 2) {
    std::memcpy(dst, &pattern, 2);
    dst += 2;
  }
  if (n & 1) std::memcpy(dst, &pattern, 1);
}

// Four copies of a 16-bit word in memory order, ready for FillUnder16.
inline uint64_t RepeatWord(uint16_t word) {
  uint64_t pattern;
  const uint16_t words[4] = {word, word, word, word};
  std::memcpy(&pattern, words, 8);
  return pattern;
}

}  // namespace pieces
}  // namespace
}  // namespace brissel

#endif  // BRISSEL_PIXEL_ROW_KERNELS_PIECES_H
