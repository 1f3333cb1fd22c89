#include "tools/brissel/pipeline/run.h"

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "host/controls.h"
#include "tools/brissel/conversion/host_form.h"
#include "tools/brissel/files/output_file.h"
#include "tools/brissel/files/output_file_system.h"
#include "tools/brissel/formats/field_order.h"
#include "tools/brissel/formats/y4m.h"
#include "tools/brissel/pipeline/clip_input.h"
#include "tools/brissel/pipeline/frame_writer.h"
#include "tools/brissel/pipeline/row_split.h"
#include "tools/brissel/tool_error.h"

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

// The loop: every frame read, through the hosted filter and out. Reading
// and writing run on threads of their own; the conversions are spread over
// the host's workers between the plug-in's calls, which stay one frame at
// a time on this thread. What the run leaves and reports is the outcome's.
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
      throw WithWhatWasKept(error);
    }
    progress_->Clear();
    // Unwinding removes the temporary files; nothing takes its name.
    if (interrupted) throw ToolError("interrupted", files::kInterruptedStatus);
    if (OutputFile* output = outcome_->output(); output && frames_ == 0)
      output->Check(WriteY4mHeader(output->stream(), outHeader_));
    RunSummary summary = outcome_->Complete(outHeader_, *filter_);
    summary.totalSeconds = SecondsSince(start);
    return summary;
  }

 private:
  // A failed run's error, followed by what was kept of the run, or by why
  // keeping it failed, whose status then stands.
  ToolError WithWhatWasKept(const ToolError& error) {
    std::string kept;
    int status = error.exitStatus();
    try {
      kept = outcome_->KeepAfterFailure(DeliveredFrames(), PipeClosed());
    } catch (const ToolError& failed) {
      kept = failed.what();
      status = failed.exitStatus();
    }
    return ToolError(error.what() + kept, status);
  }

  void Prepare() {
    const Y4mHeader& header = input_.ReadHeader();
    filter_ =
        std::make_unique<HostedFilter>(plugin_, options_, header.width, header.height);
    outcome_ = std::make_unique<RunOutcome>(options_, pictures_);
    output_ = outcome_->output();
    outHeader_ = header;
    outHeader_.layout = OutputLayout(options_.chroma, options_.form, header.layout);
    // The input's own siting tag stays while its layout does.
    if (outHeader_.layout != header.layout)
      outHeader_.colourSpace = ColourSpaceOf(outHeader_.layout);
    if (output_) {
      // The largest a result can be: the buffers' whole capacity.
      const devhost::BufferShape& shape = filter_->shape();
      // A failed write ends the wait for the source at once.
      writer_ = std::make_unique<FrameWriter>(
          output_->stream(),
          PayloadBytes(shape.capacityWidth, shape.capacityHeight, outHeader_.layout),
          [this] { input_.Cancel(); });
    }
    const bool previewing = options_.benchmark && !output_;
    progress_ = std::make_unique<ProgressBar>(
        log_, StandardErrorIsTerminal() && !previewing && !options_.quiet,
        input_.ExpectedFrames());
    outcome_->SummariseInput(header, *filter_);
  }

  // The frame just read, through the plug-in and out.
  void Step(TaggedFrame* in) {
    const long number = frames_ + 1;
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
    const std::string caption = TakeCaption();
    if (writer_ || outcome_->Pictured(number)) {
      TaggedFrame* out = writer_ ? TakeOutputSlot() : &unwritten_;
      out->picture.Reshape(frame.width, frame.height, outHeader_.layout);
      const HostImage result{static_cast<uint8_t*>(frame.editImage), filter_->stride()};
      ForRowRanges(filter_->host().pool(), frame.height, [&](int first, int end) {
        FromHostRows(result, options_.form, fullRange, first, end, &out->picture);
      });
      out->tags = swapsFields_ ? FrameTagsWithFieldsSwapped(in->tags) : in->tags;
      outcome_->KeepPictures(number, picture, out->picture, fullRange);
      if (writer_) Emit(number, out);
    }
    input_.GiveBack(in);
    frames_ = number;
    outcome_->CountFrame(number, reduced, caption, log_);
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
  std::string TakeCaption() {
    if (!options_.benchmark || output_) return "";
    return filter_->TakeCaption();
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
    if (!writer_) return frames_;
    if (!writer_->Finish()) output_->Discard();
    return writer_->framesWritten();
  }

  // Whether the output is a pipe whose reader has gone.
  bool PipeClosed() const {
    return writer_ && writer_->failed() && writer_->error() == EPIPE;
  }

  const Options& options_;
  const LoadedPlugin& plugin_;
  const std::vector<PictureRequest>& pictures_;
  std::FILE* log_;
  ClipInput input_;
  std::unique_ptr<HostedFilter> filter_;
  std::unique_ptr<RunOutcome> outcome_;
  OutputFile* output_ = nullptr;         // the outcome's; null when not saving
  std::unique_ptr<FrameWriter> writer_;  // before the output goes, it is done
  std::unique_ptr<ProgressBar> progress_;
  long frames_ = 0;  // through the plug-in so far
  bool swapsFields_ = false;
  Y4mHeader outHeader_;
  TaggedFrame unwritten_;  // the result of a frame pictured but not written
};

}  // namespace

RunSummary RunClip(const Options& options, const LoadedPlugin& plugin,
                   const std::vector<PictureRequest>& pictures, std::FILE* log) {
  ClipRun run(options, plugin, pictures, log);
  return run.Run();
}

}  // namespace brissel::tool
