// brissel as a user runs it, on testsrc2 clips made by ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "tests/brissel/scratch_file.h"
#include "tests/brissel/tool_harness.h"
#include "tools/brissel/formats/picture.h"

namespace {

namespace fs = std::filesystem;
using brissel::tool::ChromaLayout;
using brissel::tool::ChromaShift;
using brissel::tool::PlanarFrame;
using brissel::tool::ShiftOf;

// Where two planes of width `width` first differ, or "" when they agree.
std::string FirstDifference(const char* plane, const std::vector<uint8_t>& got,
                            const std::vector<uint8_t>& want, int width) {
  // The size check must come first, because the three-iterator std::mismatch below reads `want`
  // for the whole length of `got`.
  if (got.size() != want.size()) {
    return std::string(plane) + ": " + std::to_string(got.size()) + " bytes, want " +
           std::to_string(want.size());
  }
  const auto at = std::mismatch(got.begin(), got.end(), want.begin());
  if (at.first == got.end()) return "";
  // The flat offset becomes a place in the plane, so `width` must be that plane's own width. In a
  // chroma plane 160 samples wide, offset 325 is row 2, column 5, both counted from 0.
  const long i = at.first - got.begin();
  return std::string(plane) + " row " + std::to_string(i / width) + " column " +
         std::to_string(i % width) + ": " + std::to_string(*at.first) + ", want " +
         std::to_string(*at.second);
}

std::string FrameDifference(const PlanarFrame& got, const PlanarFrame& want) {
  // Equal shape is settled before the planes are compared, since the chroma widths passed below
  // come from `got` alone and serve for both frames.
  if (got.width != want.width || got.height != want.height || got.layout != want.layout) {
    return "shape " + std::to_string(got.width) + "x" + std::to_string(got.height) +
           ", want " + std::to_string(want.width) + "x" + std::to_string(want.height);
  }
  // The three comparisons all run while the list is built, and the loop then returns the first
  // that found something. A luma difference is therefore reported ahead of a chroma one.
  for (const std::string& d :
       {FirstDifference("Y", got.y, want.y, got.width),
        FirstDifference("Cb", got.cb, want.cb, got.chromaWidth()),
        FirstDifference("Cr", got.cr, want.cr, got.chromaWidth())}) {
    if (!d.empty()) return d;
  }
  return "";
}

void ExpectSameFrames(const ClipFrames& got, const std::vector<PlanarFrame>& want) {
  // The assertion keeps `got.frames[i]` in range below. It leaves this helper only, so a calling
  // test carries on after it fails. Frames are counted from 1 in the message, as in the tool's own
  // report.
  ASSERT_EQ(got.frames.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(FrameDifference(got.frames[i], want[i]), "") << "frame " << i + 1;
  }
}

// YUY2 keeps no Cr for the last pixel of an odd width: it comes back as
// the Cr of the pair before it.
PlanarFrame WithLastCrRepeated(PlanarFrame frame) {
  // The frame is taken by value, so the caller's copy stays as it was unless the result is
  // assigned back. At an even width each Cr sample has its full pixel pair and nothing changes.
  if (frame.width % 2 == 0) return frame;
  const int cw = frame.chromaWidth();
  for (int row = 0; row < frame.chromaHeight(); ++row) {
    uint8_t* cr = &frame.cr[static_cast<size_t>(row) * cw];
    // At width 321 with halved chroma there are 161 samples a row, and sample 160 takes the value
    // of sample 159. A row with a single sample has no pair before it and gets 128, the neutral
    // chroma value.
    cr[cw - 1] = cw > 1 ? cr[cw - 2] : 128;
  }
  return frame;
}

// `pixelFormat` is handed to ffmpeg through Clip, and `form` goes unchanged into the --format
// option, so both must be spelled as those programs expect.
struct FlipCase {
  int width, height;
  std::string pixelFormat;
  std::string form;
};

class FlipOnly : public testing::TestWithParam<FlipCase> {};

// The output keeps the input's chroma. YUY2 has no room for the Cr of an
// odd width's last pixel; everything else is ffmpeg's flip byte for byte.
TEST_P(FlipOnly, OutputIsFfmpegsVerticalFlipByteForByte) {
  const FlipCase& c = GetParam();
  const std::string clip = Clip(c.width, c.height, c.pixelFormat);
  const std::string folder = TestFolder();
  const ToolRun run =
      RunBrissel(folder, "'" + clip + "' --flip --format " + c.form + " -o out.y4m");
  // Stopping here keeps a failed run from being followed by an attempt to read an output that may
  // not exist; the tool's own message explains the failure.
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<PlanarFrame> want = ReadClip(FlippedByFfmpeg(clip)).frames;
  // The loss is applied to the expected frames, not hidden in the comparison, so every other
  // sample must still match exactly. Even widths pass through unchanged.
  if (c.form == "yuy2") {
    for (PlanarFrame& frame : want) frame = WithLastCrRepeated(frame);
  }
  const ClipFrames got = ReadClip(folder + "/out.y4m");
  EXPECT_EQ(got.header.colourSpace, ReadClip(clip).header.colourSpace);
  ExpectSameFrames(got, want);
}

// Odd heights matter for 4:2:0, where the last chroma row serves a single picture row, and odd
// widths for the unpaired last column. 321x241 has both at once, and 2x1 is a single YUY2 pair in
// a single row.
INSTANTIATE_TEST_SUITE_P(Sizes, FlipOnly,
                         testing::Values(FlipCase{320, 240, "yuv420p", "yuy2"},
                                         FlipCase{320, 241, "yuv420p", "yuy2"},
                                         FlipCase{322, 239, "yuv422p", "yuy2"},
                                         FlipCase{321, 241, "yuv420p", "yuy2"},
                                         FlipCase{2, 1, "yuv420p", "yuy2"},
                                         FlipCase{321, 241, "yuv420p", "yc"},
                                         FlipCase{321, 240, "yuv422p", "yc"}));

// A positive value is a pad that adds rows or columns outside the picture. A negative one is a
// mask that blackens that many inside it and leaves the size alone.
struct Bands {
  int top, bottom, left, right;
};

enum class Form { kYc, kYuy2 };

// The frame the band path must give, worked out pixel by pixel from the
// composition rule: pads outside the picture, masks over its edges, YUY2
// column counts rounded down to even, then the whole mirrored when flipped.
// The rule is stated here on its own, not taken from pixel/, so that a
// wrong rule there cannot hide behind it. Values that fit the buffers are
// assumed, so nothing is reduced.
PlanarFrame ExpectedBanded(const PlanarFrame& in, Bands b, bool flip, Form form) {
  const bool yuy2 = form == Form::kYuy2;
  // Rounding is applied to pad and mask counts, which are never negative, so it goes towards zero:
  // a left band of -5 is a mask of 5 and becomes 4. Clearing the low bit of -5 itself would give
  // -6. Rows are not rounded.
  const auto columns = [yuy2](int n) { return yuy2 ? n & ~1 : n; };
  // Each band yields either a pad or a mask, and the other count is 0. A top of -3 gives pt = 0
  // and mt = 3.
  const int pt = std::max(b.top, 0), pb = std::max(b.bottom, 0);
  const int mt = std::max(-b.top, 0), mb = std::max(-b.bottom, 0);
  const int pl = columns(std::max(b.left, 0)), pr = columns(std::max(b.right, 0));
  const int ml = columns(std::max(-b.left, 0)), mr = columns(std::max(-b.right, 0));
  // Only pads enlarge the frame. For a 321x241 YUY2 picture with bands {-3, 9, -5, 3} the right
  // pad rounds to 2, so the result is 323x250.
  const int w = pl + in.width + pr, h = pt + in.height + pb;
  const uint8_t blackLuma = yuy2 ? 0 : 16;  // YUY2's black word has luma 0

  PlanarFrame out;
  // The result is built in the form's own chroma layout. Tests that write the clip's layout must
  // pass it through InLayout before comparing.
  out.Reshape(w, h, yuy2 ? ChromaLayout::k422 : ChromaLayout::k444);
  const ChromaShift inShift = ShiftOf(in.layout);
  const int inCw = in.chromaWidth();
  for (int t = 0; t < h; ++t) {
    // `t` is the row written and `r` the same row before mirroring. With h = 250 and a flip,
    // written row 0 comes from row 249, so the bottom pad appears at the top.
    const int r = flip ? h - 1 - t : t;
    // Masks that together cover the height leave no picture row: 30 rows with masks of 10 and 20
    // need r >= 10 and r < 10, and the whole frame is black.
    const bool pictureRow = r >= pt + mt && r < h - pb - mb;
    // In pad rows `s` lies outside the picture, so it may index a plane only after shows() has
    // returned true.
    const int s = r - pt;
    const auto shows = [&](int c) {
      return pictureRow && c >= pl + ml && c < pl + in.width - mr;
    };
    // The shifts find the input sample that covers a picture pixel. In 4:2:0, picture row 5 and
    // column 7 use chroma row 2 and sample 3. Pads and masks give 128.
    const auto chroma = [&](const std::vector<uint8_t>& plane, int c) -> uint8_t {
      return shows(c) ? plane[(s >> inShift.y) * inCw + ((c - pl) >> inShift.x)] : 128;
    };
    for (int c = 0; c < w; ++c) {
      out.y[t * w + c] = shows(c) ? in.y[s * in.width + c - pl] : blackLuma;
    }
    for (int k = 0; k < out.chromaWidth(); ++k) {
      // YUY2 sample k is the Cb of column 2k and the Cr of column 2k + 1.
      const int cbColumn = yuy2 ? 2 * k : k, crColumn = yuy2 ? 2 * k + 1 : k;
      out.cb[t * out.chromaWidth() + k] = chroma(in.cb, cbColumn);
      // At an odd width the last pair has no second column: with w = 323, k = 161 asks for column
      // 323, which is past the end. The 128 stored there is only a filler, which
      // WithLastCrRepeated replaces on return.
      out.cr[t * out.chromaWidth() + k] = crColumn < w ? chroma(in.cr, crColumn) : 128;
    }
  }
  // This has to follow the loops, since the repeated Cr is the finished value of the neighbouring
  // sample, which may itself be black.
  return yuy2 ? WithLastCrRepeated(out) : out;
}

// A frame in another chroma layout by the tool's rule: each sample of the
// new layout is the one at its first pixel (left column, upper row).
PlanarFrame InLayout(const PlanarFrame& in, ChromaLayout layout) {
  PlanarFrame out;
  out.Reshape(in.width, in.height, layout);
  out.y = in.y;
  const ChromaShift from = ShiftOf(in.layout), to = ShiftOf(layout);
  for (int m = 0; m < out.chromaHeight(); ++m) {
    for (int k = 0; k < out.chromaWidth(); ++k) {
      // Shifting left by `to` gives the first pixel of the new sample, and shifting right by
      // `from` gives the old sample covering it. From 4:4:4 to 4:2:0, new sample 5 of row 3 is old
      // sample 10 of row 6. Samples are picked, not averaged, and equal layouts copy the chroma
      // unchanged.
      const size_t at = static_cast<size_t>(((m << to.y) >> from.y) * in.chromaWidth() +
                                            ((k << to.x) >> from.x));
      out.cb[m * out.chromaWidth() + k] = in.cb[at];
      out.cr[m * out.chromaWidth() + k] = in.cr[at];
    }
  }
  return out;
}

struct BandCase {
  int width, height;
  std::string pixelFormat;
  Form form;
  Bands bands;
  bool flip;
};

class WithBands : public testing::TestWithParam<BandCase> {};

TEST_P(WithBands, ShowTheFlippedPictureAndThePluginsBlackElsewhere) {
  const BandCase& c = GetParam();
  const std::string clip = Clip(c.width, c.height, c.pixelFormat);
  const std::string folder = TestFolder();
  // The flip is always spelled out, because the tool flips when neither option is given. Four
  // threads are asked for, so the comparison also covers rows shared between threads.
  const std::string args =
      "'" + clip + "' --top " + std::to_string(c.bands.top) + " --bottom " +
      std::to_string(c.bands.bottom) + " --left " + std::to_string(c.bands.left) +
      " --right " + std::to_string(c.bands.right) + (c.flip ? " --flip" : " --no-flip") +
      (c.form == Form::kYuy2 ? " --format yuy2" : " --format yc") +
      " --threads 4 -o out.y4m";
  const ToolRun run = RunBrissel(folder, args);
  ASSERT_EQ(run.status, 0) << run.err;
  // Reductions are reported with a "frame N: " prefix, and ExpectedBanded is valid only without
  // them. Lines about YUY2 column rounding carry no such prefix, and these cases may cause them.
  EXPECT_EQ(run.err.find("frame 1: "), std::string::npos) << "nothing reduced\n"
                                                          << run.err;
  std::vector<PlanarFrame> want;
  for (const PlanarFrame& frame : ReadClip(clip).frames) {
    // The order matters: the frame is first composed in the form's layout, with its chroma losses,
    // and then brought to the layout of the clip, which the tool writes by default.
    want.push_back(
        InLayout(ExpectedBanded(frame, c.bands, c.flip, c.form), frame.layout));
  }
  ExpectSameFrames(ReadClip(folder + "/out.y4m"), want);
}

// Between them the cases mix pads and masks on all four sides, with and without a flip. An odd
// YUY2 width stays odd, since column bands are rounded to even. In the last case the two masks add
// up to the full height of 30, so no picture is left.
INSTANTIATE_TEST_SUITE_P(
    Cases, WithBands,
    testing::Values(BandCase{320, 241, "yuv422p", Form::kYuy2, {7, 5, 6, -4}, true},
                    BandCase{321, 241, "yuv420p", Form::kYuy2, {-3, 9, -5, 3}, true},
                    BandCase{321, 240, "yuv422p", Form::kYuy2, {0, 0, 2, 0}, false},
                    BandCase{321, 241, "yuv420p", Form::kYc, {11, -6, 5, 7}, true},
                    BandCase{320, 240, "yuv422p", Form::kYc, {0, 0, -7, 0}, false},
                    BandCase{33, 17, "yuv444p", Form::kYc, {4, 4, 4, 4}, true},
                    BandCase{40, 30, "yuv420p", Form::kYuy2, {-10, -20, 0, 0}, true}));

// With nothing to do, the plug-in leaves the frame as it came, and so does
// the way into its pixel form and back.
TEST(Untouched, FramesComeBackAsTheyWentIn) {
  const std::string folder = TestFolder();
  // Each clip is paired with the form that has the same chroma layout, so the way there and back
  // resamples nothing. The odd width of 161 still costs YUY2 its last Cr, which the expected
  // frames allow for.
  for (const auto& [pixelFormat, form] :
       {std::pair{"yuv444p", "yc"}, std::pair{"yuv422p", "yuy2"}}) {
    const std::string clip = Clip(161, 91, pixelFormat);
    const ToolRun run =
        RunBrissel(folder, "'" + clip + "' --no-flip --format " + form + " -o out.y4m");
    ASSERT_EQ(run.status, 0) << run.err;
    const ClipFrames in = ReadClip(clip);
    std::vector<PlanarFrame> want = in.frames;
    if (std::string(form) == "yuy2") {
      for (PlanarFrame& frame : want) frame = WithLastCrRepeated(frame);
    }
    ExpectSameFrames(ReadClip(folder + "/out.y4m"), want);
  }
}

// --chroma names the output's layout; the summary says what was written.
TEST(Chroma, OptionChoosesTheOutputsLayout) {
  const std::string folder = TestFolder();
  const std::string clip = Clip(64, 48, "yuv420p", 1);
  // "form" follows the pixel form, 4:2:2 for YUY2 and 4:4:4 for YC. "input" keeps the clip's tag,
  // and a named layout wins over the form.
  for (const auto& [choice, form, tag] :
       {std::tuple{"form", "yuy2", "422"}, std::tuple{"form", "yc", "444"},
        std::tuple{"444", "yuy2", "444"}, std::tuple{"422", "yc", "422"},
        std::tuple{"input", "yc", "420jpeg"}}) {
    const ToolRun run = RunBrissel(folder, "'" + clip + "' --chroma " + choice +
                                               " --format " + form + " -o out.y4m");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadClip(folder + "/out.y4m").header.colourSpace, tag)
        << choice << " " << form;
    EXPECT_NE(run.err.find("64x48 " + std::string(tag) + " out"), std::string::npos)
        << run.err;
  }
  // A value the option does not accept ends with status 2, apart from the status 1 of an input
  // that cannot be read.
  EXPECT_EQ(RunBrissel(folder, "'" + clip + "' --chroma 411 -o out.y4m").status, 2);
}

