// The clip a run reads: a YUV4MPEG2 file, or standard input for "-". Once
// started, a thread of its own reads a few frames ahead, so that reading
// overlaps the work on the frames before.
#ifndef BRISSEL_TOOLS_BRISSEL_PIPELINE_CLIP_INPUT_H
#define BRISSEL_TOOLS_BRISSEL_PIPELINE_CLIP_INPUT_H

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "tools/brissel/formats/y4m.h"
#include "tools/brissel/pipeline/frame_ring.h"

namespace brissel::tool {

class ClipInput {
 public:
  // Opens the file. Throws ToolError when it cannot be read.
  explicit ClipInput(const std::string& path);
  // Stops the reader at its next frame and waits for it.
  ~ClipInput();
  ClipInput(const ClipInput&) = delete;
  ClipInput& operator=(const ClipInput&) = delete;

  // Reads the header line on the calling thread. Throws ToolError.
  const Y4mHeader& ReadHeader() { return reader_.ReadHeader(); }
  const Y4mHeader& header() const { return reader_.header(); }
  // Frames in a regular file of frames without FRAME tags; 0 for a pipe.
  long ExpectedFrames() const;

  // Starts reading frames ahead, after ReadHeader.
  void Start();
  // The next frame in order, or null at a clean end of the stream. After
  // the frames before a bad one, throws the ToolError that
  // Y4mReader::ReadFrame gave.
  TaggedFrame* Next();
  // A frame from Next that is no longer needed.
  void GiveBack(TaggedFrame* frame) { ring_->GiveBack(frame); }

 private:
  void ReadAhead();

  std::string path_;
  std::FILE* file_ = nullptr;
  Y4mReader reader_;
  std::unique_ptr<FrameRing<TaggedFrame>> ring_;  // made by Start
  std::exception_ptr error_;  // written by the reader before it finishes
  std::thread thread_;
};

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_PIPELINE_CLIP_INPUT_H
