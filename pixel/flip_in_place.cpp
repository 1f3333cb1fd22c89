/*
 * Exchanges rows from the outer edges inwards, each thread index on its own share of the pairs, so
 * no two calls of a run touch the same row.
 */
#include "pixel/flip_in_place.h"

#include "host/pixel_forms.h"
#include "host/slice_range.h"
#include "pixel/row_kernels.h"

namespace brissel {
namespace {

void FlipSlice(const PixelForm& form, int threadIndex, int threadCount,
               const FrameRecord& frame) {
  const int32_t height = frame.height;
  // An odd height leaves its middle row alone: 5 rows make 2 pairs and row 2 stays, so swapRows
  // never gets one row twice.
  const SliceRange pairs = SliceOf(height / 2, threadIndex, threadCount);
  if (pairs.empty()) return;

  const size_t rowBytes = static_cast<size_t>(frame.width) * form.pixelBytes;
  const ptrdiff_t stride = static_cast<ptrdiff_t>(frame.capacityWidth) * form.pixelBytes;
  uint8_t* const image = static_cast<uint8_t*>(frame.editImage);
  uint8_t* top = image + pairs.begin * stride;
  // With 1080 rows and 4 threads, index 1 takes pairs 135 to 269, so bottom goes from row 944 to
  // 810.
  uint8_t* bottom = image + (height - 1 - pairs.begin) * stride;

  const SwapRowsFn swapRows = ActiveRowKernels().swapRows;
  for (int32_t pair = pairs.begin; pair < pairs.end; ++pair) {
    swapRows(top, bottom, rowBytes);
    top += stride;
    bottom -= stride;
  }
}

}  // namespace
}  // namespace brissel

extern "C" {

int BRISSEL_CALL FlipInPlaceYc(int threadIndex, int threadCount, FilterInstance*,
                               FrameRecord* frame) {
  brissel::FlipSlice(brissel::kYc, threadIndex, threadCount, *frame);
  return 1;
}

int BRISSEL_CALL FlipInPlaceYuy2(int threadIndex, int threadCount, FilterInstance*,
                                 FrameRecord* frame) {
  brissel::FlipSlice(brissel::kYuy2, threadIndex, threadCount, *frame);
  return 1;
}

}  // extern "C"
