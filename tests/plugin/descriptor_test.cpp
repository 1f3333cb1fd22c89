// What the host reads from the library before the first frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devhost/filter_host.h"
#include "tests/plugin/plugin_fixture.h"
#include "tests/support/shift_jis.h"
#include "tests/support/test_frame.h"

namespace {

// Compares addresses, not contents, and asks twice, so a routine that built a fresh record for
// each call would fail.
TEST(ExportsTest, EveryNameReturnsTheSameDescriptor) {
  const FilterDescriptor* expected = Plugin().Descriptor(BRISSEL_EXPORT_YC);
  ASSERT_NE(expected, nullptr);
  for (const char* name : {BRISSEL_EXPORT_YC, BRISSEL_EXPORT_YC_DECORATED,
                           BRISSEL_EXPORT_YUY2, BRISSEL_EXPORT_YUY2_DECORATED}) {
    EXPECT_EQ(Plugin().Descriptor(name), expected) << name;
    EXPECT_EQ(Plugin().Descriptor(name), expected) << name << ", again";
  }
}

TEST(ExportsTest, DecoratedNamesLeadToThePlainRoutines) {
  // Checked first because two missing exports would both be null and compare equal.
  EXPECT_NE(Plugin().Export(BRISSEL_EXPORT_YC), nullptr);
  EXPECT_EQ(Plugin().Export(BRISSEL_EXPORT_YC_DECORATED),
            Plugin().Export(BRISSEL_EXPORT_YC));
  EXPECT_NE(Plugin().Export(BRISSEL_EXPORT_YUY2), nullptr);
  EXPECT_EQ(Plugin().Export(BRISSEL_EXPORT_YUY2_DECORATED),
            Plugin().Export(BRISSEL_EXPORT_YUY2));
}

TEST(ExportsTest, InternalsAreNotPublished) {
  for (const char* name : {"ProcessFrame", "RunSingleThread", "FlipInPlaceYc",
                           "ComposeBandsYuy2", "gFilterDescriptor"}) {
    EXPECT_EQ(Plugin().Export(name), nullptr) << name;
  }
}

std::vector<std::string> DecodedList(const char* const* texts, int count) {
  std::vector<std::string> decoded;
  for (int i = 0; i < count; ++i) decoded.push_back(DecodeShiftJis(texts[i]));
  return decoded;
}

std::vector<int32_t> List(const int32_t* values, int count) {
  // Copies the values so that a failed comparison prints the whole list.
  return std::vector<int32_t>(values, values + count);
}

TEST(DescriptorTest, DeclaresTheFilterAndItsControls) {
  const FilterDescriptor& d = PluginDescriptor();
  EXPECT_EQ(d.flags, 0x00040000u);
  EXPECT_STREQ(d.name, "Brissel");
  EXPECT_EQ(d.trackBarCount, 4);
  EXPECT_EQ(DecodedList(d.trackBarNames, 4),
            (std::vector<std::string>{"上ベタ", "下ベタ", "左ベタ", "右ベタ"}));
  EXPECT_EQ(List(d.trackBarDefaults, 4), (std::vector<int32_t>{0, 0, 0, 0}));
  // The round parentheses matter: they make four copies of -1024, where braces would make the two
  // values 4 and -1024.
  EXPECT_EQ(List(d.trackBarMinimums, 4), (std::vector<int32_t>(4, -1024)));
  EXPECT_EQ(List(d.trackBarMaximums, 4), (std::vector<int32_t>(4, 1024)));
  EXPECT_EQ(d.checkBoxCount, 1);
  // Reads two names although the declared count is 1: the arrays hold a second entry past the
  // count, and its text and default are pinned here too.
  EXPECT_EQ(DecodedList(d.checkBoxNames, 2),
            (std::vector<std::string>{"上下反転", "[ベンチマーク:一万回実行]"}));
  EXPECT_EQ(List(d.checkBoxDefaults, 2), (std::vector<int32_t>{1, 0}));
  EXPECT_NE(d.processEntry, nullptr);
  EXPECT_STREQ(d.information, "Brissel ver0.1.3 byOrvatz");
}

#if defined(__i386__)
// On the host's own architecture the record is checked as the host reads
// it: 160 bytes of little-endian words, the filled fields where they belong
// and every other word zero.
TEST(DescriptorTest, IsTheHostsRecordWordForWord) {
  const FilterDescriptor& d = PluginDescriptor();
  // Starts as all zero, so a word not assigned below must be zero in the record as well.
  uint32_t expected[40] = {};
  const auto address = [](const void* p) {
    // Loses nothing here, as pointers are 32 bits wide on this architecture.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
  };
  expected[0] = 0x00040000u;
  expected[3] = address(d.name);
  expected[4] = 4;
  expected[5] = address(d.trackBarNames);
  expected[6] = address(d.trackBarDefaults);
  expected[7] = address(d.trackBarMinimums);
  expected[8] = address(d.trackBarMaximums);
  expected[9] = 1;
  expected[10] = address(d.checkBoxNames);
  expected[11] = address(d.checkBoxDefaults);
  // The index times four is the byte offset: word 12 lies at byte 48, word 21 at byte 84.
  expected[12] = address(reinterpret_cast<const void*>(d.processEntry));
  expected[21] = address(d.information);
  // Must stop the test on a mismatch, as the comparison below reads 160 bytes from the record.
  ASSERT_EQ(sizeof d, 160u);
  EXPECT_EQ(0, std::memcmp(&d, expected, 160));
  // The expected pointers were copied from the record itself, so null ones would pass the
  // comparison above.
  for (int word : {3, 5, 6, 7, 8, 10, 11, 12, 21}) EXPECT_NE(expected[word], 0u) << word;
}
#endif

// Everything the host can read through the descriptor, as bytes.
std::string Snapshot(const FilterDescriptor& d) {
  // The raw bytes show a changed pointer; the texts and arrays added below show changed data
  // behind an unchanged one.
  std::string bytes(reinterpret_cast<const char*>(&d), sizeof d);
  const auto add = [&bytes](const void* p, size_t n) {
    bytes.append(static_cast<const char*>(p), n);
  };
  const auto addText = [&bytes](const char* text) {
    // Keeps the closing zero, so that "ab", "c" and "a", "bc" give different snapshots.
    bytes.append(text, std::strlen(text) + 1);
  };
  addText(d.name);
  addText(d.information);
  for (int i = 0; i < 4; ++i) addText(d.trackBarNames[i]);
  for (int i = 0; i < 2; ++i) addText(d.checkBoxNames[i]);
  // Four 32-bit values, one for each track bar; the check boxes have two, hence 8 bytes.
  add(d.trackBarDefaults, 16);
  add(d.trackBarMinimums, 16);
  add(d.trackBarMaximums, 16);
  add(d.checkBoxDefaults, 8);
  return bytes;
}

TEST(DescriptorTest, StaysUnchangedAfterFramesThatReducedBands) {
  const FilterDescriptor& d = PluginDescriptor();
  // Taken before the host exists, so that a write during its set-up would show too.
  const std::string before = Snapshot(d);
  devhost::FilterHost host(d, {2, 0});
  for (int32_t pixelSize : {2, 6}) {
    // Asks for the extremes of the track bars, far more than a small frame can take, and sets them
    // anew so that the second pixel size starts from them as well.
    host.SetBands({1024, -1024, 1024, -1024});
    TestFrame frame({10, 8, 30, 20, pixelSize}, host.editHandle());
    host.Process(&frame.record);
    // Makes sure the frame did lead to a refresh; otherwise an unchanged descriptor would prove
    // little.
    EXPECT_FALSE(host.refreshes().empty());
  }
  EXPECT_EQ(Snapshot(d), before);
}

TEST(DescriptorTest, DefaultsFlipEachFrameInPlace) {
  // No control is set after this, so the frame runs with the descriptor's defaults: flip on, all
  // bands 0.
  devhost::FilterHost host(PluginDescriptor(), {1, 0});
  // Seven rows, an odd number: row 0 trades places with row 6, while row 3 is its own mirror and
  // must stay.
  const FrameShape shape = {9, 7, 9, 7, 6};
  TestFrame frame(shape, host.editHandle());
  const FrameRecord before = frame.record;
  host.Process(&frame.record);
  // The flip may change pixels only, so the record is compared apart from the image.
  EXPECT_TRUE(SameRecord(before, frame.record));
  EXPECT_EQ(frame.Image(0), ExpectedFlip(frame.initial[0], shape));
}

}  // namespace
