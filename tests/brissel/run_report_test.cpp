#include "tools/brissel/cli/run_report.h"

#include <gtest/gtest.h>

namespace brissel::tool {
bool operator==(const Reduction& a, const Reduction& b) {
  return a.frame == b.frame && a.band == b.band && a.from == b.from && a.to == b.to;
}
void PrintTo(const Reduction& r, std::ostream* out) {
  *out << "frame " << r.frame << " band " << r.band << " " << r.from << "->" << r.to;
}
}  // namespace brissel::tool

namespace {

using brissel::tool::Reduction;
using brissel::tool::ReductionsOf;
using devhost::BandValues;

struct ReductionCase {
  BandValues before;
  std::vector<BandValues> refreshes;
  std::vector<Reduction> expected;
};

class Reductions : public testing::TestWithParam<ReductionCase> {};

TEST_P(Reductions, ListEveryChangeFromOneRefreshToTheNext) {
  const ReductionCase& c = GetParam();
  EXPECT_EQ(ReductionsOf(4, c.before, c.refreshes), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Reductions,
    testing::Values(
        ReductionCase{{5, 3, 4, 7}, {}, {}},
        // The top control written again unchanged is no reduction.
        ReductionCase{{10, 10, 0, 0}, {{10, 2, 0, 0}}, {{4, 1, 10, 2}}},
        // Two refreshes: the second's old value is what the first showed.
        ReductionCase{{-10, 15, 0, 0},
                      {{-10, 12, 0, 0}, {-8, 12, 0, 0}},
                      {{4, 1, 15, 12}, {4, 0, -10, -8}}},
        ReductionCase{{20, 20, -20, -20},
                      {{12, 0, -20, -20}, {12, 0, -10, 0}},
                      {{4, 0, 20, 12}, {4, 1, 20, 0}, {4, 2, -20, -10}, {4, 3, -20, 0}}},
        ReductionCase{{1, 0, 0, 0}, {{1, 0, 0, 0}}, {}}));

// YUY2 takes columns in pairs: the summary says what an odd column band
// became, beside what the plug-in reported, and says nothing of rows or YC.
TEST(Summary, ReportsYuy2ColumnRoundingBesideTheReductions) {
  brissel::tool::RunSummary s;
  s.form = brissel::tool::HostForm::kYuy2;
  s.bands = {3, -5, 3, -1};
  s.reductions = {{1, 0, 9, 3}};
  const std::string text = FormatSummary(s);
  EXPECT_NE(text.find("reduced:    frame 1: top 9 -> 3\n"
                      "            left 3 -> 2: YUY2 columns go in pairs\n"
                      "            right -1 -> 0: YUY2 columns go in pairs\n"),
            std::string::npos)
      << text;
  s.reductions.clear();
  s.bands = {3, -5, 4, -2};
  EXPECT_NE(FormatSummary(s).find("reduced:    nothing\n"), std::string::npos);
  s.bands = {0, 0, 3, 0};
  s.form = brissel::tool::HostForm::kYc;
  EXPECT_NE(FormatSummary(s).find("reduced:    nothing\n"), std::string::npos);
}

// YUY2 holds one Cb and one Cr a pixel pair: the summary says when 4:4:4
// input lost its chroma detail that way, and only then.
TEST(Summary, SaysWhenTheFormAveragedFullChroma) {
  brissel::tool::RunSummary s;
  const auto formLine = [&s](brissel::tool::HostForm form, const char* layout) {
    s.form = form;
    s.inputLayout = layout;
    const std::string text = FormatSummary(s);
    const size_t at = text.find("form:");
    return text.substr(at, text.find('\n', at) - at);
  };
  EXPECT_EQ(formLine(brissel::tool::HostForm::kYuy2, "444"),
            "form:       YUY2 (the 4:4:4 chroma averaged over each pixel pair)");
  EXPECT_EQ(formLine(brissel::tool::HostForm::kYc, "444"), "form:       YC");
  EXPECT_EQ(formLine(brissel::tool::HostForm::kYuy2, "422"), "form:       YUY2");
}

}  // namespace
