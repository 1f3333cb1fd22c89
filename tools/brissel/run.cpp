#include "tools/brissel/run.h"

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "host/controls.h"
#include "tools/brissel/clip_input.h"
#include "tools/brissel/field_order.h"
#include "tools/brissel/frame_writer.h"
#include "tools/brissel/output_file.h"
#include "tools/brissel/output_file_system.h"
#include "tools/brissel/picture.h"
#include "tools/brissel/png_writer.h"
#include "tools/brissel/row_split.h"
#include "tools/brissel/run_report.h"
#include "tools/brissel/tool_error.h"
#include "tools/brissel/y4m.h"

namespace brissel::tool {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

ChromaLayout OutputLayout(ChromaChoice choice, HostForm form, ChromaLayout input) {
  switch (choice) {
    case ChromaChoice::kInput:
      return input;
    case ChromaChoice::kForm:
      return FormLayoutOf(form);
    case ChromaChoice::k420:
      return ChromaLayout::k420;
    case ChromaChoice::k422:
      return ChromaLayout::k422;
    case ChromaChoice::k444:
      break;
  }
  return ChromaLayout::k444;
}

// The loop: every frame read, through the hosted filter and out, with
// the summary kept on the way. Reading and writing run on threads of their
// own; the conversions are spread over the host's workers between the
// plug-in's calls, which stay one frame at a time on this thread.
class ClipRun {
 public:
  ClipRun(const Options& options, const LoadedPlugin& plugin,
          const std::vector<PictureRequest>& pictures, std::FILE* log)
      : options_(options),
        plugin_(plugin),
        pictures_(pictures),
        log_(log),
        input_(options.input) {}

  RunSummary Run() {
    const Clock::time_point start = Clock::now();
    Prepare();
    input_.Start();
    bool interrupted = false;
    try {
      while (TaggedFrame* in = input_.Next()) Step(in);
      interrupted = files::InterruptRequested();
      if (!interrupted) FinishWriting();
    } catch (const ToolError& error) {
      progress_->Clear();
      throw ToolError(std::string(error.what()) + KeepCompleteFrames());
    }
    progress_->Clear();
    // Unwinding removes the temporary files; nothing takes its name.
    if (interrupted) throw ToolError("interrupted", files::kInterruptedStatus);
    Finish();
    summary_.totalSeconds = SecondsSince(start);
    return summary_;
  }

 private:
  void Prepare() {
    const Y4mHeader& header = input_.ReadHeader();
    filter_ =
        std::make_unique<HostedFilter>(plugin_, options_, header.width, header.height);
    saving_ = !options_.output.empty();
    OpenOutputs();
    outHeader_ = header;
    outHeader_.layout = OutputLayout(options_.chroma, options_.form, header.layout);
    // The input's own siting tag stays while its layout does.
    if (outHeader_.layout != header.layout)
      outHeader_.colourSpace = ColourSpaceOf(outHeader_.layout);
    if (saving_) {
      // The largest a result can be: the buffers' whole capacity.
      const devhost::BufferShape& shape = filter_->shape();
      // A failed write ends the wait for the source at once.
      writer_ = std::make_unique<FrameWriter>(
          output_->stream(),
          PayloadBytes(shape.capacityWidth, shape.capacityHeight, outHeader_.layout),
          [this] { input_.Cancel(); });
    }
    const bool previewing = options_.benchmark && !saving_;
    progress_ = std::make_unique<ProgressBar>(
        log_, StandardErrorIsTerminal() && !previewing, input_.ExpectedFrames());
    StartSummary(header);
  }

  // Everything that can be refused is refused here, before the first frame.
  void OpenOutputs() {
    std::vector<std::pair<std::string, std::string>> named = {{"-o", options_.output}};
    for (const PictureRequest& request : pictures_)
      named.push_back({"--png", request.path});
    RefuseClashingOutputs(options_.input, named);
    if (saving_) output_ = std::make_unique<OutputFile>(options_.output);
    for (const PictureRequest& request : pictures_) {
      pictureFiles_.push_back(std::make_unique<OutputFile>(request.path));
    }
  }

