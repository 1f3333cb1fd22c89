// RGB pictures for people to look at: a planar frame in RGB, and two
// pictures side by side.
#ifndef BRISSEL_TOOLS_BRISSEL_FORMATS_PICTURE_H
#define BRISSEL_TOOLS_BRISSEL_FORMATS_PICTURE_H

#include <cstdint>
#include <vector>

#include "tools/brissel/formats/planar_frame.h"

namespace brissel::tool {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows of width R, G, B triples, top row first
};

// The frame in RGB with the BT.601 matrix, limited range (luma 16 to 235,
// chroma 16 to 240) unless fullRange. Subsampled chroma is repeated over
// the pixels it covers; results are rounded and clamped to 0..255.
RgbImage ToRgb(const PlanarFrame& frame, bool fullRange);

// `left` and `right` next to each other on a grey ground, with a margin
// around and between them, both top-aligned, so that black bands show.
RgbImage SideBySide(const RgbImage& left, const RgbImage& right);

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_FORMATS_PICTURE_H
