#include "tools/brissel/run_report.h"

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

}  // namespace
