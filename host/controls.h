// What the filter's controls mean, for the filter and for any host or tool
// that sets them: a band value is a pad or a mask, and the benchmark switch
// runs the routine a fixed number of times.
#ifndef BRISSEL_HOST_CONTROLS_H
#define BRISSEL_HOST_CONTROLS_H

#include <cstdint>

namespace brissel {

// A positive band value is a pad: that many black rows or columns added
// outside the picture. A negative one is a mask: that many of the picture's
// own edge rows or columns painted black. Zero is neither. In 64 bits, so
// that no 32-bit control value overflows, however far outside the bars.
inline int64_t PadOf(int32_t value) { return value > 0 ? value : 0; }
inline int64_t MaskOf(int32_t value) { return value < 0 ? -int64_t{value} : 0; }

// Runs of the routine timed per benchmarked frame, as the switch's label
// says. Even, so that timing the in-place flip leaves the picture as it came.
inline constexpr int kBenchmarkRuns = 10000;

}  // namespace brissel

#endif  // BRISSEL_HOST_CONTROLS_H
