#include "process/band_path.h"

#include "host/pixel_forms.h"
#include "pixel/band_geometry.h"
#include "pixel/compose_bands.h"
#include "process/benchmark.h"

namespace brissel {
namespace {

// Sums are taken in 64 bits so that no band value, however large, overflows.
struct Band {
  int64_t pad;   // rows or columns added outside the picture
  int64_t mask;  // picture rows or columns painted black
};

Band BandOf(int32_t value) { return {PadOf(value), MaskOf(value)}; }

// Pads on both sides of `size` may together fill `capacity` but no more; the
// second pad gives way first, and the first shrinks only when it alone does
// not fit. Returns whether anything had to give way.
bool ClampPads(int64_t& first, int64_t& second, int64_t size, int64_t capacity) {
  if (first + size + second <= capacity) return false;
  second = capacity - first - size;
  if (second < 0) {
    first += second;
    second = 0;
  }
  return true;
}

// Masks on both sides may together cover `size` but no more; the second mask
// gives way first.
bool ClampMasks(int64_t& first, int64_t& second, int64_t size) {
  if (first + second <= size) return false;
  if (first > size) {
    first = size;
    second = 0;
  } else {
    second = size - first;
  }
  return true;
}

// Only a control that held a pad takes a pad back, and likewise for masks:
// a control holding the other kind, or zero, is left alone.
void WritePadBack(FilterInstance* instance, int index, int32_t original, int64_t pad) {
  if (original > 0) instance->bandValues[index] = static_cast<int32_t>(pad);
}

void WriteMaskBack(FilterInstance* instance, int index, int32_t original, int64_t mask) {
  if (original < 0) instance->bandValues[index] = static_cast<int32_t>(-mask);
}

// The host redraws the controls. It may move the band values, so they are
// always reached through the instance afresh.
void Refresh(FilterInstance* instance) {
  instance->services->RefreshFilterWindow(instance);
}

}  // namespace

BandPads ReconcileBands(FilterInstance* instance, FrameRecord* frame) {
  const int32_t* const values = instance->bandValues;
  const int32_t original[4] = {values[kBandTop], values[kBandBottom], values[kBandLeft],
                               values[kBandRight]};
  Band top = BandOf(original[kBandTop]);
  Band bottom = BandOf(original[kBandBottom]);
  Band left = BandOf(original[kBandLeft]);
  Band right = BandOf(original[kBandRight]);

  if (ClampPads(top.pad, bottom.pad, frame->height, frame->capacityHeight)) {
    WritePadBack(instance, kBandTop, original[kBandTop], top.pad);
    WritePadBack(instance, kBandBottom, original[kBandBottom], bottom.pad);
    Refresh(instance);
  }
  if (ClampPads(left.pad, right.pad, frame->width, frame->capacityWidth)) {
    WritePadBack(instance, kBandLeft, original[kBandLeft], left.pad);
    WritePadBack(instance, kBandRight, original[kBandRight], right.pad);
    Refresh(instance);
  }
  if (ClampMasks(top.mask, bottom.mask, frame->height)) {
    WriteMaskBack(instance, kBandTop, original[kBandTop], top.mask);
    WriteMaskBack(instance, kBandBottom, original[kBandBottom], bottom.mask);
    Refresh(instance);
  }
  if (ClampMasks(left.mask, right.mask, frame->width)) {
    WriteMaskBack(instance, kBandLeft, original[kBandLeft], left.mask);
    WriteMaskBack(instance, kBandRight, original[kBandRight], right.mask);
    Refresh(instance);
  }
  return {static_cast<int32_t>(top.pad), static_cast<int32_t>(bottom.pad),
          static_cast<int32_t>(left.pad), static_cast<int32_t>(right.pad)};
}

int RunBandPath(FilterInstance* instance, FrameRecord* frame, RowRunner runner,
                BandPads pads) {
  const PixelForm& form = PixelFormOf(frame->pixelSize);
  const RowWorker routine = IsYuy2(frame->pixelSize) ? ComposeBandsYuy2 : ComposeBandsYc;
  if (instance->switchValues[kSwitchBenchmark] != 0) {
    RunBenchmark(runner, routine, instance, frame);
  }
  runner(routine, instance, frame);

  // The composition wrote exactly this many rows and columns.
  const FrameSize size = ComposedSizeOf(form, pads, frame->width, frame->height);
  frame->width = size.width;
  frame->height = size.height;
  void* const composed = frame->workImage;
  frame->workImage = frame->editImage;
  frame->editImage = composed;
  return 1;
}

}  // namespace brissel
