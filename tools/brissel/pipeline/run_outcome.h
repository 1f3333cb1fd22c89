// What a run leaves behind and reports: the output and the pictures, which
// appear only when complete, and the summary of what went through. After a
// failure it keeps what is complete and says what that is.
#ifndef BRISSEL_TOOLS_BRISSEL_PIPELINE_RUN_OUTCOME_H
#define BRISSEL_TOOLS_BRISSEL_PIPELINE_RUN_OUTCOME_H

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/brissel/cli/options.h"
#include "tools/brissel/cli/run_report.h"
#include "tools/brissel/files/output_file.h"
#include "tools/brissel/formats/picture.h"
#include "tools/brissel/formats/y4m.h"
#include "tools/brissel/pipeline/hosted_filter.h"

namespace brissel::tool {

// A picture of one frame, before and after, to write as PNG.
struct PictureRequest {
  long frame;  // counted from 1
  std::string path;
};

class RunOutcome {
 public:
  // Refuses outputs that clash with the input or with each other, then
  // opens the output (when options.output names one) and every picture's
  // file: what can be refused is refused before the first frame. Throws
  // ToolError.
  RunOutcome(const Options& options, const std::vector<PictureRequest>& pictures);

  // The video's output; null when the run saves none.
  OutputFile* output() { return output_.get(); }
  const RunSummary& summary() const { return summary_; }

  // The summary's first part, once the input's header is read and the
  // filter is hosted.
  void SummariseInput(const Y4mHeader& header, HostedFilter& filter);
  // Frame `number` has gone through, with these reductions and caption
  // (empty when the plug-in did not time it); a caption is told to `log`.
  void CountFrame(long number, const std::vector<Reduction>& reduced,
                  const std::string& caption, std::FILE* log);
  // Whether frame `number` is pictured; keeps its pictures, before and
  // after the plug-in, in RGB.
  bool Pictured(long number) const;
  void KeepPictures(long number, const PlanarFrame& before, const PlanarFrame& after,
                    bool fullRange);

  // A finished run: commits the output and the pictures together (none,
  // when one cannot be finished) and completes the summary. Throws ToolError for a
  // picture of a frame the clip did not have.
  RunSummary Complete(const Y4mHeader& outHeader, HostedFilter& filter);
  // A failed run, whose output holds `delivered` complete frames (or took
  // them, when it is a pipe whose reader has gone: `pipeClosed`): keeps
  // them and the pictures taken, where anything complete can be kept, and
  // returns what the failure's message adds to say so. Throws ToolError,
  // whose text is such an addition too, when a commit fails.
  std::string KeepAfterFailure(long delivered, bool pipeClosed);

 private:
  void CommitAll(bool countOutput);
  void Commit(OutputFile& file);
  std::string WrittenBesides() const;

  const std::vector<PictureRequest>& pictures_;
  std::unique_ptr<OutputFile> output_;
  std::vector<std::unique_ptr<OutputFile>> pictureFiles_;  // one for each picture
  std::vector<std::pair<size_t, RgbImage>> kept_;          // index, picture
  RunSummary summary_;
  bool outputCommitted_ = false;
};

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_PIPELINE_RUN_OUTCOME_H
