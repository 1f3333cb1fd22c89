// Timing of the pixel routine, shown in the settings window's title.
#ifndef BRISSEL_PROCESS_BENCHMARK_H
#define BRISSEL_PROCESS_BENCHMARK_H

#include "host/controls.h"
#include "host/records.h"

namespace brissel {

// Room for the longest caption, "-2147483.6480 sec", and its NUL.
inline constexpr int kBenchmarkCaptionSize = 18;

// Writes the text that "%.4f sec" gives for ticks / 1000.0, byte for byte,
// without floating point.
void FormatBenchmarkCaption(int32_t ticks, char (&caption)[kBenchmarkCaptionSize]);

// Unless the host is saving its output, runs the routine kBenchmarkRuns times
// through the runner and sets the settings window's title to the elapsed time
// as "%.4f sec". The caller then makes its one real run.
void RunBenchmark(RowRunner runner, RowWorker routine, FilterInstance* instance,
                  FrameRecord* frame);

}  // namespace brissel

#endif  // BRISSEL_PROCESS_BENCHMARK_H
