// The clip a run reads: a YUV4MPEG2 file, or standard input for "-".
#ifndef BRISSEL_TOOLS_BRISSEL_CLIP_INPUT_H
#define BRISSEL_TOOLS_BRISSEL_CLIP_INPUT_H

#include <cstdio>
#include <string>

#include "tools/brissel/y4m.h"

namespace brissel::tool {

class ClipInput {
 public:
  // Opens the file. Throws ToolError when it cannot be read.
  explicit ClipInput(const std::string& path);
  ~ClipInput();
  ClipInput(const ClipInput&) = delete;
  ClipInput& operator=(const ClipInput&) = delete;

  // Reads the header line. Throws ToolError.
  const Y4mHeader& ReadHeader() { return reader_.ReadHeader(); }
  const Y4mHeader& header() const { return reader_.header(); }
  // The next frame, as Y4mReader::ReadFrame.
  bool ReadFrame(PlanarFrame* frame) { return reader_.ReadFrame(frame); }
  const std::string& frameTags() const { return reader_.frameTags(); }

  // Frames in a regular file of frames without FRAME tags; 0 for a pipe.
  long ExpectedFrames() const;

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  Y4mReader reader_;
};

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_CLIP_INPUT_H
