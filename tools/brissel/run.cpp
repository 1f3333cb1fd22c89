#include "tools/brissel/run.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "devhost/frame_buffers.h"
#include "tools/brissel/output_file.h"
#include "tools/brissel/picture.h"
#include "tools/brissel/png_writer.h"
#include "tools/brissel/tool_error.h"
#include "tools/brissel/y4m.h"

namespace brissel::tool {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The input stream: a file, or standard input for "-".
class Input {
 public:
  explicit Input(const std::string& path) : path_(path) {
    if (path == "-") {
#if defined(_WIN32)
      _setmode(_fileno(stdin), _O_BINARY);
#endif
      file_ = stdin;
      name_ = "standard input";
      return;
    }
    file_ = std::fopen(path.c_str(), "rb");
    name_ = path;
    if (file_ == nullptr) throw ToolError("cannot read " + path + ": " + std::strerror(errno));
  }
  ~Input() {
    if (file_ != stdin) std::fclose(file_);
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  std::FILE* file() const { return file_; }
  const std::string& name() const { return name_; }

  // Frames in a regular file of frames without FRAME tags; 0 for a pipe.
  long ExpectedFrames(size_t headerBytes, size_t frameBytes) const {
    std::error_code error;
    if (file_ == stdin || !std::filesystem::is_regular_file(path_, error)) return 0;
    const auto bytes = std::filesystem::file_size(path_, error);
    if (error || bytes < headerBytes) return 0;
    return static_cast<long>((bytes - headerBytes) / (frameBytes + 6));
  }

 private:
  std::string path_;
  std::string name_;
  std::FILE* file_ = nullptr;
};

const FilterDescriptor& DescriptorFor(const LoadedPlugin& plugin, HostForm form) {
  if (form == HostForm::kYc) return *plugin.descriptor;
  const FilterDescriptor* yuy2 = plugin.library->Descriptor(BRISSEL_EXPORT_YUY2);
  if (yuy2 == nullptr) {
    throw ToolError(plugin.library->path() + " lacks the " BRISSEL_EXPORT_YUY2
                    " export, so it takes no YUY2 frames (try --format yc)");
  }
  return *yuy2;
}

// Room beside the picture for the largest pads the track bars allow.
int PadRoom(const Controls& controls, int bandA, int bandB) {
  int room = 0;
  for (const TrackBar& bar : controls.bars) {
    if (bar.band == bandA || bar.band == bandB) room += std::max(0, bar.maximum);
  }
  return room;
}

devhost::BufferShape PlanBuffers(const Y4mHeader& header, const Options& options,
                                 const Controls& controls) {
  devhost::BufferShape shape;
  shape.pixelBytes = PixelSizeOf(options.form);
  shape.capacityWidth = options.capacityWidth
      ? options.capacityWidth : header.width + PadRoom(controls, kBandLeft, kBandRight);
  shape.capacityHeight = options.capacityHeight
      ? options.capacityHeight : header.height + PadRoom(controls, kBandTop, kBandBottom);
  if (header.width > shape.capacityWidth || header.height > shape.capacityHeight) {
    throw ToolError("the " + Size(header.width, header.height) +
                    " frame does not fit buffers of " +
                    Size(shape.capacityWidth, shape.capacityHeight) + " (--capacity)");
  }
  const uint64_t bytes = uint64_t(shape.capacityWidth) * uint64_t(shape.capacityHeight) *
                         uint64_t(shape.pixelBytes);
  if (bytes > kMaxBufferBytes) {
    throw ToolError("the " + Size(header.width, header.height) + " frame needs buffers of " +
                    Size(shape.capacityWidth, shape.capacityHeight) + " " +
                    NameOf(options.form) + " pixels, " + std::to_string(bytes >> 20) +
                    " MiB each; at most " + std::to_string(kMaxBufferBytes >> 20) +
                    " MiB fit (a smaller --capacity leaves less room for bands)");
  }
  return shape;
}

class ClipRun {
 public:
  ClipRun(const Options& options, const LoadedPlugin& plugin,
          const std::vector<PictureRequest>& pictures, std::FILE* log)
      : options_(options), plugin_(plugin), pictures_(pictures), log_(log),
        input_(options.input), reader_(input_.file(), input_.name()) {}