// A mirror of an even number of rows, or an odd top pad, puts the top
// field on the bottom lines; the header's and each frame's tags follow,
// and the frames' other tags pass through.
TEST(Interlacing, TagsFollowWhereTheFieldsWent) {
  struct Case {
    int height;
    std::string settings, headerTag, frameTag;
  };
  const std::string folder = TestFolder();
  for (const Case& c : {Case{4, "--flip", "Ib", "Ibtp"}, Case{5, "--flip", "It", "Ittp"},
                        Case{4, "--no-flip --top 1", "Ib", "Ibtp"},
                        Case{4, "--no-flip --top 2", "It", "Ittp"},
                        Case{4, "--flip --bottom 1", "It", "Ittp"}}) {
    // 4:4:4 has three full planes, hence width 4 times height times 3 bytes. The picture is flat,
    // as only the tags are examined. In the frame tag only the letter right after "I" is expected
    // to change.
    const std::string frame = "FRAME Ittp XA=1\n" + std::string(4 * c.height * 3, '\x50');
    WriteWholeFile(folder + "/in.y4m", "YUV4MPEG2 W4 H" + std::to_string(c.height) +
                                           " F25:1 It C444\n" + frame + frame);
    const ToolRun run =
        RunBrissel(folder, "in.y4m --format yc " + c.settings + " -o out.y4m");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string out = ReadWholeFile(folder + "/out.y4m");
    const std::string header = out.substr(0, out.find('\n'));
    // The spaces on both sides make the match a whole tag, not part of another one.
    EXPECT_NE(header.find(" " + c.headerTag + " "), std::string::npos)
        << header << " " << c.settings;
    const size_t first = out.find("FRAME");
    EXPECT_EQ(out.substr(first, out.find('\n', first) - first),
              "FRAME " + c.frameTag + " XA=1")
        << c.settings << " height " << c.height;
  }
}

