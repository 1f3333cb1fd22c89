// Band values against the frame's limits, through the processing entry: the
// values written back, the refreshes, the new frame size and the exchange.
#include <gtest/gtest.h>

#include "devhost/filter_host.h"
#include "plugin/descriptor.h"
#include "tests/support/fake_os.h"
#include "tests/support/test_frame.h"

namespace {

// The bands are in the order top, bottom, left, right; a positive value is a pad that enlarges the
// frame, a negative one a mask that covers part of it.
struct ReconcileCase {
  const char* name;
  int32_t pixelSize;
  Bands bands;
  Bands written;  // the controls afterwards
  int refreshes;
  int32_t width, height;  // the frame afterwards
  bool bandPath;          // composed and exchanged (else flipped in place)
  // By default 12 free rows and 20 free columns limit the pads, while the masks are limited by the
  // 8 rows and 10 columns of the frame itself.
  int32_t capacityWidth = 30, capacityHeight = 20, frameHeight = 8;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on failure; without
// it the struct would be shown as raw bytes.
void PrintTo(const ReconcileCase& c, std::ostream* os) { *os << c.name; }

class ReconcileBandsTest : public testing::TestWithParam<ReconcileCase> {
 protected:
  void SetUp() override { fake_os::Reset(); }
};

TEST_P(ReconcileBandsTest, ReducesWritesBackAndResizes) {
  const ReconcileCase& c = GetParam();
  devhost::FilterHost host(gFilterDescriptor, {1, 0});
  host.SetBands(c.bands);
  const FrameShape shape = {10, c.frameHeight, c.capacityWidth, c.capacityHeight,
                            c.pixelSize};
  TestFrame frame(shape, host.editHandle());

  EXPECT_EQ(1, host.Process(&frame.record));

  EXPECT_EQ(host.bands(), c.written);
  // Pads and masks of one direction are reduced separately, with one refresh for each reduction.
  // The largest values give 3: for the vertical pads, the left pad and the right mask. The
  // assertion is fatal because back() needs an entry.
  ASSERT_EQ(static_cast<int>(host.refreshes().size()), c.refreshes);
  if (c.refreshes > 0) {
    EXPECT_EQ(host.refreshes().back(), c.written);
  }
  EXPECT_EQ(frame.record.width, c.width);
  EXPECT_EQ(frame.record.height, c.height);
  EXPECT_EQ(frame.record.capacityWidth, c.capacityWidth);
  EXPECT_EQ(frame.record.capacityHeight, c.capacityHeight);
  EXPECT_EQ(host.runnerCalls(), 1);
  if (c.bandPath) {
    EXPECT_EQ(frame.Which(frame.record.editImage), 1);
    EXPECT_EQ(frame.Which(frame.record.workImage), 0);
    EXPECT_EQ(frame.Image(1), ExpectedCompose(frame.initial[0], frame.initial[1], shape,
                                              c.written, true));
    EXPECT_EQ(frame.Image(0), frame.initial[0]);
  } else {
    EXPECT_EQ(frame.Which(frame.record.editImage), 0);
    EXPECT_EQ(frame.Image(0), ExpectedFlip(frame.initial[0], shape));
  }
  EXPECT_TRUE(frame.GuardsIntact());
}

// When two pads or two masks exceed their limit, the bottom or right one gives way first, and the
// other is cut only once that one is 0: with 12 free rows, pads of 10 and 10 become 10 and 2,
// while 15 and 5 become 12 and 0. In YUY2 each side pad widens the frame by an even number of
// pixels although its control keeps an odd value: 11 and 9 add 10 and 8, so a width of 10 becomes
// 28.
constexpr int32_t kYc = 6, kYuy2 = 2;

// One case a line, kept so by hand.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ReconcileBandsTest,
    testing::Values(
        ReconcileCase{"fitting pads", kYc, {5, 3, 4, 7}, {5, 3, 4, 7}, 0, 21, 16, true},
        ReconcileCase{"YUY2 pads", kYuy2, {5, 3, 4, 7}, {5, 3, 4, 7}, 0, 20, 16, true},
        ReconcileCase{"YUY2 odd pads", kYuy2, {0, 0, 7, 9}, {0, 0, 7, 9}, 0, 24, 8, true},
        ReconcileCase{"YUY2 right pad gives way", kYuy2, {0, 0, 11, 11}, {0, 0, 11, 9}, 1, 28, 8, true},
        ReconcileCase{"bottom pad gives way", kYc, {10, 10, 0, 0}, {10, 2, 0, 0}, 1, 10, 20, true},
        ReconcileCase{"top pad takes the free rows", kYc, {15, 5, 0, 0}, {12, 0, 0, 0}, 1, 10, 20, true},
        ReconcileCase{"zero control not written", kYc, {15, 0, 0, 0}, {12, 0, 0, 0}, 1, 10, 20, true},
        ReconcileCase{"pad exactly fills", kYc, {8, 0, 0, 0}, {8, 0, 0, 0}, 0, 10, 16, true, 30, 16},
        ReconcileCase{"pad and mask on one side", kYc, {-10, 15, 0, 0}, {-8, 12, 0, 0}, 2, 10, 20, true},
        ReconcileCase{"bottom mask gives way", kYc, {-5, -6, 0, 0}, {-5, -3, 0, 0}, 1, 10, 8, true},
        ReconcileCase{"top mask alone too large", kYc, {-10, -3, 0, 0}, {-8, 0, 0, 0}, 1, 10, 8, true},
        ReconcileCase{"masks exactly cover", kYc, {-4, -4, 0, 0}, {-4, -4, 0, 0}, 0, 10, 8, true},
        ReconcileCase{"YUY2 left mask too large", kYuy2, {0, 0, -12, -3}, {0, 0, -10, 0}, 1, 10, 8, true},
        ReconcileCase{"YUY2 pad beside large mask", kYuy2, {0, 0, 3, -12}, {0, 0, 3, -10}, 1, 12, 8, true},
        ReconcileCase{"everything too large", kYc, {20, 20, -20, -20}, {12, 0, -10, 0}, 2, 10, 20, true},
        ReconcileCase{"pad reduced to nothing", kYc, {5, 0, 0, 0}, {0, 0, 0, 0}, 1, 10, 8, false, 30, 8},
        ReconcileCase{"masks only keep the size", kYc, {-5, -3, -4, -7}, {-5, -3, -4, -6}, 1, 10, 8, true},
        ReconcileCase{"YUY2 left pad 1", kYuy2, {0, 0, 1, 0}, {0, 0, 1, 0}, 0, 10, 8, true},
        ReconcileCase{"YUY2 left mask 1", kYuy2, {0, 0, -1, 0}, {0, 0, -1, 0}, 0, 10, 8, true},
        ReconcileCase{"largest control values", kYuy2, {1024, 1024, 1024, -1024}, {12, 0, 20, -10}, 3, 30, 20, true}),
    [](const testing::TestParamInfo<ReconcileCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, and they must stay
      // distinct after the replacement.
      std::string name = info.param.name;
      for (char& ch : name) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });
// clang-format on

TEST_F(ReconcileBandsTest, ReductionsLastIntoTheNextFrame) {
  devhost::FilterHost host(gFilterDescriptor, {1, 0});
  host.SetBands({10, 10, 0, 0});
  const FrameShape shape = {10, 8, 30, 20, kYc};
  TestFrame first(shape, host.editHandle());
  host.Process(&first.record);
  TestFrame second(shape, host.editHandle());
  host.Process(&second.record);
  EXPECT_EQ(host.bands(), (Bands{10, 2, 0, 0}));
  // The first frame made one refresh, so the empty list shows both that the reduced pads 10 and 2
  // now fit the 12 free rows and that the host's list covers the latest call alone.
  EXPECT_TRUE(host.refreshes().empty());
  EXPECT_EQ(second.record.height, 20);
}

// Records the host promises never to send must not lead the filter outside
// the buffers or into writing negative pads: they pass through untouched.
struct OutsideContractCase {
  int32_t width, height, capacityWidth, capacityHeight;
};

class OutsideContractTest : public testing::TestWithParam<OutsideContractCase> {};

TEST_P(OutsideContractTest, FrameAndControlsAreLeftAlone) {
  const OutsideContractCase& c = GetParam();
  // Zero bands belong here too: with the flip on they would normally lead to an in-place flip,
  // which must not run on such a record either.
  for (const Bands& bands :
       {Bands{0, 0, 0, 0}, Bands{3, 2, 5, 1}, Bands{-3, -2, -5, -1}}) {
    devhost::FilterHost host(gFilterDescriptor, {2, 0});
    host.SetBands(bands);
    TestFrame frame({8, 6, 8, 6, kYuy2}, host.editHandle());
    // The buffers are made for a valid 8x6 frame and only the record is changed afterwards, so the
    // images can still be compared. The copy to compare with is taken after these changes.
    frame.record.width = c.width;
    frame.record.height = c.height;
    frame.record.capacityWidth = c.capacityWidth;
    frame.record.capacityHeight = c.capacityHeight;
    const FrameRecord before = frame.record;

    EXPECT_EQ(1, host.Process(&frame.record));

    EXPECT_TRUE(SameRecord(before, frame.record));
    EXPECT_EQ(host.bands(), bands);
    EXPECT_TRUE(host.refreshes().empty());
    EXPECT_EQ(host.runnerCalls(), 0);
    EXPECT_EQ(frame.Image(0), frame.initial[0]);
    EXPECT_EQ(frame.Image(1), frame.initial[1]);
  }
}

// The fifth record has a size equal to its capacity, so only a test for negative values stops it;
// with INT32_MIN, a 32-bit capacity minus width would overflow.
INSTANTIATE_TEST_SUITE_P(Records, OutsideContractTest,
                         testing::Values(OutsideContractCase{-1, 6, 8, 6},
                                         OutsideContractCase{8, -1, 8, 6},
                                         OutsideContractCase{9, 6, 8, 6},
                                         OutsideContractCase{8, 7, 8, 6},
                                         OutsideContractCase{-4, -4, -4, -4},
                                         OutsideContractCase{INT32_MIN, 6, 8, 6}));

}  // namespace
