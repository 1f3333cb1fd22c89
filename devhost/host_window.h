// The filter's settings window, as far as the plug-in sees it: a handle
// whose title the plug-in sets and the host reads back.
#ifndef BRISSEL_DEVHOST_HOST_WINDOW_H
#define BRISSEL_DEVHOST_HOST_WINDOW_H

#include <memory>
#include <string>

namespace devhost {

class HostWindow {
 public:
  // A message-only window on Windows (no display needed), a LinuxWindow
  // record on Linux. Its title starts empty.
  HostWindow();
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  void* handle() const { return handle_; }
  std::string Title() const;
  void SetTitle(const std::string& title);

 private:
  void* handle_;
};

}  // namespace devhost

#endif  // BRISSEL_DEVHOST_HOST_WINDOW_H
