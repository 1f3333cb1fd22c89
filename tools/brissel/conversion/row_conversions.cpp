// Run-time choice of the row conversions, as a cascade in priority order.
#include "tools/brissel/conversion/row_conversions.h"

#if defined(BRISSEL_HAVE_SSSE3_ROWS)
#include <cpuid.h>
#endif

namespace brissel::tool {
namespace {

// Every way this build has, best first; the plain rows last.
constexpr const RowConversion* kEveryWay[] = {
#if defined(BRISSEL_HAVE_LIBYUV)
    &kLibyuvYuy2Rows,
#endif
#if defined(BRISSEL_HAVE_SSSE3_ROWS)
    &kSsse3YcRows,
#endif
    &kPlainRows};

#if defined(BRISSEL_HAVE_SSSE3_ROWS)
bool HasSsse3() {
  unsigned a, b, c, d;
  return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_SSSE3) != 0;
}
#endif

// libyuv checks the processor itself; the plain rows run anywhere.
bool Runs(const RowConversion* way) {
#if defined(BRISSEL_HAVE_SSSE3_ROWS)
  if (way == &kSsse3YcRows) return HasSsse3();
#else
  (void)way;
#endif
  return true;
}

const RowConversion& WayFor(HostForm form, ChromaLayout layout, int width, int first) {
  for (const RowConversion* way : AvailableRowConversions()) {
    if (way->takes(form, layout, width, first)) return *way;
  }
  return kPlainRows;
}

}  // namespace

const std::vector<const RowConversion*>& AvailableRowConversions() {
  static const std::vector<const RowConversion*> available = [] {
    std::vector<const RowConversion*> ways;
    for (const RowConversion* way : kEveryWay) {
      if (Runs(way)) ways.push_back(way);
    }
    return ways;
  }();
  return available;
}

void ToHostRows(const PlanarFrame& in, HostForm form, bool fullRange, HostImage image,
                int first, int end) {
  if (first >= end) return;
  WayFor(form, in.layout, in.width, first).toHost(in, form, fullRange, image, first, end);
}

void FromHostRows(HostImage image, HostForm form, bool fullRange, int first, int end,
                  PlanarFrame* out) {
  if (first >= end) return;
  WayFor(form, out->layout, out->width, first)
      .fromHost(image, form, fullRange, first, end, out);
}

}  // namespace brissel::tool