  void StartSummary(const Y4mHeader& header) {
    summary_.inputWidth = header.width;
    summary_.inputHeight = header.height;
    summary_.inputLayout = header.colourSpace;
    summary_.capacityWidth = filter_->shape().capacityWidth;
    summary_.capacityHeight = filter_->shape().capacityHeight;
    summary_.form = options_.form;
    summary_.threads = filter_->host().threads();
    summary_.benchmark = options_.benchmark;
    summary_.saving = saving_;
  }

  // The frame just read, through the plug-in and out.
  void Step(TaggedFrame* in) {
    const long number = summary_.frames + 1;
    const bool fullRange = input_.header().fullRange;
    const PlanarFrame& picture = in->picture;
    if (number == 1) filter_->MakeBuffers();
    const HostImage image{filter_->image(), filter_->stride()};
    ForRowRanges(filter_->host().pool(), picture.height, [&](int first, int end) {
      ToHostRows(picture, options_.form, fullRange, image, first, end);
    });
    const FrameRecord frame = filter_->Process(number, picture.width, picture.height);
    if (number == 1) TakeShape(frame);
    const std::vector<Reduction> reduced = filter_->Reductions(number);
    summary_.reductions.insert(summary_.reductions.end(), reduced.begin(), reduced.end());
    TakeCaption(number);
    if (writer_ || Pictured(number)) {
      TaggedFrame* out = writer_ ? TakeOutputSlot() : &unwritten_;
      out->picture.Reshape(frame.width, frame.height, outHeader_.layout);
      const HostImage result{static_cast<uint8_t*>(frame.editImage), filter_->stride()};
      ForRowRanges(filter_->host().pool(), frame.height, [&](int first, int end) {
        FromHostRows(result, options_.form, fullRange, first, end, &out->picture);
      });
      out->tags = swapsFields_ ? FrameTagsWithFieldsSwapped(in->tags) : in->tags;
      KeepPictures(number, picture, out->picture);
      if (writer_) Emit(number, out);
    }
    input_.GiveBack(in);
    summary_.frames = number;
    progress_->Update(number);
  }

  // The output's size is frame 1's (the filter holds every frame to it);
  // its field order follows where the plug-in moved the source's rows.
  void TakeShape(const FrameRecord& frame) {
    outHeader_.width = frame.width;
    outHeader_.height = frame.height;
    const devhost::BandValues bands = filter_->host().bands();
    swapsFields_ =
        FieldsSwapped(filter_->host().switchValues()[kSwitchFlip] != 0,
                      static_cast<int32_t>(PadOf(bands[kBandTop])), frame.height);
    if (swapsFields_) SwapFieldTags(&outHeader_.otherTags);
  }

  // The caption the plug-in set while timing this frame, if it timed it.
  void TakeCaption(long number) {
    if (!options_.benchmark || saving_) return;
    const std::string caption = filter_->TakeCaption();
    if (caption.empty()) return;
    double seconds = 0;
    if (std::sscanf(caption.c_str(), "%lf", &seconds) == 1) {
      summary_.benchmarkSeconds.push_back(seconds);
    }
    std::fprintf(log_, "frame %ld: caption \"%s\" (%s)\n", number, caption.c_str(),
                 BenchmarkRunsText().c_str());
  }

  bool Pictured(long number) const {
    for (const PictureRequest& request : pictures_) {
      if (request.frame == number) return true;
    }
    return false;
  }

  void KeepPictures(long number, const PlanarFrame& before, const PlanarFrame& after) {
    const bool fullRange = input_.header().fullRange;
    for (size_t i = 0; i < pictures_.size(); ++i) {
      if (pictures_[i].frame == number) {
        kept_.push_back(
            {i, SideBySide(ToRgb(before, fullRange), ToRgb(after, fullRange))});
      }
    }
  }

  // A slot for the next output frame, once the writer is known to be well.
  TaggedFrame* TakeOutputSlot() {
    CheckWriter();
    return writer_->TakeEmpty();
  }

  void CheckWriter() {
    if (!writer_->failed()) return;
    errno = writer_->error();
    output_->Check(false);
  }

  void Emit(long number, TaggedFrame* out) {
    if (number == 1) output_->Check(WriteY4mHeader(output_->stream(), outHeader_));
    writer_->Write(out);
  }

