// Composition of the banded frame from editImage into workImage.
//
// RowWorkers: each call composes its slice of the N = top pad + height +
// bottom pad output rows. A positive band value adds that many black rows or
// columns outside the picture, a negative one paints that many of the
// picture's edge rows or columns black; in YUY2 every column count is rounded
// down to even. With the flip switch on, composed row r is stored at row
// N-1-r. Each stored row gets Wo = left pad + width + right pad pixels; the
// rest of each row, the rows from N on and all of editImage are untouched.
// Reads the band values and the flip switch from the instance, and editImage,
// workImage, width, height and capacityWidth from the frame; writes neither.
// Preconditions (not tested; the band reconciliation establishes them): the
// pads fit the capacity, the masks fit the picture, the buffers are distinct.
#ifndef BRISSEL_PIXEL_COMPOSE_BANDS_H
#define BRISSEL_PIXEL_COMPOSE_BANDS_H

#include "host/records.h"

extern "C" {
int BRISSEL_CALL ComposeBandsYc(int threadIndex, int threadCount,
                                FilterInstance* instance, FrameRecord* frame);
int BRISSEL_CALL ComposeBandsYuy2(int threadIndex, int threadCount,
                                  FilterInstance* instance, FrameRecord* frame);
}

#endif  // BRISSEL_PIXEL_COMPOSE_BANDS_H
