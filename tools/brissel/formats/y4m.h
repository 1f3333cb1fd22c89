// YUV4MPEG2 streams: a header line, then for every frame a FRAME line and
// the three planes of one 8-bit picture. Reading streams frame by frame, so
// memory stays one frame whatever the stream's length.
#ifndef BRISSEL_TOOLS_BRISSEL_FORMATS_Y4M_H
#define BRISSEL_TOOLS_BRISSEL_FORMATS_Y4M_H

#include <cstdio>
#include <string>
#include <vector>

#include "tools/brissel/formats/planar_frame.h"

namespace brissel::tool {

struct Y4mHeader {
  int width = 0;
  int height = 0;
  ChromaLayout layout = ChromaLayout::k420;
  // The C tag's value: the layout with its chroma siting, e.g. "420mpeg2".
  std::string colourSpace = "420jpeg";
  // XCOLORRANGE=FULL: luma 0 to 255 rather than 16 to 235.
  bool fullRange = false;
  // The other tags as read (frame rate, interlacing, aspect, extensions),
  // carried into an output stream unchanged.
  std::vector<std::string> otherTags;
};

// Parses a header line without its newline. Accepts the 8-bit 4:2:0 (every
// siting), 4:2:2 and 4:4:4 colour spaces; a missing C tag means 420jpeg.
// Throws ToolError naming what is wrong, also for frames beyond 1 GiB.
Y4mHeader ParseY4mHeader(const std::string& line);

// The header line (newline included) for a stream of frames of this shape:
// W, H, the other tags, C, then the extension tags.
std::string Y4mHeaderLine(const Y4mHeader& header);

// The bytes one frame of this shape takes in a stream whose FRAME lines
// carry no tags: the line with its newline, then the planes.
size_t UntaggedFrameBytes(const Y4mHeader& header);

// The C tag value written for a layout (sited as the 4:2:0 default).
const char* ColourSpaceOf(ChromaLayout layout);

class Y4mReader {
 public:
  // Reads `in`, which the caller keeps open; `name` names it in messages.
  Y4mReader(std::FILE* in, std::string name);

  // Reads and parses the header line. Throws ToolError.
  const Y4mHeader& ReadHeader();
  const Y4mHeader& header() const { return header_; }
  // Bytes of the header line, newline included.
  size_t headerBytes() const { return headerBytes_; }

  // Reads the next frame into *frame, reshaped to the header's size. False
  // at a clean end of the stream (right after a complete frame). Throws
  // ToolError "<name>: frame N ..." for a bad FRAME line or a truncated
  // frame; frames are numbered from 1.
  bool ReadFrame(PlanarFrame* frame);
  // The tags of the latest FRAME line as read, from the space after FRAME
  // (empty when it had none).
  const std::string& frameTags() const { return frameTags_; }

 private:
  enum class LineEnd { kNewline, kEndOfStream, kTooLong };
  // Reads up to the newline, which is not stored, or as far as the stream
  // or the length limit allows.
  LineEnd ReadLine(std::string* line);
  void ReadPlane(std::vector<uint8_t>* plane, size_t bytes, size_t* done, size_t total);
  [[noreturn]] void FrameError(const std::string& what) const;

  std::FILE* in_;
  std::string name_;
  Y4mHeader header_;
  size_t headerBytes_ = 0;
  long framesRead_ = 0;
  std::string frameTags_;
};

// Write the header line or one frame (its FRAME line with `tags`, as
// frameTags() gives them, then its planes); false when the write failed.
bool WriteY4mHeader(std::FILE* out, const Y4mHeader& header);
bool WriteY4mFrame(std::FILE* out, const PlanarFrame& frame,
                   const std::string& tags = "");

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_FORMATS_Y4M_H
