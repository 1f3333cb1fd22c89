/*
 * Turns the command line into an Options record, with some of the options taken from the loaded
 * plug-in instead of being fixed. PluginOption runs first, since the plug-in must be found before
 * ControlsOf can read its descriptor; the resulting Controls then shape the rule table, the
 * defaults and the help text alike. ParseOptions walks the arguments, looks each option up in the
 * rules from RulesFor and lets the rule's apply check and store the value. Bad input leaves as a
 * UsageError, so no half-filled Options is returned.
 */
#include "tools/brissel/options.h"

#include <functional>

#include "tools/brissel/tool_error.h"

namespace brissel::tool {
namespace {

// The position is the track bar's index in the descriptor and also the index into Options::bands,
// so reordering the names would send a value to another band.
constexpr const char* kBandOptions[4] = {"top", "bottom", "left", "right"};
constexpr int kMaxThreads = 256;
constexpr long kMaxCapacity = 1 << 20;

// One accepted option. The text reaches apply as given, so apply does its own parsing and range
// check and throws when the value is wrong; a rule without takesValue gets an empty string.
struct OptionRule {
  std::string name;  // without the leading "--"
  bool takesValue;
  std::function<void(Options*, const std::string& value)> apply;
};

// A whole number with an optional sign, all of the text, within 32 bits.
long long ParseWhole(const std::string& option, const std::string& text) {
  size_t digitsAt = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  // The limit of ten digits keeps std::stoll from overflowing, as 9999999999 still fits a long
  // long; the test after it narrows to 32 bits. Empty text or a lone sign also makes digits false,
  // so stoll is not called with nothing to convert.
  const bool digits = text.size() > digitsAt && text.size() - digitsAt <= 10 &&
                      text.find_first_not_of("0123456789", digitsAt) == std::string::npos;
  const long long value = digits ? std::stoll(text) : 0;
  if (!digits || value < INT32_MIN || value > INT32_MAX) {
    throw UsageError(option + ": '" + text + "' is not a whole number");
  }
  return value;
}

// Both ends are allowed, and range is only wording for the message: --threads 300 is reported as
// outside the range 0 to 256.
long long ParseInRange(const std::string& option, const std::string& text,
                       long long minimum, long long maximum, const char* range) {
  const long long value = ParseWhole(option, text);
  if (value < minimum || value > maximum) {
    throw UsageError(option + " " + text + " is outside " + range + " " +
                     std::to_string(minimum) + " to " + std::to_string(maximum));
  }
  return value;
}

void ParseCapacity(const std::string& text, Options* options) {
  // The split is at the first x, and each side must be a whole number by itself: 3968x3128 gives
  // 3968 and 3128, while 10x20x30 fails on '20x30' and x20 on its empty width.
  const size_t x = text.find('x');
  if (x == std::string::npos) {
    throw UsageError("--capacity: '" + text + "' is not WIDTHxHEIGHT, as 3968x3128");
  }
  options->capacityWidth = static_cast<int>(
      ParseInRange("--capacity width", text.substr(0, x), 1, kMaxCapacity, "the range"));
  options->capacityHeight = static_cast<int>(
      ParseInRange("--capacity height", text.substr(x + 1), 1, kMaxCapacity, "the range"));
}

HostForm ParseForm(const std::string& text) {
  if (text == "yc") return HostForm::kYc;
  if (text == "yuy2") return HostForm::kYuy2;
  throw UsageError("--format: '" + text + "' is not a pixel form (yc or yuy2)");
}

ChromaChoice ParseChroma(const std::string& text) {
  if (text == "420") return ChromaChoice::k420;
  if (text == "422") return ChromaChoice::k422;
  if (text == "444") return ChromaChoice::k444;
  if (text == "input") return ChromaChoice::kInput;
  if (text == "form") return ChromaChoice::kForm;
  throw UsageError("--chroma: '" + text + "' is no chroma choice (420, 422, 444, input or form)");
}

std::vector<OptionRule> RulesFor(const Controls& controls) {
  std::vector<OptionRule> rules = {
      {"output", true, [](Options* o, const std::string& v) { o->output = v; }},
      {"plugin", true, [](Options* o, const std::string& v) { o->plugin = v; }},
      {"benchmark", false, [](Options* o, const std::string&) { o->benchmark = true; }},
      {"format", true, [](Options* o, const std::string& v) { o->form = ParseForm(v); }},
      {"chroma", true, [](Options* o, const std::string& v) { o->chroma = ParseChroma(v); }},
      {"threads", true,
       [](Options* o, const std::string& v) {
         o->threads = static_cast<int>(
             ParseInRange("--threads", v, 0, kMaxThreads, "the range"));
       }},
      {"capacity", true, [](Options* o, const std::string& v) { ParseCapacity(v, o); }},
      {"png", true, [](Options* o, const std::string& v) { o->png = v; }},
      {"png-frame", true,
       [](Options* o, const std::string& v) {
         // ParseWhole has already held the value to 32 bits, so the cast fits even where long is
         // that narrow.
         o->pngFrame = static_cast<long>(ParseWhole("--png-frame", v));
         if (o->pngFrame < 1) throw UsageError("--png-frame " + v + ": frames count from 1");
       }},
      {"demo-dir", true, [](Options* o, const std::string& v) { o->demoDir = v; }},
      {"help", false, [](Options* o, const std::string&) { o->help = true; }},
      {"version", false, [](Options* o, const std::string&) { o->version = true; }},
  };
  for (const TrackBar& bar : controls.bars) {
    // The bar is captured by copy, so the rule does not depend on controls staying alive.
    // ParseInRange applies the plug-in's own limits before the value is narrowed to int32_t.
    rules.push_back({bar.option, true, [bar](Options* o, const std::string& v) {
                       o->bands[bar.band] = static_cast<int32_t>(ParseInRange(
                           "--" + bar.option, v, bar.minimum, bar.maximum,
                           "the track bar's range"));
                     }});
  }
  if (controls.hasFlip) {
    // Both spellings write the same field, so the later one on the command line wins. Without a
    // check box neither rule exists, and either option is refused as unknown.
    rules.push_back({"flip", false, [](Options* o, const std::string&) { o->flip = 1; }});
    rules.push_back({"no-flip", false, [](Options* o, const std::string&) { o->flip = 0; }});
  }
  return rules;
}

const OptionRule* Find(const std::vector<OptionRule>& rules, const std::string& name) {
  for (const OptionRule& rule : rules) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

// "-o" and "-h" are the only short forms.
std::string LongName(const std::string& arg) {
  if (arg == "-o") return "output";
  if (arg == "-h") return "help";
  // Drops the two dashes and everything from the first '=' on: in --output=a the sign is at 8, so
  // 6 characters from position 2 give output.
  return arg.substr(2, arg.find('=') == std::string::npos ? std::string::npos
                                                          : arg.find('=') - 2);
}

bool IsOption(const std::string& arg) {
  return arg.size() > 1 && arg[0] == '-' && arg != "-";
}

}  // namespace

Controls ControlsOf(const FilterDescriptor& descriptor) {
  Controls controls;
  // Bars beyond the four names are ignored, which also keeps i inside kBandOptions.
  for (int i = 0; i < descriptor.trackBarCount && i < 4; ++i) {
    controls.bars.push_back({kBandOptions[i], i, descriptor.trackBarMinimums[i],
                             descriptor.trackBarMaximums[i],
                             descriptor.trackBarDefaults[i]});
  }
  controls.hasFlip = descriptor.checkBoxCount > 0;
  controls.flipDefault = controls.hasFlip ? descriptor.checkBoxDefaults[0] : 0;
  return controls;
}

// Works without the rule table, which needs the plug-in's controls. The last --plugin wins, and
// one with nothing after it is passed over here, to be refused by ParseOptions.
std::string PluginOption(const std::vector<std::string>& args) {
  std::string plugin;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--plugin" && i + 1 < args.size()) plugin = args[++i];
    if (args[i].compare(0, 9, "--plugin=") == 0) plugin = args[i].substr(9);
  }
  return plugin;
}

Options ParseOptions(const std::vector<std::string>& args,
                     const Controls& controls, int defaultThreads) {
  Options options;
  // Defaults go in before the arguments are read, so an option left out keeps the plug-in's own
  // value.
  for (const TrackBar& bar : controls.bars) options.bands[bar.band] = bar.defaultValue;
  options.flip = controls.flipDefault;
  options.threads = defaultThreads;

  const std::vector<OptionRule> rules = RulesFor(controls);
  bool pngFrameGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!IsOption(arg)) {
      if (!options.input.empty()) {
        throw UsageError("more than one input: '" + options.input + "' and '" + arg + "'");
      }
      options.input = arg;
      continue;
    }
    const bool isLong = arg.compare(0, 2, "--") == 0;
    const OptionRule* rule = (isLong || arg == "-o" || arg == "-h")
                                 ? Find(rules, LongName(arg)) : nullptr;
    if (rule == nullptr) {
      throw UsageError("unknown option '" + arg + "' (brissel --help lists them)");
    }
    const size_t equals = isLong ? arg.find('=') : std::string::npos;
    if (!rule->takesValue) {
      if (equals != std::string::npos) throw UsageError("--" + rule->name + " takes no value");
      rule->apply(&options, "");
      continue;
    }
    if (equals == std::string::npos && i + 1 >= args.size()) {
      throw UsageError("--" + rule->name + " needs a value");
    }
    // The next argument is taken as the value whatever it looks like, which lets --top -5 and -o -
    // work; ++i keeps the loop from reading it again. Only the first '=' splits, so --output=a=b
    // names the file a=b.
    rule->apply(&options, equals != std::string::npos ? arg.substr(equals + 1) : args[++i]);
    pngFrameGiven = pngFrameGiven || rule->name == "png-frame";
  }
  // Checked after the loop because the options may come in any order.
  if (pngFrameGiven && options.png.empty()) {
    throw UsageError("--png-frame needs --png FILE");
  }
  if (options.input.empty() && !(options.output.empty() && options.png.empty())) {
    throw UsageError("-o and --png need an input; without one the demo writes into --demo-dir");
  }
  return options;
}

