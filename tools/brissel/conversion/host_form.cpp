/*
 * Converts pictures row by row between 8-bit planes and the packed pixels of a host.
 * ToHostRowsWith and FromHostRowsWith work out where each row's luma, chroma and host bytes lie,
 * then call a row routine chosen by form. YUY2 bytes are moved without scaling, while YC values
 * come from lookup tables on the way in and from rounded arithmetic on the way out. The YC routine
 * is a parameter, so another one can share these loops; kPlainRows binds them to the scalar
 * routines here. The only shared state is the pair of tables, which are not changed once built.
 */
#include "tools/brissel/conversion/host_form.h"

#include <algorithm>

#include "host/pixel_forms.h"
#include "tools/brissel/conversion/row_conversions.h"
#include "tools/brissel/formats/colour.h"

namespace brissel::tool {
namespace {

constexpr int kYcWhite = 4096;  // YC luma of white; chroma spans +-half of it

// n / d rounded to the nearest whole number, halves upwards; d > 0.
int RoundedQuotient(int n, int d) {
  const int twice = 2 * n + d;
  // Integer division cuts towards zero, so a negative numerator is rounded away from zero to get a
  // floor. For n = -7 and d = 4, twice is -10 and the result is -(17 / 8) = -2; plain division
  // would give -1.
  return twice >= 0 ? twice / (2 * d) : -((-twice + 2 * d - 1) / (2 * d));
}

// n / 4096 rounded the same way; the shift floors, as the division above.
int RoundedPer4096(int n) { return (2 * n + kYcWhite) >> 13; }

// YC luma and chroma of every 8-bit value, for one range.
struct YcTable {
  int16_t luma[256];
  int16_t chroma[256];
};

YcTable MakeTable(const CodeRange& r) {
  YcTable table;
  for (int v = 0; v < 256; ++v) {
    // Codes beyond black and white are kept, not clamped, so they survive the trip back: in
    // limited range 0 becomes -299 and 255 becomes 4470, both well within 16 bits.
    table.luma[v] =
        static_cast<int16_t>(RoundedQuotient((v - r.lumaBlack) * kYcWhite, r.lumaSpan));
    table.chroma[v] = static_cast<int16_t>(
        RoundedQuotient((v - kChromaCentre) * kYcWhite, r.chromaSpan));
  }
  return table;
}

// Host words can hold values that no 8-bit code maps to, and a bare cast would wrap them round.
uint8_t ClampToByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// In limited range 4096 gives 16 + 219 = 235, while 5000 gives 283 and is clamped to 255.
uint8_t LumaFrom(int yc, CodeRange r) {
  return ClampToByte(r.lumaBlack + RoundedPer4096(yc * r.lumaSpan));
}

uint8_t ChromaFrom(int yc, CodeRange r) {
  return ClampToByte(kChromaCentre + RoundedPer4096(yc * r.chromaSpan));
}

const YcTable& TableOf(bool fullRange) {
  // Function-level statics are initialised once even when several threads make the first call, so
  // row ranges can be converted in parallel.
  static const YcTable limited = MakeTable(kLimitedRange);
  static const YcTable full = MakeTable(kFullRange);
  return fullRange ? full : limited;
}

// Writes the low byte first whatever the processor's byte order, and needs no alignment: -299 is
// stored as D5 FE.
void PutWord(uint8_t* at, int value) {
  at[0] = static_cast<uint8_t>(value & 0xff);
  at[1] = static_cast<uint8_t>((value >> 8) & 0xff);
}

int16_t GetWord(const uint8_t* at) {
  // The 16-bit cast brings the sign back, so D5 FE reads as -299 and not 65237.
  return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

}  // namespace

const char* NameOf(HostForm form) { return form == HostForm::kYuy2 ? "YUY2" : "YC"; }
int32_t PixelSizeOf(HostForm form) {
  return form == HostForm::kYuy2 ? kYuy2PixelSize : kYcPixelSize;
}
ChromaLayout FormLayoutOf(HostForm form) {
  return form == HostForm::kYuy2 ? ChromaLayout::k422 : ChromaLayout::k444;
}

void PlanarRowToYc(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int shiftX,
                   int width, bool fullRange, uint8_t* out) {
  const YcTable& table = TableOf(fullRange);
  for (int x = 0; x < width; ++x, out += 6) {
    PutWord(out, table.luma[y[x]]);
    // The shift repeats a subsampled value: with shiftX 1, pixels 4 and 5 both read sample 2.
    PutWord(out + 2, table.chroma[cb[x >> shiftX]]);
    PutWord(out + 4, table.chroma[cr[x >> shiftX]]);
  }
}

void PlanarRowToYuy2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int shiftX,
                     int width, uint8_t* out) {
  // The chroma of pixel pair k: sample k when already subsampled, else the
  // rounded mean of the pair's two samples (one at an odd width's end).
  const auto pairChroma = [shiftX, width](const uint8_t* c, int k) {
    if (shiftX == 1) return c[k];
    // At an odd width's end the pair's second sample is the first again: for width 5 and pair 2
    // both indexes are 4, and the mean leaves the value unchanged.
    const int second = std::min(2 * k + 1, width - 1);
    return static_cast<uint8_t>((c[2 * k] + c[second] + 1) >> 1);
  };
  for (int x = 0; x < width; ++x, out += 2) {
    out[0] = y[x];
    out[1] = pairChroma((x & 1) ? cr : cb, x >> 1);
  }
}

void YcRowToPlanar(const uint8_t* in, int width, bool fullRange, int shiftX, uint8_t* y,
                   uint8_t* cb, uint8_t* cr) {
  // A copy: the byte stores below could alias a reference, forcing reloads.
  const CodeRange range = RangeOf(fullRange);
  for (int x = 0; x < width; ++x) y[x] = LumaFrom(GetWord(in + 6 * x), range);
  // A null cb stands for both planes; cr is not tested, so the two must be null together.
  if (cb == nullptr) return;
  // Rounds up, so an odd width keeps a sample for its last pixel: width 5 at shiftX 1 gives 3
  // samples, taken from pixels 0, 2 and 4.
  const int samples = (width + shiftX) >> shiftX;
  for (int k = 0; k < samples; ++k) {
    const uint8_t* pixel = in + 6 * (k << shiftX);
    cb[k] = ChromaFrom(GetWord(pixel + 2), range);
    cr[k] = ChromaFrom(GetWord(pixel + 4), range);
  }
}

void Yuy2RowToPlanar(const uint8_t* in, int width, int shiftX, uint8_t* y, uint8_t* cb,
                     uint8_t* cr) {
  for (int x = 0; x < width; ++x) y[x] = in[2 * x];
  if (cb == nullptr) return;
  for (int k = 0; 2 * k < width; ++k) {
    const uint8_t blue = in[4 * k + 1];
    // A lone last pixel has no Cr word, and reading one would run past the row's pixels. For width
    // 5, pair 2 takes byte 7 instead, the Cr of pair 1.
    const uint8_t red = 2 * k + 1 < width ? in[4 * k + 3]
                        : k > 0           ? in[4 * k - 1]
                                          : kChromaCentre;
    // The pair's place in the output: k for halved chroma, 2k for full chroma, where the value is
    // also written to the second pixel if the row has one.
    const int at = k << (1 - shiftX);
    cb[at] = blue;
    cr[at] = red;
    if (shiftX == 0 && at + 1 < width) {
      cb[at + 1] = blue;
      cr[at + 1] = red;
    }
  }
}

void ToHostRowsWith(PlanarToYcRow ycRow, const PlanarFrame& in, HostForm form,
                    bool fullRange, HostImage image, int first, int end) {
  const ChromaShift shift = ShiftOf(in.layout);
  const size_t chromaStride = static_cast<size_t>(in.chromaWidth());
  for (int row = first; row < end; ++row) {
    const uint8_t* y = in.y.data() + static_cast<size_t>(row) * in.width;
    // The planes are packed without padding, so the chroma width is also the stride. In 4:2:0,
    // picture rows 6 and 7 both read chroma row 3.
    const size_t chromaRow = static_cast<size_t>(row >> shift.y) * chromaStride;
    const uint8_t* cb = in.cb.data() + chromaRow;
    const uint8_t* cr = in.cr.data() + chromaRow;
    uint8_t* out = image.data + static_cast<size_t>(row) * image.stride;
    if (form == HostForm::kYuy2) {
      // YUY2 holds the codes as they are, so neither ycRow nor fullRange plays a part on this
      // path.
      PlanarRowToYuy2(y, cb, cr, shift.x, in.width, out);
    } else {
      ycRow(y, cb, cr, shift.x, in.width, fullRange, out);
    }
  }
}

void FromHostRowsWith(YcToPlanarRow ycRow, HostImage image, HostForm form, bool fullRange,
                      int first, int end, PlanarFrame* out) {
  const ChromaShift shift = ShiftOf(out->layout);
  const size_t chromaStride = static_cast<size_t>(out->chromaWidth());
  for (int row = first; row < end; ++row) {
    const uint8_t* in = image.data + static_cast<size_t>(row) * image.stride;
    uint8_t* y = out->y.data() + static_cast<size_t>(row) * out->width;
    // The upper row of a 4:2:0 pair gives the pair its chroma.
    const bool keepsChroma = (row & ((1 << shift.y) - 1)) == 0;
    const size_t chromaRow = static_cast<size_t>(row >> shift.y) * chromaStride;
    // Null tells the row routine to write luma only. A chroma row is thus written just by the
    // range that holds its upper picture row, which keeps threads off each other's bytes.
    uint8_t* cb = keepsChroma ? out->cb.data() + chromaRow : nullptr;
    uint8_t* cr = keepsChroma ? out->cr.data() + chromaRow : nullptr;
    if (form == HostForm::kYuy2) {
      Yuy2RowToPlanar(in, out->width, shift.x, y, cb, cr);
    } else {
      ycRow(in, out->width, fullRange, shift.x, y, cb, cr);
    }
  }
}

namespace {

bool TakesEveryCase(HostForm, ChromaLayout, int, int) { return true; }

void ToHostRowsPlain(const PlanarFrame& in, HostForm form, bool fullRange,
                     HostImage image, int first, int end) {
  ToHostRowsWith(&PlanarRowToYc, in, form, fullRange, image, first, end);
}

void FromHostRowsPlain(HostImage image, HostForm form, bool fullRange, int first, int end,
                       PlanarFrame* out) {
  FromHostRowsWith(&YcRowToPlanar, image, form, fullRange, first, end, out);
}

}  // namespace

// Its test accepts every form, layout, width and starting row, so it can serve where a more
// specialised conversion declines.
const RowConversion kPlainRows = {"plain", &TakesEveryCase, &ToHostRowsPlain,
                                  &FromHostRowsPlain};

}  // namespace brissel::tool
