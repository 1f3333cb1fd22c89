// In-place vertical flip of the picture in editImage.
//
// RowWorkers: a run is one runner call, which calls the routine once per
// thread index; each call exchanges its own slice of the height/2 row pairs
// (row k with row height-1-k). Only the first width*pixel bytes of each row
// move; the capacity padding and the rows from height on stay as they were.
// A run is its own inverse. Reads only editImage, width, height and
// capacityWidth; writes no field of either record.
// Precondition (not tested): width <= capacityWidth, height <= capacityHeight.
#ifndef BRISSEL_PIXEL_FLIP_IN_PLACE_H
#define BRISSEL_PIXEL_FLIP_IN_PLACE_H

#include "host/records.h"

extern "C" {
int BRISSEL_CALL FlipInPlaceYc(int threadIndex, int threadCount, FilterInstance* instance,
                               FrameRecord* frame);
int BRISSEL_CALL FlipInPlaceYuy2(int threadIndex, int threadCount,
                                 FilterInstance* instance, FrameRecord* frame);
}

#endif  // BRISSEL_PIXEL_FLIP_IN_PLACE_H
