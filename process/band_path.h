// Band values against the frame's limits, and the path that adds the bands.
#ifndef BRISSEL_PROCESS_BAND_PATH_H
#define BRISSEL_PROCESS_BAND_PATH_H

#include "host/records.h"
#include "pixel/band_geometry.h"

namespace brissel {

// Reduces pads that would make the frame larger than its buffers and masks
// that would cover more than the picture, in four steps (vertical pads,
// horizontal pads, vertical masks, horizontal masks); in each the bottom or
// right value gives way first. Every step that fires writes its reduced
// values into the controls that hold them and calls RefreshFilterWindow, so
// the user sees the value in force. Values that fit are neither written nor
// refreshed. Reads the frame's size and capacity, writes nothing there.
// Requires 0 <= width <= capacityWidth and 0 <= height <= capacityHeight.
BandPads ReconcileBands(FilterInstance* instance, FrameRecord* frame);

// Composes the banded frame into workImage through the runner (timing it
// first when the benchmark switch is on), then grows the frame by the pads,
// YUY2 column pads rounded down to even, and exchanges editImage and
// workImage. Returns TRUE.
int RunBandPath(FilterInstance* instance, FrameRecord* frame, RowRunner runner,
                BandPads pads);

}  // namespace brissel

#endif  // BRISSEL_PROCESS_BAND_PATH_H