TEST(Reductions, AreReportedWithOldAndNewValues) {
  const std::string folder = TestFolder();
  // The buffers leave 10 spare rows and 10 spare columns around the 320x240 picture. Top takes 8
  // rows, which leaves 2 for bottom, and left is cut from 12 to 10. Right is a mask, so it is
  // limited by the picture's width and stops at -320.
  const ToolRun run = RunBrissel(
      folder, "'" + Clip(320, 240, "yuv420p") +
                  "' --capacity 330x250 --top 8 --bottom 20 --left 12 --right -400 "
                  "--format yc -o out.y4m");
  ASSERT_EQ(run.status, 0) << run.err;
  // The "reduced:" label stands only on the first reduction and later ones are indented to the
  // same column, so these strings also fix bottom as the first one listed.
  for (const char* line :
       {"reduced:    frame 1: bottom 20 -> 2\n", "            frame 1: left 12 -> 10\n",
        "            frame 1: right -400 -> -320\n",
        "bands:      top 8, bottom 2, left 10, right -320, flip on\n",
        "size:       320x240 420jpeg in, 330x250 420jpeg out, in buffers of 330x250\n",
        "frames:     3\n", "form:       YC\n"}) {
    EXPECT_NE(run.err.find(line), std::string::npos) << line << "in\n" << run.err;
  }
  const ClipFrames out = ReadClip(folder + "/out.y4m");
  // The size follows the reduced bands: 320 + 10 columns and 240 + 8 + 2 rows. The right mask adds
  // nothing.
  EXPECT_EQ(out.header.width, 330);
  EXPECT_EQ(out.header.height, 250);
  EXPECT_EQ(out.header.colourSpace, "420jpeg");
  EXPECT_EQ(out.frames.size(), 3u);
}

