/*
 * Does the size arithmetic for planar frames. Free functions and PlanarFrame's methods share one
 * rounding rule, so plane sizes and stream byte counts agree.
 */
#include "tools/brissel/formats/planar_frame.h"

namespace brissel::tool {
namespace {
// Rounds up, so an odd last column or row still has a chroma sample: 5 at shift 1 gives 3, and
// shift 0 leaves the size alone.
int Subsampled(int size, int shift) { return (size + (1 << shift) - 1) >> shift; }
}  // namespace

ChromaShift ShiftOf(ChromaLayout layout) {
  switch (layout) {
    case ChromaLayout::k420:
      return {1, 1};
    case ChromaLayout::k422:
      return {1, 0};
    case ChromaLayout::k444:
      break;
  }
  return {0, 0};
}

size_t PayloadBytes(int width, int height, ChromaLayout layout) {
  const ChromaShift shift = ShiftOf(layout);
  const size_t chroma = static_cast<size_t>(Subsampled(width, shift.x)) *
                        static_cast<size_t>(Subsampled(height, shift.y));
  // A 5x3 frame in 4:2:0 takes 15 luma bytes and two chroma planes of 3x2, 27 in all.
  return static_cast<size_t>(width) * static_cast<size_t>(height) + 2 * chroma;
}

std::string Size(long long width, long long height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

void PlanarFrame::Reshape(int frameWidth, int frameHeight, ChromaLayout chromaLayout) {
  // The shape is stored first because chromaWidth() and chromaHeight() below compute from these
  // fields.
  width = frameWidth;
  height = frameHeight;
  layout = chromaLayout;
  y.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  const size_t chroma =
      static_cast<size_t>(chromaWidth()) * static_cast<size_t>(chromaHeight());
  cb.resize(chroma);
  cr.resize(chroma);
}

int PlanarFrame::chromaWidth() const { return Subsampled(width, ShiftOf(layout).x); }
int PlanarFrame::chromaHeight() const { return Subsampled(height, ShiftOf(layout).y); }
size_t PlanarFrame::payloadBytes() const { return PayloadBytes(width, height, layout); }

}  // namespace brissel::tool
