#include <time.h>

#include <cstring>

#include "platform/linux_window.h"
#include "platform/os_calls.h"

namespace brissel {
namespace os {

// clock() counts processor time here, so elapsed time is read from the
// monotonic clock instead. The 32-bit tick count wraps, as clock() does.
int32_t ElapsedClockTicks() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const int64_t ms = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

void SetWindowCaption(void* window, const char* text) {
  if (window == nullptr) return;
  LinuxWindow* target = static_cast<LinuxWindow*>(window);
  std::strncpy(target->title, text, sizeof target->title - 1);
  target->title[sizeof target->title - 1] = '\0';
}

}  // namespace os
}  // namespace brissel
