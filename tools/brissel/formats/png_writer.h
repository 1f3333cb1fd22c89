// PNG files of RGB pictures: 8-bit truecolour, no interlacing.
#ifndef BRISSEL_TOOLS_BRISSEL_FORMATS_PNG_WRITER_H
#define BRISSEL_TOOLS_BRISSEL_FORMATS_PNG_WRITER_H

#include <cstdint>
#include <vector>

#include "tools/brissel/formats/picture.h"

namespace brissel::tool {

// The whole file: signature, IHDR, one IDAT and IEND. Every row is
// filtered with the Paeth predictor and the rows are deflated with zlib.
std::vector<uint8_t> EncodePng(const RgbImage& image);

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_FORMATS_PNG_WRITER_H
