#include "fuzz/reference_model.h"

#include <algorithm>

namespace reference {
namespace {

enum { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3 };

bool IsYuy2(const FrameInput& in) { return in.pixelSize == 2; }

// The host promises width <= capacityWidth and height <= capacityHeight, and
// sizes are never negative. A record that breaks this is passed through.
bool WithinContract(const FrameInput& in) {
  return in.width >= 0 && in.height >= 0 && in.width <= in.capacityWidth &&
         in.height <= in.capacityHeight;
}

// One control's pad and mask, taken in 64 bits so no sum overflows.
int64_t PadOf(int32_t value) { return value > 0 ? value : 0; }
int64_t MaskOf(int32_t value) { return value < 0 ? -int64_t{value} : 0; }

// The four clamps of the reconciliation, in their order. Each tests one side
// pair: pads against the capacity, masks against the picture.
struct Clamp {
  int first, second;  // the control that stays, the one that gives way first
  bool pads;
  int64_t size;      // height or width
  int64_t capacity;  // only for pads
};

// Reduces the band values as the reconciliation does, recording the controls
// at every refresh. Returns the four reconciled pads.
std::array<int64_t, 4> Reconcile(const FrameInput& in, FrameOutcome& out) {
  const Bands start = in.bands;
  std::array<int64_t, 4> pad, mask;
  for (int i = 0; i < 4; ++i) {
    pad[i] = PadOf(start[i]);
    mask[i] = MaskOf(start[i]);
  }
  const Clamp clamps[4] = {
      {kTop, kBottom, true, in.height, in.capacityHeight},
      {kLeft, kRight, true, in.width, in.capacityWidth},
      {kTop, kBottom, false, in.height, 0},
      {kLeft, kRight, false, in.width, 0},
  };
  for (const Clamp& c : clamps) {
    std::array<int64_t, 4>& amount = c.pads ? pad : mask;
    int64_t& a = amount[c.first];
    int64_t& b = amount[c.second];
    if (c.pads) {
      if (a + c.size + b <= c.capacity) continue;
      b = c.capacity - a - c.size;
      if (b < 0) {
        a = a + b;
        b = 0;
      }
    } else {
      if (a + b <= c.size) continue;
      if (a > c.size) {
        a = c.size;
        b = 0;
      } else {
        b = c.size - a;
      }
    }
    // Only a control that held this kind of band takes the new amount.
    for (int side : {c.first, c.second}) {
      const bool holdsThisKind = c.pads ? start[side] > 0 : start[side] < 0;
      if (holdsThisKind) {
        out.bands[side] = static_cast<int32_t>(c.pads ? amount[side] : -amount[side]);
      }
    }
    out.refreshes.push_back(out.bands);
  }
  return pad;
}

// YUY2 shares chroma between pixel pairs: column counts are made even.
int64_t Columns(const FrameInput& in, int64_t count) {
  return IsYuy2(in) ? count - count % 2 : count;
}

void PutBlack(const FrameInput& in, uint8_t* pixel) {
  if (IsYuy2(in)) {
    pixel[0] = 0x00;
    pixel[1] = 0x80;
  } else {
    std::fill_n(pixel, 6, uint8_t{0});
  }
}

// Composes the banded frame from `edit` into `work`, pixel by pixel.
void Compose(const FrameInput& in, const Bands& bands, Bytes& work) {
  const int64_t p = PixelBytes(in.pixelSize);
  const int64_t stride = int64_t{in.capacityWidth} * p;
  const int64_t padTop = PadOf(bands[kTop]), padBottom = PadOf(bands[kBottom]);
  const int64_t maskTop = MaskOf(bands[kTop]), maskBottom = MaskOf(bands[kBottom]);
  const int64_t padLeft = Columns(in, PadOf(bands[kLeft]));
  const int64_t padRight = Columns(in, PadOf(bands[kRight]));
  const int64_t maskLeft = Columns(in, MaskOf(bands[kLeft]));
  const int64_t maskRight = Columns(in, MaskOf(bands[kRight]));
  const int64_t rows = padTop + in.height + padBottom;
  const int64_t columns = padLeft + in.width + padRight;
  const bool flip = in.flipSwitch != 0;

  for (int64_t r = 0; r < rows; ++r) {
    const int64_t stored = flip ? rows - 1 - r : r;
    const int64_t sourceRow = r - padTop;
    const bool pictureRow = sourceRow >= maskTop && sourceRow < in.height - maskBottom;
    for (int64_t c = 0; c < columns; ++c) {
      const int64_t sourceColumn = c - padLeft;
      uint8_t* pixel = &work[stored * stride + c * p];
      if (pictureRow && sourceColumn >= maskLeft && sourceColumn < in.width - maskRight) {
        const uint8_t* from = &in.edit[sourceRow * stride + sourceColumn * p];
        std::copy(from, from + p, pixel);
      } else {
        PutBlack(in, pixel);
      }
    }
  }
}

// Turns the picture upside down: the first width pixels of row k trade
// places with those of row height-1-k.
void Flip(const FrameInput& in, Bytes& edit) {
  const int64_t p = PixelBytes(in.pixelSize);
  const int64_t stride = int64_t{in.capacityWidth} * p;
  for (int64_t k = 0; k < in.height / 2; ++k) {
    const int64_t other = in.height - 1 - k;
    for (int64_t j = 0; j < in.width * p; ++j) {
      std::swap(edit[k * stride + j], edit[other * stride + j]);
    }
  }
}

// One routine on its way through the runner: timed first when the benchmark
// switch is on and the host is not saving, then run once for real.
void CountRuns(const FrameInput& in, FrameOutcome& out) {
  long runs = 1;
  if (in.benchmarkSwitch != 0) {
    out.querySavingCalls = 1;
    if (in.savingAnswer == 0) {
      runs += kTimedRuns;
      out.captionSet = true;
    }
  }
  out.runnerCalls = in.hostRunner ? runs : 0;
}

// Units [begin, end) of thread `index` of `count` when `units` are shared.
RowSpan Slice(int64_t units, int64_t index, int64_t count) {
  const int64_t m = std::min(count, units);
  if (index >= m) return {0, 0};
  return {static_cast<int32_t>(index * units / m),
          static_cast<int32_t>((index + 1) * units / m)};
}

}  // namespace

int32_t PixelBytes(int32_t pixelSize) { return pixelSize == 2 ? 2 : 6; }

size_t BufferBytes(int32_t capacityWidth, int32_t capacityHeight, int32_t pixelSize) {
  if (capacityWidth <= 0 || capacityHeight <= 0) return 0;
  return static_cast<size_t>(capacityWidth) * static_cast<size_t>(capacityHeight) *
         static_cast<size_t>(PixelBytes(pixelSize));
}

FrameOutcome Model(const FrameInput& in) {
  FrameOutcome out;
  out.bands = in.bands;
  out.width = in.width;
  out.height = in.height;
  out.edit = in.edit;
  out.work = in.work;
  if (!WithinContract(in)) return out;

  const std::array<int64_t, 4> pads = Reconcile(in, out);
  const bool anyBand =
      std::any_of(out.bands.begin(), out.bands.end(), [](int32_t v) { return v != 0; });
  if (anyBand) {
    out.path = Path::kBands;
    CountRuns(in, out);
    Compose(in, out.bands, out.work);
    out.height = static_cast<int32_t>(out.height + pads[kTop] + pads[kBottom]);
    out.width = static_cast<int32_t>(out.width + Columns(in, pads[kLeft]) +
                                     Columns(in, pads[kRight]));
    out.exchanged = true;
  } else if (in.flipSwitch != 0) {
    out.path = Path::kFlip;
    CountRuns(in, out);
    Flip(in, out.edit);
  }
  return out;
}

std::vector<RowSpan> RowsOfThread(const FrameInput& input, const FrameOutcome& outcome,
                                  int32_t index, int32_t count) {
  std::vector<RowSpan> spans;
  if (outcome.path == Path::kBands) {
    // Composed rows are sliced; with the flip switch on they are stored
    // mirrored. The composed frame has the new height.
    const int32_t rows = outcome.height;
    const RowSpan s = Slice(rows, index, count);
    if (s.begin < s.end) {
      spans.push_back(input.flipSwitch != 0 ? RowSpan{rows - s.end, rows - s.begin} : s);
    }
  } else if (outcome.path == Path::kFlip) {
    // Row pairs are sliced: a band of top rows and its mirror at the bottom.
    const int32_t height = input.height;
    const RowSpan s = Slice(height / 2, index, count);
    if (s.begin < s.end) {
      spans.push_back(s);
      spans.push_back({height - s.end, height - s.begin});
    }
  }
  return spans;
}

}  // namespace reference
