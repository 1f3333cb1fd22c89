/*
 * Turns the figures collected over a run into labelled text, and keeps a one-line progress display
 * on a stream. FormatSummary builds the text from top to bottom; its helpers return finished lines
 * or fragments, or an empty string where there is nothing to say, so it can append them without
 * testing first. ReductionsOf makes the records that the "reduced:" lines later print. The
 * progress bar keeps its own clock and a drawn flag: Update decides whether to redraw, Draw
 * writes, and Clear has to come before other text goes to the same terminal line.
 */
#include "tools/brissel/cli/run_report.h"

#include <algorithm>
#include <cstdarg>

#include "host/controls.h"
#include "host/pixel_forms.h"
#include "tools/brissel/cli/options.h"

#if defined(_WIN32)
#include <io.h>
#define BRISSEL_ISATTY _isatty
#define BRISSEL_FILENO _fileno
#else
#include <unistd.h>
#define BRISSEL_ISATTY isatty
#define BRISSEL_FILENO fileno
#endif

namespace brissel::tool {
namespace {

constexpr size_t kReductionsShown = 12;
constexpr int kBarCells = 30;

// Formats into a fixed buffer, so a result is cut at 511 characters. Text of open length, such as
// file names and layout tags, is therefore joined with + by the callers and not passed through
// here.
std::string Printed(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

std::string BandLine(const RunSummary& s) {
  std::string line = "bands:      ";
  for (int i = 0; i < 4; ++i) {
    line += std::string(i ? ", " : "") + kBandNames[i] + " " + std::to_string(s.bands[i]);
  }
  return line + (s.flip ? ", flip on\n" : ", flip off\n");
}

// The column bands the plug-in narrowed without saying so: in YUY2 it
// clears the lowest bit of every column count, pad or mask.
std::vector<std::string> RoundingsOf(const RunSummary& s) {
  std::vector<std::string> roundings;
  if (s.form != HostForm::kYuy2) return roundings;
  for (int band : {kBandLeft, kBandRight}) {
    const int32_t value = s.bands[band];
    // The sign is set aside for the rounding and put back when printing, so both kinds of band
    // shrink towards zero: -5 gives count 5, kept 4, and prints as "-5 -> -4".
    const int32_t count = value < 0 ? -value : value;
    const int32_t kept = FormColumns(kYuy2, count);
    if (kept != count) {
      roundings.push_back(Printed("%s %d -> %d: YUY2 columns go in pairs",
                                  kBandNames[band], value, value < 0 ? -kept : kept));
    }
  }
  return roundings;
}

std::string ReductionLines(const RunSummary& s) {
  std::vector<std::string> items;
  for (size_t i = 0; i < s.reductions.size() && i < kReductionsShown; ++i) {
    const Reduction& r = s.reductions[i];
    items.push_back(
        Printed("frame %ld: %s %d -> %d", r.frame, kBandNames[r.band], r.from, r.to));
  }
  // With 15 reductions, 12 are listed and this adds "and 3 more". The roundings come after the
  // cut, so a long list never hides them.
  if (s.reductions.size() > kReductionsShown) {
    // size_t can be wider than unsigned long (64-bit Windows), so the cast is needed to match %lu.
    items.push_back(Printed("and %lu more", static_cast<unsigned long>(
                                                s.reductions.size() - kReductionsShown)));
  }
  for (const std::string& rounding : RoundingsOf(s)) items.push_back(rounding);
  if (items.empty()) return "reduced:    nothing\n";
  std::string lines;
  for (size_t i = 0; i < items.size(); ++i) {
    // The twelve spaces are as wide as the label, which keeps later items in the first one's
    // column.
    lines += (i ? "            " : "reduced:    ") + items[i] + "\n";
  }
  return lines;
}

std::string BenchmarkLine(const RunSummary& s) {
  if (!s.benchmark) return "";
  // Tested before the empty list, so that a saving run without timings is not put down to the
  // bands and the flip.
  if (s.saving) {
    return "benchmark:  not timed: the host is saving (QuerySaving answers non-zero "
           "while it writes an output)\n";
  }
  if (s.benchmarkSeconds.empty()) {
    return "benchmark:  nothing was timed (no band and the flip is off)\n";
  }
  // Both iterators are dereferenced below, which needs a non-empty list; the return above ensures
  // it.
  const auto [low, high] =
      std::minmax_element(s.benchmarkSeconds.begin(), s.benchmarkSeconds.end());
  double sum = 0;
  for (double v : s.benchmarkSeconds) sum += v;
  return Printed(
      "benchmark:  %s took %.4f sec a frame on average (%.4f to %.4f) "
      "over %lu frames\n",
      BenchmarkRunsText().c_str(), sum / s.benchmarkSeconds.size(), *low, *high,
      static_cast<unsigned long>(s.benchmarkSeconds.size()));
}

// What the form could not hold of the input: YUY2 keeps one Cb and one Cr
// for each pixel pair, so 4:4:4 chroma comes back averaged in pairs.
std::string FormLoss(const RunSummary& s) {
  // Only the first three characters count, so a tag with a suffix after 444 matches too, and a
  // shorter or empty tag simply does not.
  const bool fullChroma = s.inputLayout.compare(0, 3, "444") == 0;
  return s.form == HostForm::kYuy2 && fullChroma
             ? " (the 4:4:4 chroma averaged over each pixel pair)"
             : "";
}

}  // namespace

std::string BenchmarkRunsText() {
  std::string digits = std::to_string(kBenchmarkRuns);
  // Works from the right, so an inserted comma never shifts the places still to come: 1234567 gets
  // one at 4, then at 1, giving 1,234,567. Three digits or fewer stay as they are.
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits + " runs";
}

std::vector<Reduction> ReductionsOf(long frame, const devhost::BandValues& before,
                                    const std::vector<devhost::BandValues>& refreshes) {
  std::vector<Reduction> reductions;
  devhost::BandValues previous = before;
  for (const devhost::BandValues& shown : refreshes) {
    for (int band = 0; band < 4; ++band) {
      if (shown[band] != previous[band]) {
        reductions.push_back({frame, band, previous[band], shown[band]});
      }
    }
    // Each refresh is compared with the one before it, so a band going 8, 6, 4 over two refreshes
    // gives 8 -> 6 and 6 -> 4, not 8 -> 4.
    previous = shown;
  }
  return reductions;
}

std::string FormatSummary(const RunSummary& s) {
  std::string text = Printed("frames:     %ld\n", s.frames);
  text += "size:       " + Size(s.inputWidth, s.inputHeight) + " " + s.inputLayout +
          " in, " + Size(s.outputWidth, s.outputHeight) + " " + s.outputLayout +
          " out, in buffers of " + Size(s.capacityWidth, s.capacityHeight) + "\n";
  text += std::string("form:       ") + NameOf(s.form) + FormLoss(s) + "\n";
  text += s.threads > 0
              ? Printed("threads:    %d, through the host's runner\n", s.threads)
              : std::string("threads:    none offered: the plug-in runs on its own\n");
  text += BandLine(s) + ReductionLines(s);
  // Guards the divisions by the frame count. For 50 frames with 0.1 s in the plug-in and 2 s in
  // all, the line shows 2.000 ms, 40.000 ms and 25.0 frames a second.
  if (s.frames > 0) {
    text += Printed(
        "time:       %.3f ms a frame in the plug-in, %.3f ms a frame in all "
        "(%.1f frames a second)\n",
        1000 * s.pluginSeconds / s.frames, 1000 * s.totalSeconds / s.frames,
        s.totalSeconds > 0 ? s.frames / s.totalSeconds : 0.0);
  }
  text += BenchmarkLine(s);
  for (const std::string& file : s.written) text += "wrote:      " + file + "\n";
  return text;
}

ProgressBar::ProgressBar(std::FILE* out, bool enabled, long expectedFrames)
    : out_(out),
      enabled_(enabled),
      expected_(expectedFrames),
      start_(std::chrono::steady_clock::now()),
      lastDrawn_(start_) {}

void ProgressBar::Update(long framesDone) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first call draws at once, as does the first after Clear; others wait until 100 ms have
  // passed since the last drawing.
  if (drawn_ && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
  // Must be set before Draw, which takes the elapsed time from lastDrawn_ and does not read the
  // clock again.
  lastDrawn_ = now;
  Draw(framesDone);
}

void ProgressBar::Draw(long framesDone) {
  const double seconds = std::chrono::duration<double>(lastDrawn_ - start_).count();
  const double fps = seconds > 0 ? framesDone / seconds : 0;
  std::string bar;
  if (expected_ > 0) {
    // The cap matters when more frames arrive than expected: without it the count of dots would go
    // negative and become a huge string length. 45 of 60 frames fill 22 of the 30 cells.
    const long filled = std::min<long>(kBarCells, kBarCells * framesDone / expected_);
    bar = "[" + std::string(filled, '#') + std::string(kBarCells - filled, '.') + "] " +
          Printed("%ld/%ld", framesDone, expected_);
  } else {
    bar = Printed("%ld", framesDone);
  }
  // The carriage return goes back to the line's start and the escape sequence erases what a longer
  // earlier text left behind. No newline is written, so the flush is what makes the bar appear.
  std::fprintf(out_, "\r%s frames  %.1f fps\033[K", bar.c_str(), fps);
  std::fflush(out_);
  drawn_ = true;
}

void ProgressBar::Clear() {
  // A disabled bar never sets drawn_, so no escape codes reach a stream that is not a terminal.
  if (!drawn_) return;
  std::fprintf(out_, "\r\033[K");
  std::fflush(out_);
  drawn_ = false;
}

bool StandardErrorIsTerminal() { return BRISSEL_ISATTY(BRISSEL_FILENO(stderr)) != 0; }

bool StandardInputIsTerminal() { return BRISSEL_ISATTY(BRISSEL_FILENO(stdin)) != 0; }

}  // namespace brissel::tool
