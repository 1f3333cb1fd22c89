/*
 * Checks the YUV4MPEG2 code from both ends: header lines and whole streams go in as strings, and
 * the tests compare parsed fields, frame bytes or the exact error text. Failures travel as
 * ToolError, which ErrorOf turns into a string for a single call and FramesOf stores beside the
 * frames read before it, so one changed word in a message fails a test. Stream tests put their
 * bytes in a scratch file, build a Y4mReader on it and call ReadHeader before ReadFrame. The
 * writer test closes the loop by reading back what it wrote.
 */
#include "tools/brissel/formats/y4m.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/brissel/scratch_file.h"
#include "tools/brissel/tool_error.h"

namespace {

using brissel::tool::ChromaLayout;
using brissel::tool::ParseY4mHeader;
using brissel::tool::PlanarFrame;
using brissel::tool::ToolError;
using brissel::tool::Y4mHeader;
using brissel::tool::Y4mReader;

// A call that throws nothing yields "(no error)", which matches none of the expected messages, so
// a missing refusal fails the comparison. Exceptions other than ToolError pass through and fail
// the test by themselves.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ToolError& error) {
    return error.what();
  }
  return "(no error)";
}

// Expected result for one header line. otherTags holds what is left once W, H, C and XYSCSS are
// taken out, in the order of the line. XCOLORRANGE both decides fullRange and stays in the list.
struct HeaderCase {
  std::string line;
  int width, height;
  ChromaLayout layout;
  std::string colourSpace;
  bool fullRange;
  std::vector<std::string> otherTags;
};

class HeaderParsing : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderParsing, ReadsSizeLayoutRangeAndKeepsTheOtherTags) {
  const HeaderCase& c = GetParam();
  const Y4mHeader h = ParseY4mHeader(c.line);
  EXPECT_EQ(h.width, c.width);
  EXPECT_EQ(h.height, c.height);
  EXPECT_EQ(h.layout, c.layout);
  // A line without a C tag still gives a colour space: the first case expects 420jpeg.
  EXPECT_EQ(h.colourSpace, c.colourSpace);
  EXPECT_EQ(h.fullRange, c.fullRange);
  EXPECT_EQ(h.otherTags, c.otherTags);
}

// One case a line, kept so by hand.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderParsing,
    testing::Values(
        HeaderCase{"YUV4MPEG2 W320 H240", 320, 240, ChromaLayout::k420, "420jpeg", false, {}},
        HeaderCase{"YUV4MPEG2 W321 H241 F25:1 Ip A1:1 C420mpeg2 XYSCSS=420MPEG2",
                   321, 241, ChromaLayout::k420, "420mpeg2", false, {"F25:1", "Ip", "A1:1"}},
        HeaderCase{"YUV4MPEG2 C420paldv W2 H2", 2, 2, ChromaLayout::k420, "420paldv", false, {}},
        HeaderCase{"YUV4MPEG2 W2 H2 C420", 2, 2, ChromaLayout::k420, "420", false, {}},
        HeaderCase{"YUV4MPEG2 W7 H1 C422 XCOLORRANGE=LIMITED", 7, 1, ChromaLayout::k422, "422",
                   false, {"XCOLORRANGE=LIMITED"}},
        HeaderCase{"YUV4MPEG2 W1 H9 It C444 XCOLORRANGE=FULL XFOO=1", 1, 9, ChromaLayout::k444,
                   "444", true, {"It", "XCOLORRANGE=FULL", "XFOO=1"}}));
// clang-format on

const std::string kFfmpegDecodes =
    "; brissel reads YUV4MPEG2 only: have ffmpeg decode other video, ffmpeg -i INPUT -f "
    "yuv4mpegpipe - | brissel - ...";

struct BadHeaderCase {
  std::string line;
  std::string message;
};

class BadHeader : public testing::TestWithParam<BadHeaderCase> {};

TEST_P(BadHeader, IsRefusedWithAMessageNamingTheProblem) {
  // GetParam() is a static member of the fixture, so the lambda needs no capture to reach the
  // case.
  const std::string message = ErrorOf([] { ParseY4mHeader(GetParam().line); });
  EXPECT_EQ(message, GetParam().message);
}