TEST(Reductions, YuyColumnsInPairsAreReported) {
  const std::string folder = TestFolder();
  const ToolRun run =
      RunBrissel(folder, "'" + Clip(64, 48, "yuv420p") +
                             "' --left 3 --right -1 --format yuy2 -o out.y4m");
  ASSERT_EQ(run.status, 0) << run.err;
  // These lines name no frame, unlike reductions made while a frame is processed.
  EXPECT_NE(run.err.find("reduced:    left 3 -> 2: YUY2 columns go in pairs\n"
                         "            right -1 -> 0: YUY2 columns go in pairs\n"),
            std::string::npos)
      << run.err;
  // The left pad of 2 widens 64 to 66; the right mask has rounded away to 0.
  EXPECT_EQ(ReadClip(folder + "/out.y4m").header.width, 66);
}

TEST(Benchmark, TimesEachFrameWhilePreviewingAndNotWhileSaving) {
  const std::string folder = TestFolder();
  const std::string clip = Clip(64, 48, "yuv420p", 2);
  // Without -o nothing is saved, and that is the preview state in which the timing runs. The
  // second run below differs in having an output file.
  const ToolRun preview = RunBrissel(folder, "'" + clip + "' --benchmark --threads 2");
  ASSERT_EQ(preview.status, 0) << preview.err;
  for (const char* text : {"frame 1: caption \"", "frame 2: caption \"",
                           " sec\" (10,000 runs)", "benchmark:  10,000 runs took "}) {
    EXPECT_NE(preview.err.find(text), std::string::npos) << text << " in\n"
                                                         << preview.err;
  }
  const ToolRun saving = RunBrissel(folder, "'" + clip + "' --benchmark -o out.y4m");
  ASSERT_EQ(saving.status, 0) << saving.err;
  EXPECT_EQ(saving.err.find("caption"), std::string::npos) << saving.err;
  EXPECT_NE(saving.err.find("benchmark:  not timed: the host is saving"),
            std::string::npos)
      << saving.err;
}

