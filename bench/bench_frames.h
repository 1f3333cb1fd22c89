// The frames the benchmark suite runs on, and the means to run them cold.
#ifndef BRISSEL_BENCH_BENCH_FRAMES_H
#define BRISSEL_BENCH_BENCH_FRAMES_H

#include <array>
#include <cstdint>
#include <string>

#include "devhost/frame_buffers.h"
#include "host/pixel_forms.h"
#include "host/records.h"

namespace bench {

// A composition of pads with the flip switch off, and with it on (the
// host's default, bands added and the frame mirrored in one pass); the same
// with masks.
enum class Routine { kFlip, kCompose, kComposeFlipped, kMask, kMaskFlipped };
enum class Form { kYc, kYuy2 };

struct FrameSize {
  int32_t width;
  int32_t height;
};
struct FrameCase {
  Routine routine;
  Form form;
  FrameSize size;
  int32_t strideExtra;
};

const char* NameOf(Routine routine);
const char* NameOf(Form form);
// The pixel form the filter sees, and the pixelSize the host marks it with.
const brissel::PixelForm& PixelFormOf(Form form);
int32_t PixelSizeOf(Form form);
bool IsFlip(Routine routine);
// Whether the flip switch is on.
bool FlipsOn(Routine routine);
// "flip/yc/1920x1080/w+3": routine, form, size and stride (capacity width
// past the frame width: 0, or 3 for rows off every alignment).
std::string NameOf(const FrameCase& c);

// The case's frame in two host buffers of the case's size (capacity width
// plus the stride extra), with the instance the routines read. A flip turns
// the whole frame; a composition of pads adds black bands of an eighth of
// the size on every side of a picture that fills the rest, so that the
// composed frame fills the buffer; one of masks paints an eighth of the
// frame black on every side.
class BenchFrame {
 public:
  explicit BenchFrame(const FrameCase& c);
  BenchFrame(const BenchFrame&) = delete;
  BenchFrame& operator=(const BenchFrame&) = delete;

  FilterInstance* instance() { return &instance_; }
  // A fresh record: the picture in buffer 0, the work buffer 1.
  FrameRecord* frame();
  // The same over the whole frame, as the routine leaves it: for a flip the
  // same record, for a composition the composed frame's size.
  FrameRecord* wholeFrame();
  const std::array<int32_t, 4>& bands() const { return bands_; }

  // Bytes the routine leaves: the whole frame, L bytes a row.
  size_t frameBytes() const;
  size_t rowBytes() const;
  size_t stride() const { return buffers_.stride(); }
  int32_t rows() const { return c_.size.height; }
  uint8_t* image(int which) { return buffers_.image(which); }
  size_t imageBytes() const { return buffers_.imageBytes(); }

 private:
  FrameCase c_;
  devhost::FrameBuffers buffers_;
  std::array<int32_t, 4> bands_ = {};
  std::array<int32_t, 2> switches_ = {};
  FilterInstance instance_ = {};
  FrameRecord record_ = {};
};

// Empties the caches between runs, in two steps. EvictFrame drops every line
// of the frame's two buffers from every core's caches; then the runner of the
// run to be timed calls ReadFlushBuffer, whose threads read their parts of a
// buffer several times the last-level cache, which pushes out whatever else
// ran before (page tables and address translations included).
void EvictFrame(BenchFrame& frame);
int BRISSEL_CALL ReadFlushBuffer(int threadIndex, int threadCount,
                                 FilterInstance* instance, FrameRecord* frame);

// A routine that does nothing, to wake a pool untimed or time its hand-over.
int BRISSEL_CALL DoNothing(int threadIndex, int threadCount, FilterInstance* instance,
                           FrameRecord* frame);

// Seconds on a monotonic clock of sub-microsecond resolution.
double Now();

}  // namespace bench

#endif  // BRISSEL_BENCH_BENCH_FRAMES_H