  // Waits until every frame handed to the writer is written; a failed
  // write fails like one made here, naming the output.
  void FinishWriting() {
    if (writer_ && !writer_->Finish()) output_->Check(false);
  }

  // The complete frames that reached the output, once the writer is done.
  // After a failed write the output is given up: a temporary file that
  // holds part of a frame must not take the output's name.
  long DeliveredFrames() {
    if (!writer_) return summary_.frames;
    if (!writer_->Finish()) output_->Discard();
    return writer_->framesWritten();
  }

  // Keeps what is complete after a bad frame or a failed write; tells the
  // user what that is.
  std::string KeepCompleteFrames() {
    const long frames = DeliveredFrames();
    const std::string complete = "the " + std::to_string(frames) +
                                 (frames == 1 ? " complete frame" : " complete frames") +
                                 " before it";
    std::string kept;
    if (output_ && output_->straightThrough() && PipeClosed() && frames > 0) {
      // What the pipe took, not what its reader read before it left.
      kept = "; " + output_->name() + " took " + complete +
             " (its reader may have read fewer)";
    } else if (output_ && output_->straightThrough()) {
      kept = frames == 0 ? "; no complete frame went to " + output_->name()
                         : "; " + complete + " went to " + output_->name();
    } else if (output_) {
      kept = frames == 0 || !output_->usable()
                 ? "; nothing was written"
                 : "; " + output_->name() + " holds " + complete;
    }
    if (frames == 0 || (output_ && !output_->usable())) return kept;
    if (output_) output_->Commit();
    WritePictures();
    return kept + WrittenBesides();
  }

  bool PipeClosed() const {
    return writer_ && writer_->failed() && writer_->error() == EPIPE;
  }

  void WritePictures() {
    for (const auto& [index, picture] : kept_) {
      OutputFile& file = *pictureFiles_[index];
      const std::vector<uint8_t> png = EncodePng(picture);
      file.Write(png.data(), png.size());
      file.Commit();
      summary_.written.push_back(file.name());
    }
  }

  void Finish() {
    if (output_) {
      if (summary_.frames == 0)
        output_->Check(WriteY4mHeader(output_->stream(), outHeader_));
      output_->Commit();
      summary_.written.push_back(output_->name());
    }
    WritePictures();
    summary_.outputWidth = outHeader_.width;
    summary_.outputHeight = outHeader_.height;
    summary_.outputLayout = outHeader_.colourSpace;
    summary_.bands = filter_->host().bands();
    summary_.flip = filter_->host().switchValues()[kSwitchFlip];
    summary_.pluginSeconds = filter_->pluginSeconds();
    for (const PictureRequest& request : pictures_) {
      if (request.frame > summary_.frames) {
        throw ToolError("--png-frame " + std::to_string(request.frame) +
                        ": the clip has only " + std::to_string(summary_.frames) +
                        " frames, so " + request.path + " was not written" +
                        WrittenBesides());
      }
    }
  }

  std::string WrittenBesides() const {
    std::string written;
    for (const std::string& name : summary_.written)
      written += (written.empty() ? "" : ", ") + name;
    if (written.empty()) return "";
    return "; " + written +
           (summary_.written.size() == 1 ? " was written" : " were written");
  }

  const Options& options_;
  const LoadedPlugin& plugin_;
  const std::vector<PictureRequest>& pictures_;
  std::FILE* log_;
  ClipInput input_;
  std::unique_ptr<HostedFilter> filter_;
  std::unique_ptr<OutputFile> output_;
  std::unique_ptr<FrameWriter> writer_;  // before output_ goes, it is done
  std::unique_ptr<ProgressBar> progress_;
  bool saving_ = false;
  bool swapsFields_ = false;
  Y4mHeader outHeader_;
  TaggedFrame unwritten_;  // the result of a frame pictured but not written
  std::vector<std::unique_ptr<OutputFile>> pictureFiles_;  // one for each picture
  std::vector<std::pair<size_t, RgbImage>> kept_;          // index, picture
  RunSummary summary_;
};

}  // namespace

RunSummary RunClip(const Options& options, const LoadedPlugin& plugin,
                   const std::vector<PictureRequest>& pictures, std::FILE* log) {
  ClipRun run(options, plugin, pictures, log);
  return run.Run();
}

}  // namespace brissel::tool
