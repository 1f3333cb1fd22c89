// Frames through the plug-in file at several worker-thread counts: each
// result must match the frame's definition and be byte-identical whatever
// the threads, including with no host runner at all.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "devhost/filter_host.h"
#include "tests/plugin/plugin_fixture.h"
#include "tests/support/test_frame.h"

namespace {

// 0 leaves the host's runner slot null.
const int kThreadCounts[] = {0, 1, 2, 3, 8};

// One input with its expected controls. `written` differs from `bands` where a band had to shrink:
// "YUY2 reduced pads" asks 9 below a 17-row picture with 5 above, but a capacity of 24 rows leaves
// only 2.
struct Scenario {
  const char* name;
  FrameShape shape;
  Bands bands;
  int32_t flip;
  Bands written;  // the controls afterwards
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

struct Outcome {
  // Slot 0 is the buffer the frame starts in, slot 1 the one bands are composed into; `editBuffer`
  // tells which of them the record names as the edit image afterwards.
  Bytes images[2];
  FrameRecord record;
  Bands bands;
  size_t refreshes;
  int editBuffer;
};

Outcome RunScenario(const Scenario& s, int threads) {
  devhost::FilterHost host(PluginDescriptor(), {threads, 0});
  host.SetBands(s.bands);
  host.switchValues()[kSwitchFlip] = s.flip;
  TestFrame frame(s.shape, host.editHandle());
  EXPECT_EQ(1, host.Process(&frame.record));
  EXPECT_TRUE(frame.GuardsIntact());
  // A frame with neither a flip nor a band left after reduction must not reach the runner, and a
  // null runner slot counts no call. "YC pad reduced to nothing" still works because its flip is
  // on; "flip off" expects 0 calls even at 8 threads.
  const bool works = s.flip != 0 || s.written != Bands{0, 0, 0, 0};
  EXPECT_EQ(host.runnerCalls(), threads > 0 && works ? 1 : 0);

  // The initialisers are positional and must follow the order of Outcome's fields.
  Outcome out{{frame.Image(0), frame.Image(1)},
              frame.record,
              host.bands(),
              host.refreshes().size(),
              frame.Which(frame.record.editImage)};
  // Pointers differ between runs; compare which buffer they name instead.
  out.record.editImage = out.record.workImage = out.record.editHandle = nullptr;
  return out;
}

class PluginFramesTest : public testing::TestWithParam<Scenario> {};

TEST_P(PluginFramesTest, MatchesTheDefinitionAtEveryThreadCount) {
  const Scenario& s = GetParam();
  // This frame is never processed. It supplies the input bytes for the expected images, so
  // TestFrame must fill every frame of one shape alike.
  const TestFrame initial(s.shape);
  // Decided from the bands written back, not those asked for: a pad of 4 reduced to 0 must end as
  // a plain flip in the first buffer.
  const bool anyBand = s.written != Bands{0, 0, 0, 0};
  const Outcome first = RunScenario(s, kThreadCounts[0]);

  EXPECT_EQ(first.bands, s.written);
  if (anyBand) {
    // Bands are composed into the second buffer, which the record must then name as its edit
    // image.
    EXPECT_EQ(first.editBuffer, 1);
    EXPECT_EQ(first.images[1], ExpectedCompose(initial.initial[0], initial.initial[1],
                                               s.shape, s.written, s.flip != 0));
  } else {
    // Without bands the work is done in place, so the edit image stays the first buffer, whether
    // flipped or unchanged.
    EXPECT_EQ(first.editBuffer, 0);
    EXPECT_EQ(first.images[0],
              s.flip ? ExpectedFlip(initial.initial[0], s.shape) : initial.initial[0]);
  }

  // The list begins with 0 again, so the run without a runner is also repeated and compared with
  // itself, which shows results that vary from run to run.
  for (int threads : kThreadCounts) {
    const std::string trace = "threads " + std::to_string(threads);
    const Outcome other = RunScenario(s, threads);
    EXPECT_EQ(other.images[0], first.images[0]) << trace;
    EXPECT_EQ(other.images[1], first.images[1]) << trace;
    EXPECT_TRUE(SameRecord(other.record, first.record)) << trace;
    EXPECT_EQ(other.bands, first.bands) << trace;
    EXPECT_EQ(other.refreshes, first.refreshes) << trace;
    EXPECT_EQ(other.editBuffer, first.editBuffer) << trace;
  }
}

// One case a line, kept so by hand.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Scenarios, PluginFramesTest,
    testing::Values(
        Scenario{"flip YC odd height", {37, 29, 40, 31, 6}, {0, 0, 0, 0}, 1, {0, 0, 0, 0}},
        Scenario{"flip YUY2 odd stride", {101, 64, 103, 64, 2, 3}, {0, 0, 0, 0}, 1, {0, 0, 0, 0}},
        Scenario{"flip off", {16, 9, 16, 9, 2}, {0, 0, 0, 0}, 0, {0, 0, 0, 0}},
        Scenario{"pads mirrored", {30, 17, 48, 40, 6}, {5, 9, 4, 7}, 1, {5, 9, 4, 7}},
        Scenario{"YUY2 reduced pads", {30, 17, 40, 24, 2}, {5, 9, 9, 7}, 1, {5, 2, 9, 1}},
        Scenario{"YUY2 masks", {31, 23, 31, 23, 2, 1}, {-3, -30, -5, -27}, 0, {-3, -20, -5, -26}},
        Scenario{"YC pad reduced to nothing", {12, 10, 12, 10, 6}, {4, 0, 0, 0}, 1, {0, 0, 0, 0}},
        Scenario{"mask and pad on each side", {64, 48, 80, 64, 2}, {-6, 12, 15, -9}, 1, {-6, 12, 15, -9}}),
    [](const testing::TestParamInfo<Scenario>& info) {
      // GoogleTest takes only letters, digits and underscores in a parameter name, and each must
      // be unique: "flip off" becomes "flip_off". The cast keeps isalnum defined for negative char
      // values.
      std::string name = info.param.name;
      for (char& ch : name) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });
// clang-format on

// "N.NNNN sec": digits, a point, four digits, a space and sec.
bool IsBenchmarkCaption(const std::string& text) {
  const size_t point = text.find('.');
  if (point == std::string::npos || point == 0) return false;
  for (size_t i = 0; i < point; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  // From the point on there are nine characters: the point, four digits and " sec". "0.1234 sec"
  // has its point at 1 and a size of 10. Checking the size first keeps the indexes below in range.
  if (text.size() != point + 9) return false;
  for (size_t i = point + 1; i < point + 5; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return text.compare(point + 5, 4, " sec") == 0;
}

class PluginBenchmarkTest : public testing::TestWithParam<int> {};

TEST_P(PluginBenchmarkTest, CaptionIsSetOnTheRealWindow) {
  const int threads = GetParam();
  devhost::FilterHost host(PluginDescriptor(), {threads, 1});
  // Without a window the title reads back as whatever the system leaves.
  ASSERT_NE(host.window().handle(), nullptr) << "the host's window was not made";
  // This title has no point, so IsBenchmarkCaption rejects it and the check below passes only if
  // the frame set a new one.
  host.window().SetTitle("untouched");
  const FrameShape shape = {8, 6, 8, 6, 2};
  TestFrame frame(shape, host.editHandle());

  host.Process(&frame.record);

  EXPECT_TRUE(IsBenchmarkCaption(host.WindowTitle())) << host.WindowTitle();
  // Each run of the timed routine goes to the runner once, the untimed final run included.
  EXPECT_EQ(host.runnerCalls(), threads == 0 ? 0 : kRunsOfATimedFrame);
  // Flips in place cancel in pairs, so an odd number of runs leaves the picture flipped exactly
  // once. The test sets no switch itself and relies on the host starting with the flip on.
  EXPECT_EQ(frame.Image(0), ExpectedFlip(frame.initial[0], shape));
}

TEST_P(PluginBenchmarkTest, WhileSavingTheCaptionStays) {
  const int threads = GetParam();
  devhost::FilterHost host(PluginDescriptor(), {threads, 1});
  host.window().SetTitle("untouched");
  host.SetSaving(true);
  // Two rows above and two below a 6-row picture fill the capacity of 10 exactly, so nothing is
  // reduced, and the height of 10 checked below shows that the frame was still processed.
  host.SetBands({2, 2, 0, 0});
  TestFrame frame({8, 6, 8, 10, 6}, host.editHandle());

  host.Process(&frame.record);

  EXPECT_EQ(host.WindowTitle(), "untouched");
  EXPECT_EQ(host.querySavingCalls(), 1);
  EXPECT_EQ(host.runnerCalls(), threads == 0 ? 0 : 1);
  EXPECT_EQ(frame.record.height, 10);
}

INSTANTIATE_TEST_SUITE_P(Threads, PluginBenchmarkTest, testing::ValuesIn(kThreadCounts));

}  // namespace
