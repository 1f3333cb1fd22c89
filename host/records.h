// The host's records and service table, as far as the plug-in uses them.
//
// The host owns every record; the plug-in reads them and writes only the
// fields the frame-processing code names. The layout is the host's: every
// field is a 32-bit little-endian word on the 32-bit host, and the offsets
// are asserted below for 32-bit targets. The same structs build on 64-bit
// Linux, where pointers are wider and the offsets move accordingly.
#ifndef BRISSEL_HOST_RECORDS_H
#define BRISSEL_HOST_RECORDS_H

#include <cstddef>
#include <cstdint>

// Every call across the host boundary is a plain function in the caller-pops
// convention. On 32-bit x86 that is cdecl, spelled out so that a project-wide
// default never changes it; elsewhere there is only one convention.
#if defined(__i386__)
#define BRISSEL_CALL __attribute__((cdecl))
#else
#define BRISSEL_CALL
#endif

extern "C" {

struct FilterInstance;
struct FrameRecord;

// A pixel routine: called by a runner once per worker thread with that
// thread's index and the thread count. Its result carries nothing.
typedef int(BRISSEL_CALL* RowWorker)(int threadIndex, int threadCount,
                                     FilterInstance* instance, FrameRecord* frame);

// A runner: calls the routine once for every thread index 0..n-1 and returns
// only when all of those calls have returned. Its result is ignored.
typedef int(BRISSEL_CALL* RowRunner)(RowWorker routine, FilterInstance* instance,
                                     FrameRecord* frame);

typedef int(BRISSEL_CALL* QuerySavingFn)(void* editHandle);
typedef int(BRISSEL_CALL* RefreshFilterWindowFn)(FilterInstance* instance);

// The host's service table. Only three slots are used; the others are the
// host's and stay opaque.
struct HostServices {
  void* reservedBeforeQuerySaving[5];
  QuerySavingFn QuerySaving;  // non-zero while the host saves its output
  void* reservedBeforeRefresh[15];
  RefreshFilterWindowFn RefreshFilterWindow;  // redraw the controls
  void* reservedBeforeRunner[29];
  RowRunner ParallelRunner;  // may be null: the plug-in then runs alone
};

// The host's per-filter record. The plug-in writes none of its fields; it
// writes band values through the bandValues pointer.
struct FilterInstance {
  int32_t reservedBeforeBands[17];
  int32_t* bandValues;    // top, bottom, left, right
  int32_t* switchValues;  // [0] flip, [1] benchmark; non-zero is on
  int32_t reservedBeforeServices[5];
  HostServices* services;  // always set
  void* window;            // the settings window (an HWND on Windows)
};

// The host's per-frame record. Both buffers hold capacityHeight rows of
// capacityWidth pixels; the host keeps width <= capacityWidth and
// height <= capacityHeight.
struct FrameRecord {
  int32_t reservedFlags;
  void* editImage;  // the current picture
  void* workImage;  // the second buffer
  int32_t width;
  int32_t height;
  int32_t capacityWidth;  // row stride of both buffers, in pixels
  int32_t capacityHeight;
  int32_t reservedBeforeHandle[8];
  void* editHandle;   // opaque, only passed to QuerySaving
  int32_t pixelSize;  // 2 is YUY2, anything else YC
};

}  // extern "C"

#if defined(__i386__) || defined(_M_IX86)
static_assert(offsetof(HostServices, QuerySaving) == 20, "host layout");
static_assert(offsetof(HostServices, RefreshFilterWindow) == 84, "host layout");
static_assert(offsetof(HostServices, ParallelRunner) == 204, "host layout");
static_assert(offsetof(FilterInstance, bandValues) == 68, "host layout");
static_assert(offsetof(FilterInstance, switchValues) == 72, "host layout");
static_assert(offsetof(FilterInstance, services) == 96, "host layout");
static_assert(offsetof(FilterInstance, window) == 100, "host layout");
static_assert(offsetof(FrameRecord, editImage) == 4, "host layout");
static_assert(offsetof(FrameRecord, workImage) == 8, "host layout");
static_assert(offsetof(FrameRecord, width) == 12, "host layout");
static_assert(offsetof(FrameRecord, height) == 16, "host layout");
static_assert(offsetof(FrameRecord, capacityWidth) == 20, "host layout");
static_assert(offsetof(FrameRecord, capacityHeight) == 24, "host layout");
static_assert(offsetof(FrameRecord, editHandle) == 60, "host layout");
static_assert(offsetof(FrameRecord, pixelSize) == 64, "host layout");
#endif

// Band value and switch indices, in the host's control order.
enum BandIndex { kBandTop = 0, kBandBottom = 1, kBandLeft = 2, kBandRight = 3 };
enum SwitchIndex { kSwitchFlip = 0, kSwitchBenchmark = 1 };

#endif  // BRISSEL_HOST_RECORDS_H
