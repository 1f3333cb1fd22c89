#include "bench/peers.h"

#include <immintrin.h>
#include <libyuv/planar_functions.h>

#include <algorithm>
#include <cstring>
#include <opencv2/core.hpp>

#include "host/pixel_forms.h"
#include "host/slice_range.h"
#include "pixel/band_geometry.h"

namespace bench {
namespace {

// Bytes of pixels in a row, without the padding that StrideOf includes. A 1280-pixel YUY2 row with
// a capacity of 1283 has 2560 bytes here and a stride of 2566.
size_t RowBytesOf(const FrameRecord& frame) {
  return static_cast<size_t>(frame.width) *
         brissel::PixelFormOf(frame.pixelSize).pixelBytes;
}
size_t StrideOf(const FrameRecord& frame) {
  return static_cast<size_t>(frame.capacityWidth) *
         brissel::PixelFormOf(frame.pixelSize).pixelBytes;
}

// Zero that the compiler cannot see through, so that x ^ zero is stored.
volatile int gZero = 0;

// Both rows of a pair, 32 bytes of each in turn: the flip's own traffic and
// order, with every byte written back where it was.
__attribute__((target("avx2"))) void ReadAndWriteBackPair(uint8_t* top, uint8_t* bottom,
                                                          size_t n, uint8_t zero) {
  // The processor must support AVX2. The zero byte is spread over all 32 lanes.
  const __m256i z = _mm256_set1_epi8(static_cast<char>(zero));
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i* a = reinterpret_cast<__m256i*>(top + i);
    __m256i* b = reinterpret_cast<__m256i*>(bottom + i);
    // Both rows are loaded before either is stored, as an exchange of the two would need.
    const __m256i x = _mm256_loadu_si256(a), y = _mm256_loadu_si256(b);
    _mm256_storeu_si256(a, _mm256_xor_si256(x, z));
    _mm256_storeu_si256(b, _mm256_xor_si256(y, z));
  }
  // Finishes what is left below 32 bytes: a row of 100 bytes takes three wide steps and four
  // single ones.
  for (; i < n; ++i) {
    top[i] ^= zero;
    bottom[i] ^= zero;
  }
}

// OpenCV's view of a frame: YC as three 16-bit channels, YUY2 as one.
int MatTypeOf(const FrameRecord& frame) {
  return brissel::IsYuy2(frame.pixelSize) ? CV_16UC1 : CV_16UC3;
}

}  // namespace

int BRISSEL_CALL CopyFrame(int threadIndex, int threadCount, FilterInstance*,
                           FrameRecord* frame) {
  const brissel::SliceRange rows =
      brissel::SliceOf(frame->height, threadIndex, threadCount);
  if (rows.empty()) return 1;
  const size_t rowBytes = RowBytesOf(*frame);
  // Offsets use the row bytes, not the stride, so a slice is one unbroken block. With a wider
  // capacity these bytes do not line up with the picture's rows; only the amount copied matches.
  std::memcpy(static_cast<uint8_t*>(frame->workImage) + rows.begin * rowBytes,
              static_cast<const uint8_t*>(frame->editImage) + rows.begin * rowBytes,
              (rows.end - rows.begin) * rowBytes);
  return 1;
}

namespace {

// The composed frame as the routine lays it out: its geometry, and where
// composed row r is stored and where its copied run comes from.
struct Layout {
  brissel::BandGeometry g;
  const brissel::PixelForm* form;
  size_t p;
  size_t stride;
  bool flip;
  const uint8_t* source;  // editImage at the first copied column
  uint8_t* work;
  int32_t firstPicture;  // composed rows [firstPicture, endPicture) copy a run
  int32_t endPicture;

