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

// Compositions that leave the routine's bytes (pads and masks, the flip
// switch of the instance), each thread its slice of the composed rows, as a
// user writes them with other means:
// - StringCompose and MemcpyCompose row by row, each picture row a fill, a
//   copied run and a fill: with the string instructions (rep stosw, rep
//   movsb), and with memcpy and std::fill_n;
// - LibyuvCompose with libyuv: the band rows filled at once (SetPlane for
//   YC's black, ARGBRect with YUY2's black pair as one 32-bit value), the
//   picture copied with CopyPlane, a negative height when flipped.
int BRISSEL_CALL StringCompose(int threadIndex, int threadCount, FilterInstance* instance,
                               FrameRecord* frame);
int BRISSEL_CALL MemcpyCompose(int threadIndex, int threadCount, FilterInstance* instance,
                               FrameRecord* frame);
int BRISSEL_CALL LibyuvCompose(int threadIndex, int threadCount, FilterInstance* instance,
                               FrameRecord* frame);

// Reads both rows of every row pair of the frame in editImage and writes
// them back unchanged: an in-place flip's traffic, with nothing exchanged.
int BRISSEL_CALL ReadAndWriteBack(int threadIndex, int threadCount,
                                  FilterInstance* instance, FrameRecord* frame);

// OpenCV in place: cv::flip(m, m, 0) of the frame in editImage.
void OpenCvFlip(const FrameRecord& frame);

// OpenCV: cv::copyMakeBorder of the frame's picture in editImage into
// workImage, with a constant black border of the pads, then the masks
// painted with setTo; flipped, then cv::flip of the result in place, OpenCV
// having no single call for both.
void OpenCvCompose(const FrameRecord& frame, const int32_t* bands, bool flip);

}  // namespace bench

#endif  // BRISSEL_BENCH_PEERS_H
