// The clip a run reads: a YUV4MPEG2 file, or standard input for "-". Once
// started, a thread of its own reads a few frames ahead, so that reading
// overlaps the work on the frames before. A run that ends early never
// waits for that thread: a reader blocked on a source that sends nothing
// is left to the end of the process (EndProcess).
#ifndef BRISSEL_TOOLS_BRISSEL_PIPELINE_CLIP_INPUT_H
#define BRISSEL_TOOLS_BRISSEL_PIPELINE_CLIP_INPUT_H

#include <atomic>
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
  // Stops the reader; waits for it unless it is blocked in a read.
  ~ClipInput();
  ClipInput(const ClipInput&) = delete;
  ClipInput& operator=(const ClipInput&) = delete;

  // Reads the header line on the calling thread. Throws ToolError.
  const Y4mHeader& ReadHeader() { return shared_->reader.ReadHeader(); }
  const Y4mHeader& header() const { return shared_->reader.header(); }
  // Frames in a regular file of frames without FRAME tags; 0 for a pipe.
  long ExpectedFrames() const;

  // Starts reading frames ahead, after ReadHeader.
  void Start();
  // The next frame in order, or null at a clean end of the stream. After
  // the frames before a bad one, throws the ToolError that
  // Y4mReader::ReadFrame gave.
  TaggedFrame* Next();
  // A frame from Next that is no longer needed.
  void GiveBack(TaggedFrame* frame) { shared_->ring->GiveBack(frame); }
  // Ends the run's wait: Next returns null from now on. Any thread may
  // call it, once Start has been called.
  void Cancel() { shared_->ring->Stop(); }

 private:
  // What the reading thread uses; it outlives a ClipInput that leaves the
  // thread behind.
  struct Shared {
    Shared(std::FILE* in, const std::string& name) : file(in), reader(in, name) {}
    ~Shared();
    std::FILE* file;
    Y4mReader reader;
    std::unique_ptr<FrameRing<TaggedFrame>> ring;  // made by Start
    std::exception_ptr error;  // written by the reader before it finishes
    std::atomic<bool> done{false};
  };
  static void ReadAhead(Shared* shared);

  std::string path_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

// Wakes every started ClipInput (Cancel), for an interruption; false when
// none has started.
bool CancelAllInputs();

// Ends the process with `status` once the run is over: returns it to the
// caller, or, where a reader thread was left blocked in a read, flushes
// the standard streams and ends the process at once.
int EndProcess(int status);

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_PIPELINE_CLIP_INPUT_H
