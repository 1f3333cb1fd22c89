/*
 * Turns a benchmark case into something a worker can run: signed band values and a flip switch,
 * two buffers with a patterned picture in the first, and a record laid over them. BenchFrame owns
 * all of it, and its instance points into its own arrays. Both record methods refill one shared
 * record, so a pointer from an earlier call shows the latest size. For a cold run, EvictFrame
 * comes first and ReadFlushBuffer follows on the threads about to be timed.
 */
#include "bench/bench_frames.h"

#include <emmintrin.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "host/slice_range.h"

namespace bench {
namespace {

constexpr size_t kFlushBytes = size_t{96} << 20;

bool IsMask(Routine routine) {
  return routine == Routine::kMask || routine == Routine::kMaskFlipped;
}

// An eighth of the size on each side; columns even, as YUY2 needs.
std::array<int32_t, 4> BandsFor(const FrameCase& c) {
  if (IsFlip(c.routine)) return {0, 0, 0, 0};
  // Positive bands pad and negative ones mask; frame() relies on the sign to leave masks out of
  // its size.
  const int32_t sign = IsMask(c.routine) ? -1 : 1;
  const int32_t rows = sign * c.size.height / 8;
  // The division binds before the mask, and the sign comes last, so the magnitude is what gets
  // rounded down: a width of 1308 gives 163, then 162.
  const int32_t columns = sign * (c.size.width / 8 & ~1);
  return {rows, rows, columns, columns};
}

devhost::BufferShape ShapeOf(const FrameCase& c) {
  devhost::BufferShape shape;
  shape.capacityWidth = c.size.width + c.strideExtra;
  shape.capacityHeight = c.size.height;
  shape.pixelBytes = PixelFormOf(c.form).pixelBytes;
  shape.guardBytes = 64;
  return shape;
}

std::vector<uint64_t>& FlushBuffer() {
  static std::vector<uint64_t> buffer(kFlushBytes / sizeof(uint64_t), 1);
  return buffer;
}
}  // namespace

const char* NameOf(Routine routine) {
  switch (routine) {
    case Routine::kFlip:
      return "flip";
    case Routine::kCompose:
      return "compose";
    case Routine::kComposeFlipped:
      return "compose-flip";
    case Routine::kMask:
      return "mask";
    case Routine::kMaskFlipped:
      // Leaves the switch for the return below it, so every path returns a name.
      break;
  }
  return "mask-flip";
}
bool IsFlip(Routine routine) { return routine == Routine::kFlip; }
// Tested by exclusion: a routine added to the enum counts as flipped until it is named here.
bool FlipsOn(Routine routine) {
  return routine != Routine::kCompose && routine != Routine::kMask;
}
const char* NameOf(Form form) { return form == Form::kYc ? "yc" : "yuy2"; }
const brissel::PixelForm& PixelFormOf(Form form) {
  return form == Form::kYc ? brissel::kYc : brissel::kYuy2;
}
// YUY2 is marked with its own value; YC with its pixel bytes, as the host
// does, though the filter takes any other value for YC.
int32_t PixelSizeOf(Form form) {
  return form == Form::kYuy2 ? brissel::kYuy2PixelSize : brissel::kYc.pixelBytes;
}

std::string NameOf(const FrameCase& c) {
  return std::string(NameOf(c.routine)) + "/" + NameOf(c.form) + "/" +
         std::to_string(c.size.width) + "x" + std::to_string(c.size.height) + "/w+" +
         std::to_string(c.strideExtra);
}

BenchFrame::BenchFrame(const FrameCase& c)
    : c_(c), buffers_(ShapeOf(c)), bands_(BandsFor(c)) {
  // A picture that is not all zero, so that copies move real bytes.
  uint8_t* picture = buffers_.image(0);
  for (size_t i = 0; i < buffers_.imageBytes(); ++i) {
    picture[i] = static_cast<uint8_t>(i * 7 + 1);
  }
  switches_[kSwitchFlip] = FlipsOn(c.routine) ? 1 : 0;
  instance_.bandValues = bands_.data();
  instance_.switchValues = switches_.data();
}

FrameRecord* BenchFrame::frame() {
  // Only pads shrink the picture: 1920x1080 with pads of 240 and 135 leaves 1440x810, while masks
  // clamp to 0 and keep the full size.
  const auto pad = [this](int band) { return std::max(bands_[band], 0); };
  const int32_t width = c_.size.width - pad(kBandLeft) - pad(kBandRight);
  const int32_t height = c_.size.height - pad(kBandTop) - pad(kBandBottom);
  record_ = buffers_.Frame(width, height, PixelSizeOf(c_.form), nullptr);
  return &record_;
}

FrameRecord* BenchFrame::wholeFrame() {
  record_ = buffers_.Frame(c_.size.width, c_.size.height, PixelSizeOf(c_.form), nullptr);
  return &record_;
}

size_t BenchFrame::rowBytes() const {
  return static_cast<size_t>(c_.size.width) * buffers_.shape().pixelBytes;
}
size_t BenchFrame::frameBytes() const { return rowBytes() * c_.size.height; }

void EvictFrame(BenchFrame& frame) {
  for (int which = 0; which < 2; ++which) {
    const uint8_t* image = frame.image(which);
    for (size_t i = 0; i < frame.imageBytes(); i += 64) _mm_clflush(image + i);
  }
  // Holds later loads and stores back until the flushes are done.
  _mm_mfence();
}

int BRISSEL_CALL ReadFlushBuffer(int threadIndex, int threadCount, FilterInstance*,
                                 FrameRecord*) {
  std::vector<uint64_t>& buffer = FlushBuffer();
  // Shared out in lines of eight words, so no two threads read the same group.
  const brissel::SliceRange part =
      brissel::SliceOf(static_cast<int32_t>(buffer.size() / 8), threadIndex, threadCount);
  // Must precede the store below, which would otherwise write to a word this thread has no share
  // in.
  if (part.empty()) return 1;
  // One word of every 64-byte line is enough to bring the line in.
  uint64_t sum = 0;
  for (int32_t line = part.begin; line < part.end; ++line) sum += buffer[line * 8];
  buffer[part.begin * 8] = sum & 1;  // keeps the reads from being dropped
  return 1;
}

int BRISSEL_CALL DoNothing(int, int, FilterInstance*, FrameRecord*) { return 1; }

double Now() {
  using Clock = std::chrono::steady_clock;
  // The clock's epoch is unspecified, so only differences between two calls mean anything.
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

}  // namespace bench
