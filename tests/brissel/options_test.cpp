/*
 * Checks how command-line arguments and a filter's descriptor become an Options value, and how the
 * help text and a repeatable command line come from the same controls. A FakeFilter supplies the
 * descriptor, Parse sends it through ControlsOf into ParseOptions, and the tests compare the
 * resulting fields. RefusalOf wraps Parse and reduces its outcome to one string, so that refusals
 * can be listed as a table. Each call to Parse builds its own filter, so no state passes from one
 * parse to another.
 */
#include "tools/brissel/cli/options.h"

#include <gtest/gtest.h>

#include <array>

#include "tools/brissel/tool_error.h"

namespace {

using namespace brissel::tool;

// A descriptor of another filter: other ranges and defaults than the
// plug-in's, and only as many controls as asked for.
struct FakeFilter {
  // Indexes run top, bottom, left, right in all three track bar arrays. The last default, 5, lies
  // above its maximum of 4 and is still expected unchanged in bands: the range applies to values
  // given on the command line.
  std::array<int32_t, 4> defaults = {3, -2, 0, 5};
  std::array<int32_t, 4> minimums = {-10, -20, 0, -4};
  std::array<int32_t, 4> maximums = {20, 30, 8, 4};
  std::array<int32_t, 2> checkDefaults = {0, 0};
  // Holds pointers into the arrays of this same object, so it is usable only while the FakeFilter
  // lives, and a copied FakeFilter would still point into the original.
  FilterDescriptor descriptor = {};

