/*
 * Parses the brissel tool's arguments into an Options value, and writes such a value back out as a
 * command line. Both directions, and the help text, run off one table of OptionDeclaration
 * entries, which pair an option's names and help with an apply function and, for some, a restate
 * function. ParseOptions sets the defaults, looks up the arguments in the table, runs apply on the
 * matches and checks the combination last. The band and flip options are built from the plug-in's
 * descriptor through ControlsOf, so PluginOption can pick out the plug-in's path before the full
 * parse. Bad input is reported by throwing UsageError.
 */
#include "tools/brissel/cli/options.h"

#include <algorithm>
#include <cctype>

#include "tools/brissel/tool_error.h"

namespace brissel::tool {
namespace {

using Value = OptionDeclaration::Value;

constexpr int kMaxThreads = 256;
// 1048576 pixels a side, so a parsed capacity fits the cast to int in ParseCapacity.
constexpr long kMaxCapacity = 1 << 20;
constexpr size_t kHelpColumn = 22;  // where --help's text starts
constexpr char kEndOfOptions[] = "--";

// A whole number with an optional sign, all of the text, within 32 bits.
long long ParseWhole(const std::string& option, const std::string& text) {
  // Skips one sign. A lone "-" or an empty text then has no digits left and is refused.
  size_t digitsAt = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  // At most ten digits reach std::stoll, so it cannot overflow: "2147483648" passes here and fails
  // the 32-bit check below, while eleven digits are refused at once, even with leading zeros. The
  // character search also refuses spaces and trailing text, which std::stoll would skip or ignore.
  const bool digits = text.size() > digitsAt && text.size() - digitsAt <= 10 &&
                      text.find_first_not_of("0123456789", digitsAt) == std::string::npos;
  const long long value = digits ? std::stoll(text) : 0;
  if (!digits || value < INT32_MIN || value > INT32_MAX) {
    throw UsageError(option + ": '" + text + "' is not a whole number");
  }
  return value;
}

// Both ends are allowed. The option and range texts go into the message as given: "--capacity
// width" with "0" reads "--capacity width 0 is outside the range 1 to 1048576".
long long ParseInRange(const std::string& option, const std::string& text,
                       long long minimum, long long maximum, const char* range) {
  const long long value = ParseWhole(option, text);
  if (value < minimum || value > maximum) {
    throw UsageError(option + " " + text + " is outside " + range + " " +
                     std::to_string(minimum) + " to " + std::to_string(maximum));
  }
  return value;
}

// Splits at the first lower-case x: "3968x3128" gives 3968 and 3128. In "10x20x30" the height text
// is "20x30", which ParseWhole refuses. The minimum of 1 keeps a width of 0 free to mean that no
// capacity was given, which the restate function relies on.
void ParseCapacity(const std::string& text, Options* options) {
  const size_t x = text.find('x');
  if (x == std::string::npos) {
    throw UsageError("--capacity: '" + text + "' is not WIDTHxHEIGHT, as 3968x3128");
  }
  options->capacityWidth = static_cast<int>(
      ParseInRange("--capacity width", text.substr(0, x), 1, kMaxCapacity, "the range"));
  options->capacityHeight = static_cast<int>(ParseInRange(
      "--capacity height", text.substr(x + 1), 1, kMaxCapacity, "the range"));
}

std::string LowerCase(std::string text) {
  // std::tolower is undefined for negative values other than EOF, so a char outside ASCII has to
  // pass through unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

HostForm ParseForm(const std::string& text) {
  const std::string form = LowerCase(text);
  if (form == "yc") return HostForm::kYc;
  if (form == "yuy2") return HostForm::kYuy2;
  throw UsageError("--format: '" + text + "' is not a pixel form (yc or yuy2)");
}

struct ChromaName {
  const char* text;
  ChromaChoice choice;
};
// Read in both directions, by ParseChroma and by NameOf. The texts must be lower case, because the
// user's word is lowered before the comparison and these are not.
constexpr ChromaName kChromaNames[] = {{"input", ChromaChoice::kInput},
                                       {"form", ChromaChoice::kForm},
                                       {"420", ChromaChoice::k420},
                                       {"422", ChromaChoice::k422},
                                       {"444", ChromaChoice::k444}};

ChromaChoice ParseChroma(const std::string& text) {
  for (const ChromaName& name : kChromaNames) {
    if (LowerCase(text) == name.text) return name.choice;
  }
  throw UsageError("--chroma: '" + text +
                   "' is no chroma choice (420, 422, 444, input or form)");
}

std::string NameOf(ChromaChoice choice) {
  for (const ChromaName& name : kChromaNames) {
    if (name.choice == choice) return name.text;
  }
  // Reached when a choice has no row in the table. A new ChromaChoice needs a row there, or
  // CommandLineOf would restate it as "input".
  return "input";
}

// The value to restate, or nothing when the option is left out.
std::optional<std::string> Unless(bool leftOut, const std::string& value) {
  // Nothing and an empty string differ here: nothing drops the option from the restated line,
  // while "" keeps an option that takes no value, such as --benchmark.
  if (leftOut) return std::nullopt;
  return value;
}

// An output must name something: an empty name would write nothing.
std::string NamedOutput(const char* option, const std::string& name) {
  if (name.empty()) {
    throw UsageError(std::string(option) + " needs a file name (- for standard output)");
  }
  return name;
}

std::vector<OptionDeclaration> OutputOptions() {
  return {
      {"output", 'o', Value::kRequired, "FILE",
       "write the result as YUV4MPEG2 (- for standard\noutput), in the chroma --chroma "
       "names",
       [](Options* o, const std::string& v) { o->output = NamedOutput("-o", v); },
       [](const Options& o) { return Unless(o.output.empty(), o.output); }},
      {"png", 0, Value::kRequired, "FILE",
       "picture of one frame, before and after, side by side\n(- for standard output)",
       [](Options* o, const std::string& v) { o->png = NamedOutput("--png", v); },
       [](const Options& o) { return Unless(o.png.empty(), o.png); }},
      {"png-frame", 0, Value::kRequired, "N",
       "the frame for --png, counted from 1 (default 1)",
       [](Options* o, const std::string& v) {
         o->pngFrame = static_cast<long>(ParseWhole("--png-frame", v));
         if (o->pngFrame < 1)
           throw UsageError("--png-frame " + v + ": frames count from 1");
       },
       [](const Options& o) {
         // Restated when a picture was asked for and the frame is not the default. Without --png
         // the restated line would be refused by CheckTogether.
         return Unless(o.png.empty() || o.pngFrame == 1, std::to_string(o.pngFrame));
       }},
  };
}

std::vector<OptionDeclaration> RunOptions(int defaultThreads) {
  return {
      {"format", 0, Value::kRequired, "yc|yuy2",
       "pixel form handed to the plug-in (default yuy2)",
       [](Options* o, const std::string& v) { o->form = ParseForm(v); },
       [](const Options& o) {
         // Restated even at its default, as --threads is, so the line spells out the form that was
         // used.
         return std::string(o.form == HostForm::kYc ? "yc" : "yuy2");
       }},
      {"chroma", 0, Value::kRequired, "C",
       "the output's chroma: 420, 422, 444, input (the\ndefault) or form (4:4:4 from YC, "
       "4:2:2 "
       "from YUY2)",
       [](Options* o, const std::string& v) { o->chroma = ParseChroma(v); },
       [](const Options& o) {
         return Unless(o.chroma == ChromaChoice::kInput, NameOf(o.chroma));
       }},
      {"threads", 0, Value::kRequired, "N",
       "worker threads of the host's runner; 0 offers none\n(default " +
           std::to_string(defaultThreads) + ", the fastest in a pipe)",
       [](Options* o, const std::string& v) {
         o->threads =
             static_cast<int>(ParseInRange("--threads", v, 0, kMaxThreads, "the range"));
       },
       [](const Options& o) { return std::to_string(o.threads); }},
      {"capacity", 0, Value::kRequired, "WxH",
       "the host buffers' size in pixels (default: the frame\nplus the pads asked for)",
       [](Options* o, const std::string& v) { ParseCapacity(v, o); },
       [](const Options& o) {
         // The width alone tells whether a capacity was given, since ParseCapacity sets both sides
         // or throws.
         return Unless(o.capacityWidth == 0, std::to_string(o.capacityWidth) + "x" +
                                                 std::to_string(o.capacityHeight));
       }},
      {"benchmark", 0, Value::kNone, "",
       "turn on the plug-in's benchmark switch; it times its\nroutine only while not "
       "saving, "
       "so without -o",
       [](Options* o, const std::string&) { o->benchmark = true; },
       [](const Options& o) { return Unless(!o.benchmark, ""); }},
      {"plugin", 0, Value::kRequired, "PATH",
       "the plug-in file (default: the one beside brissel, else the one installed "
       "with it)",
       [](Options* o, const std::string& v) { o->plugin = v; },
       [](const Options& o) { return Unless(o.plugin.empty(), o.plugin); }},
  };
}

// The entries with a null restate function never appear in CommandLineOf's line.
std::vector<OptionDeclaration> ToolOptions() {
  return {
      {"demo", 0, Value::kOptional, "[DIR]",
       "run the built-in demo: a generated clip through the\nplug-in, written into DIR "
       "(default brissel-demo)",
       [](Options* o, const std::string& v) {
         o->demo = true;
         // A bare --demo, or "--demo=", leaves the default directory in place.
         if (!v.empty()) o->demoDir = v;
       },
       nullptr},
      // Answered before the options are parsed, as it needs no plug-in.
      {"help", 'h', Value::kNone, "", "this text", [](Options*, const std::string&) {},
       nullptr},
      {"version", 0, Value::kNone, "", "the tool's and the plug-in's version",
       [](Options* o, const std::string&) { o->version = true; }, nullptr},
      {"quiet", 'q', Value::kNone, "",
       "no summary at the end and no progress bar (errors\nand --benchmark's captions "
       "are "
       "still printed)",
       [](Options* o, const std::string&) { o->quiet = true; }, nullptr},
  };
}

const OptionDeclaration* Find(const std::vector<OptionDeclaration>& declared,
                              const std::string& arg) {
  for (const OptionDeclaration& option : declared) {
    // A short name must be the whole argument, so joined forms such as "-oFILE" or "-qo" do not
    // match.
    const bool isShort = option.shortName && arg == std::string("-") + option.shortName;
    const std::string longName = "--" + option.name;
    // The name must end the argument or be followed by '='. That keeps "--png-frame" from matching
    // "png", whose "--png" is a prefix of it, and means that shortened names are not accepted.
    const bool isLong = arg.compare(0, longName.size(), longName) == 0 &&
                        (arg.size() == longName.size() || arg[longName.size()] == '=');
    if (isShort || isLong) return &option;
  }
  return nullptr;
}

// A lone "-" stands for standard input or output, so it counts as an operand. An empty argument
// does too.
bool IsOption(const std::string& arg) {
  return arg.size() > 1 && arg[0] == '-' && arg != "-";
}

// Takes the option at args[*i] and its value, if it has one.
void ApplyOption(const OptionDeclaration& option, const std::vector<std::string>& args,
                 size_t* i, Options* options) {
  const std::string& arg = args[*i];
  // The first '=' splits name from value, so "--output=a=b" gives "a=b".
  const size_t equals = arg.compare(0, 2, "--") == 0 ? arg.find('=') : std::string::npos;
  std::string value;
  if (equals != std::string::npos) {
    if (option.value == Value::kNone)
      throw UsageError("--" + option.name + " takes no value");
    value = arg.substr(equals + 1);
  } else if (option.value == Value::kRequired) {
    if (*i + 1 >= args.size()) throw UsageError(arg + " needs a value");
    // The next argument is taken whatever it looks like, which lets a negative number through:
    // "--top -6" gives "-6". Advancing the caller's index keeps ParseOptions from reading the
    // value again as an argument.
    value = args[++*i];
  } else if (option.value == Value::kOptional && *i + 1 < args.size() &&
             !IsOption(args[*i + 1])) {
    // An optional value is taken only if it does not look like an option: "--demo out" writes into
    // out, while in "--demo -q" the -q stays for the next step.
    value = args[++*i];
  }
  option.apply(options, value);
  // The long name is recorded even when the short one was typed, so Given("output") also holds
  // after -o. A repeated option is applied again, and its last value stands.
  options->given.push_back(option.name);
}

// Runs after the last argument, so the order in which options were typed does not matter.
void CheckTogether(const Options& options) {
  // Asks whether the option was typed, since "--png-frame 1" stores the same number as the
  // default.
  if (options.Given("png-frame") && options.png.empty()) {
    throw UsageError("--png-frame needs --png FILE");
  }
  if (!options.demo) return;
  if (!options.input.empty()) {
    throw UsageError("--demo makes its own clip and takes no input ('" + options.input +
                     "')");
  }
  for (const auto& [name, written] :
       {std::pair{"output", "-o"}, std::pair{"png", "--png"},
        std::pair{"png-frame", "--png-frame"}}) {
    if (options.Given(name)) {
      throw UsageError(std::string(written) +
                       " cannot go with --demo, which writes its own files into " +
                       options.demoDir);
    }
  }
}

// Quotes a word for a POSIX shell when it holds a character outside the plain set. An empty word
// becomes '' so that it stays a word of its own.
std::string Quoted(const std::string& word) {
  const bool plain =
      !word.empty() &&
      word.find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./:=+-,") ==
          std::string::npos;
  if (plain) return word;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so the text is closed, an escaped quote
  // added and the text reopened: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// "  -o, --output FILE   text", the text's further lines under its first.
std::string HelpLines(const OptionDeclaration& option) {
  std::string left = "  ";
  if (option.shortName) left += std::string("-") + option.shortName + ", ";
  left += "--" + option.name + (option.valueName.empty() ? "" : " " + option.valueName);
  // A left part of up to 20 characters shares the line with at least two spaces after it. "  -o,
  // --output FILE" has 19 and gets three; a longer one puts its text on the next line.
  std::string text = left.size() + 1 < kHelpColumn
                         ? left + std::string(kHelpColumn - left.size(), ' ')
                         : left + "\n" + std::string(kHelpColumn, ' ');
  for (char c : option.help) {
    text += c;
    if (c == '\n') text += std::string(kHelpColumn, ' ');
  }
  return text + "\n";
}

// The plug-in's controls come first. Find returns the first match, so a control would win over a
// host option of the same name, and CommandLineOf restates in this order.
std::vector<OptionDeclaration> AllOptions(const Controls& controls, int defaultThreads) {
  std::vector<OptionDeclaration> declared = ControlOptions(controls);
  const std::vector<OptionDeclaration> host = HostOptions(defaultThreads);
  declared.insert(declared.end(), host.begin(), host.end());
  return declared;
}

}  // namespace

bool Options::Given(const std::string& name) const {
  return std::find(given.begin(), given.end(), name) != given.end();
}

Controls ControlsOf(const FilterDescriptor& descriptor) {
  Controls controls;
  // Takes at most four track bars. The index i serves as the bar's place in the descriptor, its
  // name in kBandNames and its slot in Options::bands.
  for (int i = 0; i < descriptor.trackBarCount && i < 4; ++i) {
    controls.bars.push_back({kBandNames[i], i, descriptor.trackBarMinimums[i],
                             descriptor.trackBarMaximums[i],
                             descriptor.trackBarDefaults[i]});
  }
  controls.hasFlip = descriptor.checkBoxCount > 0;
  // The defaults array is read only when there is a check box, and only its first entry counts.
  controls.flipDefault = controls.hasFlip ? descriptor.checkBoxDefaults[0] : 0;
  return controls;
}

std::vector<OptionDeclaration> ControlOptions(const Controls& controls) {
  std::vector<OptionDeclaration> declared;
  for (const TrackBar& bar : controls.bars) {
    declared.push_back(
        {bar.option, 0, Value::kRequired, "N",
         bar.option + " band (" + std::to_string(bar.minimum) + " to " +
             std::to_string(bar.maximum) + ", default " +
             std::to_string(bar.defaultValue) + ")",
         [bar](Options* o, const std::string& v) {
           o->bands[bar.band] = static_cast<int32_t>(ParseInRange(
               "--" + bar.option, v, bar.minimum, bar.maximum, "the track bar's range"));
         },
         [bar](const Options& o) { return std::to_string(o.bands[bar.band]); }});
  }
  if (controls.hasFlip) {
    const std::string flipDefault = controls.flipDefault ? "on" : "off";
    declared.push_back(
        {"flip", 0, Value::kNone, "",
         "turn the frame upside down, bands included (default " + flipDefault + ")",
         [](Options* o, const std::string&) { o->flip = 1; },
         [](const Options& o) { return Unless(!o.flip, ""); }});
    declared.push_back({"no-flip", 0, Value::kNone, "", "leave it the right way up",
                        [](Options* o, const std::string&) { o->flip = 0; },
                        [](const Options& o) { return Unless(o.flip, ""); }});
  }
  return declared;
}

std::vector<OptionDeclaration> HostOptions(int defaultThreads) {
  std::vector<OptionDeclaration> declared = OutputOptions();
  for (std::vector<OptionDeclaration> more :
       {RunOptions(defaultThreads), ToolOptions()}) {
    declared.insert(declared.end(), more.begin(), more.end());
  }
  return declared;
}

// Copies the arguments before the first "--", or all of them if there is none.
std::vector<std::string> OptionArguments(const std::vector<std::string>& args) {
  return {args.begin(), std::find(args.begin(), args.end(), std::string(kEndOfOptions))};
}

// A later --plugin replaces an earlier one, as in ParseOptions, and the result is empty when none
// is given. A --plugin with nothing after it is passed over here; ApplyOption is what rejects it.
std::string PluginOption(const std::vector<std::string>& args) {
  const std::vector<std::string> options = OptionArguments(args);
  std::string plugin;
  for (size_t i = 0; i < options.size(); ++i) {
    if (options[i] == "--plugin" && i + 1 < options.size()) plugin = options[++i];
    if (options[i].compare(0, 9, "--plugin=") == 0) plugin = options[i].substr(9);
  }
  return plugin;
}

Options ParseOptions(const std::vector<std::string>& args, const Controls& controls,
                     int defaultThreads) {
  Options options;
  // Defaults go in before the arguments are read, so a control that is not mentioned keeps the
  // descriptor's value.
  for (const TrackBar& bar : controls.bars) options.bands[bar.band] = bar.defaultValue;
  options.flip = controls.flipDefault;
  options.threads = defaultThreads;

  const std::vector<OptionDeclaration> declared = AllOptions(controls, defaultThreads);
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only the first "--" is dropped. After it every argument is an input, even one that starts
    // with a dash, and a second "--" would be taken as a file name.
    if (!optionsEnded && arg == kEndOfOptions) {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || !IsOption(arg)) {
      if (!options.input.empty()) {
        throw UsageError("more than one input: '" + options.input + "' and '" + arg +
                         "'");
      }
      options.input = arg;
      continue;
    }
    const OptionDeclaration* option = Find(declared, arg);
    if (option == nullptr) {
      throw UsageError("unknown option '" + arg + "' (brissel --help lists them)");
    }
    // May move i forward over the option's value.
    ApplyOption(*option, args, &i, &options);
  }
  CheckTogether(options);
  return options;
}

std::string UsageText(const Controls& controls, int defaultThreads) {
  std::string text =
      "usage: brissel [options] [INPUT.y4m | -]\n"
      "       brissel --demo [DIR] [options]\n"
      "Runs a YUV4MPEG2 clip (8-bit 4:2:0, 4:2:2 or 4:4:4) through the filter\n"
      "plug-in, frame by frame, as the editor does. - or no input reads standard\n"
      "input; with no input and a terminal there, this text is shown.\n\n"
      "Controls, from the plug-in's descriptor. A band N > 0 adds N black rows or\n"
      "columns outside the picture, N < 0 paints N of its own edge black. Bands\n"
      "name the sides of the source picture: with the flip on, the frame is\n"
      "mirrored as a whole, bands included, so --top ends at the bottom of the\n"
      "output. In YUY2, columns go in pairs: --left and --right are rounded down\n"
      "to even.\n";
  for (const OptionDeclaration& option : ControlOptions(controls))
    text += HelpLines(option);
  if (controls.bars.empty()) text += "  (none: the plug-in could not be loaded)\n";
  text += "\nHost:\n";
  for (const OptionDeclaration& option : HostOptions(defaultThreads))
    text += HelpLines(option);
  return text;
}

// Gives the input, then the options that have something to restate, by short name where there is
// one. An input "my clip.y4m" with the flip on, YUY2 and 4 threads gives 'my clip.y4m', the bands,
// then --flip --format yuy2 --threads 4.
std::string CommandLineOf(const Options& options, const Controls& controls) {
  std::string line = Quoted(options.input);
  // The thread count passed here ends up only in help text, which this function does not read.
  for (const OptionDeclaration& option : AllOptions(controls, options.threads)) {
    const std::optional<std::string> value =
        option.restate ? option.restate(options) : std::nullopt;
    if (!value) continue;
    line += option.shortName ? std::string(" -") + option.shortName : " --" + option.name;
    if (option.value != Value::kNone) line += " " + Quoted(*value);
  }
  return line;
}

}  // namespace brissel::tool