// -q leaves standard error to errors; "--" lets an input start with "-".
TEST(CommandLine, QuietRunsSayNothingAndDoubleDashEndsTheOptions) {
  const std::string folder = TestFolder();
  // The copy gets a name starting with "-" and is passed as a bare relative name, which works
  // because the tool runs inside `folder`. With a path in front, the argument would no longer look
  // like an option.
  fs::copy_file(Clip(64, 48, "yuv420p"), folder + "/-clip.y4m");
  const ToolRun quiet = RunBrissel(folder, "-q -o out.y4m -- -clip.y4m");
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(ReadClip(folder + "/out.y4m").frames.size(), 3u);
  // The same quiet setting must still let an error through, and the exact match shows that nothing
  // else is printed with it.
  const ToolRun failed = RunBrissel(folder, "--quiet -o out.y4m -- nowhere.y4m");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "brissel: cannot read nowhere.y4m: No such file or directory\n");
}

TEST(Streams, PipesThreadCountsAndFilesGiveTheSameOutput) {
  const std::string folder = TestFolder();
  const std::string clip = Clip(99, 57, "yuv420p");
  const std::string settings = " --top 3 --left -5 --right 9 --format yuy2";
  ASSERT_EQ(RunBrissel(folder, "'" + clip + "'" + settings + " -o file.y4m").status, 0);
  // A lone "-" stands for standard input as INPUT and for standard output after -o. The summary
  // goes to standard error, so it cannot mix with the piped video.
  ASSERT_EQ(
      RunBrissel(folder, "-" + settings + " -o -", clip, folder + "/piped.y4m").status,
      0);
  ASSERT_EQ(RunBrissel(folder, "'" + clip + "'" + settings + " --threads 0 -o alone.y4m")
                .status,
            0);
  ASSERT_EQ(RunBrissel(folder, "'" + clip + "'" + settings + " --threads 7 -o seven.y4m")
                .status,
            0);
  const std::string file = ReadWholeFile(folder + "/file.y4m");
  // Equal files would prove little if all were empty, so the reference must at least exceed the
  // luma of three 99x57 frames.
  EXPECT_GT(file.size(), 3u * 99 * 57);
  EXPECT_EQ(ReadWholeFile(folder + "/piped.y4m"), file);
  EXPECT_EQ(ReadWholeFile(folder + "/alone.y4m"), file);
  EXPECT_EQ(ReadWholeFile(folder + "/seven.y4m"), file);
}