  // The counts decide how much of the arrays is in use: with bars at 3 the fourth entry is ignored
  // and --right becomes an unknown option. Keep bars within 4 and checkBoxes within 2, the arrays'
  // lengths.
  explicit FakeFilter(int bars, int checkBoxes = 1) {
    descriptor.trackBarCount = bars;
    descriptor.trackBarDefaults = defaults.data();
    descriptor.trackBarMinimums = minimums.data();
    descriptor.trackBarMaximums = maximums.data();
    descriptor.checkBoxCount = checkBoxes;
    descriptor.checkBoxDefaults = checkDefaults.data();
  }
};

// The filter is a named local so that the arrays behind the descriptor last until parsing ends.
// The 6 is the thread count an Options gets when --threads is absent.
Options Parse(const std::vector<std::string>& args, int bars = 4, int checkBoxes = 1) {
  const FakeFilter filter(bars, checkBoxes);
  return ParseOptions(args, ControlsOf(filter.descriptor), 6);
}

// Gives the message only for an error with the bad-command exit status. Another ToolError or an
// accepted command line gives a fixed text in parentheses, which matches no expected message; any
// other exception leaves the function and fails the test.
std::string RefusalOf(const std::vector<std::string>& args, int bars = 4,
                      int checkBoxes = 1) {
  try {
    Parse(args, bars, checkBoxes);
  } catch (const ToolError& error) {
    return error.exitStatus() == ToolError::kBadCommand ? error.what()
                                                        : "(not a usage error)";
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
  // The four band values sit exactly on a limit (-10 and -4 are minimums, 30 and 8 maximums),
  // which shows that both ends are allowed. It also shows that a value may start with a dash, that
  // "=" and a separate word both work, and that a lone "-" is an input.
  const Options o =
      Parse({"--top", "-10",         "--bottom=30", "--left",   "8",        "--right",
             "-4",    "--flip",      "--benchmark", "--format", "yc",       "--threads",
             "0",     "--capacity",  "640x480",     "-o",       "out.y4m",  "--png",
             "a.png", "--png-frame", "7",           "-",        "--plugin", "x.so"});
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
  // Of two opposing switches the later one wins.
  EXPECT_EQ(Parse({"a.y4m", "--flip", "--no-flip"}).flip, 0);
  // PluginOption works from the arguments alone, without Controls, so it can be asked before any
  // descriptor is at hand.
  EXPECT_EQ(PluginOption({"--plugin=y.so", "a.y4m"}), "y.so");
  EXPECT_FALSE(o.quiet);
  EXPECT_TRUE(Parse({"-q"}).quiet);
  EXPECT_TRUE(Parse({"--quiet"}).quiet);
}

// After "--" every argument is an input, whatever it starts with.
TEST(Options, DoubleDashEndsTheOptions) {
  const Options o = Parse({"--top", "1", "--", "--top"});
  EXPECT_EQ(o.input, "--top");
  EXPECT_EQ(o.bands[0], 1);
  EXPECT_EQ(Parse({"--", "-"}).input, "-");
  EXPECT_EQ(Parse({"--", "--"}).input, "--");
  // Here -q is a second input, not the quiet switch, so the refusal is about two inputs.
  EXPECT_EQ(RefusalOf({"--", "-a.y4m", "-q"}), "more than one input: '-a.y4m' and '-q'");
  EXPECT_EQ(PluginOption({"--", "--plugin=y.so"}), "");
  // Only what stands before "--" is returned, so a file named --help is not mistaken for a request
  // for help.
  EXPECT_EQ(OptionArguments({"-q", "--", "--help"}), std::vector<std::string>{"-q"});
}

// The counts come last and have defaults, so a case names them only when it needs a filter with
// fewer controls.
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

// The cases with a trailing 3 or "4, 0" remove a control and expect its option to be unknown.
// 99999999999 does not fit 32 bits and is refused as no whole number, before any range is
// mentioned.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    testing::Values(
        RefusalCase{{"--top", "21"},
                    "--top 21 is outside the track bar's range -10 to 20"},
        RefusalCase{{"--bottom=-21"},
                    "--bottom -21 is outside the track bar's range -20 to 30"},
        RefusalCase{{"--left", "-1"},
                    "--left -1 is outside the track bar's range 0 to 8"},
        RefusalCase{{"--top", "1.5"}, "--top: '1.5' is not a whole number"},
        RefusalCase{{"--top", "99999999999"},
                    "--top: '99999999999' is not a whole number"},
        RefusalCase{{"--top"}, "--top needs a value"},
        RefusalCase{
            {"--right", "1"}, "unknown option '--right' (brissel --help lists them)", 3},
        RefusalCase{
            {"--flip"}, "unknown option '--flip' (brissel --help lists them)", 4, 0},
        RefusalCase{{"--bogus"}, "unknown option '--bogus' (brissel --help lists them)"},
        RefusalCase{{"-x"}, "unknown option '-x' (brissel --help lists them)"},
        RefusalCase{{"--flip=1"}, "--flip takes no value"},
        RefusalCase{{"--quiet=yes"}, "--quiet takes no value"},
        RefusalCase{{"--format", "rgb"},
                    "--format: 'rgb' is not a pixel form (yc or yuy2)"},
        RefusalCase{{"--chroma", "411"},
                    "--chroma: '411' is no chroma choice (420, 422, 444, input or form)"},
        RefusalCase{{"--threads", "-1"}, "--threads -1 is outside the range 0 to 256"},
        RefusalCase{{"--capacity", "640"},
                    "--capacity: '640' is not WIDTHxHEIGHT, as 3968x3128"},
        RefusalCase{{"--capacity", "0x480"},
                    "--capacity width 0 is outside the range 1 to 1048576"},
        RefusalCase{{"a.y4m", "--png-frame", "0", "--png", "p.png"},
                    "--png-frame 0: frames count from 1"},
        RefusalCase{{"a.y4m", "--png-frame", "2"}, "--png-frame needs --png FILE"},
        RefusalCase{{"a.y4m", "b.y4m"}, "more than one input: 'a.y4m' and 'b.y4m'"},
        RefusalCase{{"a.y4m", "-o"}, "-o needs a value"},
        RefusalCase{{"a.y4m", "--output"}, "--output needs a value"},
        RefusalCase{{"a.y4m", "-o", ""}, "-o needs a file name (- for standard output)"},
        RefusalCase{{"a.y4m", "--png="},
                    "--png needs a file name (- for standard output)"},
        RefusalCase{{"--demo", "d", "a.y4m"},
                    "--demo makes its own clip and takes no input ('a.y4m')"},
        RefusalCase{
            {"--demo", "-o", "x.y4m"},
            "-o cannot go with --demo, which writes its own files into brissel-demo"},
        RefusalCase{{"--demo=d", "--png", "p.png"},
                    "--png cannot go with --demo, which writes its own files into d"}));

