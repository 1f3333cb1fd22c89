// One run of a clip through the plug-in, as the editor runs a filter:
// frames are read, converted into the chosen pixel form in the host's
// buffer, handed to the plug-in's processing entry one at a time,
// converted back and written out, with reading and writing overlapping
// the rest. Memory stays two host buffers and a few frames, whatever the
// clip's length.
#ifndef BRISSEL_TOOLS_BRISSEL_PIPELINE_RUN_H
#define BRISSEL_TOOLS_BRISSEL_PIPELINE_RUN_H

#include <string>
#include <vector>

#include "tools/brissel/cli/options.h"
#include "tools/brissel/cli/run_report.h"
#include "tools/brissel/pipeline/hosted_filter.h"
#include "tools/brissel/pipeline/run_outcome.h"

namespace brissel::tool {

// Runs options.input through the plug-in and writes options.output and the
// pictures. The output and the pictures appear only when complete; after a
// bad frame the complete frames before it are kept, and the ToolError
// thrown says so. Progress and benchmark captions go to `log`.
RunSummary RunClip(const Options& options, const LoadedPlugin& plugin,
                   const std::vector<PictureRequest>& pictures, std::FILE* log);

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_PIPELINE_RUN_H
