// Eight pixels a step. Into YC: n = v - offset as 16-bit words, then
// n * q + mulhrs(n, b), with q and b chosen when compiled so that this
// equals the rounded n * 4096 / span for every 8-bit value. Out of YC:
// mulhrs(c, 8 * span) is c * span / 4096 rounded, exactly; the offset is
// added and packing to bytes clamps. Pixels are gathered out of and
// scattered into their 6-byte groups with byte shuffles over the three
// 16-byte registers that hold eight pixels.
//
// This file alone is compiled for SSSE3 (tools/brissel/CMakeLists.txt), and
// only for 64-bit x86; its rows run only where the cascade in
// row_conversions.cpp has found SSSE3. It takes from other headers only
// declarations, the intrinsics and colour.h's constants, so no copy of a
// shared inline function compiled for SSSE3 can stand in for the plain one
// elsewhere.
#include <immintrin.h>

#include <cstring>

#include "tools/brissel/conversion/host_form.h"
#include "tools/brissel/conversion/row_conversions.h"
#include "tools/brissel/formats/colour.h"

namespace brissel::tool {
namespace {

// floor(n / d + 1/2), the rounding of the YC tables.
constexpr int Rounded(int n, int d) {
  const int twice = 2 * n + d;
  return twice >= 0 ? twice / (2 * d) : -((-twice + 2 * d - 1) / (2 * d));
}
constexpr int MulHrs(int a, int b) { return (a * b + (1 << 14)) >> 15; }

struct Scale {
  int offset, q, b;
};

constexpr bool Exact(int offset, int span, int q, int b) {
  for (int v = 0; v < 256; ++v) {
    const int n = v - offset;
    if (n * q + MulHrs(n, b) != Rounded(n * 4096, span)) return false;
  }
  return true;
}

// The multiplier nearest 4096 / span - q that is exact, searched outwards.
constexpr Scale ScaleFor(int offset, int span) {
  const int q = 4096 / span;
  const int nearest = ((4096 - q * span) * 32768 + span / 2) / span;
  for (int step = 0; step < 16; ++step) {
    for (int b : {nearest - step, nearest + step}) {
      if (Exact(offset, span, q, b)) return {offset, q, b};
    }
  }
  return {offset, q, -1};
}

constexpr Scale kLumaScale[2] = {
    ScaleFor(kLimitedRange.lumaBlack, kLimitedRange.lumaSpan),
    ScaleFor(kFullRange.lumaBlack, kFullRange.lumaSpan)};
constexpr Scale kChromaScale[2] = {ScaleFor(kChromaCentre, kLimitedRange.chromaSpan),
                                   ScaleFor(kChromaCentre, kFullRange.chromaSpan)};
static_assert(kLumaScale[0].b >= 0 && kLumaScale[1].b >= 0 && kChromaScale[0].b >= 0 &&
                  kChromaScale[1].b >= 0,
              "no exact multiplier for a YC scale");

// Shuffle masks: for each of 8 result words, which of the 24 words of
// three registers (or of two, for scattering) it takes; -1 for zero.
struct Masks {
  __m128i part[3];
};

Masks MasksFor(const int (&words)[8]) {
  alignas(16) uint8_t bytes[3][16];
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; i < 8; ++i) {
      const bool here = words[i] >= 0 && words[i] / 8 == r;
      bytes[r][2 * i] = here ? static_cast<uint8_t>(2 * (words[i] % 8)) : 0x80;
      bytes[r][2 * i + 1] = here ? static_cast<uint8_t>(2 * (words[i] % 8) + 1) : 0x80;
    }
  }
  Masks m;
  for (int r = 0; r < 3; ++r)
    m.part[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes[r]));
  return m;
}

__m128i Gather(const Masks& m, __m128i a, __m128i b, __m128i c) {
  return _mm_or_si128(
      _mm_or_si128(_mm_shuffle_epi8(a, m.part[0]), _mm_shuffle_epi8(b, m.part[1])),
      _mm_shuffle_epi8(c, m.part[2]));
}

// Word w of eight YC pixels (3 words each) is component w % 3 of pixel w / 3.
// Sources when scattering: words 0-7 Y, 8-15 Cb, 16-23 Cr of the eight.
struct ScatterMasks {
  Masks out[2][3];  // [shiftX][output register]
};

const ScatterMasks& Scatter() {
  static const ScatterMasks masks = [] {
    ScatterMasks s;
    for (int shift = 0; shift < 2; ++shift) {
      for (int r = 0; r < 3; ++r) {
        int words[8];
        for (int i = 0; i < 8; ++i) {
          const int w = 8 * r + i, pixel = w / 3, component = w % 3;
          words[i] = component == 0 ? pixel : 8 * component + (pixel >> shift);
        }
        s.out[shift][r] = MasksFor(words);
      }
    }
    return s;
  }();
  return masks;
}

// Gathering: component c of pixels 0-7, or (for Cb and Cr of 4:2:x) of
// the even pixels 0, 2, 4, 6 with Cr after them.
struct GatherMasks {
  Masks luma, chroma444[2], chroma422;
};

