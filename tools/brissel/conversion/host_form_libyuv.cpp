// YUY2 from and into 4:2:0 and 4:2:2 by libyuv, which picks its own vector
// code at run time. libyuv takes the even part of each row; an odd width's
// last pixel is done here, by the plain rule. Compiled only in builds that
// have libyuv.
#include <libyuv/convert_from.h>
#include <libyuv/planar_functions.h>

#include "tools/brissel/conversion/host_form.h"
#include "tools/brissel/conversion/row_conversions.h"
#include "tools/brissel/formats/colour.h"

namespace brissel::tool {
namespace {

bool Subsampled(ChromaLayout layout) { return layout != ChromaLayout::k444; }

const uint8_t* LumaRow(const PlanarFrame& f, int row) {
  return f.y.data() + static_cast<size_t>(row) * f.width;
}
size_t ChromaAt(const PlanarFrame& f, int row) {
  return static_cast<size_t>(row >> ShiftOf(f.layout).y) * f.chromaWidth();
}

// The last pixel of an odd width: its luma and its pair's Cb.
void PlanarTailToYuy2(const PlanarFrame& in, HostImage image, int first, int end) {
  const int x = in.width - 1;
  for (int row = first; row < end; ++row) {
    uint8_t* out = image.data + static_cast<size_t>(row) * image.stride + 2 * x;
    out[0] = LumaRow(in, row)[x];
    out[1] = in.cb[ChromaAt(in, row) + (x >> 1)];
  }
}

// Back: the last luma, and the last chroma sample of the rows that keep
// chroma, whose Cr is the pair's before (as Yuy2RowToPlanar says).
void Yuy2TailToPlanar(HostImage image, int first, int end, PlanarFrame* out) {
  const int x = out->width - 1;
  const int shiftY = ShiftOf(out->layout).y;
  for (int row = first; row < end; ++row) {
    const uint8_t* in = image.data + static_cast<size_t>(row) * image.stride + 2 * x;
    out->y[static_cast<size_t>(row) * out->width + x] = in[0];
    if (row & ((1 << shiftY) - 1)) continue;
    const size_t at = ChromaAt(*out, row) + (x >> 1);
    out->cb[at] = in[1];
    out->cr[at] = x > 0 ? in[-1] : kChromaCentre;
  }
}

void ToYuy2Libyuv(const PlanarFrame& in, HostForm, bool, HostImage image, int first,
                  int end) {
  const int even = in.width & ~1;
  const int cw = in.chromaWidth();
  const int rows = end - first;
  uint8_t* out = image.data + static_cast<size_t>(first) * image.stride;
  const uint8_t* y = LumaRow(in, first);
  const uint8_t* cb = in.cb.data() + ChromaAt(in, first);
  const uint8_t* cr = in.cr.data() + ChromaAt(in, first);
  const int stride = static_cast<int>(image.stride);
  if (in.layout == ChromaLayout::k420) {
    libyuv::I420ToYUY2(y, in.width, cb, cw, cr, cw, out, stride, even, rows);
  } else {
    libyuv::I422ToYUY2(y, in.width, cb, cw, cr, cw, out, stride, even, rows);
  }
  if (in.width & 1) PlanarTailToYuy2(in, image, first, end);
}

void FromYuy2Libyuv(HostImage image, HostForm, bool, int first, int end,
                    PlanarFrame* out) {
  const int even = out->width & ~1;
  const int cw = out->chromaWidth();
  const int w = out->width;
  const int stride = static_cast<int>(image.stride);
  const uint8_t* in = image.data + static_cast<size_t>(first) * image.stride;
  uint8_t* y = out->y.data() + static_cast<size_t>(first) * w;
  uint8_t* cb = out->cb.data() + ChromaAt(*out, first);
  uint8_t* cr = out->cr.data() + ChromaAt(*out, first);
  if (out->layout == ChromaLayout::k422) {
    libyuv::YUY2ToI422(in, stride, y, w, cb, cw, cr, cw, even, end - first);
  } else {
    // Every other row keeps its chroma; the rows between give luma only.
    const int upper = (end - first + 1) / 2, lower = (end - first) / 2;
    libyuv::YUY2ToI422(in, 2 * stride, y, 2 * w, cb, cw, cr, cw, even, upper);
    if (lower > 0)
      libyuv::YUY2ToY(in + image.stride, 2 * stride, y + w, 2 * w, even, lower);
  }
  if (w & 1) Yuy2TailToPlanar(image, first, end, out);
}

// libyuv's routines work on whole chroma rows: a 4:2:0 range must start
// on the upper row of a pair.
bool FitsLibyuv(HostForm form, ChromaLayout layout, int width, int first) {
  return form == HostForm::kYuy2 && Subsampled(layout) && width > 1 &&
         (layout != ChromaLayout::k420 || (first & 1) == 0);
}

}  // namespace

const RowConversion kLibyuvYuy2Rows = {"libyuv YUY2", &FitsLibyuv, &ToYuy2Libyuv,
                                       &FromYuy2Libyuv};

}  // namespace brissel::tool
