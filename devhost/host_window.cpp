/*
 * Gives the plug-in an opaque window handle and reads or sets its title, through a real window on
 * Windows and a heap-allocated record on Linux. The object owns the handle and releases it on
 * destruction.
 */
#include "devhost/host_window.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstring>

#include "platform/linux_window.h"
#endif

namespace devhost {

#if defined(_WIN32)

HostWindow::HostWindow()
    : handle_(CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleA(nullptr), nullptr)) {}

HostWindow::~HostWindow() {
  if (handle_ != nullptr) DestroyWindow(static_cast<HWND>(handle_));
}

std::string HostWindow::Title() const {
  // Titles over 255 characters come back cut to fit.
  char text[256] = {};
  GetWindowTextA(static_cast<HWND>(handle_), text, sizeof text);
  return text;
}

void HostWindow::SetTitle(const std::string& title) {
  SetWindowTextA(static_cast<HWND>(handle_), title.c_str());
}

#else

HostWindow::HostWindow() : handle_(new LinuxWindow()) {}

HostWindow::~HostWindow() { delete static_cast<LinuxWindow*>(handle_); }

std::string HostWindow::Title() const {
  return static_cast<const LinuxWindow*>(handle_)->title;
}

void HostWindow::SetTitle(const std::string& title) {
  LinuxWindow* window = static_cast<LinuxWindow*>(handle_);
  // strncpy writes no terminator when the title fills the space, so the last byte is set by hand.
  std::strncpy(window->title, title.c_str(), sizeof window->title - 1);
  window->title[sizeof window->title - 1] = '\0';
}

#endif

}  // namespace devhost
