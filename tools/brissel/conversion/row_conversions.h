// The ways of converting rows between planar pictures and the host's pixel
// forms, and the one choice among them. The choice is a cascade in
// priority order, as the filter chooses its row kernels: ToHostRows and
// FromHostRows (host_form.h) take the first way that this build has, the
// processor runs and the case fits. Each way that is not plain is compiled
// in a file of its own (with its instruction-set flag on that file alone)
// and listed in the cascade in row_conversions.cpp with the processor check
// it needs. The plain rows come last, take every case, and are what the
// tests hold every other way to.
#ifndef BRISSEL_TOOLS_BRISSEL_CONVERSION_ROW_CONVERSIONS_H
#define BRISSEL_TOOLS_BRISSEL_CONVERSION_ROW_CONVERSIONS_H

#include <vector>

#include "tools/brissel/conversion/host_form.h"

namespace brissel::tool {

// One way of converting rows [first, end): the cases it takes, and the
// two directions, with the contract of ToHostRows and FromHostRows.
struct RowConversion {
  const char* name;
  bool (*takes)(HostForm form, ChromaLayout layout, int width, int first);
  void (*toHost)(const PlanarFrame& in, HostForm form, bool fullRange, HostImage image,
                 int first, int end);
  void (*fromHost)(HostImage image, HostForm form, bool fullRange, int first, int end,
                   PlanarFrame* out);
};

// YUY2 from and into 4:2:0 and 4:2:2 by libyuv, which picks its own vector
// code inside; only in builds that have libyuv (not the Windows build).
extern const RowConversion kLibyuvYuy2Rows;
// YC by SSSE3 vector rows; only in 64-bit x86 builds, run where the
// processor has SSSE3.
extern const RowConversion kSsse3YcRows;
// The plain rows (host_form.cpp): every case, every build and processor.
extern const RowConversion kPlainRows;

// Every way this build has and this processor runs, best first; the plain
// rows last.
const std::vector<const RowConversion*>& AvailableRowConversions();

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_CONVERSION_ROW_CONVERSIONS_H
