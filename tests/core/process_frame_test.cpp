// The processing entry: which routine runs through which runner, what the
// flip path leaves, and the benchmark's timing and caption.
#include "process/process_frame.h"

#include <gtest/gtest.h>

#include "devhost/filter_host.h"
#include "pixel/compose_bands.h"
#include "pixel/flip_in_place.h"
#include "plugin/descriptor.h"
#include "tests/support/fake_os.h"
#include "tests/support/test_frame.h"

namespace {

class ProcessFrameTest : public testing::Test {
 protected:
  // The fake OS is shared by the tests, so ticks, captions and read counts would carry over from
  // one test to the next without this.
  void SetUp() override { fake_os::Reset(); }

  // A host with a one-thread runner (so it counts runs) unless told otherwise.
  devhost::FilterHost& MakeHost(int32_t flip, int32_t benchmark, int threads = 1) {
    host_ = std::make_unique<devhost::FilterHost>(
        gFilterDescriptor, devhost::HostSettings{threads, benchmark});
    host_->switchValues()[kSwitchFlip] = flip;
    return *host_;
  }

  // Owns the host that MakeHost returns by reference; a second MakeHost call replaces it and ends
  // the earlier reference.
  std::unique_ptr<devhost::FilterHost> host_;
};

TEST_F(ProcessFrameTest, FlipSwitchOffDoesNothingAtAll) {
  // The benchmark is on, so the zero counts below show that a frame with nothing to do is left
  // before the host is asked about saving or the clock is read.
  devhost::FilterHost& host = MakeHost(0, 1);
  TestFrame frame({6, 5, 8, 6, 6}, host.editHandle());
  const FrameRecord before = frame.record;

  EXPECT_EQ(1, host.Process(&frame.record));

  EXPECT_EQ(host.runnerCalls(), 0);
  EXPECT_EQ(host.querySavingCalls(), 0);
  EXPECT_EQ(fake_os::Get().clockReads, 0);
  EXPECT_TRUE(SameRecord(before, frame.record));
  EXPECT_EQ(frame.Image(0), frame.initial[0]);
  EXPECT_EQ(frame.Image(1), frame.initial[1]);
}

struct RoutineCase {
  int32_t pixelSize;
  int32_t flipSwitch;
  RowWorker routine;
};

class FlipPathTest : public ProcessFrameTest,
                     public testing::WithParamInterface<RoutineCase> {};

TEST_P(FlipPathTest, RunsTheFormsFlipOnceAndKeepsTheRecord) {
  const RoutineCase& c = GetParam();
  devhost::FilterHost& host = MakeHost(c.flipSwitch, 0);
  const FrameShape shape = {6, 5, 8, 6, c.pixelSize};
  TestFrame frame(shape, host.editHandle());
  const FrameRecord before = frame.record;

  EXPECT_EQ(1, host.Process(&frame.record));

  EXPECT_EQ(host.runnerCalls(), 1);
  EXPECT_EQ(host.lastRoutine(), c.routine);
  EXPECT_TRUE(SameRecord(before, frame.record));
  EXPECT_EQ(frame.Image(0), ExpectedFlip(frame.initial[0], shape));
  EXPECT_EQ(frame.Image(1), frame.initial[1]);
  EXPECT_EQ(host.querySavingCalls(), 0);
  EXPECT_EQ(fake_os::Get().clockReads, 0);
}

// Pixel size 2 selects the YUY2 routine, and 6, 0 and 7 the YC one. The switch values 5 and -1
// show that nonzero values other than 1 turn the flip on too.
INSTANTIATE_TEST_SUITE_P(Forms, FlipPathTest,
                         testing::Values(RoutineCase{2, 1, FlipInPlaceYuy2},
                                         RoutineCase{6, 1, FlipInPlaceYc},
                                         RoutineCase{0, 1, FlipInPlaceYc},
                                         RoutineCase{7, 1, FlipInPlaceYc},
                                         RoutineCase{2, 5, FlipInPlaceYuy2},
                                         RoutineCase{6, -1, FlipInPlaceYc}));

TEST_F(ProcessFrameTest, WithoutAHostRunnerTheFilterRunsAlone) {
  // With 0 threads the host offers no runner. Of the nine rows, 0 to 3 change places with 8 to 5
  // and row 4 stays.
  devhost::FilterHost& host = MakeHost(1, 0, 0);
  const FrameShape shape = {7, 9, 7, 9, 2};
  TestFrame frame(shape, host.editHandle());
  host.Process(&frame.record);
  EXPECT_EQ(frame.Image(0), ExpectedFlip(frame.initial[0], shape));
}

struct CallRecord {
  int calls = 0;
  int threadIndex = -1, threadCount = -1;
  FilterInstance* instance = nullptr;
  FrameRecord* frame = nullptr;
};
// A RowWorker is a plain function that can't capture state, so RecordCall leaves its arguments
// here; the test clears it before use.
CallRecord gCalls;

int BRISSEL_CALL RecordCall(int index, int count, FilterInstance* instance,
                            FrameRecord* frame) {
  gCalls = {gCalls.calls + 1, index, count, instance, frame};
  // A value other than 1, so the test can tell that RunSingleThread doesn't pass on the routine's
  // result.
  return 12345;
}

TEST_F(ProcessFrameTest, RunSingleThreadCallsOnceAsThreadZeroOfOne) {
  gCalls = {};
  FilterInstance instance = {};
  FrameRecord frame = {};
  EXPECT_EQ(1, RunSingleThread(RecordCall, &instance, &frame));
  EXPECT_EQ(gCalls.calls, 1);
  EXPECT_EQ(gCalls.threadIndex, 0);
  EXPECT_EQ(gCalls.threadCount, 1);
  EXPECT_EQ(gCalls.instance, &instance);
  EXPECT_EQ(gCalls.frame, &frame);
}

// The benchmark: 10,000 timed runs between two clock readings, a caption,
// then the one real run; skipped while the host saves.
TEST_F(ProcessFrameTest, BenchmarkTimesTenThousandRunsThenRunsOnce) {
  devhost::FilterHost& host = MakeHost(1, 1);
  std::vector<long> runsAtReading;
  fake_os::Get().ticks = {1000, 1250};
  // Each clock reading notes how many runs came before it: 0 at the first and 10,000 at the second
  // puts exactly the timed runs between them.
  fake_os::Get().onClockRead = [&] { runsAtReading.push_back(host.runnerCalls()); };
  const FrameShape shape = {6, 5, 8, 6, 6};
  TestFrame frame(shape, host.editHandle());

  host.Process(&frame.record);

  EXPECT_EQ(host.querySavingCalls(), 1);
  EXPECT_EQ(runsAtReading, (std::vector<long>{0, 10000}));
  ASSERT_EQ(fake_os::Get().captions.size(), 1u);
  EXPECT_EQ(fake_os::Get().captions[0].window, host.window().handle());
  EXPECT_EQ(fake_os::Get().captions[0].text, "0.2500 sec");
  EXPECT_EQ(host.runnerCalls(), kRunsOfATimedFrame);
  // Each flip undoes the one before, so the even 10,000 timed runs leave the image as it was and
  // the final run leaves it flipped once.
  EXPECT_EQ(frame.Image(0), ExpectedFlip(frame.initial[0], shape));
}

TEST_F(ProcessFrameTest, BenchmarkCaptionShowsElapsedMilliseconds) {
  // The caption gives elapsed milliseconds as seconds with four decimals: 123463 - 7 = 123456 ms
  // becomes 123.4560. In the last case the clock takes 100 ticks from INT32_MAX - 99 to INT32_MIN
  // and 150 more to the end, which is 250 again.
  struct {
    int32_t start, end;
    const char* caption;
  } cases[] = {
      {500, 500, "0.0000 sec"},
      {0, 250, "0.2500 sec"},
      {7, 123463, "123.4560 sec"},
      {INT32_MAX - 99, INT32_MIN + 150, "0.2500 sec"},  // the clock wrapped
  };
  for (const auto& c : cases) {
    // SetUp runs once for the whole loop, so each pass clears the captions itself, before it sets
    // its ticks.
    fake_os::Reset();
    devhost::FilterHost& host = MakeHost(1, 1);
    fake_os::Get().ticks = {c.start, c.end};
    TestFrame frame({2, 2, 2, 2, 2}, host.editHandle());
    host.Process(&frame.record);
    ASSERT_EQ(fake_os::Get().captions.size(), 1u);
    EXPECT_EQ(fake_os::Get().captions[0].text, c.caption);
  }
}

TEST_F(ProcessFrameTest, NothingIsTimedWhileTheHostSaves) {
  devhost::FilterHost& host = MakeHost(1, 1);
  host.SetSaving(true);
  const FrameShape shape = {6, 5, 8, 6, 2};
  TestFrame frame(shape, host.editHandle());

  host.Process(&frame.record);

  EXPECT_EQ(host.querySavingCalls(), 1);
  EXPECT_EQ(host.runnerCalls(), 1);
  EXPECT_EQ(fake_os::Get().clockReads, 0);
  EXPECT_TRUE(fake_os::Get().captions.empty());
  EXPECT_EQ(frame.Image(0), ExpectedFlip(frame.initial[0], shape));
}

TEST_F(ProcessFrameTest, BenchmarkTimesTheCompositionWithFlipOff) {
  devhost::FilterHost& host = MakeHost(0, 1);
  host.SetBands({2, 0, 0, -2});
  const FrameShape shape = {6, 5, 8, 8, 6};
  TestFrame frame(shape, host.editHandle());

  host.Process(&frame.record);

  EXPECT_EQ(host.runnerCalls(), kRunsOfATimedFrame);
  EXPECT_EQ(host.lastRoutine(), ComposeBandsYc);
  EXPECT_EQ(fake_os::Get().captions.size(), 1u);
  // The top pad adds 2 rows to the 5, once and not once per run; the right mask of 2 covers
  // columns without changing the width of 6.
  EXPECT_EQ(frame.record.height, 7);
  EXPECT_EQ(frame.record.width, 6);
  EXPECT_EQ(frame.Which(frame.record.editImage), 1);
  EXPECT_EQ(frame.Image(1), ExpectedCompose(frame.initial[0], frame.initial[1], shape,
                                            {2, 0, 0, -2}, false));
}

TEST_F(ProcessFrameTest, BenchmarkSwitchOffNeverAsksOrReadsTheClock) {
  devhost::FilterHost& host = MakeHost(1, 0);
  host.SetBands({1, 1, 0, 0});
  TestFrame frame({6, 5, 8, 8, 2}, host.editHandle());
  host.Process(&frame.record);
  EXPECT_EQ(host.querySavingCalls(), 0);
  EXPECT_EQ(fake_os::Get().clockReads, 0);
  // With bands set, the composition does the flip as well, so the last routine isn't
  // FlipInPlaceYuy2 although the flip switch is on.
  EXPECT_EQ(host.lastRoutine(), ComposeBandsYuy2);
}

}  // namespace