  RunSummary Run() {
    const Clock::time_point start = Clock::now();
    Prepare();
    try {
      while (reader_.ReadFrame(&in_)) Step();
    } catch (const ToolError& error) {
      progress_->Clear();
      throw ToolError(std::string(error.what()) + KeepCompleteFrames());
    }
    progress_->Clear();
    Finish();
    summary_.totalSeconds = SecondsSince(start);
    return summary_;
  }

 private:
  void Prepare() {
    const Y4mHeader& header = reader_.ReadHeader();
    const FilterDescriptor& descriptor = DescriptorFor(plugin_, options_.form);
    const devhost::BufferShape shape = PlanBuffers(header, options_, ControlsOf(descriptor));
    buffers_ = std::make_unique<devhost::FrameBuffers>(shape);
    host_ = std::make_unique<devhost::FilterHost>(
        descriptor, devhost::HostSettings{options_.threads, options_.benchmark ? 1 : 0});
    host_->SetBands(options_.bands);
    host_->switchValues()[kSwitchFlip] = options_.flip;
    saving_ = !options_.output.empty();
    host_->SetSaving(saving_);
    if (saving_) output_ = std::make_unique<OutputFile>(options_.output);

    outHeader_ = header;
    outHeader_.layout = OutputLayoutOf(options_.form);
    outHeader_.colourSpace = ColourSpaceOf(outHeader_.layout);
    const bool previewing = options_.benchmark && !saving_;
    progress_ = std::make_unique<ProgressBar>(
        log_, StandardErrorIsTerminal() && !previewing,
        input_.ExpectedFrames(reader_.headerBytes(), PayloadBytes(header.width, header.height,
                                                                   header.layout)));
    StartSummary(header, shape);
  }

  void StartSummary(const Y4mHeader& header, const devhost::BufferShape& shape) {
    summary_.inputWidth = header.width;
    summary_.inputHeight = header.height;
    summary_.inputLayout = header.colourSpace;
    summary_.capacityWidth = shape.capacityWidth;
    summary_.capacityHeight = shape.capacityHeight;
    summary_.form = options_.form;
    summary_.threads = host_->threads();
    summary_.benchmark = options_.benchmark;
    summary_.saving = saving_;
  }

  // The frame just read, through the plug-in and out.
  void Step() {
    const long number = summary_.frames + 1;
    const bool fullRange = reader_.header().fullRange;
    ToHostForm(in_, options_.form, fullRange, buffers_->image(0), buffers_->stride());
    FrameRecord frame = buffers_->Frame(in_.width, in_.height, PixelSizeOf(options_.form),
                                        host_->editHandle());
    const devhost::BandValues before = host_->bands();
    const Clock::time_point start = Clock::now();
    host_->Process(&frame);
    summary_.pluginSeconds += SecondsSince(start);

    CheckResult(frame, number);
    const std::vector<Reduction> reduced = ReductionsOf(number, before, host_->refreshes());
    summary_.reductions.insert(summary_.reductions.end(), reduced.begin(), reduced.end());
    TakeCaption(number);
    FromHostForm(static_cast<const uint8_t*>(frame.editImage), buffers_->stride(), frame.width,
                 frame.height, options_.form, fullRange, &out_);
    Emit(number);
    summary_.frames = number;
    progress_->Update(number);
  }

  // What the host would refuse to take back from a filter.
  void CheckResult(const FrameRecord& frame, long number) {
    const auto fail = [number](const std::string& what) {
      throw ToolError("frame " + std::to_string(number) + ": the plug-in " + what);
    };
    if (!buffers_->GuardsIntact()) fail("wrote outside the host's buffers");
    if (buffers_->Which(frame.editImage) < 0) fail("handed back an image that is no host buffer");
    const devhost::BufferShape& shape = buffers_->shape();
    if (frame.width < 1 || frame.height < 1 || frame.width > shape.capacityWidth ||
        frame.height > shape.capacityHeight) {
      fail("reported a " + Size(frame.width, frame.height) + " frame, which buffers of " +
           Size(shape.capacityWidth, shape.capacityHeight) + " cannot hold");
    }
    if (number > 1 && (frame.width != outHeader_.width || frame.height != outHeader_.height)) {
      fail("reported " + Size(frame.width, frame.height) + " after " +
           Size(outHeader_.width, outHeader_.height) +
           " for frame 1; a YUV4MPEG2 stream keeps one size");
    }
    outHeader_.width = frame.width;
    outHeader_.height = frame.height;
  }