std::string UsageText(const Controls& controls, int defaultThreads) {
  std::string text =
      "usage: brissel [options] [INPUT.y4m | -]\n"
      "Runs a YUV4MPEG2 clip (8-bit 4:2:0, 4:2:2 or 4:4:4; - reads standard\n"
      "input) through the filter plug-in, frame by frame, as the editor does.\n"
      "Without an input it runs the built-in demo.\n\n"
      "Controls, from the plug-in's descriptor (a band N > 0 adds N black rows\n"
      "or columns outside the picture, N < 0 paints N of its own edge black):\n";
  for (const TrackBar& bar : controls.bars) {
    // The name column is 20 wide: '--bottom N' has 10 characters and gets 10 spaces. The
    // subtraction is unsigned, so option must not be longer than 20 characters.
    const std::string option = "--" + bar.option + " N";
    text += "  " + option + std::string(20 - option.size(), ' ') + bar.option + " band (" +
            std::to_string(bar.minimum) + " to " + std::to_string(bar.maximum) +
            ", default " + std::to_string(bar.defaultValue) + ")\n";
  }
  if (controls.hasFlip) {
    text += std::string("  --flip, --no-flip   turn the picture upside down (default ") +
            (controls.flipDefault ? "on" : "off") + ")\n";
  }
  if (controls.bars.empty()) text += "  (none: the plug-in could not be loaded)\n";
  text +=
      "\nHost:\n"
      "  -o, --output FILE   write the result as YUV4MPEG2 (- for standard output)\n"
      "  --format yc|yuy2    pixel form handed to the plug-in (default yuy2)\n"
      "  --chroma C          the output's chroma: 420, 422, 444, input (the\n"
      "                      default) or form (4:4:4 from YC, 4:2:2 from YUY2)\n"
      "  --threads N         worker threads of the host's runner; 0 offers none\n"
      "                      (default " + std::to_string(defaultThreads) + ", the fastest in a pipe)\n"
      "  --capacity WxH      the host buffers' size in pixels (default: the frame\n"
      "                      plus the pads asked for)\n"
      "  --benchmark         turn on the plug-in's benchmark switch; it times its\n"
      "                      routine only while not saving, so without -o\n"
      "  --png FILE          picture of one frame, before and after, side by side\n"
      "  --png-frame N       the frame for --png, counted from 1 (default 1)\n"
      "  --plugin PATH       the plug-in file (default: the one beside brissel)\n"
      "  --demo-dir DIR      where the demo writes (default brissel-demo)\n"
      "  -h, --help          this text;  --version  the tool's and plug-in's version\n";
  return text;
}

}  // namespace brissel::tool
