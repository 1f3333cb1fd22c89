#include "pixel/compose_bands.h"

#include <algorithm>

#include "host/pixel_forms.h"
#include "host/slice_range.h"
#include "pixel/band_geometry.h"
#include "pixel/row_kernels.h"

namespace brissel {
namespace {

// What the row loops of one thread's part of a composition share: the
// geometry, the kernels chosen for it and where its rows lie.
struct Slice {
  BandGeometry g;
  bool flip;
  uint16_t black;
  ptrdiff_t stride;
  size_t rowWords, leftWords, rightWords, copiedBytes;
  CopyRowFn copyRow;
  FillWordsFn fillWords;
  const uint8_t* source;  // source row s = r - padTop, from column maskLeft
  uint8_t* work;

  // Composed rows [a, b) are stored ascending from this row on.
  uint8_t* storedFrom(int32_t a, int32_t b) const {
    return work + (flip ? g.rows - b : a) * stride;
  }
  const uint8_t* sourceOf(int32_t r) const { return source + (r - g.padTop) * stride; }
  // Stored rows with nothing between them (a buffer as wide as the composed
  // frame) are one run: fewer, longer runs for the kernels.
  bool rowsTouch() const { return rowWords * 2 == static_cast<size_t>(stride); }
  // So are picture rows that fill their stored rows, copied from source rows
  // that lie one after another in the order they are read.
  bool copiesTouch() const { return !flip && copiedBytes == static_cast<size_t>(stride); }
};

// Composed rows [a, b), all black.
void FillBandRows(const Slice& s, int32_t a, int32_t b) {
  if (a >= b) return;
  uint8_t* dst = s.storedFrom(a, b);
  if (s.rowsTouch()) return s.fillWords(dst, s.black, s.rowWords * (b - a));
  for (int32_t r = a; r < b; ++r, dst += s.stride) s.fillWords(dst, s.black, s.rowWords);
}

// Composed rows [a, b), all picture rows. Stored rows ascend whichever way
// the rows are composed: with the flip on they are walked from the last to
// the first, so that the stores run on in the direction the processor's
// prefetchers follow.
void ComposePictureRows(const Slice& s, int32_t a, int32_t b) {
  if (a >= b) return;
  uint8_t* dst = s.storedFrom(a, b);
  if (s.copiesTouch()) return s.copyRow(dst, s.sourceOf(a), s.copiedBytes * (b - a));
  // Ascending source runs less than a line apart read as one stream, which
  // the processor's prefetcher follows by itself; asking for them as well
  // only adds work and crowds out the lines in use.
  const bool prefetchRows =
      s.flip || static_cast<size_t>(s.stride) - s.copiedBytes >= kCacheLineBytes;
  const int32_t step = s.flip ? -1 : 1;
  for (int32_t i = a, r = s.flip ? b - 1 : a; i < b; ++i, r += step, dst += s.stride) {
    // The next source row is asked for while this one is copied: source
    // rows with gaps between them (bands cut off, a stride past the width)
    // make the processor's own prefetcher start again at every row.
    const int32_t next = r + step;
    if (prefetchRows && next >= a && next < b) {
      PrefetchRun(s.sourceOf(next), s.copiedBytes);
    }
    s.fillWords(dst, s.black, s.leftWords);
    s.copyRow(dst + s.leftWords * 2, s.sourceOf(r), s.copiedBytes);
    s.fillWords(dst + s.leftWords * 2 + s.copiedBytes, s.black, s.rightWords);
  }
}

void ComposeSlice(const PixelForm& form, int threadIndex, int threadCount,
                  const FilterInstance& instance, const FrameRecord& frame) {
  Slice s;
  s.g = GeometryOf(form, instance.bandValues, frame.width, frame.height);
  const SliceRange rows = SliceOf(s.g.rows, threadIndex, threadCount);
  if (rows.empty()) return;

  const size_t p = static_cast<size_t>(form.pixelBytes);
  s.flip = instance.switchValues[kSwitchFlip] != 0;
  s.black = form.blackWord;
  s.stride = static_cast<ptrdiff_t>(frame.capacityWidth) * form.pixelBytes;
  s.rowWords = s.g.columns * p / 2;
  s.leftWords = s.g.leftBlack * p / 2;
  s.rightWords = s.g.rightBlack * p / 2;
  s.copiedBytes = s.g.copied * p;

  const RowKernels& k = ActiveRowKernels();
  const int32_t firstPictureRow = FirstPictureRow(s.g);
  const int32_t endPictureRow = EndPictureRow(s.g);
  const bool streaming =
      WritesAroundCaches(ComposedBytesTouched(s.g, form.pixelBytes), threadCount);
  s.copyRow = streaming ? k.copyRowStreaming : k.copyRow;
  s.fillWords = streaming ? k.fillWordsStreaming : k.fillWords;
  s.source = static_cast<const uint8_t*>(frame.editImage) + s.g.maskLeft * p;
  s.work = static_cast<uint8_t*>(frame.workImage);

  // The slice's band rows above the picture, its picture rows and its band
  // rows below, composed in the order they are stored: with the flip on,
  // the rows below first.
  const int32_t pictureBegin = std::clamp(firstPictureRow, rows.begin, rows.end);
  const int32_t pictureEnd = std::clamp(endPictureRow, pictureBegin, rows.end);
  FillBandRows(s, s.flip ? pictureEnd : rows.begin, s.flip ? rows.end : pictureBegin);
  ComposePictureRows(s, pictureBegin, pictureEnd);
  FillBandRows(s, s.flip ? rows.begin : pictureEnd, s.flip ? pictureBegin : rows.end);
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
