#include <windows.h>

#include <ctime>

#include "platform/os_calls.h"

namespace brissel {
namespace os {

// The C runtime's clock counts elapsed milliseconds on Windows.
int32_t ElapsedClockTicks() { return static_cast<int32_t>(std::clock()); }

void SetWindowCaption(void* window, const char* text) {
  SetWindowTextA(static_cast<HWND>(window), text);
}

}  // namespace os
}  // namespace brissel