const GatherMasks& Gathering() {
  static const GatherMasks masks = [] {
    GatherMasks g;
    int luma[8], cb[8], cr[8], pairs[8];
    for (int i = 0; i < 8; ++i) {
      luma[i] = 3 * i;
      cb[i] = 3 * i + 1;
      cr[i] = 3 * i + 2;
      pairs[i] = i < 4 ? 3 * (2 * i) + 1 : 3 * (2 * (i - 4)) + 2;
    }
    g.luma = MasksFor(luma);
    g.chroma444[0] = MasksFor(cb);
    g.chroma444[1] = MasksFor(cr);
    g.chroma422 = MasksFor(pairs);
    return g;
  }();
  return masks;
}

__m128i ToYc(__m128i bytesAsWords, const Scale& s) {
  const __m128i n =
      _mm_sub_epi16(bytesAsWords, _mm_set1_epi16(static_cast<int16_t>(s.offset)));
  return _mm_add_epi16(_mm_mullo_epi16(n, _mm_set1_epi16(static_cast<int16_t>(s.q))),
                       _mm_mulhrs_epi16(n, _mm_set1_epi16(static_cast<int16_t>(s.b))));
}

__m128i FromYc(__m128i yc, int span, int offset) {
  return _mm_add_epi16(
      _mm_mulhrs_epi16(yc, _mm_set1_epi16(static_cast<int16_t>(8 * span))),
      _mm_set1_epi16(static_cast<int16_t>(offset)));
}

__m128i Load4(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

void Store4(uint8_t* p, __m128i v) {
  const int32_t word = _mm_cvtsi128_si32(v);
  std::memcpy(p, &word, 4);
}

__m128i Words(__m128i bytes) { return _mm_unpacklo_epi8(bytes, _mm_setzero_si128()); }

void PlanarRowToYcSsse3(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                        int shiftX, int width, bool fullRange, uint8_t* out) {
  const Scale& ls = kLumaScale[fullRange];
  const Scale& cs = kChromaScale[fullRange];
  const Masks* m = Scatter().out[shiftX];
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m128i luma =
        ToYc(Words(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + x))), ls);
    __m128i blue, red;
    if (shiftX == 1) {
      const __m128i both =
          ToYc(Words(_mm_unpacklo_epi32(Load4(cb + x / 2), Load4(cr + x / 2))), cs);
      blue = both;
      red = _mm_srli_si128(both, 8);  // Cr words 0-3 at 8-11: moved to 0-3
    } else {
      blue = ToYc(Words(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x))), cs);
      red = ToYc(Words(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x))), cs);
    }
    uint8_t* o = out + 6 * x;
    for (int r = 0; r < 3; ++r) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * r),
                       Gather(m[r], luma, blue, red));
    }
  }
  PlanarRowToYc(y + x, cb + (x >> shiftX), cr + (x >> shiftX), shiftX, width - x,
                fullRange, out + 6 * x);
}

void YcRowToPlanarSsse3(const uint8_t* in, int width, bool fullRange, int shiftX,
                        uint8_t* y, uint8_t* cb, uint8_t* cr) {
  const CodeRange& range = RangeOf(fullRange);
  const GatherMasks& g = Gathering();
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const uint8_t* p = in + 6 * x;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i luma = FromYc(Gather(g.luma, a, b, c), range.lumaSpan, range.lumaBlack);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(y + x), _mm_packus_epi16(luma, luma));
    if (cb == nullptr) continue;
    if (shiftX == 1) {
      const __m128i both =
          FromYc(Gather(g.chroma422, a, b, c), range.chromaSpan, kChromaCentre);
      const __m128i bytes = _mm_packus_epi16(both, both);
      Store4(cb + x / 2, bytes);
      Store4(cr + x / 2, _mm_srli_si128(bytes, 4));
    } else {
      const __m128i blue =
          FromYc(Gather(g.chroma444[0], a, b, c), range.chromaSpan, kChromaCentre);
      const __m128i red =
          FromYc(Gather(g.chroma444[1], a, b, c), range.chromaSpan, kChromaCentre);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + x), _mm_packus_epi16(blue, blue));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + x), _mm_packus_epi16(red, red));
    }
  }
  YcRowToPlanar(in + 6 * x, width - x, fullRange, shiftX, y + x,
                cb ? cb + (x >> shiftX) : nullptr, cr ? cr + (x >> shiftX) : nullptr);
}

bool TakesYc(HostForm form, ChromaLayout, int, int) { return form == HostForm::kYc; }

void ToYcSsse3(const PlanarFrame& in, HostForm form, bool fullRange, HostImage image,
               int first, int end) {
  ToHostRowsWith(&PlanarRowToYcSsse3, in, form, fullRange, image, first, end);
}

void FromYcSsse3(HostImage image, HostForm form, bool fullRange, int first, int end,
                 PlanarFrame* out) {
  FromHostRowsWith(&YcRowToPlanarSsse3, image, form, fullRange, first, end, out);
}

}  // namespace

const RowConversion kSsse3YcRows = {"SSSE3 YC", &TakesYc, &ToYcSsse3, &FromYcSsse3};

}  // namespace brissel::tool
