// The plug-in as the editor hosts it for one clip: the descriptor of the
// chosen pixel form, the two image buffers, the control values and the
// worker pool. Each frame goes through the processing entry and comes back
// only in a shape the host would take.
#ifndef BRISSEL_TOOLS_BRISSEL_PIPELINE_HOSTED_FILTER_H
#define BRISSEL_TOOLS_BRISSEL_PIPELINE_HOSTED_FILTER_H

#include <memory>
#include <string>
#include <vector>

#include "devhost/filter_host.h"
#include "devhost/frame_buffers.h"
#include "devhost/plugin_library.h"
#include "tools/brissel/cli/options.h"
#include "tools/brissel/cli/run_report.h"

namespace brissel::tool {

struct LoadedPlugin {
  std::unique_ptr<devhost::PluginLibrary> library;
  const FilterDescriptor* descriptor = nullptr;  // what GetFilterTable returns
};

// Loads a plug-in file and reads its descriptor. Throws ToolError when the
// file is missing, cannot be loaded, or lacks the descriptor export.
LoadedPlugin LoadPlugin(const std::string& path);

// The most a host buffer may take: two must fit a 32-bit host's memory.
inline constexpr size_t kMaxBufferBytes = size_t{512} << 20;

class HostedFilter {
 public:
  // Plans buffers for width x height frames with room for the bands (or
  // as --capacity says), controls from the options. Throws ToolError when
  // the plug-in lacks the form's export or the frame does not fit.
  HostedFilter(const LoadedPlugin& plugin, const Options& options, int width, int height);

  // Makes the buffers planned, before the first Process: only once a
  // frame has arrived, so that a stream cut short costs what it holds.
  void MakeBuffers();
  // Where the next frame goes: rows stride() bytes apart.
  uint8_t* image() { return buffers_->image(0); }
  size_t stride() const { return buffers_->stride(); }
  const devhost::BufferShape& shape() const { return shape_; }

  // Runs frame `number` (from 1), width x height pixels in image(),
  // through the plug-in and returns the record as it left it. Throws
  // ToolError "frame N: the plug-in ..." for a result the host would
  // refuse: a write outside the buffers, an image that is no host buffer,
  // a size the buffers cannot hold or that differs from frame 1's.
  FrameRecord Process(long number, int width, int height);
  // The band values the plug-in reduced during the latest Process.
  std::vector<Reduction> Reductions(long number) const;
  // The caption the plug-in set during the latest Process, then clears it.
  std::string TakeCaption();

  devhost::FilterHost& host() { return *host_; }
  double pluginSeconds() const { return pluginSeconds_; }

 private:
  void CheckResult(const FrameRecord& frame, long number);

  HostForm form_;
  devhost::BufferShape shape_;
  std::unique_ptr<devhost::FrameBuffers> buffers_;
  std::unique_ptr<devhost::FilterHost> host_;
  devhost::BandValues before_ = {};
  int firstWidth_ = 0, firstHeight_ = 0;  // what frame 1 came back as
  double pluginSeconds_ = 0;
};

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_PIPELINE_HOSTED_FILTER_H