  uint8_t* stored(int32_t r) const { return work + (flip ? g.rows - 1 - r : r) * stride; }
  const uint8_t* sourceOf(int32_t r) const { return source + (r - g.padTop) * stride; }
  size_t rowBytes() const { return g.columns * p; }
  size_t leftBytes() const { return g.leftBlack * p; }
  size_t copiedBytes() const { return g.copied * p; }
  size_t rightBytes() const { return g.rightBlack * p; }
};

Layout LayoutOf(const FilterInstance& instance, const FrameRecord& frame) {
  Layout l;
  l.form = &brissel::PixelFormOf(frame.pixelSize);
  l.g = brissel::GeometryOf(*l.form, instance.bandValues, frame.width, frame.height);
  l.p = static_cast<size_t>(l.form->pixelBytes);
  l.stride = StrideOf(frame);
  l.flip = instance.switchValues[kSwitchFlip] != 0;
  l.source = static_cast<const uint8_t*>(frame.editImage) + l.g.maskLeft * l.p;
  l.work = static_cast<uint8_t*>(frame.workImage);
  l.firstPicture = brissel::FirstPictureRow(l.g);
  l.endPicture = brissel::EndPictureRow(l.g);
  return l;
}

using CopyFn = void (*)(uint8_t* dst, const uint8_t* src, size_t n);
using FillFn = void (*)(uint8_t* dst, uint16_t word, size_t bytes);

// Each composed row of the slice: a band row one fill, a picture row a
// fill, a copied run and a fill.
template <CopyFn copy, FillFn fill>
int BRISSEL_CALL ComposeRowByRow(int threadIndex, int threadCount,
                                 FilterInstance* instance, FrameRecord* frame) {
  const Layout l = LayoutOf(*instance, *frame);
  const brissel::SliceRange rows = brissel::SliceOf(l.g.rows, threadIndex, threadCount);
  const uint16_t black = l.form->blackWord;
  for (int32_t r = rows.begin; r < rows.end; ++r) {
    uint8_t* dst = l.stored(r);
    if (r < l.firstPicture || r >= l.endPicture) {
      fill(dst, black, l.rowBytes());
      continue;
    }
    fill(dst, black, l.leftBytes());
    copy(dst + l.leftBytes(), l.sourceOf(r), l.copiedBytes());
    fill(dst + l.leftBytes() + l.copiedBytes(), black, l.rightBytes());
  }
  return 1;
}

void StringCopy(uint8_t* dst, const uint8_t* src, size_t n) {
  __asm__ volatile("rep movsb" : "+D"(dst), "+S"(src), "+c"(n) : : "memory");
}
void StringFill(uint8_t* dst, uint16_t word, size_t bytes) {
  size_t words = bytes / 2;
  __asm__ volatile("rep stosw" : "+D"(dst), "+c"(words) : "a"(word) : "memory");
}
void MemcpyCopy(uint8_t* dst, const uint8_t* src, size_t n) { std::memcpy(dst, src, n); }
// Rows start at even addresses: every pixel form's bytes are a whole number
// of 16-bit words.
void StdFill(uint8_t* dst, uint16_t word, size_t bytes) {
  std::fill_n(reinterpret_cast<uint16_t*>(dst), bytes / 2, word);
}

// Black over `rows` rows of `bytes` bytes from dst on.
void LibyuvFill(uint8_t* dst, size_t stride, size_t bytes, int32_t rows, bool yuy2) {
  if (bytes == 0 || rows <= 0) return;
  const int s = static_cast<int>(stride);
  if (yuy2) {
    // The pair's two words as one little-endian 32-bit value.
    const uint32_t pair = brissel::kYuy2.blackWord * 0x10001u;
    libyuv::ARGBRect(dst, s, 0, 0, static_cast<int>(bytes / 4), rows, pair);
  } else {
    libyuv::SetPlane(dst, s, static_cast<int>(bytes), rows, 0);  // YC's black is zero
  }
}

}  // namespace

int BRISSEL_CALL StringCompose(int threadIndex, int threadCount, FilterInstance* instance,
                               FrameRecord* frame) {
  return ComposeRowByRow<StringCopy, StringFill>(threadIndex, threadCount, instance,
                                                 frame);
}

int BRISSEL_CALL MemcpyCompose(int threadIndex, int threadCount, FilterInstance* instance,
                               FrameRecord* frame) {
  return ComposeRowByRow<MemcpyCopy, StdFill>(threadIndex, threadCount, instance, frame);
}

