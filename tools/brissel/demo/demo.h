// The built-in demo: on --demo, brissel makes its own clip and runs it
// through the plug-in with a setting that shows every feature at once.
#ifndef BRISSEL_TOOLS_BRISSEL_DEMO_DEMO_H
#define BRISSEL_TOOLS_BRISSEL_DEMO_DEMO_H

#include <cstdio>
#include <string>

#include "tools/brissel/pipeline/run.h"

namespace brissel::tool {

// The showcase: flipped, a top pad, a bottom pad that the buffers cannot
// hold (so the plug-in reduces it and says so), a left pad and a right
// mask, in buffers with 64 pixels of room each way. Band, flip and
// capacity options that `base` was given take the place of the showcase's.
Options DemoOptions(const Options& base, const std::string& input,
                    const std::string& output);

// Writes the generated clip into base.demoDir, runs it with the showcase
// setting, writes the output and three pictures (first, middle and last
// frame) beside it, and prints the summary, what is where, and the command
// line of the same run with `program` to `out`; progress goes to `log`.
// Throws ToolError.
void RunDemo(const Options& base, const LoadedPlugin& plugin, const std::string& program,
             std::FILE* out, std::FILE* log);

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_DEMO_DEMO_H
