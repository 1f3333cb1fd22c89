// The per-frame entry the descriptor names, and the plug-in's own runner.
#ifndef BRISSEL_PROCESS_PROCESS_FRAME_H
#define BRISSEL_PROCESS_PROCESS_FRAME_H

#include "host/records.h"

extern "C" {

// Called by the host on one of its threads for every frame. Reconciles the
// band values with the frame, then either composes the banded frame (any band
// value non-zero; the frame grows and the buffers change roles), flips the
// picture in place (flip switch on), or does nothing. Always returns TRUE.
// A record outside the host's contract (negative size, or larger than its
// capacity) is left untouched, and so are the controls.
int BRISSEL_CALL ProcessFrame(FilterInstance* instance, FrameRecord* frame);

// The runner used when the host offers none: one call, thread 0 of 1, on the
// calling thread. Returns 1.
int BRISSEL_CALL RunSingleThread(RowWorker routine, FilterInstance* instance,
                                 FrameRecord* frame);

}  // extern "C"

#endif  // BRISSEL_PROCESS_PROCESS_FRAME_H
