// The command line. Every option is declared once, in one table: the
// parser, --help and the command line that repeats a run are all read from
// it. The band and flip options are built from the plug-in's descriptor,
// as a host builds its settings window: one option per track bar, named
// from the band it carries, held to the bar's range.
#ifndef BRISSEL_TOOLS_BRISSEL_CLI_OPTIONS_H
#define BRISSEL_TOOLS_BRISSEL_CLI_OPTIONS_H

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/descriptor.h"
#include "tools/brissel/conversion/host_form.h"

namespace brissel::tool {

// The bands' names, in the band order; the options are named after them.
inline constexpr const char* kBandNames[4] = {"top", "bottom", "left", "right"};

struct TrackBar {
  std::string option;  // "top", "bottom", "left" or "right"
  int band;            // index into the band values
  int32_t minimum;
  int32_t maximum;
  int32_t defaultValue;
};

// The controls a descriptor declares: its first four track bars (in the
// band order top, bottom, left, right) and, when it declares a check box,
// the flip switch.
struct Controls {
  std::vector<TrackBar> bars;
  bool hasFlip = false;
  int32_t flipDefault = 0;
};
Controls ControlsOf(const FilterDescriptor& descriptor);

// The output's chroma subsampling: the input's, the pixel form's own
// (4:4:4 from YC, 4:2:2 from YUY2), or one named.
enum class ChromaChoice { kInput, kForm, k420, k422, k444 };

struct Options {
  std::string input;   // a file, "-" for standard input; empty when none was given
  std::string output;  // a file, "-" for standard output; empty for none
  std::string plugin;  // empty: the plug-in built beside the program
  std::array<int32_t, 4> bands = {};
  int32_t flip = 0;
  bool benchmark = false;
  HostForm form = HostForm::kYuy2;
  ChromaChoice chroma = ChromaChoice::kInput;
  int threads = 1;
  int capacityWidth = 0;  // 0: room for the pads asked for
  int capacityHeight = 0;
  std::string png;
  long pngFrame = 1;  // frames count from 1
  bool demo = false;
  std::string demoDir = "brissel-demo";
  bool version = false;
  bool quiet = false;  // no summary and no progress bar; errors still go out
  // The long names of the options the command line gave, in its order.
  std::vector<std::string> given;

  bool Given(const std::string& name) const;
};

// One option as the table declares it.
struct OptionDeclaration {
  enum class Value { kNone, kRequired, kOptional };

  std::string name;    // the long name, without "--"
  char shortName = 0;  // 'o' for -o; 0 for none
  Value value = Value::kNone;
  std::string valueName;  // what --help shows for the value, as "FILE"
  std::string help;       // --help's text; "\n" starts another line
  std::function<void(Options*, const std::string& value)> apply;
  // The option as a command line that repeats a run writes it: its value,
  // "" for a switch that is on, nothing when it is left out. Options
  // without it are never written.
  std::function<std::optional<std::string>(const Options&)> restate;
};

// The plug-in's controls first, then the host's settings.
std::vector<OptionDeclaration> ControlOptions(const Controls& controls);
std::vector<OptionDeclaration> HostOptions(int defaultThreads);

// The arguments before "--", which ends the options: what follows it is
// an input, whatever it starts with.
std::vector<std::string> OptionArguments(const std::vector<std::string>& args);

// The --plugin value, or empty. Read first, since the other options
// depend on the plug-in's descriptor.
std::string PluginOption(const std::vector<std::string>& args);

// Parses the arguments (without the program name). Band values and the
// flip switch start from the descriptor's defaults, threads from
// `defaultThreads`; "--" ends the options. Throws a UsageError with one
// line naming the problem.
Options ParseOptions(const std::vector<std::string>& args, const Controls& controls,
                     int defaultThreads);

// What --help prints.
std::string UsageText(const Controls& controls, int defaultThreads);

// The arguments that repeat a run of `options`: the input, then every
// declared option that has something to say, quoted for a POSIX shell
// where needed.
std::string CommandLineOf(const Options& options, const Controls& controls);

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_CLI_OPTIONS_H
