// The two operating-system services the plug-in uses. The Windows build
// calls the real ones (clock, SetWindowTextA); the Linux build has a small
// layer of its own with the same contract.
#ifndef BRISSEL_PLATFORM_OS_CALLS_H
#define BRISSEL_PLATFORM_OS_CALLS_H

#include <cstdint>

namespace brissel {
namespace os {

// Elapsed wall-clock time in milliseconds, 1000 ticks a second, from an
// arbitrary origin; only differences between two readings mean anything.
int32_t ElapsedClockTicks();

// Sets the title of a window the host owns. On Windows the window is an HWND;
// on Linux it is a LinuxWindow (platform/linux_window.h). Ignores failures.
void SetWindowCaption(void* window, const char* text);

}  // namespace os
}  // namespace brissel

#endif  // BRISSEL_PLATFORM_OS_CALLS_H
