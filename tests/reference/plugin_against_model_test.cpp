// The plug-in file against the reference model: random frames, built as the
// fuzzer builds them (from random bytes), in guarded buffers, through the
// development host at several worker-thread counts. On Windows this is the
// shipped tarvek.auf under the host's own thread pool.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "devhost/filter_host.h"
#include "fuzz/frame_trial.h"
#include "tests/plugin/plugin_fixture.h"

namespace {

using reference::Bytes;
using reference::Observation;
using reference::Path;
using reference::TrialCase;
using reference::TrialFrame;

// 0 leaves the host's runner slot null.
const int kThreadCounts[] = {0, 1, 2, 3, 8};
constexpr int kFramesPerCount = 800;
// A timed frame runs the routine 10,001 times; a few of them show that path,
// and later frames that would be timed run untimed instead.
constexpr int kTimedFramesPerCount = 6;
constexpr size_t kCaseBytes = 48;
const char kCaptionBefore[] = "untouched";

// Random bytes, the same on every platform: the engine's raw output only.
Bytes RandomCaseBytes(std::mt19937& random) {
  Bytes bytes(kCaseBytes);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() >> 24);
  return bytes;
}

// Hands the case's controls to the host. Its QuerySaving answers 0 or 1, so
// the case is told which.
void SetControls(devhost::FilterHost& host, TrialCase& c) {
  c.savingAnswer = c.savingAnswer != 0 ? 1 : 0;
  host.SetBands(c.bands);
  host.switchValues()[kSwitchFlip] = c.flipSwitch;
  host.switchValues()[kSwitchBenchmark] = c.benchmarkSwitch;
  host.SetSaving(c.savingAnswer != 0);
  host.window().SetTitle(kCaptionBefore);
}

// One call of the processing entry, held against the model. Returns the
// disagreement, "" when there is none.
std::string CallAndCheck(devhost::FilterHost& host, TrialFrame& frame) {
  frame.Expect(host.bands(), host.threads() > 0);
  const long runnerBefore = host.runnerCalls();
  const long savingBefore = host.querySavingCalls();
  Observation seen;
  seen.captionBefore = host.WindowTitle();
  seen.result = host.Process(&frame.record);
  seen.record = frame.record;
  seen.bands = host.bands();
  seen.refreshes = host.refreshes();
  seen.runnerCalls = host.runnerCalls() - runnerBefore;
  seen.querySavingCalls = host.querySavingCalls() - savingBefore;
  seen.captionAfter = host.WindowTitle();
  return frame.Check(seen);
}

// What the random frames reached, so that a run that misses a path fails
// rather than passing on nothing.
struct Reached {
  int outsideContract = 0, untouched = 0, flipped = 0, banded = 0, reduced = 0, timed = 0,
      saving = 0;

  void Add(const TrialCase& c, const reference::FrameOutcome& e) {
    const bool within = c.width >= 0 && c.height >= 0 && c.width <= c.capacityWidth &&
                        c.height <= c.capacityHeight;
    outsideContract += !within;
    untouched += within && e.path == Path::kNone;
    flipped += e.path == Path::kFlip;
    banded += e.path == Path::kBands;
    reduced += !e.refreshes.empty();
    timed += e.captionSet;
    saving += e.querySavingCalls > 0 && !e.captionSet;
  }
};

class PluginAgainstModelTest : public testing::TestWithParam<int> {};

TEST_P(PluginAgainstModelTest, RandomFramesMatchTheModel) {
  const int threads = GetParam();
  devhost::FilterHost host(PluginDescriptor(), {threads, 0});
  // Without a window the title reads back as whatever the system leaves.
  ASSERT_NE(host.window().handle(), nullptr) << "the host's window was not made";
  std::mt19937 random(0xB1255E1u + threads);
  Reached reached;
  int timingAsked = 0;
  for (int n = 0; n < kFramesPerCount; ++n) {
    const Bytes bytes = RandomCaseBytes(random);
    TrialCase c = reference::DecodeCase(bytes.data(), bytes.size());
    const bool wouldTime = c.benchmarkSwitch != 0 && c.savingAnswer == 0;
    if (wouldTime && ++timingAsked > kTimedFramesPerCount) c.benchmarkSwitch = 0;
    SetControls(host, c);
    TrialFrame frame(c, host.editHandle());
    const std::string trace =
        "frame " + std::to_string(n) + ": " + reference::Describe(c);

    ASSERT_EQ(CallAndCheck(host, frame), "") << trace;
    reached.Add(c, frame.expected());
    if (frame.expected().path == Path::kFlip) {
      const Bytes original = frame.input().edit;
      ASSERT_EQ(CallAndCheck(host, frame), "") << trace << ", second flip";
      ASSERT_EQ(frame.Contents(frame.record.editImage), original)
          << trace << ": a second flip did not restore the frame";
    }
  }
  for (int frames : {reached.outsideContract, reached.untouched, reached.flipped,
                     reached.banded, reached.reduced, reached.timed, reached.saving}) {
    EXPECT_GT(frames, 0) << "a path was never reached";
  }
  std::printf(
      "%d outside the contract, %d untouched, %d flipped, %d banded, "
      "%d with bands reduced, %d timed, %d timing skipped while saving\n",
      reached.outsideContract, reached.untouched, reached.flipped, reached.banded,
      reached.reduced, reached.timed, reached.saving);
}

// Frames of the size editors work at, large enough for the composition to
// write around the caches, with their ends on the fence pages.
TEST_P(PluginAgainstModelTest, LargeFramesMatchTheModel) {
  // Bands; flip, benchmark, saving, threads (the host's); frame and
  // capacity; pixel size.
  const TrialCase frames[] = {
      {{4, 4, -2, -6}, 1, 0, 0, 0, 1920, 1080, 1920, 1088, 6},
      {{8, 0, 17, 96}, 0, 0, 0, 0, 1920, 1080, 2048, 1088, 2},
      {{0, 0, 0, 0}, 1, 0, 0, 0, 1920, 1080, 1920, 1080, 2},
  };
  const int threads = GetParam();
  devhost::FilterHost host(PluginDescriptor(), {threads, 0});
  for (TrialCase c : frames) {
    SetControls(host, c);
    TrialFrame frame(c, host.editHandle());
    EXPECT_EQ(CallAndCheck(host, frame), "") << reference::Describe(c);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, PluginAgainstModelTest,
                         testing::ValuesIn(kThreadCounts));

}  // namespace