// The picture read back by ffmpeg's own PNG decoder: the chosen frame
// before and after, side by side, on a grey ground.
TEST(Picture, ShowsTheChosenFrameBeforeAndAfter) {
  const std::string folder = TestFolder();
  const std::string clip = Clip(64, 40, "yuv420p");
  const ToolRun run = RunBrissel(
      folder,
      "'" + clip + "' --top 10 --png p.png --png-frame 2 --format yuy2 -o out.y4m");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("wrote:      p.png"), std::string::npos) << run.err;
  const std::string raw = folder + "/p.rgb";
  // The rgb24 output is bare pixels, three bytes each with no header, so it can be compared
  // directly with the image built below.
  ASSERT_EQ(std::system((Ffmpeg() + " -v error -nostdin -i '" + folder +
                         "/p.png' -f rawvideo -pix_fmt rgb24 '" + raw + "'")
                            .c_str()),
            0);
  const std::string rgb = ReadWholeFile(raw);
  // --png-frame counts from 1, so frame 2 is index 1 here. The right-hand picture is built from
  // the saved output, which ties the PNG to what was really written.
  const brissel::tool::RgbImage before =
      brissel::tool::ToRgb(ReadClip(clip).frames[1], false);
  const brissel::tool::RgbImage after =
      brissel::tool::ToRgb(ReadClip(folder + "/out.y4m").frames[1], false);
  const brissel::tool::RgbImage both = brissel::tool::SideBySide(before, after);
  ASSERT_EQ(rgb.size(), both.rgb.size());
  EXPECT_TRUE(std::vector<uint8_t>(rgb.begin(), rgb.end()) == both.rgb);
  // The top pad, flipped to the bottom of the right-hand picture, is black.
  const int margin = (both.width - 128) / 3;
  // The two 64-pixel pictures have three equal margins: left, between and right. The output is 50
  // rows high with the pad in rows 40 to 49 after the default flip, so row 45 is inside it. The
  // column is 3 pixels into the right-hand picture, and the final factor turns pixels into bytes.
  const size_t padPixel =
      (static_cast<size_t>(margin + 45) * both.width + 2 * margin + 64 + 3) * 3;
  EXPECT_EQ(rgb.substr(padPixel, 3), std::string(3, '\0'));
}

}  // namespace

