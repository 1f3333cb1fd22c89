// One frame put to the plug-in and held against the reference model: the
// case (what the host hands over), the guarded buffers and the frame record
// built from it, and the comparison of everything the host can see after
// the call. Shared by the fuzzer and the randomized plug-in tests, which
// differ only in the host around the call.
#ifndef BRISSEL_FUZZ_FRAME_TRIAL_H
#define BRISSEL_FUZZ_FRAME_TRIAL_H

#include <memory>
#include <string>

#include "fuzz/guarded_buffer.h"
#include "fuzz/reference_model.h"
#include "host/records.h"

namespace reference {

// Everything one frame is made of.
struct TrialCase {
  Bands bands{};
  int32_t flipSwitch = 1;
  int32_t benchmarkSwitch = 0;
  int32_t savingAnswer = 0;  // what QuerySaving returns
  int threads = 1;           // worker threads of the host's runner; 0: none
  int32_t width = 0, height = 0;
  int32_t capacityWidth = 0, capacityHeight = 0;
  int32_t pixelSize = 6;
  GuardedBuffer::Placement placement = GuardedBuffer::Placement::kEndOnPage;
  size_t startOffset = 0;  // for kStartOnPage
  uint32_t seed = 1;       // picture bytes, the record's other words
  // For a host that can: move the band values to new storage at every
  // refresh, and call the slices of a run in an order drawn from this seed.
  bool moveBandsOnRefresh = false;
  uint32_t orderSeed = 0;
};

// Largest buffer and thread count a decoded case asks for, and the largest
// while the benchmark switch is on (the routine then runs 10,001 times).
inline constexpr size_t kMaxBufferBytes = 1u << 20;
inline constexpr int kMaxThreads = 40;
inline constexpr size_t kMaxTimedBufferBytes = 256;
inline constexpr int kMaxTimedThreads = 4;

// A case from raw bytes: fuzzer input, or random bytes from a test. Every
// byte string gives a valid case; missing bytes read as zero. Sizes run to
// a few hundred, band values mostly over the controls' -1024..1024, and
// one case in eight breaks the host's size rule.
TrialCase DecodeCase(const uint8_t* data, size_t size);

// The case in one line, for a failure message.
std::string Describe(const TrialCase& c);

// What the host saw of one call of the processing entry.
struct Observation {
  int32_t result = 0;
  FrameRecord record{};  // after the call
  Bands bands{};         // the controls after the call
  std::vector<Bands> refreshes;
  long runnerCalls = 0;  // calls of the host's ParallelRunner
  long querySavingCalls = 0;
  std::string captionBefore, captionAfter;
};

// The two guarded buffers of a case and the frame record over them. Every
// byte of both is known: the picture carries pseudo-random bytes, the edit
// buffer's capacity padding and the whole work buffer a fill that changes
// from row to row, so that a byte moved to the wrong row shows.
class TrialFrame {
 public:
  TrialFrame(const TrialCase& trialCase, void* editHandle);

  FrameRecord record{};  // handed to the plug-in

  // Snapshots the record and both buffers as they are now and works out
  // what a call with these controls must leave. Call before each call.
  void Expect(const Bands& bands, bool hostRunner);
  const FrameInput& input() const { return input_; }
  const FrameOutcome& expected() const { return expected_; }

  // The first way in which the call differed from the model, or "".
  std::string Check(const Observation& seen) const;

  // The current bytes of the buffer that `image` points at (editImage or
  // workImage of some record), and which buffer that is: 0, 1 or -1.
  Bytes Contents(const void* image) const;
  int Which(const void* image) const;
  bool FencesIntact() const;

 private:
  TrialCase case_;
  std::unique_ptr<GuardedBuffer> buffers_[2];
  FrameRecord before_{};
  FrameInput input_;
  FrameOutcome expected_;
};

// "N.NNNN sec": the caption of a timed frame.
bool IsTimingCaption(const std::string& text);

}  // namespace reference

#endif  // BRISSEL_FUZZ_FRAME_TRIAL_H
