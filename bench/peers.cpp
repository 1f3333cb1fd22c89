#include "bench/peers.h"

#include <immintrin.h>

#include <cstring>
#include <opencv2/core.hpp>

#include "host/pixel_forms.h"
#include "host/slice_range.h"

namespace bench {
namespace {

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
  const __m256i z = _mm256_set1_epi8(static_cast<char>(zero));
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i* a = reinterpret_cast<__m256i*>(top + i);
    __m256i* b = reinterpret_cast<__m256i*>(bottom + i);
    const __m256i x = _mm256_loadu_si256(a), y = _mm256_loadu_si256(b);
    _mm256_storeu_si256(a, _mm256_xor_si256(x, z));
    _mm256_storeu_si256(b, _mm256_xor_si256(y, z));
  }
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
  std::memcpy(static_cast<uint8_t*>(frame->workImage) + rows.begin * rowBytes,
              static_cast<const uint8_t*>(frame->editImage) + rows.begin * rowBytes,
              (rows.end - rows.begin) * rowBytes);
  return 1;
}

int BRISSEL_CALL ReadAndWriteBack(int threadIndex, int threadCount, FilterInstance*,
                                  FrameRecord* frame) {
  const brissel::SliceRange pairs =
      brissel::SliceOf(frame->height / 2, threadIndex, threadCount);
  const uint8_t zero = static_cast<uint8_t>(gZero);
  uint8_t* image = static_cast<uint8_t*>(frame->editImage);
  const size_t stride = StrideOf(*frame);
  for (int32_t k = pairs.begin; k < pairs.end; ++k) {
    ReadAndWriteBackPair(image + k * stride, image + (frame->height - 1 - k) * stride,
                         RowBytesOf(*frame), zero);
  }
  return 1;
}

void OpenCvFlip(const FrameRecord& frame) {
  cv::Mat m(frame.height, frame.width, MatTypeOf(frame), frame.editImage,
            StrideOf(frame));
  cv::flip(m, m, 0);
}

void OpenCvCompose(const FrameRecord& frame, const int32_t* bands) {
  const int32_t rows = bands[kBandTop] + frame.height + bands[kBandBottom];
  const int32_t columns = bands[kBandLeft] + frame.width + bands[kBandRight];
  const cv::Mat picture(frame.height, frame.width, MatTypeOf(frame), frame.editImage,
                        StrideOf(frame));
  cv::Mat out(rows, columns, MatTypeOf(frame), frame.workImage, StrideOf(frame));
  const cv::Scalar black =
      cv::Scalar::all(brissel::PixelFormOf(frame.pixelSize).blackWord);
  cv::copyMakeBorder(picture, out, bands[kBandTop], bands[kBandBottom], bands[kBandLeft],
                     bands[kBandRight], cv::BORDER_CONSTANT, black);
}

}  // namespace bench
