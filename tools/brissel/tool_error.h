// What the tool reports to its user: one line on standard error and a
// non-zero exit status. Every failure in the tool is a ToolError; the
// status tells a command line that cannot be run from a run that failed.
#ifndef BRISSEL_TOOLS_BRISSEL_TOOL_ERROR_H
#define BRISSEL_TOOLS_BRISSEL_TOOL_ERROR_H

#include <stdexcept>
#include <string>

namespace brissel::tool {

class ToolError : public std::runtime_error {
 public:
  static constexpr int kRunFailed = 1;   // bad input, unusable plug-in, failed write
  static constexpr int kBadCommand = 2;  // unknown option, value out of range

  explicit ToolError(const std::string& what, int exitStatus = kRunFailed)
      : std::runtime_error(what), exitStatus_(exitStatus) {}
  int exitStatus() const { return exitStatus_; }

 private:
  int exitStatus_;
};

// A command line that cannot be run.
inline ToolError UsageError(const std::string& what) {
  return ToolError(what, ToolError::kBadCommand);
}

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_TOOL_ERROR_H
