// On Linux a host's window is this record: a title that the plug-in sets and
// the host reads back, as a caption is on Windows.
#ifndef BRISSEL_PLATFORM_LINUX_WINDOW_H
#define BRISSEL_PLATFORM_LINUX_WINDOW_H

extern "C" {

enum { kLinuxWindowTitleCapacity = 256 };

struct LinuxWindow {
  char title[kLinuxWindowTitleCapacity];  // NUL-terminated, truncated to fit
};

}  // extern "C"

#endif  // BRISSEL_PLATFORM_LINUX_WINDOW_H