  // The caption the plug-in set while timing this frame, if it timed it.
  void TakeCaption(long number) {
    if (!options_.benchmark || saving_) return;
    const std::string caption = host_->WindowTitle();
    if (caption.empty()) return;
    double seconds = 0;
    if (std::sscanf(caption.c_str(), "%lf", &seconds) == 1) {
      summary_.benchmarkSeconds.push_back(seconds);
    }
    std::fprintf(log_, "frame %ld: caption \"%s\" (10,000 runs)\n", number, caption.c_str());
    host_->window().SetTitle("");
  }

  void Emit(long number) {
    if (output_) {
      if (number == 1) output_->Check(WriteY4mHeader(output_->stream(), outHeader_));
      output_->Check(WriteY4mFrame(output_->stream(), out_));
    }
    for (const PictureRequest& request : pictures_) {
      if (request.frame == number) {
        kept_.push_back({request.path, SideBySide(ToRgb(in_, reader_.header().fullRange),
                                                  ToRgb(out_, reader_.header().fullRange))});
      }
    }
  }

  // Commits what is complete after a bad frame; tells the user what was kept.
  std::string KeepCompleteFrames() {
    if (summary_.frames == 0 || (output_ && !output_->usable())) {
      return output_ ? "; nothing was written" : "";
    }
    std::string kept;
    if (output_) {
      output_->Commit();
      kept = "; " + (output_->isStandardOutput() ? std::string("standard output") : output_->path()) +
             " holds the " + std::to_string(summary_.frames) +
             (summary_.frames == 1 ? " complete frame" : " complete frames") + " before it";
    }
    WritePictures();
    return kept;
  }

  void WritePictures() {
    for (const auto& [path, picture] : kept_) {
      OutputFile file(path);
      const std::vector<uint8_t> png = EncodePng(picture);
      file.Write(png.data(), png.size());
      file.Commit();
      summary_.written.push_back(path);
    }
  }

  void Finish() {
    if (output_) {
      if (summary_.frames == 0) output_->Check(WriteY4mHeader(output_->stream(), outHeader_));
      output_->Commit();
      summary_.written.push_back(output_->isStandardOutput() ? "standard output"
                                                             : output_->path());
    }
    WritePictures();
    summary_.outputWidth = outHeader_.width;
    summary_.outputHeight = outHeader_.height;
    summary_.bands = host_->bands();
    summary_.flip = host_->switchValues()[kSwitchFlip];
    for (const PictureRequest& request : pictures_) {
      if (request.frame > summary_.frames) {
        throw ToolError("--png-frame " + std::to_string(request.frame) + ": the clip has only " +
                        std::to_string(summary_.frames) + " frames (the rest was written)");
      }
    }
  }

  const Options& options_;
  const LoadedPlugin& plugin_;
  const std::vector<PictureRequest>& pictures_;
  std::FILE* log_;
  Input input_;
  Y4mReader reader_;
  std::unique_ptr<devhost::FrameBuffers> buffers_;
  std::unique_ptr<devhost::FilterHost> host_;
  std::unique_ptr<OutputFile> output_;
  std::unique_ptr<ProgressBar> progress_;
  bool saving_ = false;
  Y4mHeader outHeader_;
  PlanarFrame in_;
  PlanarFrame out_;
  std::vector<std::pair<std::string, RgbImage>> kept_;
  RunSummary summary_;
};

}  // namespace

LoadedPlugin LoadPlugin(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    throw ToolError("plug-in file not found: " + path);
  }
  LoadedPlugin plugin;
  std::string why;
  plugin.library = devhost::PluginLibrary::Open(path, &why);
  if (!plugin.library) throw ToolError(why);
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

RunSummary RunClip(const Options& options, const LoadedPlugin& plugin,
                   const std::vector<PictureRequest>& pictures, std::FILE* log) {
  ClipRun run(options, plugin, pictures, log);
  return run.Run();
}

}  // namespace brissel::tool
