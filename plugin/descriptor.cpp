// The one static descriptor both exports return, and the lists behind it.
// Everything here is fixed data; the plug-in never writes it. The host's
// band values live in the host, never in the defaults below.
#include "plugin/descriptor.h"

#include "process/process_frame.h"

namespace {

const int32_t kTrackBarCount = 4;
const int32_t kCheckBoxCount = 1;  // the benchmark switch is not shown

const char kName[] = "Brissel";
// BRISSEL_VERSION is the project's version, from CMake.
const char kInformation[] = "Brissel ver" BRISSEL_VERSION " byOrvatz";

// Shift_JIS labels of the track bars, in band order.
const char kTopBandLabel[] = "\x8F\xE3\x83\x78\x83\x5E";     // 上ベタ
const char kBottomBandLabel[] = "\x89\xBA\x83\x78\x83\x5E";  // 下ベタ
const char kLeftBandLabel[] = "\x8D\xB6\x83\x78\x83\x5E";    // 左ベタ
const char kRightBandLabel[] = "\x89\x45\x83\x78\x83\x5E";   // 右ベタ

// Shift_JIS labels of the switches, in switch order.
const char kFlipLabel[] = "\x8F\xE3\x89\xBA\x94\xBD\x93\x5D";  // 上下反転
const char kBenchmarkLabel[] =  // [ベンチマーク:一万回実行]
    "\x5B\x83\x78\x83\x93\x83\x60\x83\x7D\x81\x5B\x83\x4E\x3A"
    "\x88\xEA\x96\x9C\x89\xF1\x8E\xC0\x8D\x73\x5D";

const char* const kTrackBarNames[kTrackBarCount] = {kTopBandLabel, kBottomBandLabel,
                                                    kLeftBandLabel, kRightBandLabel};
const int32_t kTrackBarDefaults[kTrackBarCount] = {0, 0, 0, 0};
const int32_t kTrackBarMinimums[kTrackBarCount] = {-1024, -1024, -1024, -1024};
const int32_t kTrackBarMaximums[kTrackBarCount] = {1024, 1024, 1024, 1024};

const char* const kCheckBoxNames[2] = {kFlipLabel, kBenchmarkLabel};
const int32_t kCheckBoxDefaults[2] = {1, 0};

}  // namespace

// Writable static storage, as the host expects; nothing here writes to it.
FilterDescriptor gFilterDescriptor = {
    kDescriptorHasInformation,
    {0, 0},
    kName,
    kTrackBarCount,
    kTrackBarNames,
    kTrackBarDefaults,
    kTrackBarMinimums,
    kTrackBarMaximums,
    kCheckBoxCount,
    kCheckBoxNames,
    kCheckBoxDefaults,
    ProcessFrame,
    {},
    kInformation,
    {},
};
