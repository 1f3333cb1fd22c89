/*
 * Opens a run's output files up front, gathers pictures and counts while frames pass, and gives
 * the files their names at the end. A run ends in Complete or, after a failure, in
 * KeepAfterFailure; both go through CommitAll, which finishes every file before committing the
 * first. The summary is shared state: its list of written files also supplies the text that error
 * messages add about what was kept.
 */
#include "tools/brissel/pipeline/run_outcome.h"

#include "tools/brissel/files/output_file_system.h"
#include "tools/brissel/formats/png_writer.h"
#include "tools/brissel/tool_error.h"

namespace brissel::tool {

// Keeps a reference to `pictures`, so the caller's vector must outlive this object and stay
// unchanged.
RunOutcome::RunOutcome(const Options& options,
                       const std::vector<PictureRequest>& pictures)
    : pictures_(pictures) {
  std::vector<std::pair<std::string, std::string>> named = {{"-o", options.output}};
  for (const PictureRequest& request : pictures) named.push_back({"--png", request.path});
  // Comes before any OutputFile is made, so a clash is refused while no output has been opened.
  RefuseClashingOutputs(options.input, named);
  if (!options.output.empty()) output_ = std::make_unique<OutputFile>(options.output);
  // Files are made in request order, so an index into pictures_ also finds its file; kept_ relies
  // on this.
  for (const PictureRequest& request : pictures) {
    pictureFiles_.push_back(std::make_unique<OutputFile>(request.path));
  }
  files::PauseForTest("opened");
  summary_.form = options.form;
  summary_.benchmark = options.benchmark;
  summary_.saving = output_ != nullptr;
}

void RunOutcome::SummariseInput(const Y4mHeader& header, HostedFilter& filter) {
  summary_.inputWidth = header.width;
  summary_.inputHeight = header.height;
  summary_.inputLayout = header.colourSpace;
  summary_.capacityWidth = filter.shape().capacityWidth;
  summary_.capacityHeight = filter.shape().capacityHeight;
  summary_.threads = filter.host().threads();
}

// The count is set to `number`, not raised by one, so frames must be reported in order from 1.
void RunOutcome::CountFrame(long number, const std::vector<Reduction>& reduced,
                            const std::string& caption, std::FILE* log) {
  summary_.reductions.insert(summary_.reductions.end(), reduced.begin(), reduced.end());
  summary_.frames = number;
  if (caption.empty()) return;
  double seconds = 0;
  // Reads a leading number only: "0.25 s" counts as 0.25 seconds, while a caption that starts with
  // a word is logged but adds no timing.
  if (std::sscanf(caption.c_str(), "%lf", &seconds) == 1) {
    summary_.benchmarkSeconds.push_back(seconds);
  }
  std::fprintf(log, "frame %ld: caption \"%s\" (%s)\n", number, caption.c_str(),
               BenchmarkRunsText().c_str());
}

bool RunOutcome::Pictured(long number) const {
  for (const PictureRequest& request : pictures_) {
    if (request.frame == number) return true;
  }
  return false;
}

void RunOutcome::KeepPictures(long number, const PlanarFrame& before,
                              const PlanarFrame& after, bool fullRange) {
  // Several requests may name the same frame, and each gets its own entry. The pictures stay in
  // memory until CommitAll encodes them.
  for (size_t i = 0; i < pictures_.size(); ++i) {
    if (pictures_[i].frame == number) {
      kept_.push_back({i, SideBySide(ToRgb(before, fullRange), ToRgb(after, fullRange))});
    }
  }
}

// Commits before looking for pictures beyond the clip's end, so one such request does not cost the
// user the video or the other pictures.
RunSummary RunOutcome::Complete(const Y4mHeader& outHeader, HostedFilter& filter) {
  CommitAll(true);
  summary_.outputWidth = outHeader.width;
  summary_.outputHeight = outHeader.height;
  summary_.outputLayout = outHeader.colourSpace;
  summary_.bands = filter.host().bands();
  summary_.flip = filter.host().switchValues()[kSwitchFlip];
  summary_.pluginSeconds = filter.pluginSeconds();
  for (const PictureRequest& request : pictures_) {
    // With 30 frames counted, a request for frame 50 ends here: the run fails, but the message
    // lists the files already committed.
    if (request.frame > summary_.frames) {
      throw ToolError("--png-frame " + std::to_string(request.frame) +
                      ": the clip has only " + std::to_string(summary_.frames) +
                      " frames, so " + request.path + " was not written" +
                      WrittenBesides());
    }
  }
  return summary_;
}

// The text about the output is composed first and the commit follows, so the text has to be
// dropped again if the output's own commit fails.
std::string RunOutcome::KeepAfterFailure(long delivered, bool pipeClosed) {
  const std::string complete = "the " + std::to_string(delivered) +
                               (delivered == 1 ? " complete frame" : " complete frames") +
                               " before it";
  std::string kept;
  if (output_ && output_->straightThrough() && pipeClosed && delivered > 0) {
    // What the pipe took, not what its reader read before it left.
    kept = "; " + output_->name() + " took " + complete +
           " (its reader may have read fewer)";
  } else if (output_ && output_->straightThrough()) {
    // Bytes sent straight through cannot be taken back, so this tells what went out, even when
    // that was no complete frame.
    kept = delivered == 0 ? "; no complete frame went to " + output_->name()
                          : "; " + complete + " went to " + output_->name();
  } else if (output_) {
    // With 12 frames delivered to out.y4m the text is "; out.y4m holds the 12 complete frames
    // before it". An unusable output counts as nothing written, whatever `delivered` says.
    kept = delivered == 0 || !output_->usable()
               ? "; nothing was written"
               : "; " + output_->name() + " holds " + complete;
  }
  // Returning here leaves the pictures uncommitted too. Without an output the run can still go on
  // to keep its pictures, as long as a frame was delivered.
  if (delivered == 0 || (output_ && !output_->usable())) return kept;
  try {
    // The output is left out of the written list because `kept` already names it; WrittenBesides
    // then adds just the pictures.
    CommitAll(false);
  } catch (const ToolError& failed) {
    // What the output holds is told where it was committed.
    throw ToolError((outputCommitted_ ? kept : "") + "; " + failed.what(),
                    failed.exitStatus());
  }
  return kept + WrittenBesides();
}

// Every output finished (flushed and on the disk) before the first takes
// its name: what can fail for want of room fails while every file is as
// it was. A commit that fails after another says what was written; the
// video's output is counted among the files written when `countOutput`.
void RunOutcome::CommitAll(bool countOutput) {
  if (output_) output_->Finish();
  // Walks the pictures taken, not those requested: a file whose frame never came is neither
  // finished nor committed.
  for (const auto& [index, picture] : kept_) {
    OutputFile& file = *pictureFiles_[index];
    const std::vector<uint8_t> png = EncodePng(picture);
    file.Write(png.data(), png.size());
    file.Finish();
  }
  // A signal waits for every commit, not just the one under way.
  files::HoldSignals();
  // Signals are held from here, so both ways out release them: the handler through
  // ReleaseSignalsForFailure, whose result becomes the exit status, and the normal end through
  // ReleaseSignals.
  try {
    if (output_) output_->Commit();
    // Stays false when the commit above throws, which is how KeepAfterFailure knows not to claim
    // that the output holds frames.
    outputCommitted_ = output_ != nullptr;
    if (output_ && countOutput) summary_.written.push_back(output_->name());
    for (const auto& [index, picture] : kept_) Commit(*pictureFiles_[index]);
  } catch (const ToolError& error) {
    throw ToolError(error.what() + WrittenBesides(),
                    files::ReleaseSignalsForFailure(error.exitStatus()));
  }
  files::ReleaseSignals();
}

void RunOutcome::Commit(OutputFile& file) {
  file.Commit();
  // Listed only once the commit has returned, so a file whose commit threw is not reported as
  // written.
  summary_.written.push_back(file.name());
}

// Two names give "; a.png, b.png were written", one gives "; a.png was written", and none gives an
// empty string, so callers can append the result unconditionally.
std::string RunOutcome::WrittenBesides() const {
  std::string written;
  for (const std::string& name : summary_.written)
    written += (written.empty() ? "" : ", ") + name;
  if (written.empty()) return "";
  return "; " + written +
         (summary_.written.size() == 1 ? " was written" : " were written");
}

}  // namespace brissel::tool
