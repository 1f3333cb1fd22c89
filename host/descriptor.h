// The filter declaration the host reads once after loading the library.
#ifndef BRISSEL_HOST_DESCRIPTOR_H
#define BRISSEL_HOST_DESCRIPTOR_H

#include <cstddef>
#include <cstdint>

#include "host/records.h"

extern "C" {

typedef int(BRISSEL_CALL* ProcessEntry)(FilterInstance* instance, FrameRecord* frame);

// Bit 18 of flags: the information text at +84 is filled.
enum : uint32_t { kDescriptorHasInformation = 0x00040000u };

// One record of 160 bytes on the 32-bit host. Texts are NUL-terminated
// Shift_JIS; words the host may read but this filter does not fill are zero.
struct FilterDescriptor {
  uint32_t flags;
  int32_t reservedBeforeName[2];
  const char* name;
  int32_t trackBarCount;
  const char* const* trackBarNames;
  const int32_t* trackBarDefaults;
  const int32_t* trackBarMinimums;
  const int32_t* trackBarMaximums;
  int32_t checkBoxCount;
  const char* const* checkBoxNames;
  const int32_t* checkBoxDefaults;
  ProcessEntry processEntry;
  int32_t reservedBeforeInformation[8];
  const char* information;
  int32_t reservedAfterInformation[18];
};

}  // extern "C"

#if defined(__i386__) || defined(_M_IX86)
static_assert(sizeof(FilterDescriptor) == 160, "host layout");
static_assert(offsetof(FilterDescriptor, name) == 12, "host layout");
static_assert(offsetof(FilterDescriptor, trackBarCount) == 16, "host layout");
static_assert(offsetof(FilterDescriptor, trackBarNames) == 20, "host layout");
static_assert(offsetof(FilterDescriptor, trackBarDefaults) == 24, "host layout");
static_assert(offsetof(FilterDescriptor, trackBarMinimums) == 28, "host layout");
static_assert(offsetof(FilterDescriptor, trackBarMaximums) == 32, "host layout");
static_assert(offsetof(FilterDescriptor, checkBoxCount) == 36, "host layout");
static_assert(offsetof(FilterDescriptor, checkBoxNames) == 40, "host layout");
static_assert(offsetof(FilterDescriptor, checkBoxDefaults) == 44, "host layout");
static_assert(offsetof(FilterDescriptor, processEntry) == 48, "host layout");
static_assert(offsetof(FilterDescriptor, information) == 84, "host layout");
#endif

// The names under which the library publishes the descriptor. Hosts look up
// either the plain or the decorated name; both lead to the same routine.
#define BRISSEL_EXPORT_YC "GetFilterTable"
#define BRISSEL_EXPORT_YC_DECORATED "GetFilterTable@0"
#define BRISSEL_EXPORT_YUY2 "GetFilterTableYUY2"
#define BRISSEL_EXPORT_YUY2_DECORATED "GetFilterTableYUY2@0"

typedef FilterDescriptor*(BRISSEL_CALL* GetFilterTableFn)();

#endif  // BRISSEL_HOST_DESCRIPTOR_H
