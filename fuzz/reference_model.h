// A plain model of the whole filter: what one call of the processing entry
// must leave behind, worked out from the filter's rules pixel by pixel and
// step by step, with no code shared with the plug-in. The fuzzer and the
// randomized plug-in tests hold the real outcome against it.
//
// The model is slow on purpose: every byte is placed by its own test, so that
// it stays easy to read against the rules.
#ifndef BRISSEL_FUZZ_REFERENCE_MODEL_H
#define BRISSEL_FUZZ_REFERENCE_MODEL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace reference {

using Bytes = std::vector<uint8_t>;
using Bands = std::array<int32_t, 4>;  // top, bottom, left, right

// Number of timed runs the benchmark makes before the real one.
inline constexpr long kTimedRuns = 10000;

// What the host hands over for one frame.
struct FrameInput {
  Bands bands{};
  int32_t flipSwitch = 0;
  int32_t benchmarkSwitch = 0;
  bool hostRunner = false;   // the ParallelRunner slot is filled
  int32_t savingAnswer = 0;  // what QuerySaving returns
  int32_t width = 0, height = 0;
  int32_t capacityWidth = 0, capacityHeight = 0;
  int32_t pixelSize = 6;
  // Both buffers, each capacityHeight rows of capacityWidth pixels (empty
  // when a capacity is not positive). `edit` is the buffer that editImage
  // names at the call, `work` the one workImage names.
  Bytes edit, work;
};

enum class Path { kNone, kFlip, kBands };

// What the call must leave. Buffers are named by what they were at the call,
// so `edit` is the old edit buffer even after an exchange.
struct FrameOutcome {
  int32_t result = 1;
  Path path = Path::kNone;
  Bands bands{};                  // the controls afterwards
  std::vector<Bands> refreshes;   // the controls as each refresh found them
  int32_t width = 0, height = 0;  // the frame record's size afterwards
  bool exchanged = false;         // editImage and workImage traded places
  Bytes edit, work;
  long runnerCalls = 0;  // calls of the host's runner (0 without one)
  long querySavingCalls = 0;
  bool captionSet = false;  // the settings window got a timing caption
};

// Bytes a pixel: 2 for YUY2 (pixelSize 2), 6 for anything else.
int32_t PixelBytes(int32_t pixelSize);

// Buffer bytes for a capacity: zero unless both sides are positive.
size_t BufferBytes(int32_t capacityWidth, int32_t capacityHeight, int32_t pixelSize);

// The outcome of one call of the processing entry.
FrameOutcome Model(const FrameInput& input);

// Rows [begin, end) of a buffer.
struct RowSpan {
  int32_t begin, end;
};

// The rows that thread `index` of `count` writes during one run of the
// routine of `outcome.path`: stored rows of workImage for the band path,
// rows of editImage for the flip path. Empty spans are left out.
std::vector<RowSpan> RowsOfThread(const FrameInput& input, const FrameOutcome& outcome,
                                  int32_t index, int32_t count);

}  // namespace reference

#endif  // BRISSEL_FUZZ_REFERENCE_MODEL_H