namespace {

TEST(Demo, WritesItsClipOutputAndPicturesAndShowsAReduction) {
  const std::string folder = TestFolder();
  // The word after --demo names the folder to create. The demo's report goes to standard output,
  // so it is captured in said.txt and not looked for in `run.err`.
  const ToolRun run = RunBrissel(folder, "--demo shown", "", folder + "/said.txt");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string said = ReadWholeFile(folder + "/said.txt");
  for (const char* text : {"reduced:    frame 1: bottom 100 -> 24\n", "The demo is in ",
                           "frame-001.png, frame-024.png, frame-048.png"}) {
    EXPECT_NE(said.find(text), std::string::npos) << text << " in\n" << said;
  }
  const ClipFrames in = ReadClip(folder + "/shown/input.y4m");
  const ClipFrames out = ReadClip(folder + "/shown/output.y4m");
  EXPECT_EQ(in.frames.size(), 48u);
  EXPECT_EQ(out.frames.size(), 48u);
  // The demo's left pad of 32 widens the picture, while its right band is a mask and does not. The
  // height grows by the top pad of 40 and the bottom pad as reduced to 24.
  EXPECT_EQ(out.header.width, in.header.width + 32);
  EXPECT_EQ(out.header.height, in.header.height + 40 + 24);
  for (const char* picture : {"frame-001.png", "frame-024.png", "frame-048.png"}) {
    // A PNG file starts with one non-ASCII byte followed by the letters "PNG", so the check skips
    // the first byte.
    EXPECT_EQ(ReadWholeFile(folder + "/shown/" + picture).substr(1, 3), "PNG") << picture;
  }
}

}  // namespace