// In the last two headers both sides lie within 1 to 1048576, so only the frame size can refuse
// them. 1048576 x 1048576 at 4:4:4 takes 3 x 2^40 bytes, or 3145728 MiB, which does not fit 32-bit
// arithmetic. 32769 x 32768 at 4:2:0 takes 1073774592 luma and 2 x 268451840 chroma bytes, a
// little over 1536 MiB, and the message rounds that down.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadHeader,
    testing::Values(
        BadHeaderCase{
            "P6 320 240",
            "not a YUV4MPEG2 stream: it starts with 'P6 320 240'" + kFfmpegDecodes},
        BadHeaderCase{"YUV4MPEG2W320 H240",
                      "not a YUV4MPEG2 stream: it starts with 'YUV4MPEG2W320 H240'" +
                          kFfmpegDecodes},
        BadHeaderCase{"YUV4MPEG2 H240", "the header lacks the frame width (W)"},
        BadHeaderCase{"YUV4MPEG2 W320", "the header lacks the frame height (H)"},
        BadHeaderCase{
            "YUV4MPEG2 W0 H240",
            "bad frame width 'W0' in the header (a whole number from 1 to 1048576)"},
        BadHeaderCase{
            "YUV4MPEG2 W320 H-5",
            "bad frame height 'H-5' in the header (a whole number from 1 to 1048576)"},
        BadHeaderCase{"YUV4MPEG2 W99999999 H2",
                      "bad frame width 'W99999999' in the header (a whole number from 1 "
                      "to 1048576)"},
        // Deeper samples: the 8-bit form of the same chroma layout.
        BadHeaderCase{"YUV4MPEG2 W4 H4 C420p10",
                      "unsupported colour space 'C420p10': 10-bit samples; brissel takes "
                      "8 bits: convert in the ffmpeg step, ffmpeg -i INPUT -pix_fmt "
                      "yuv420p -f yuv4mpegpipe - | brissel - ..."},
        BadHeaderCase{"YUV4MPEG2 W4 H4 C444p16",
                      "unsupported colour space 'C444p16': 16-bit samples; brissel takes "
                      "8 bits: convert in the ffmpeg step, ffmpeg -i INPUT -pix_fmt "
                      "yuv444p -f yuv4mpegpipe - | brissel - ..."},
        BadHeaderCase{
            "YUV4MPEG2 W4 H4 Cmono",
            "unsupported colour space 'Cmono' (brissel reads 420jpeg, 420mpeg2, "
            "420paldv, 420, 422 and 444): convert in the ffmpeg step, ffmpeg -i INPUT "
            "-pix_fmt yuv420p -f yuv4mpegpipe - | brissel - ..."},
        BadHeaderCase{
            "YUV4MPEG2 W4 H4 F25",
            "bad frame rate 'F25' in the header (expected two whole numbers, as F25:1)"},
        BadHeaderCase{"YUV4MPEG2 W4 H4 Ix",
                      "bad interlacing 'Ix' in the header (Ip, It, Ib or Im)"},
        BadHeaderCase{"YUV4MPEG2 W4 H4 Z9", "unknown tag 'Z9' in the header"},
        // A header line of a file converted to CR LF line ends.
        BadHeaderCase{
            "YUV4MPEG2 W4 H4 F25:1\r",
            "the header line ends in CR LF, not LF alone: was the file converted as "
            "text? (that also damages its frames)"},
        // Control characters never reach the user's terminal.
        BadHeaderCase{"YUV4MPEG2 W4 H4 F\x1b[2J",
                      "bad frame rate 'F.[2J' in the header (expected two whole numbers, "
                      "as F25:1)"},
        BadHeaderCase{
            "YUV4MPEG2 W1048576 H1048576 C444",
            "the header claims 1048576x1048576 444 frames of 3145728 MiB each; brissel "
            "reads frames of at most 1024 MiB"},
        BadHeaderCase{
            "YUV4MPEG2 W32769 H32768 C420",
            "the header claims 32769x32768 420 frames of 1536 MiB each; brissel reads "
            "frames of at most 1024 MiB"}));

