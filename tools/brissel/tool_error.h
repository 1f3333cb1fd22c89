// What the tool reports to its user: one line on standard error and a
// non-zero exit status.
#ifndef BRISSEL_TOOLS_BRISSEL_TOOL_ERROR_H
#define BRISSEL_TOOLS_BRISSEL_TOOL_ERROR_H

#include <stdexcept>
#include <string>

namespace brissel::tool {

// Bad input, a missing or unusable plug-in, a failed write: exit status 1.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A command line that cannot be run (unknown option, value out of range):
// exit status 2.
class UsageError : public ToolError {
 public:
  using ToolError::ToolError;
};

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_TOOL_ERROR_H
