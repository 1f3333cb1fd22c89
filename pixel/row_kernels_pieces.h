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

// One piece of kBytes when that bit of n is set, the pointers moved past it.
// The runs below are one such step for each bit, largest first.
template <size_t kBytes>
inline void SwapPieceIfSet(size_t n, uint8_t*& a, uint8_t*& b) {
  if ((n & kBytes) == 0) return;
  SwapPiece<kBytes>(a, b);
  a += kBytes;
  b += kBytes;
}

template <size_t kBytes>
inline void CopyPieceIfSet(size_t n, uint8_t*& dst, const uint8_t*& src) {
  if ((n & kBytes) == 0) return;
  std::memcpy(dst, src, kBytes);
  dst += kBytes;
  src += kBytes;
}

template <size_t kBytes>
inline void FillPieceIfSet(size_t n, uint8_t*& dst, uint64_t pattern) {
  if ((n & kBytes) == 0) return;
  std::memcpy(dst, &pattern, kBytes);
  dst += kBytes;
}

// Exchanges n < 32 bytes in pieces of 16, 8, 4, 2 and 1, one per bit of n.
inline void SwapUnder32(uint8_t* a, uint8_t* b, size_t n) {
  SwapPieceIfSet<16>(n, a, b);
  SwapPieceIfSet<8>(n, a, b);
  SwapPieceIfSet<4>(n, a, b);
  SwapPieceIfSet<2>(n, a, b);
  SwapPieceIfSet<1>(n, a, b);
}

// Copies n < 16 bytes in pieces of 8, 4, 2 and 1.
inline void CopyUnder16(uint8_t* dst, const uint8_t* src, size_t n) {
  CopyPieceIfSet<8>(n, dst, src);
  CopyPieceIfSet<4>(n, dst, src);
  CopyPieceIfSet<2>(n, dst, src);
  CopyPieceIfSet<1>(n, dst, src);
}

// Writes n < 16 bytes of a pattern whose 8 bytes start in phase with dst.
inline void FillUnder16(uint8_t* dst, uint64_t pattern, size_t n) {
  FillPieceIfSet<8>(n, dst, pattern);
  FillPieceIfSet<4>(n, dst, pattern);
  FillPieceIfSet<2>(n, dst, pattern);
  FillPieceIfSet<1>(n, dst, pattern);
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
