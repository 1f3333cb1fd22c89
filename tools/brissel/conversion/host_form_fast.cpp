// The conversions between planar pictures and host rows, choosing the
// fastest routine for each case: libyuv's (which picks its own vector code
// at run time) for YUY2 from and into 4:2:0 and 4:2:2 where the build has
// it, our vector rows for YC where the processor has them, the plain rows
// otherwise. libyuv takes the even part of each row; an odd width's last
// pixel is done here, by the plain rule.
#include "tools/brissel/conversion/host_form.h"
#include "tools/brissel/conversion/yc_rows.h"
#include "tools/brissel/formats/colour.h"

#if defined(BRISSEL_HAVE_LIBYUV)
#include <libyuv/convert_from.h>
#include <libyuv/planar_functions.h>
#endif

namespace brissel::tool {
namespace {

#if defined(BRISSEL_HAVE_LIBYUV)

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

void ToYuy2Fast(const PlanarFrame& in, HostImage image, int first, int end) {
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

void FromYuy2Fast(HostImage image, int first, int end, PlanarFrame* out) {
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

#endif  // BRISSEL_HAVE_LIBYUV

}  // namespace

void ToHostRows(const PlanarFrame& in, HostForm form, bool fullRange, HostImage image,
                int first, int end) {
  if (first >= end) return;
#if defined(BRISSEL_HAVE_LIBYUV)
  if (FitsLibyuv(form, in.layout, in.width, first))
    return ToYuy2Fast(in, image, first, end);
#endif
  ToHostRowsWith(HasYcVectorRows() ? &PlanarRowToYcVector : &PlanarRowToYc, in, form,
                 fullRange, image, first, end);
}

void FromHostRows(HostImage image, HostForm form, bool fullRange, int first, int end,
                  PlanarFrame* out) {
  if (first >= end) return;
#if defined(BRISSEL_HAVE_LIBYUV)
  if (FitsLibyuv(form, out->layout, out->width, first))
    return FromYuy2Fast(image, first, end, out);
#endif
  FromHostRowsWith(HasYcVectorRows() ? &YcRowToPlanarVector : &YcRowToPlanar, image, form,
                   fullRange, first, end, out);
}

}  // namespace brissel::tool
