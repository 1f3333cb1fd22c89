#include "tools/brissel/options.h"

#include <gtest/gtest.h>

#include <array>

#include "tools/brissel/tool_error.h"

namespace {

using namespace brissel::tool;

// A descriptor of another filter: other ranges and defaults than the
// plug-in's, and only as many controls as asked for.
struct FakeFilter {
  std::array<int32_t, 4> defaults = {3, -2, 0, 5};
  std::array<int32_t, 4> minimums = {-10, -20, 0, -4};
  std::array<int32_t, 4> maximums = {20, 30, 8, 4};
  std::array<int32_t, 2> checkDefaults = {0, 0};
  FilterDescriptor descriptor = {};

  explicit FakeFilter(int bars, int checkBoxes = 1) {
    descriptor.trackBarCount = bars;
    descriptor.trackBarDefaults = defaults.data();
    descriptor.trackBarMinimums = minimums.data();
    descriptor.trackBarMaximums = maximums.data();
    descriptor.checkBoxCount = checkBoxes;
    descriptor.checkBoxDefaults = checkDefaults.data();
  }
};

Options Parse(const std::vector<std::string>& args, int bars = 4, int checkBoxes = 1) {
  const FakeFilter filter(bars, checkBoxes);
  return ParseOptions(args, ControlsOf(filter.descriptor), 6);
}

std::string RefusalOf(const std::vector<std::string>& args, int bars = 4, int checkBoxes = 1) {
  try {
    Parse(args, bars, checkBoxes);
  } catch (const ToolError& error) {
    return error.exitStatus() == ToolError::kBadCommand ? error.what() : "(not a usage error)";
  }
  return "(accepted)";
}

TEST(Options, StartFromTheDescriptorsDefaults) {
  const Options o = Parse({"clip.y4m"});
  EXPECT_EQ(o.input, "clip.y4m");
  EXPECT_EQ(o.bands, (std::array<int32_t, 4>{3, -2, 0, 5}));
  EXPECT_EQ(o.flip, 0);
  EXPECT_EQ(o.threads, 6);
  EXPECT_EQ(o.form, HostForm::kYuy2);
  EXPECT_FALSE(o.benchmark);
  EXPECT_EQ(o.output, "");
}

TEST(Options, TakeEveryControlAndHostSetting) {
  const Options o = Parse({"--top", "-10", "--bottom=30", "--left", "8", "--right", "-4",
                           "--flip", "--benchmark", "--format", "yc", "--threads", "0",
                           "--capacity", "640x480", "-o", "out.y4m", "--png", "a.png",
                           "--png-frame", "7", "-", "--plugin", "x.so"});
  EXPECT_EQ(o.bands, (std::array<int32_t, 4>{-10, 30, 8, -4}));
  EXPECT_EQ(o.flip, 1);
  EXPECT_TRUE(o.benchmark);
  EXPECT_EQ(o.form, HostForm::kYc);
  EXPECT_EQ(o.threads, 0);
  EXPECT_EQ(o.capacityWidth, 640);
  EXPECT_EQ(o.capacityHeight, 480);
  EXPECT_EQ(o.output, "out.y4m");
  EXPECT_EQ(o.png, "a.png");
  EXPECT_EQ(o.pngFrame, 7);
  EXPECT_EQ(o.input, "-");
  EXPECT_EQ(o.plugin, "x.so");
  EXPECT_EQ(Parse({"a.y4m", "--flip", "--no-flip"}).flip, 0);
  EXPECT_EQ(PluginOption({"--plugin=y.so", "a.y4m"}), "y.so");
}

struct RefusalCase {
  std::vector<std::string> args;
  std::string message;
  int bars = 4;
  int checkBoxes = 1;
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, NamesTheProblemInOneLine) {
  const RefusalCase& c = GetParam();
  EXPECT_EQ(RefusalOf(c.args, c.bars, c.checkBoxes), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    testing::Values(
        RefusalCase{{"--top", "21"}, "--top 21 is outside the track bar's range -10 to 20"},
        RefusalCase{{"--bottom=-21"}, "--bottom -21 is outside the track bar's range -20 to 30"},
        RefusalCase{{"--left", "-1"}, "--left -1 is outside the track bar's range 0 to 8"},
        RefusalCase{{"--top", "1.5"}, "--top: '1.5' is not a whole number"},
        RefusalCase{{"--top", "99999999999"}, "--top: '99999999999' is not a whole number"},
        RefusalCase{{"--top"}, "--top needs a value"},
        RefusalCase{{"--right", "1"}, "unknown option '--right' (brissel --help lists them)", 3},
        RefusalCase{{"--flip"}, "unknown option '--flip' (brissel --help lists them)", 4, 0},
        RefusalCase{{"--bogus"}, "unknown option '--bogus' (brissel --help lists them)"},
        RefusalCase{{"-x"}, "unknown option '-x' (brissel --help lists them)"},
        RefusalCase{{"--flip=1"}, "--flip takes no value"},
        RefusalCase{{"--format", "rgb"}, "--format: 'rgb' is not a pixel form (yc or yuy2)"},
        RefusalCase{{"--threads", "-1"}, "--threads -1 is outside the range 0 to 256"},
        RefusalCase{{"--capacity", "640"},
                    "--capacity: '640' is not WIDTHxHEIGHT, as 3968x3128"},
        RefusalCase{{"--capacity", "0x480"}, "--capacity width 0 is outside the range 1 to 1048576"},
        RefusalCase{{"a.y4m", "--png-frame", "0", "--png", "p.png"},
                    "--png-frame 0: frames count from 1"},
        RefusalCase{{"a.y4m", "--png-frame", "2"}, "--png-frame needs --png FILE"},
        RefusalCase{{"a.y4m", "b.y4m"}, "more than one input: 'a.y4m' and 'b.y4m'"},
        RefusalCase{{"-o", "out.y4m"},
                    "-o and --png need an input; without one the demo writes into --demo-dir"}));

}  // namespace