TEST(Y4mHeaderLine, WritesSizeTagsAndColourSpaceThatParseBackTheSame) {
  Y4mHeader h = ParseY4mHeader(
      "YUV4MPEG2 W321 H241 F30000:1001 It A10:11 C420mpeg2 "
      "XYSCSS=420MPEG2 XCOLORRANGE=FULL");
  h.width = 400;
  // The layout and its name are separate fields, so a change of chroma format has to set both, or
  // the header would describe two formats at once.
  h.layout = ChromaLayout::k422;
  h.colourSpace = "422";
  const std::string line = brissel::tool::Y4mHeaderLine(h);
  // XYSCSS=420MPEG2 would contradict C422, so it must not come back. The kept tags hold their
  // order, with the C tag placed ahead of XCOLORRANGE.
  EXPECT_EQ(line, "YUV4MPEG2 W400 H241 F30000:1001 It A10:11 C422 XCOLORRANGE=FULL\n");
  // The written line ends in a newline, while the parser is given lines without one, so the last
  // character is cut off.
  const Y4mHeader again = ParseY4mHeader(line.substr(0, line.size() - 1));
  EXPECT_EQ(again.width, 400);
  EXPECT_EQ(again.layout, ChromaLayout::k422);
  EXPECT_TRUE(again.fullRange);
  EXPECT_EQ(again.otherTags, h.otherTags);
}

// A 3x3 4:2:0 frame is 9 luma and 2 x 4 chroma bytes.
const std::string kHeader = "YUV4MPEG2 W3 H3 C420\n";
// Chroma sides round up: half of 3 becomes 2, so a chroma plane is 2 x 2 = 4 bytes and a frame 9 +
// 4 + 4 = 17.
const std::string kPayload(17, 'p');

// Returns the frames read before the stream ended or failed, each as its Y, Cb and Cr bytes joined
// in that order. The vector lives outside the try block, so an error does not lose them. *error is
// written only on a ToolError, so callers pass in an empty string.
std::vector<std::string> FramesOf(const std::string& stream, std::string* error) {
  ScratchInput input(stream);
  Y4mReader reader(input.file(), "clip.y4m");
  std::vector<std::string> frames;
  try {
    reader.ReadHeader();
    // One PlanarFrame serves all the reads, so its planes are copied into a string before the next
    // read replaces them.
    PlanarFrame frame;
    while (reader.ReadFrame(&frame)) {
      frames.push_back(std::string(frame.y.begin(), frame.y.end()) +
                       std::string(frame.cb.begin(), frame.cb.end()) +
                       std::string(frame.cr.begin(), frame.cr.end()));
    }
  } catch (const ToolError& e) {
    *error = e.what();
  }
  return frames;
}

TEST(Y4mReader, ReadsEveryFrameWithOrWithoutFrameTags) {
  std::string error;
  // Filled with another letter than the first frame, so a reader that returned the first payload
  // twice would be noticed.
  const std::string second(17, 'q');
  const auto frames =
      FramesOf(kHeader + "FRAME\n" + kPayload + "FRAME Ixyz\n" + second, &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(frames, (std::vector<std::string>{kPayload, second}));
}

// completeFrames counts the frames delivered before the failure. The messages number frames from
// 1, so one complete frame goes with an error about frame 2.
struct BadStreamCase {
  std::string stream;
  size_t completeFrames;
  std::string message;
};

class BadStream : public testing::TestWithParam<BadStreamCase> {};

TEST_P(BadStream, KeepsTheCompleteFramesAndNamesTheBadOne) {
  std::string error;
  const auto frames = FramesOf(GetParam().stream, &error);
  EXPECT_EQ(frames.size(), GetParam().completeFrames);
  EXPECT_EQ(error, GetParam().message);
}

// In the last case the literal is split after \x02 because a hex escape takes in all hex digits
// that follow it, and the F of FRAMES is one. The two control bytes come out as dots in the
// message.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadStream,
    testing::Values(
        BadStreamCase{"", 0, "clip.y4m: the input is empty (no YUV4MPEG2 header)"},
        BadStreamCase{"YUV4MPEG2 W3 H3", 0,
                      "clip.y4m: the header line is not ended by a newline"},
        BadStreamCase{"YUV4MPEG2 W3 H3 " + std::string(5000, 'X'), 0,
                      "clip.y4m: the header line is longer than 4096 bytes"},
        BadStreamCase{
            kHeader + "FRAME\n" + kPayload + "FRAME\n" + kPayload.substr(0, 10), 1,
            "clip.y4m: frame 2 is truncated: the stream ends after 10 of its 17 bytes"},
        BadStreamCase{
            kHeader + "FRAME\n" + kPayload + "FRA", 1,
            "clip.y4m: frame 2 is truncated: the stream ends inside its FRAME line"},
        BadStreamCase{
            kHeader + "FRAME\n" + kPayload + "FRAME Ip", 1,
            "clip.y4m: frame 2 is truncated: the stream ends inside its FRAME line"},
        BadStreamCase{kHeader + "FRAME\n" + kPayload + "garbage\n", 1,
                      "clip.y4m: frame 2: expected a FRAME line, found 'garbage'"},
        BadStreamCase{kHeader + "FRAME\n" + kPayload +
                          "\x01\x02"
                          "FRAMES\n",
                      1, "clip.y4m: frame 2: expected a FRAME line, found '..FRAMES'"}));