int BRISSEL_CALL LibyuvCompose(int threadIndex, int threadCount, FilterInstance* instance,
                               FrameRecord* frame) {
  const Layout l = LayoutOf(*instance, *frame);
  const bool yuy2 = brissel::IsYuy2(frame->pixelSize);
  const brissel::SliceRange slice = brissel::SliceOf(l.g.rows, threadIndex, threadCount);
  if (slice.empty()) return 1;
  // Rows [first, end) composed are stored from this row on, ascending.
  const auto stored = [&l](int32_t first, int32_t end) {
    return l.stored(l.flip ? end - 1 : first);
  };
  // The picture rows clamped into the slice: a slice wholly inside a band
  // has none, and its fills stay within its own rows.
  const int32_t pictureBegin = std::clamp(l.firstPicture, slice.begin, slice.end);
  const int32_t pictureEnd = std::clamp(l.endPicture, pictureBegin, slice.end);
  LibyuvFill(stored(slice.begin, pictureBegin), l.stride, l.rowBytes(),
             pictureBegin - slice.begin, yuy2);
  LibyuvFill(stored(pictureEnd, slice.end), l.stride, l.rowBytes(),
             slice.end - pictureEnd, yuy2);
  const int32_t count = pictureEnd - pictureBegin;
  if (count <= 0) return 1;
  uint8_t* dst = stored(pictureBegin, pictureEnd);
  LibyuvFill(dst, l.stride, l.leftBytes(), count, yuy2);
  const int stride = static_cast<int>(l.stride);
  libyuv::CopyPlane(l.sourceOf(pictureBegin), stride, dst + l.leftBytes(), stride,
                    static_cast<int>(l.copiedBytes()), l.flip ? -count : count);
  LibyuvFill(dst + l.leftBytes() + l.copiedBytes(), l.stride, l.rightBytes(), count,
             yuy2);
  return 1;
}

int BRISSEL_CALL ReadAndWriteBack(int threadIndex, int threadCount, FilterInstance*,
                                  FrameRecord* frame) {
  // Pairs are sliced, not rows, so no two threads touch the same row. With an odd height the
  // middle row has no partner and is left out.
  const brissel::SliceRange pairs =
      brissel::SliceOf(frame->height / 2, threadIndex, threadCount);
  const uint8_t zero = static_cast<uint8_t>(gZero);
  uint8_t* image = static_cast<uint8_t*>(frame->editImage);
  const size_t stride = StrideOf(*frame);
  for (int32_t k = pairs.begin; k < pairs.end; ++k) {
    // In 720 rows, pair 0 is rows 0 and 719, and the last pair, 359, is rows 359 and 360.
    ReadAndWriteBackPair(image + k * stride, image + (frame->height - 1 - k) * stride,
                         RowBytesOf(*frame), zero);
  }
  return 1;
}

void OpenCvFlip(const FrameRecord& frame) {
  // The Mat only wraps the frame's memory, so the flip changes editImage itself.
  cv::Mat m(frame.height, frame.width, MatTypeOf(frame), frame.editImage,
            StrideOf(frame));
  cv::flip(m, m, 0);
}

void OpenCvCompose(const FrameRecord& frame, const int32_t* bands, bool flip) {
  const brissel::PixelForm& form = brissel::PixelFormOf(frame.pixelSize);
  const brissel::BandGeometry g =
      brissel::GeometryOf(form, bands, frame.width, frame.height);
  const int32_t padLeft = g.leftBlack - g.maskLeft;
  const int32_t padRight = g.columns - padLeft - frame.width;
  const cv::Mat picture(frame.height, frame.width, MatTypeOf(frame), frame.editImage,
                        StrideOf(frame));
  cv::Mat out(g.rows, g.columns, MatTypeOf(frame), frame.workImage, StrideOf(frame));
  const cv::Scalar black = cv::Scalar::all(form.blackWord);
  cv::copyMakeBorder(picture, out, g.padTop, g.padBottom, padLeft, padRight,
                     cv::BORDER_CONSTANT, black);
  const int32_t pictureBottom = g.rows - g.padBottom;
  const int32_t pictureRight = padLeft + frame.width;
  out(cv::Rect(padLeft, g.padTop, frame.width, g.maskTop)).setTo(black);
  out(cv::Rect(padLeft, pictureBottom - g.maskBottom, frame.width, g.maskBottom))
      .setTo(black);
  out(cv::Rect(padLeft, g.padTop, g.maskLeft, frame.height)).setTo(black);
  const int32_t maskRight = g.rightBlack - padRight;
  out(cv::Rect(pictureRight - maskRight, g.padTop, maskRight, frame.height)).setTo(black);
  if (flip) cv::flip(out, out, 0);
}

}  // namespace bench
