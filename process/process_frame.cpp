#include "process/process_frame.h"

#include "host/pixel_forms.h"
#include "pixel/flip_in_place.h"
#include "process/band_path.h"
#include "process/benchmark.h"

namespace brissel {
namespace {

// The host promises that both buffers hold the frame. A record that breaks
// that promise would send the routines outside the buffers and turn pads
// negative, so such a frame is passed through as it came.
bool FitsItsBuffers(const FrameRecord& frame) {
  return frame.width >= 0 && frame.height >= 0 && frame.width <= frame.capacityWidth &&
         frame.height <= frame.capacityHeight;
}

bool AnyBandValue(const FilterInstance& instance) {
  const int32_t* bands = instance.bandValues;
  return bands[kBandTop] != 0 || bands[kBandBottom] != 0 || bands[kBandLeft] != 0 ||
         bands[kBandRight] != 0;
}

RowRunner ChooseRunner(const FilterInstance& instance) {
  const RowRunner hostRunner = instance.services->ParallelRunner;
  return hostRunner != nullptr ? hostRunner : RunSingleThread;
}

int FlipPath(FilterInstance* instance, FrameRecord* frame, RowRunner runner) {
  if (instance->switchValues[kSwitchFlip] == 0) return 1;
  const RowWorker routine = IsYuy2(frame->pixelSize) ? FlipInPlaceYuy2 : FlipInPlaceYc;
  if (instance->switchValues[kSwitchBenchmark] != 0) {
    RunBenchmark(runner, routine, instance, frame);
  }
  runner(routine, instance, frame);
  return 1;
}

}  // namespace
}  // namespace brissel

extern "C" {

int BRISSEL_CALL ProcessFrame(FilterInstance* instance, FrameRecord* frame) {
  if (!brissel::FitsItsBuffers(*frame)) return 1;
  const brissel::BandPads pads = brissel::ReconcileBands(instance, frame);
  const RowRunner runner = brissel::ChooseRunner(*instance);
  if (brissel::AnyBandValue(*instance)) {
    return brissel::RunBandPath(instance, frame, runner, pads);
  }
  return brissel::FlipPath(instance, frame, runner);
}

int BRISSEL_CALL RunSingleThread(RowWorker routine, FilterInstance* instance,
                                 FrameRecord* frame) {
  routine(0, 1, instance, frame);
  return 1;
}

}  // extern "C"
