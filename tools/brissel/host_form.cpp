/*
 * Converts pictures a row at a time between 8-bit planes and packed host pixels. ToHostForm and
 * FromHostForm find where each row starts and pass it to the row routine for the form; the YC ones
 * go through the component functions and RoundedQuotient. Both directions share one rounding rule
 * and the same CodeRange values, so changing one side alone breaks the exact round trip. The
 * fullRange choice matters to YC only; YUY2 bytes are carried unscaled.
 */
#include "tools/brissel/host_form.h"

#include <algorithm>

namespace brissel::tool {
namespace {

constexpr int kYcWhite = 4096;  // YC luma of white; chroma spans +-half of it

// The 8-bit code values that YC's ends stand for.
struct CodeRange {
  int lumaBlack;
  int lumaSpan;    // white minus black
  int chromaSpan;  // from the lowest to the highest chroma
};
constexpr CodeRange kLimited = {16, 219, 224};
constexpr CodeRange kFull = {0, 255, 255};
constexpr int kChromaCentre = 128;

const CodeRange& RangeOf(bool fullRange) { return fullRange ? kFull : kLimited; }

// n / d rounded to the nearest whole number, halves upwards; d > 0.
int RoundedQuotient(int64_t n, int64_t d) {
  // Adding d to 2n and flooring by 2d rounds halves up. Division truncates towards zero, so a
  // negative sum is negated, divided with its quotient rounded up, and negated again: -3 / 2 gives
  // twice = -4, then -(7 / 4) = -1.
  const int64_t twice = 2 * n + d;
  const int64_t q = twice >= 0 ? twice / (2 * d) : -((-twice + 2 * d - 1) / (2 * d));
  return static_cast<int>(q);
}

uint8_t ClampToByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

void PutWord(uint8_t* at, int value) {
  at[0] = static_cast<uint8_t>(value & 0xff);
  at[1] = static_cast<uint8_t>((value >> 8) & 0xff);
}

int16_t GetWord(const uint8_t* at) {
  // The cast to int16_t restores the sign: PutWord stores -299 as the bytes 213 and 254, which
  // join to 65237 and read back as -299.
  return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

}  // namespace

const char* NameOf(HostForm form) { return form == HostForm::kYuy2 ? "YUY2" : "YC"; }
int32_t PixelSizeOf(HostForm form) { return form == HostForm::kYuy2 ? 2 : 6; }
ChromaLayout OutputLayoutOf(HostForm form) {
  return form == HostForm::kYuy2 ? ChromaLayout::k422 : ChromaLayout::k444;
}

int16_t YcLuma(uint8_t y, bool fullRange) {
  const CodeRange& r = RangeOf(fullRange);
  // Codes below black go negative instead of being clamped: limited-range 0 gives -65536 / 219,
  // rounded to -299, and LumaOfYc turns that back into 0.
  return static_cast<int16_t>(RoundedQuotient((y - r.lumaBlack) * kYcWhite, r.lumaSpan));
}

int16_t YcChroma(uint8_t c, bool fullRange) {
  const CodeRange& r = RangeOf(fullRange);
  return static_cast<int16_t>(RoundedQuotient((c - kChromaCentre) * kYcWhite, r.chromaSpan));
}

uint8_t LumaOfYc(int16_t y, bool fullRange) {
  const CodeRange& r = RangeOf(fullRange);
  // YC words can lie beyond what a byte holds, hence the clamp: limited-range 8192 comes to 16 +
  // 438 = 454 and is stored as 255.
  return ClampToByte(r.lumaBlack + RoundedQuotient(int64_t{y} * r.lumaSpan, kYcWhite));
}

uint8_t ChromaOfYc(int16_t c, bool fullRange) {
  const CodeRange& r = RangeOf(fullRange);
  return ClampToByte(kChromaCentre + RoundedQuotient(int64_t{c} * r.chromaSpan, kYcWhite));
}

void PlanarRowToYc(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                   int shiftX, int width, bool fullRange, uint8_t* out) {
  for (int x = 0; x < width; ++x, out += 6) {
    PutWord(out, YcLuma(y[x], fullRange));
    PutWord(out + 2, YcChroma(cb[x >> shiftX], fullRange));
    PutWord(out + 4, YcChroma(cr[x >> shiftX], fullRange));
  }
}

void PlanarRowToYuy2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                     int shiftX, int width, uint8_t* out) {
  // The chroma of pixel pair k: sample k when already subsampled, else the
  // rounded mean of the pair's two samples (one at an odd width's end).
  const auto pairChroma = [shiftX, width](const uint8_t* c, int k) {
    if (shiftX == 1) return c[k];
    const int second = std::min(2 * k + 1, width - 1);
    return static_cast<uint8_t>((c[2 * k] + c[second] + 1) >> 1);
  };
  for (int x = 0; x < width; ++x, out += 2) {
    out[0] = y[x];
    out[1] = pairChroma((x & 1) ? cr : cb, x >> 1);
  }
}

void YcRowToPlanar(const uint8_t* in, int width, bool fullRange, uint8_t* y,
                   uint8_t* cb, uint8_t* cr) {
  for (int x = 0; x < width; ++x, in += 6) {
    y[x] = LumaOfYc(GetWord(in), fullRange);
    cb[x] = ChromaOfYc(GetWord(in + 2), fullRange);
    cr[x] = ChromaOfYc(GetWord(in + 4), fullRange);
  }
}

void Yuy2RowToPlanar(const uint8_t* in, int width, uint8_t* y, uint8_t* cb,
                     uint8_t* cr) {
  for (int x = 0; x < width; ++x, in += 2) {
    y[x] = in[0];
    ((x & 1) ? cr : cb)[x >> 1] = in[1];
  }
  // The last column of an odd row carries Cb but no Cr, so the loop leaves cr[last] unset; at
  // width 5, cr[2] copies cr[1].
  if (width & 1) {
    const int last = width >> 1;
    cr[last] = last > 0 ? cr[last - 1] : kChromaCentre;
  }
}

void ToHostForm(const PlanarFrame& in, HostForm form, bool fullRange,
                uint8_t* image, size_t stride) {
  const ChromaShift shift = ShiftOf(in.layout);
  const size_t chromaStride = static_cast<size_t>(in.chromaWidth());
  for (int row = 0; row < in.height; ++row) {
    const uint8_t* y = in.y.data() + static_cast<size_t>(row) * in.width;
    // With a shift.y of 1, rows 6 and 7 both read chroma row 3, which repeats it in the host
    // image.
    const size_t chromaRow = static_cast<size_t>(row >> shift.y) * chromaStride;
    const uint8_t* cb = in.cb.data() + chromaRow;
    const uint8_t* cr = in.cr.data() + chromaRow;
    uint8_t* out = image + static_cast<size_t>(row) * stride;
    if (form == HostForm::kYuy2) {
      PlanarRowToYuy2(y, cb, cr, shift.x, in.width, out);
    } else {
      PlanarRowToYc(y, cb, cr, shift.x, in.width, fullRange, out);
    }
  }
}

void FromHostForm(const uint8_t* image, size_t stride, int width, int height,
                  HostForm form, bool fullRange, PlanarFrame* out) {
  // Reshape comes first because chromaWidth() and the plane pointers below depend on the new size.
  // Neither output layout subsamples rows, so chroma uses the picture's row number directly.
  out->Reshape(width, height, OutputLayoutOf(form));
  const size_t chromaStride = static_cast<size_t>(out->chromaWidth());
  for (int row = 0; row < height; ++row) {
    const uint8_t* in = image + static_cast<size_t>(row) * stride;
    uint8_t* y = out->y.data() + static_cast<size_t>(row) * width;
    uint8_t* cb = out->cb.data() + static_cast<size_t>(row) * chromaStride;
    uint8_t* cr = out->cr.data() + static_cast<size_t>(row) * chromaStride;
    if (form == HostForm::kYuy2) {
      Yuy2RowToPlanar(in, width, y, cb, cr);
    } else {
      YcRowToPlanar(in, width, fullRange, y, cb, cr);
    }
  }
}

}  // namespace brissel::tool
