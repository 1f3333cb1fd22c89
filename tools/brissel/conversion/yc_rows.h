// Vector rows between planar bytes and YC pixels (SSSE3, 64-bit x86
// builds): the same results as PlanarRowToYc and YcRowToPlanar, which the
// tests hold them to.
#ifndef BRISSEL_TOOLS_BRISSEL_CONVERSION_YC_ROWS_H
#define BRISSEL_TOOLS_BRISSEL_CONVERSION_YC_ROWS_H

#include <cstdint>

namespace brissel::tool {

// True when the build has the vector rows and the processor runs them.
bool HasYcVectorRows();

// As PlanarRowToYc and YcRowToPlanar (host_form.h); only where
// HasYcVectorRows().
void PlanarRowToYcVector(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                         int shiftX, int width, bool fullRange, uint8_t* out);
void YcRowToPlanarVector(const uint8_t* in, int width, bool fullRange, int shiftX,
                         uint8_t* y, uint8_t* cb, uint8_t* cr);

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_CONVERSION_YC_ROWS_H
