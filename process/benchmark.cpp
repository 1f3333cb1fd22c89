#include "process/benchmark.h"

#include <cstdio>

#include "platform/os_calls.h"

void RunBenchmark(RowRunner runner, RowWorker routine, FilterInstance* instance,
                  FrameRecord* frame) {
  // Timing during an export would only slow the export down.
  if (instance->services->QuerySaving(frame->editHandle) != 0) return;

  const int32_t start = brissel::os::ElapsedClockTicks();
  for (int run = 0; run < kBenchmarkRuns; ++run) {
    runner(routine, instance, frame);
  }
  const int32_t end = brissel::os::ElapsedClockTicks();

  // Ticks are milliseconds; the difference is taken in 32 bits so that a
  // clock that wraps between the readings still gives the elapsed time.
  const int32_t ticks = static_cast<int32_t>(static_cast<uint32_t>(end) -
                                             static_cast<uint32_t>(start));
  char caption[128];
  std::snprintf(caption, sizeof caption, "%.4f sec", ticks / 1000.0);
  brissel::os::SetWindowCaption(instance->window, caption);
}