TEST(Options, FormatAndDemoFolderAsWritten) {
  EXPECT_EQ(Parse({"--format", "YC"}).form, HostForm::kYc);
  EXPECT_EQ(Parse({"--format=Yuy2"}).form, HostForm::kYuy2);
  EXPECT_EQ(Parse({}).chroma, ChromaChoice::kInput);
  EXPECT_EQ(Parse({"--chroma", "420"}).chroma, ChromaChoice::k420);
  EXPECT_EQ(Parse({"--chroma=Form"}).chroma, ChromaChoice::kForm);
  // The folder after --demo is optional: the next word starts with a dash, so it is read as an
  // option and the default folder stays.
  const Options bare = Parse({"--demo", "--top", "1"});
  EXPECT_TRUE(bare.demo);
  EXPECT_EQ(bare.demoDir, "brissel-demo");
  // Given takes the name without dashes and tells a value that was typed from one that came from
  // the descriptor.
  EXPECT_TRUE(bare.Given("top"));
  EXPECT_FALSE(bare.Given("bottom"));
  EXPECT_EQ(Parse({"--demo", "out/demo"}).demoDir, "out/demo");
  EXPECT_EQ(Parse({"-o", "x.y4m"}).input, "")
      << "no input: the caller reads standard input";
}

// The command line that repeats a run sets everything the run was given.
TEST(Options, CommandLineOfARunParsesBackToTheSameRun) {
  // --right has to be given: CommandLineOf writes all four bands, and the default of 5 would be
  // refused when parsed back.
  const Options o =
      Parse({"in put.y4m",  "--top",       "-10",     "--right",  "-4",      "--flip",
             "--benchmark", "--format",    "yc",      "--chroma", "444",     "--threads",
             "3",           "--capacity",  "640x480", "-o",       "out.y4m", "--png",
             "a.png",       "--png-frame", "7",       "--plugin", "x.so"});
  const FakeFilter filter(4);
  const std::string line = CommandLineOf(o, ControlsOf(filter.descriptor));
  // Searching backwards from position 0 can match only at the start, so this tests a prefix. Bands
  // left at their defaults are written out too.
  EXPECT_EQ(
      line.rfind(
          "'in put.y4m' --top -10 --bottom -2 --left 0 --right -4 --flip -o out.y4m", 0),
      0u)
      << line;
  // The quoted input is put in by hand, because splitting at spaces would cut it in two.
  std::vector<std::string> words = {"in put.y4m"};
  // Starts after the closing quote and its space: the quote is at 11, so the first word starts at
  // 13. The remaining words hold no spaces, so a plain split is enough.
  for (size_t at = line.find("' ") + 2; at < line.size();) {
    // The last word has no space after it; find then returns npos, and the minimum turns that into
    // the line's end.
    const size_t end = std::min(line.find(' ', at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  const Options back = Parse(words);
  EXPECT_EQ(back.bands, o.bands);
  EXPECT_EQ(back.flip, o.flip);
  EXPECT_EQ(back.benchmark, o.benchmark);
  EXPECT_EQ(back.form, o.form);
  EXPECT_EQ(back.chroma, o.chroma);
  EXPECT_EQ(back.threads, o.threads);
  EXPECT_EQ(back.capacityWidth, o.capacityWidth);
  EXPECT_EQ(back.capacityHeight, o.capacityHeight);
  EXPECT_EQ(back.output, o.output);
  EXPECT_EQ(back.png, o.png);
  EXPECT_EQ(back.pngFrame, o.pngFrame);
  EXPECT_EQ(back.plugin, o.plugin);
}

// Every option the parser takes has its line in --help.
TEST(Options, HelpShowsEveryDeclaredOption) {
  const FakeFilter filter(4);
  const Controls controls = ControlsOf(filter.descriptor);
  const std::string help = UsageText(controls, 6);
  std::vector<OptionDeclaration> all = ControlOptions(controls);
  for (const OptionDeclaration& option : HostOptions(6)) all.push_back(option);
  for (const OptionDeclaration& option : all) {
    // An option with a value must show the value's name right after its own; a switch needs only
    // its name.
    EXPECT_NE(help.find("--" + option.name +
                        (option.valueName.empty() ? "" : " " + option.valueName)),
              std::string::npos)
        << option.name;
  }
  EXPECT_NE(help.find("(default 6, the fastest in a pipe)"), std::string::npos);
  // The numbers come from the fake descriptor, and the run of spaces pins the column where
  // descriptions start.
  EXPECT_NE(help.find("--top N             top band (-10 to 20, default 3)"),
            std::string::npos)
      << help;
}

}  // namespace
