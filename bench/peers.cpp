/*
 * Runs plain copies, an in-place read and write, and libyuv and OpenCV versions of the flip and
 * the composition on the same frame records the routines take. The worker functions share one
 * pattern: derive byte sizes from the record, take a slice of rows or row pairs by thread index,
 * work on it and return 1. They keep no state between calls, so a slice can also be run alone. The
 * two OpenCV functions take no slice and handle the whole frame in one call.
 */
#include "bench/peers.h"

#include <immintrin.h>
#include <libyuv/planar_functions.h>

#include <algorithm>
#include <cstring>
#include <opencv2/core.hpp>

#include "host/pixel_forms.h"
#include "host/slice_range.h"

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

int BRISSEL_CALL LibyuvCopyRows(int threadIndex, int threadCount, FilterInstance*,
                                FrameRecord* frame) {
  const brissel::SliceRange rows =
      brissel::SliceOf(frame->height, threadIndex, threadCount);
  if (rows.empty()) return 1;
  const int stride = static_cast<int>(StrideOf(*frame));
  libyuv::CopyPlane(static_cast<const uint8_t*>(frame->editImage) + rows.begin * stride,
                    stride, static_cast<uint8_t*>(frame->workImage) + rows.begin * stride,
                    stride, static_cast<int>(RowBytesOf(*frame)), rows.end - rows.begin);
  return 1;
}

int BRISSEL_CALL StringCopyRows(int threadIndex, int threadCount, FilterInstance*,
                                FrameRecord* frame) {
  const brissel::SliceRange rows =
      brissel::SliceOf(frame->height, threadIndex, threadCount);
  const size_t stride = StrideOf(*frame);
  // An empty slice needs no early return here, since the loop then does not run.
  for (int32_t r = rows.begin; r < rows.end; ++r) {
    uint8_t* dst = static_cast<uint8_t*>(frame->workImage) + r * stride;
    const uint8_t* src = static_cast<const uint8_t*>(frame->editImage) + r * stride;
    size_t n = RowBytesOf(*frame);
    // The instruction advances both pointers and counts n down to zero, so all three are in-out
    // operands and are set afresh for each row. The memory clobber tells the compiler that the
    // bytes behind dst change.
    __asm__ volatile("rep movsb" : "+D"(dst), "+S"(src), "+c"(n) : : "memory");
  }
  return 1;
}

namespace {

// Black over `rows` rows of `bytes` bytes from dst on.
void LibyuvFill(uint8_t* dst, int stride, int bytes, int rows, bool yuy2) {
  // Callers pass zero when a slice has no band rows. The test also keeps negative heights from
  // libyuv, which would take them as a request to flip.
  if (bytes <= 0 || rows <= 0) return;
  if (yuy2) {
    // The pair's two words as one little-endian 32-bit value.
    const uint32_t pair = brissel::kYuy2.blackWord * 0x10001u;
    // The multiplication repeats the word in both halves: 0x1234 would become 0x12341234. ARGBRect
    // counts four-byte units, so 160 YUY2 columns are 320 bytes or 80 units, and the columns of a
    // band must be even.
    libyuv::ARGBRect(dst, stride, 0, 0, bytes / 4, rows, pair);
  } else {
    libyuv::SetPlane(dst, stride, bytes, rows, 0);  // YC's black is all zero
  }
}

}  // namespace

int BRISSEL_CALL LibyuvCompose(int threadIndex, int threadCount, FilterInstance* instance,
                               FrameRecord* frame) {
  const int32_t* bands = instance->bandValues;
  const bool flip = instance->switchValues[kSwitchFlip] != 0;
  const bool yuy2 = brissel::IsYuy2(frame->pixelSize);
  const int p = brissel::PixelFormOf(frame->pixelSize).pixelBytes;
  const int stride = static_cast<int>(StrideOf(*frame));
  const int32_t top = bands[kBandTop], height = frame->height;
  // Slices are taken over composed rows in unflipped order; only stored() knows where a row ends
  // up in memory.
  const int32_t rows = top + height + bands[kBandBottom];
  const int leftBytes = bands[kBandLeft] * p, copied = frame->width * p;
  const int rowBytes = leftBytes + copied + bands[kBandRight] * p;
  const brissel::SliceRange slice = brissel::SliceOf(rows, threadIndex, threadCount);
  if (slice.empty()) return 1;
  uint8_t* const work = static_cast<uint8_t*>(frame->workImage);
  const auto stored = [&](int32_t first, int32_t end) {
    // Gives the lowest stored row of a range. In 1080 rows, range 135 to 270 starts at row 135
    // unflipped and at 1080 - 270 = 810 flipped.
    return work + (flip ? rows - end : first) * stride;
  };
  // With 1080 composed rows and bands of 135, the picture spans 135 to 945. Slice 0 to 270 then
  // gives 135 and 270: 135 black rows, then 135 picture rows.
  const int32_t pictureBegin = std::clamp(slice.begin, top, top + height);
  const int32_t pictureEnd = std::clamp(slice.end, top, top + height);
  LibyuvFill(stored(slice.begin, pictureBegin), stride, rowBytes,
             pictureBegin - slice.begin, yuy2);
  LibyuvFill(stored(pictureEnd, slice.end), stride, rowBytes, slice.end - pictureEnd,
             yuy2);
  const int32_t count = pictureEnd - pictureBegin;
  if (count <= 0) return 1;
  uint8_t* dst = stored(pictureBegin, pictureEnd);
  LibyuvFill(dst, stride, leftBytes, count, yuy2);
  // Source rows count from the picture's own top, hence the subtraction. A negative height makes
  // libyuv reverse the row order within the block, which together with stored() mirrors the whole
  // frame.
  libyuv::CopyPlane(
      static_cast<const uint8_t*>(frame->editImage) + (pictureBegin - top) * stride,
      stride, dst + leftBytes, stride, copied, flip ? -count : count);
  LibyuvFill(dst + leftBytes + copied, stride, rowBytes - leftBytes - copied, count,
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
  const int32_t rows = bands[kBandTop] + frame.height + bands[kBandBottom];
  const int32_t columns = bands[kBandLeft] + frame.width + bands[kBandRight];
  const cv::Mat picture(frame.height, frame.width, MatTypeOf(frame), frame.editImage,
                        StrideOf(frame));
  // Size and type already match the result, so copyMakeBorder writes into workImage instead of
  // allocating an output of its own.
  cv::Mat out(rows, columns, MatTypeOf(frame), frame.workImage, StrideOf(frame));
  const cv::Scalar black =
      cv::Scalar::all(brissel::PixelFormOf(frame.pixelSize).blackWord);
  cv::copyMakeBorder(picture, out, bands[kBandTop], bands[kBandBottom], bands[kBandLeft],
                     bands[kBandRight], cv::BORDER_CONSTANT, black);
  if (flip) cv::flip(out, out, 0);
}

}  // namespace bench