namespace {

// Without an input brissel reads standard input, unless that is a
// terminal: then it shows how to run it. Nothing else starts the demo.
TEST(NoInput, ReadsStandardInputOrShowsTheUsageAtATerminal) {
  const std::string folder = TestFolder();
  const std::string clip = Clip(64, 48, "yuv420p");
  // The form is written in capitals here and in small letters in the next run; both must be
  // accepted and give the same bytes.
  ASSERT_EQ(RunBrissel(folder, "'" + clip + "' --format YC -o file.y4m").status, 0);
  const ToolRun piped = RunBrissel(folder, "--format yc -o piped.y4m", clip);
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(ReadWholeFile(folder + "/piped.y4m"), ReadWholeFile(folder + "/file.y4m"));

  // script(1) gives the command a terminal of its own as standard input.
  const std::string said = folder + "/said.txt";
  // -e makes script return the command's own exit status, which the check below needs, and -c
  // takes the command as one string. BRISSEL_TOOL has to be a string literal, since it is joined
  // to its neighbours at compile time.
  const std::string command = "script -qec \"'" BRISSEL_TOOL
                              "' --format yc\" /dev/null >'" +
                              said + "' 2>&1 </dev/null";
  EXPECT_EQ(std::system(command.c_str()) == 0, false) << "usage is a failed run";
  const std::string text = ReadWholeFile(said);
  EXPECT_NE(text.find("usage: brissel [options] [INPUT.y4m | -]"), std::string::npos)
      << text;
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_NE(entry.path().filename(), "brissel-demo") << "the demo ran unasked";
  }
}

TEST(Demo, TakesTheBandsGivenBesideIt) {
  const std::string folder = TestFolder();
  // --demo is followed by another option, so the default folder name brissel-demo applies. The
  // bottom band of 8 replaces the demo's 100 and fits the 24 rows available, so nothing is
  // reduced.
  const ToolRun run =
      RunBrissel(folder, "--demo --bottom 8 --no-flip", "", folder + "/said.txt");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string said = ReadWholeFile(folder + "/said.txt");
  EXPECT_NE(said.find("reduced:    nothing\n"), std::string::npos) << said;
  // The printed command holds the given bottom and flip settings beside the demo's own top, left
  // and right, so the options replace single values and not the whole set.
  EXPECT_NE(said.find(" --top 40 --bottom 8 --left 32 --right -24 --no-flip -o "
                      "brissel-demo/output.y4m"),
            std::string::npos)
      << said;
  const ClipFrames out = ReadClip(folder + "/brissel-demo/output.y4m");
  // The added height is the demo's top pad of 40 plus the given 8.
  EXPECT_EQ(out.header.height,
            ReadClip(folder + "/brissel-demo/input.y4m").header.height + 48);
}

}  // namespace
