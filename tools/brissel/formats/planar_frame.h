// An 8-bit Y'CbCr picture in three planes, as YUV4MPEG2 streams carry it.
#ifndef BRISSEL_TOOLS_BRISSEL_FORMATS_PLANAR_FRAME_H
#define BRISSEL_TOOLS_BRISSEL_FORMATS_PLANAR_FRAME_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brissel::tool {

// How the two chroma planes are subsampled against luma.
enum class ChromaLayout { k420, k422, k444 };

// Chroma sample n of a row covers luma columns n << shiftX; chroma row m
// covers luma rows m << shiftY. Odd sizes round the chroma size up.
struct ChromaShift {
  int x;
  int y;
};
ChromaShift ShiftOf(ChromaLayout layout);

struct PlanarFrame {
  int width = 0;
  int height = 0;
  ChromaLayout layout = ChromaLayout::k444;
  std::vector<uint8_t> y;   // height rows of width bytes
  std::vector<uint8_t> cb;  // chromaHeight() rows of chromaWidth() bytes
  std::vector<uint8_t> cr;

  // Sizes the planes for this shape; the caller fills them.
  void Reshape(int frameWidth, int frameHeight, ChromaLayout chromaLayout);
  int chromaWidth() const;
  int chromaHeight() const;
  // Bytes of the three planes together, as a stream stores one frame.
  size_t payloadBytes() const;
};

size_t PayloadBytes(int width, int height, ChromaLayout layout);

// A picture size as messages and the summary write it: "1920x1080".
std::string Size(long long width, long long height);

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_FORMATS_PLANAR_FRAME_H
