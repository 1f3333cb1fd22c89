/*
 * Loads a plug-in, plans image buffers for one clip and passes frames through the plug-in one at a
 * time, refusing results that break the host's limits. LoadPlugin yields the library with its
 * descriptor; HostedFilter then plans the buffer shape and sets up the host, but allocates no
 * image memory. MakeBuffers must come before Process, image() or stride(), which all use the
 * buffers unchecked. Process leaves the band values from before the call behind for Reductions, so
 * that is asked before the next frame. Failures found here leave as ToolError.
 */
#include "tools/brissel/pipeline/hosted_filter.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "host/controls.h"
#include "tools/brissel/tool_error.h"

namespace brissel::tool {
namespace {

// The YUY2 export is looked up only when that form is chosen, so a plug-in without it still runs
// in the yc form.
const FilterDescriptor& DescriptorFor(const LoadedPlugin& plugin, HostForm form) {
  if (form == HostForm::kYc) return *plugin.descriptor;
  const FilterDescriptor* yuy2 = plugin.library->Descriptor(BRISSEL_EXPORT_YUY2);
  if (yuy2 == nullptr) {
    throw ToolError(plugin.library->path() +
                    " lacks the " BRISSEL_EXPORT_YUY2
                    " export, so it takes no YUY2 frames (try --format yc)");
  }
  return *yuy2;
}

// Room beside the picture for the pads asked for on two opposite sides.
// The tool changes no control during a run, and the plug-in only ever
// lowers them, so this is all the room a frame can need; buffers sized
// for the largest pads the bars allow cost their filling and page faults
// at every start.
int PadRoom(const Options& options, int bandA, int bandB) {
  return static_cast<int>(PadOf(options.bands[bandA]) + PadOf(options.bands[bandB]));
}

// Runs in the constructor's initialiser list, before DescriptorFor, so a frame that does not fit
// is reported ahead of a missing export.
devhost::BufferShape PlanBuffers(int width, int height, const Options& options) {
  devhost::BufferShape shape;
  shape.pixelBytes = PixelSizeOf(options.form);
  // Zero means no capacity was given. Width and height are decided separately: a 720 pixel width
  // with pads of 8 and 16 plans 736 + 8 = 744.
  shape.capacityWidth = options.capacityWidth
                            ? options.capacityWidth
                            : width + PadRoom(options, kBandLeft, kBandRight);
  shape.capacityHeight = options.capacityHeight
                             ? options.capacityHeight
                             : height + PadRoom(options, kBandTop, kBandBottom);
  if (width > shape.capacityWidth || height > shape.capacityHeight) {
    throw ToolError("the " + Size(width, height) + " frame does not fit buffers of " +
                    Size(shape.capacityWidth, shape.capacityHeight) + " (--capacity)");
  }
  // Each factor is widened before multiplying: 40000 x 40000 pixels of 4 bytes make 6,400,000,000,
  // which 32 bits cannot hold. A buffer of exactly kMaxBufferBytes still passes.
  const uint64_t bytes = uint64_t(shape.capacityWidth) * uint64_t(shape.capacityHeight) *
                         uint64_t(shape.pixelBytes);
  if (bytes > kMaxBufferBytes) {
    throw ToolError("the " + Size(width, height) + " frame needs buffers of " +
                    Size(shape.capacityWidth, shape.capacityHeight) + " " +
                    NameOf(options.form) + " pixels, " + std::to_string(bytes >> 20) +
                    " MiB each; at most " + std::to_string(kMaxBufferBytes >> 20) +
                    " MiB fit (a smaller --capacity leaves less room for bands)");
  }
  return shape;
}

}  // namespace

LoadedPlugin LoadPlugin(const std::string& path) {
  // Only a file that is not there is "not found": a folder on the way
  // that the user may not enter is named as what it is.
  std::error_code error;
  const bool exists = std::filesystem::exists(path, error);
  // exists() also returns false when it fails, so the error has to be looked at before the answer.
  if (error) throw ToolError("cannot reach plug-in " + path + ": " + error.message());
  if (!exists) throw ToolError("plug-in file not found: " + path);
  LoadedPlugin plugin;
  std::string why;
  plugin.library = devhost::PluginLibrary::Open(path, &why);
  if (!plugin.library) throw ToolError(why);
  // This export is required even for a run in YUY2 form, since LoadedPlugin carries its descriptor
  // whatever form is chosen later.
  plugin.descriptor = plugin.library->Descriptor(BRISSEL_EXPORT_YC);
  if (plugin.descriptor == nullptr) {
    throw ToolError(path + " lacks the " BRISSEL_EXPORT_YC
                           " export: it is no filter plug-in");
  }
  if (plugin.descriptor->processEntry == nullptr) {
    throw ToolError(path + ": the filter declares no processing entry");
  }
  return plugin;
}

HostedFilter::HostedFilter(const LoadedPlugin& plugin, const Options& options, int width,
                           int height)
    : form_(options.form), shape_(PlanBuffers(width, height, options)) {
  const FilterDescriptor& descriptor = DescriptorFor(plugin, options.form);
  host_ = std::make_unique<devhost::FilterHost>(
      descriptor, devhost::HostSettings{options.threads, options.benchmark ? 1 : 0});
  // The controls are in place before any frame, because the plug-in may lower bands from the first
  // call on.
  host_->SetBands(options.bands);
  host_->switchValues()[kSwitchFlip] = options.flip;
  host_->SetSaving(!options.output.empty());
}

void HostedFilter::MakeBuffers() {
  if (!buffers_) buffers_ = std::make_unique<devhost::FrameBuffers>(shape_);
}

// Only the host's call is timed; making the record and checking the result stay out of
// pluginSeconds_.
FrameRecord HostedFilter::Process(long number, int width, int height) {
  FrameRecord frame =
      buffers_->Frame(width, height, PixelSizeOf(form_), host_->editHandle());
  // Taken before the call, as the plug-in may lower the bands during it and the old values would
  // be lost to Reductions.
  before_ = host_->bands();
  const auto start = std::chrono::steady_clock::now();
  host_->Process(&frame);
  pluginSeconds_ +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  CheckResult(frame, number);
  return frame;
}

// Each check relies on fail() throwing, so a later one runs only on a result that passed those
// before. Guards come first, since they cover the memory itself and not just the returned record.
void HostedFilter::CheckResult(const FrameRecord& frame, long number) {
  const auto fail = [number](const std::string& what) {
    throw ToolError("frame " + std::to_string(number) + ": the plug-in " + what);
  };
  if (!buffers_->GuardsIntact()) fail("wrote outside the host's buffers");
  // The image may be a host buffer other than the one the frame went in by, so callers read the
  // result from editImage, not from image().
  if (buffers_->Which(frame.editImage) < 0)
    fail("handed back an image that is no host buffer");
  const devhost::BufferShape& shape = shape_;
  if (frame.width < 1 || frame.height < 1 || frame.width > shape.capacityWidth ||
      frame.height > shape.capacityHeight) {
    fail("reported a " + Size(frame.width, frame.height) + " frame, which buffers of " +
         Size(shape.capacityWidth, shape.capacityHeight) + " cannot hold");
  }
  // Frame 1 has nothing to compare with and sets the size. If it came back as 720x576, a 720x560
  // frame 2 is refused.
  if (number > 1 && (frame.width != firstWidth_ || frame.height != firstHeight_)) {
    fail("reported " + Size(frame.width, frame.height) + " after " +
         Size(firstWidth_, firstHeight_) +
         " for frame 1; a YUV4MPEG2 stream keeps one size");
  }
  // From frame 2 on this stores the same values again, as a different size has already thrown.
  firstWidth_ = frame.width;
  firstHeight_ = frame.height;
}

std::vector<Reduction> HostedFilter::Reductions(long number) const {
  return ReductionsOf(number, before_, host_->refreshes());
}

// Clearing the title keeps one frame's timing from being taken again for a later frame on which
// the plug-in sets none.
std::string HostedFilter::TakeCaption() {
  std::string caption = host_->WindowTitle();
  host_->window().SetTitle("");
  return caption;
}

}  // namespace brissel::tool
