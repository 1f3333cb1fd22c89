// What the routines are measured against, each run as a RowWorker over a
// peer record: editImage the frame, workImage a second buffer, width and
// height the frame's size, capacityWidth its stride, pixelSize its form.
#ifndef BRISSEL_BENCH_PEERS_H
#define BRISSEL_BENCH_PEERS_H

#include "host/records.h"

namespace bench {

// memcpy of the frame's bytes, height rows of width pixels end to end, from
// editImage to workImage; each thread copies its slice of the rows.
int BRISSEL_CALL CopyFrame(int threadIndex, int threadCount, FilterInstance* instance,
                           FrameRecord* frame);

// The same bytes row by row in the frame's own layout (capacityWidth the
// stride of both images), each thread its slice of the rows: with libyuv's
// CopyPlane, which takes the processor's fastest copy, and with the string
// copy (rep movsb) of each row.
int BRISSEL_CALL LibyuvCopyRows(int threadIndex, int threadCount,
                                FilterInstance* instance, FrameRecord* frame);
int BRISSEL_CALL StringCopyRows(int threadIndex, int threadCount,
                                FilterInstance* instance, FrameRecord* frame);

// The composition as a user of libyuv writes it, byte for byte the
// routine's for the bands (all pads) and the flip switch of the instance:
// the bands filled (SetPlane for YC's black, ARGBRect with YUY2's black pair
// as one 32-bit value), the picture copied with CopyPlane, a negative height
// when flipped. Each thread takes its slice of the composed rows.
int BRISSEL_CALL LibyuvCompose(int threadIndex, int threadCount, FilterInstance* instance,
                               FrameRecord* frame);

// Reads both rows of every row pair of the frame in editImage and writes
// them back unchanged: an in-place flip's traffic, with nothing exchanged.
int BRISSEL_CALL ReadAndWriteBack(int threadIndex, int threadCount,
                                  FilterInstance* instance, FrameRecord* frame);

// OpenCV in place: cv::flip(m, m, 0) of the frame in editImage.
void OpenCvFlip(const FrameRecord& frame);

// OpenCV: cv::copyMakeBorder of the frame's picture in editImage into
// workImage, with a constant black border of the band values (all pads);
// flipped, then cv::flip of the result in place, OpenCV having no single call
// for both.
void OpenCvCompose(const FrameRecord& frame, const int32_t* bands, bool flip);

}  // namespace bench

#endif  // BRISSEL_BENCH_PEERS_H