// A stream that claims frames of 768 MiB and ends after a few bytes costs
// memory only for those bytes.
TEST(Y4mReader, TakesMemoryOnlyForTheBytesThatArrive) {
  // The claim is 16384 x 16384 x 3 = 805306368 bytes, while 100000 arrive, fewer than the first
  // plane alone would hold.
  ScratchInput input("YUV4MPEG2 W16384 H16384 C444\nFRAME\n" + std::string(100000, 'x'));
  Y4mReader reader(input.file(), "big.y4m");
  reader.ReadHeader();
  PlanarFrame frame;
  EXPECT_EQ(ErrorOf([&] { reader.ReadFrame(&frame); }),
            "big.y4m: frame 1 is truncated: the stream ends after 100000 of its "
            "805306368 bytes");
  // Capacity is measured, not size, since it shows what was really allocated. The bound of 262144
  // bytes leaves room for buffers that grow in steps beyond the 100000 bytes received.
  EXPECT_LE(frame.y.capacity() + frame.cb.capacity() + frame.cr.capacity(),
            size_t{1} << 18);
}

TEST(Y4mWriter, WritesFramesThatReadBackByteForByte) {
  Y4mHeader header = ParseY4mHeader("YUV4MPEG2 W5 H3 F25:1 C422");
  PlanarFrame frame;
  // Reshape comes first because the loops below take their bounds from the plane sizes it sets.
  frame.Reshape(5, 3, ChromaLayout::k422);
  for (size_t i = 0; i < frame.y.size(); ++i) frame.y[i] = static_cast<uint8_t>(i * 7);
  // The planes get different patterns, so swapped or shifted planes cannot compare equal: luma
  // climbs by 7, Cb falls from 200 and Cr climbs by 13.
  for (size_t i = 0; i < frame.cb.size(); ++i)
    frame.cb[i] = static_cast<uint8_t>(200 - i);
  for (size_t i = 0; i < frame.cr.size(); ++i) frame.cr[i] = static_cast<uint8_t>(i * 13);
  const std::string path = ScratchPath(".y4m");
  // Binary mode, here and for reading, keeps the C library from translating newline bytes, which
  // would damage header lines and samples alike on Windows.
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(brissel::tool::WriteY4mHeader(out, header));
  ASSERT_TRUE(brissel::tool::WriteY4mFrame(out, frame));
  // A second frame checks that the next FRAME line starts right after the payload of the one
  // before.
  ASSERT_TRUE(brissel::tool::WriteY4mFrame(out, frame));
  // Closing flushes the buffered bytes, which must be in the file before it is opened again for
  // reading.
  std::fclose(out);

  std::FILE* in = std::fopen(path.c_str(), "rb");
  Y4mReader reader(in, path);
  EXPECT_EQ(reader.ReadHeader().colourSpace, "422");
  PlanarFrame back;
  for (int i = 0; i < 2; ++i) {
    // ASSERT, because the comparisons below mean nothing if no frame was read.
    ASSERT_TRUE(reader.ReadFrame(&back));
    EXPECT_EQ(back.y, frame.y);
    EXPECT_EQ(back.cb, frame.cb);
    EXPECT_EQ(back.cr, frame.cr);
  }
  // A stream that ends between frames gives false, not a ToolError.
  EXPECT_FALSE(reader.ReadFrame(&back));
  // The test opened this file and closes it itself, after the last read and before removing it.
  std::fclose(in);
  std::remove(path.c_str());
}

}  // namespace
