#include "pixel/compose_bands.h"

#include "host/pixel_forms.h"
#include "host/slice_range.h"
#include "pixel/band_geometry.h"
#include "pixel/row_kernels.h"

namespace brissel {
namespace {

void ComposeSlice(const PixelForm& form, int threadIndex, int threadCount,
                  const FilterInstance& instance, const FrameRecord& frame) {
  const BandGeometry g = GeometryOf(form, instance.bandValues, frame.width, frame.height);
  const SliceRange rows = SliceOf(g.rows, threadIndex, threadCount);
  if (rows.empty()) return;

  const bool flip = instance.switchValues[kSwitchFlip] != 0;
  const size_t p = static_cast<size_t>(form.pixelBytes);
  const ptrdiff_t stride = static_cast<ptrdiff_t>(frame.capacityWidth) * form.pixelBytes;
  const size_t rowWords = g.columns * p / 2;
  const size_t leftWords = g.leftBlack * p / 2;
  const size_t rightWords = g.rightBlack * p / 2;
  const size_t copiedBytes = g.copied * p;
  const int32_t firstPictureRow = g.padTop + g.maskTop;
  const int32_t endPictureRow = g.rows - g.padBottom - g.maskBottom;

  const RowKernels& k = ActiveRowKernels();
  const size_t outputBytes = static_cast<size_t>(g.rows) * rowWords * 2;
  const int32_t pictureRows = endPictureRow - firstPictureRow;
  const size_t inputBytes =
      pictureRows > 0 ? static_cast<size_t>(pictureRows) * copiedBytes : 0;
  const bool streaming = WritesAroundCaches(inputBytes + outputBytes, threadCount);
  const CopyRowFn copyRow = streaming ? k.copyRowStreaming : k.copyRow;
  const FillWordsFn fillWords = streaming ? k.fillWordsStreaming : k.fillWords;
  // Source row s = r - padTop starts its copied run at column maskLeft.
  const uint8_t* const source =
      static_cast<const uint8_t*>(frame.editImage) + g.maskLeft * p;
  uint8_t* const work = static_cast<uint8_t*>(frame.workImage);
  // Stored rows ascend whichever way the rows are composed: with the flip on
  // the slice is walked from its last composed row to its first, so that
  // the stores run on in the direction the processor's prefetchers follow.
  const int32_t rowStep = flip ? -1 : 1;
  const int32_t firstRow = flip ? rows.end - 1 : rows.begin;
  uint8_t* dst = work + (flip ? g.rows - rows.end : rows.begin) * stride;
  // Ascending source runs less than a line apart read as one stream, which
  // the processor's prefetcher follows by itself; asking for them as well
  // only adds work and crowds out the lines in use.
  const bool prefetchRows =
      flip || static_cast<size_t>(stride) - copiedBytes >= kCacheLineBytes;

  for (int32_t i = rows.begin, r = firstRow; i < rows.end;
       ++i, r += rowStep, dst += stride) {
    if (r < firstPictureRow || r >= endPictureRow) {
      fillWords(dst, form.blackWord, rowWords);
      continue;
    }
    // The next source row is asked for while this one is copied: source
    // rows with gaps between them (bands cut off, a stride past the width)
    // make the processor's own prefetcher start again at every row.
    const int32_t next = r + rowStep;
    if (prefetchRows && next >= firstPictureRow && next < endPictureRow) {
      PrefetchRun(source + (next - g.padTop) * stride, copiedBytes);
    }
    fillWords(dst, form.blackWord, leftWords);
    copyRow(dst + leftWords * 2, source + (r - g.padTop) * stride, copiedBytes);
    fillWords(dst + leftWords * 2 + copiedBytes, form.blackWord, rightWords);
  }
  if (streaming) FinishStreamingStores();
}

}  // namespace
}  // namespace brissel

extern "C" {

int BRISSEL_CALL ComposeBandsYc(int threadIndex, int threadCount,
                                FilterInstance* instance, FrameRecord* frame) {
  brissel::ComposeSlice(brissel::kYc, threadIndex, threadCount, *instance, *frame);
  return 1;
}

int BRISSEL_CALL ComposeBandsYuy2(int threadIndex, int threadCount,
                                  FilterInstance* instance, FrameRecord* frame) {
  brissel::ComposeSlice(brissel::kYuy2, threadIndex, threadCount, *instance, *frame);
  return 1;
}

}  // extern "C"
