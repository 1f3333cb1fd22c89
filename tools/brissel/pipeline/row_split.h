// The host's own work on a frame (the conversions into and out of the
// pixel form) spread over the worker pool that the plug-in's runner uses,
// between the plug-in's calls.
#ifndef BRISSEL_TOOLS_BRISSEL_PIPELINE_ROW_SPLIT_H
#define BRISSEL_TOOLS_BRISSEL_PIPELINE_ROW_SPLIT_H

#include <functional>

#include "devhost/worker_pool.h"

namespace brissel::tool {

// Calls work(first, end) on every worker, each with its own range of the
// rows 0 to rows - 1, and returns when all have returned. Ranges start on
// even rows, so that a 4:2:0 pair is never shared. Without a pool the
// calling thread does all rows.
void ForRowRanges(devhost::WorkerPool* pool, int rows,
                  const std::function<void(int first, int end)>& work);

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_PIPELINE_ROW_SPLIT_H
