/*
 * Turns a YUV4MPEG2 byte stream into header fields and planar frames, and writes both back out.
 * Reading runs in one order: ReadHeader takes the first line and stores its parsed form in the
 * reader, then ReadFrame uses that stored shape to size the planes of each frame that follows. The
 * parsing helpers throw ToolError without saying which input failed; the reader adds its name, and
 * for frames the number, before the error leaves it. The write functions report failure by
 * returning false instead.
 */
#include "tools/brissel/formats/y4m.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "tools/brissel/tool_error.h"

namespace brissel::tool {
namespace {

constexpr char kSignature[] = "YUV4MPEG2";
constexpr char kFrameMarker[] = "FRAME";
// Far beyond any real header or FRAME line; stops a stream that is no
// YUV4MPEG2 at all from being read as one endless line.
constexpr size_t kMaxLineBytes = 4096;
// 1048576 has seven digits, which is why ParseDimension can refuse longer strings before
// converting them.
constexpr long kMaxDimension = 1 << 20;
// The largest frame read: a header may claim far more than any machine
// holds, and is refused before anything is allocated for it.
constexpr uint64_t kMaxFrameBytes = uint64_t{1} << 30;
// A plane grows from this as its bytes arrive.
constexpr size_t kFirstRead = size_t{1} << 16;

struct ColourSpace {
  const char* tag;
  ChromaLayout layout;
};
// Matched against the whole value of the C tag, so "420p10" does not pass as "420". A new entry
// also needs adding to kSupportedList, which is separate text for the refusal message.
constexpr ColourSpace kColourSpaces[] = {
    {"420jpeg", ChromaLayout::k420},  {"420mpeg2", ChromaLayout::k420},
    {"420paldv", ChromaLayout::k420}, {"420", ChromaLayout::k420},
    {"422", ChromaLayout::k422},      {"444", ChromaLayout::k444},
};
constexpr char kSupportedList[] = "420jpeg, 420mpeg2, 420paldv, 420, 422 and 444";

// When s is shorter than the prefix, compare looks only at the characters s has and reports a
// difference, so short or empty input gives false.
bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Shows the start of unexpected bytes, printable characters only.
std::string Excerpt(const std::string& bytes) {
  std::string shown;
  for (size_t i = 0; i < bytes.size() && i < 20; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    shown += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '.';
  }
  return bytes.size() > 20 ? shown + "..." : shown;
}

// The keyword alone, or the keyword, a space and tags.
bool IsTaggedLine(const std::string& line, const char* keyword) {
  const size_t n = std::strlen(keyword);
  // The size test comes first so that line[n] is read only when a character follows the keyword.
  // "FRAME" and "FRAME Ip" pass, "FRAMES" does not.
  return StartsWith(line, keyword) && (line.size() == n || line[n] == ' ');
}

bool AllDigits(const std::string& s, size_t from, size_t to) {
  // An empty range is no number; this is what makes CheckRatio refuse "F:1" and "F25:".
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

int ParseDimension(const std::string& tag, const char* what) {
  const std::string digits = tag.substr(1);
  // The digit and length tests must run before std::stol, which throws its own exception types on
  // text it cannot convert or that overflows. The length counts leading zeros too, so "W00000640"
  // is refused.
  if (!AllDigits(digits, 0, digits.size()) || digits.size() > 7 ||
      std::stol(digits) < 1 || std::stol(digits) > kMaxDimension) {
    throw ToolError("bad frame " + std::string(what) + " '" + Excerpt(tag) +
                    "' in the header (a whole number from 1 to " +
                    std::to_string(kMaxDimension) + ")");
  }
  return static_cast<int>(std::stol(digits));
}

void CheckRatio(const std::string& tag, const char* what) {
  const size_t colon = tag.find(':');
  // The split is at the first colon, so in "F30:1:1" the second part is "1:1" and fails the digit
  // test. Only the form is checked: "A0:0" passes.
  if (colon == std::string::npos || !AllDigits(tag, 1, colon) ||
      !AllDigits(tag, colon + 1, tag.size())) {
    throw ToolError("bad " + std::string(what) + " '" + Excerpt(tag) +
                    "' in the header (expected two whole numbers, as " +
                    tag.substr(0, 1) + "25:1)");
  }
}

// Why a colour space is refused, with the ffmpeg step that gives one the
// tool reads. Deeper samples are named as ffmpeg's muxer writes them, the
// chroma layout, "p", the bits ("422p10"): the same layout in 8 bits keeps
// all of the chroma.
std::string ColourSpaceRefusal(const std::string& tag) {
  const std::string value = tag.substr(1);
  static const char* const kLayouts[] = {"420", "422", "444"};
  for (const char* layout : kLayouts) {
    // For "C420p10" the value is "420p10": layout "420", then 'p', then "10" as the bit count, and
    // the advice becomes yuv420p. A value such as "444alpha" has no 'p' at that place and gets the
    // general message below.
    if (StartsWith(value, layout) && value.size() > 4 && value[3] == 'p' &&
        AllDigits(value, 4, value.size())) {
      return "unsupported colour space '" + Excerpt(tag) + "': " + value.substr(4) +
             "-bit samples; brissel takes 8 bits: convert in the ffmpeg step, ffmpeg -i "
             "INPUT -pix_fmt yuv" +
             layout + "p -f yuv4mpegpipe - | brissel - ...";
    }
  }
  return "unsupported colour space '" + Excerpt(tag) + "' (brissel reads " +
         kSupportedList +
         "): convert in the ffmpeg step, ffmpeg -i INPUT -pix_fmt yuv420p -f "
         "yuv4mpegpipe - | brissel - ...";
}

void ParseColourSpace(const std::string& tag, Y4mHeader* header) {
  const std::string value = tag.substr(1);
  for (const ColourSpace& space : kColourSpaces) {
    if (value == space.tag) {
      header->colourSpace = value;
      header->layout = space.layout;
      return;
    }
  }
  throw ToolError(ColourSpaceRefusal(tag));
}

// Expects a non-empty tag. W, H and C go into their own fields and return early, so they never
// enter otherTags and Y4mHeaderLine does not write them twice; a repeated one overrides the
// earlier.
void ParseTag(const std::string& tag, Y4mHeader* header) {
  switch (tag[0]) {
    case 'W':
      header->width = ParseDimension(tag, "width");
      return;
    case 'H':
      header->height = ParseDimension(tag, "height");
      return;
    case 'C':
      ParseColourSpace(tag, header);
      return;
    case 'F':
      CheckRatio(tag, "frame rate");
      break;
    case 'A':
      CheckRatio(tag, "pixel aspect");
      break;
    case 'I':
      if (tag.size() != 2 || std::strchr("ptbm?", tag[1]) == nullptr) {
        throw ToolError("bad interlacing '" + Excerpt(tag) +
                        "' in the header (Ip, It, Ib or Im)");
      }
      break;
    case 'X':
      // The siting restated as an extension would contradict an output's
      // own C tag; the C tag says it.
      if (StartsWith(tag, "XYSCSS=")) return;
      // The flag is set and the tag is still kept in otherTags, so a header line written from this
      // header states the range again.
      if (tag == "XCOLORRANGE=FULL") header->fullRange = true;
      break;
    default:
      throw ToolError("unknown tag '" + Excerpt(tag) + "' in the header");
  }
  header->otherTags.push_back(tag);
}

// Refuses a frame larger than kMaxFrameBytes, counted in 64 bits so that
// no claim can wrap around.
void CheckFrameSize(const Y4mHeader& header) {
  const ChromaShift shift = ShiftOf(header.layout);
  const uint64_t width = static_cast<uint64_t>(header.width);
  const uint64_t height = static_cast<uint64_t>(header.height);
  // Rounds odd sizes up, as the chroma planes do: 5x3 in 4:2:0 gives 3x2 chroma samples, so 15 + 2
  // * 6 = 27 bytes. With both sides at most 2^20 the sum stays within 3 * 2^40.
  const uint64_t chroma = ((width + (1u << shift.x) - 1) >> shift.x) *
                          ((height + (1u << shift.y) - 1) >> shift.y);
  const uint64_t bytes = width * height + 2 * chroma;
  if (bytes > kMaxFrameBytes) {
    throw ToolError("the header claims " + std::to_string(header.width) + "x" +
                    std::to_string(header.height) + " " + header.colourSpace +
                    " frames of " + std::to_string(bytes >> 20) +
                    " MiB each; brissel reads frames of at most " +
                    std::to_string(kMaxFrameBytes >> 20) + " MiB");
  }
}

}  // namespace

Y4mHeader ParseY4mHeader(const std::string& line) {
  if (!IsTaggedLine(line, kSignature)) {
    throw ToolError("not a YUV4MPEG2 stream: it starts with '" + Excerpt(line) +
                    "'; brissel reads YUV4MPEG2 only: have ffmpeg decode other video, "
                    "ffmpeg -i INPUT -f yuv4mpegpipe - | brissel - ...");
  }
  // back() needs a non-empty line, which the keyword test above has ensured.
  if (line.back() == '\r') {
    throw ToolError(
        "the header line ends in CR LF, not LF alone: was the file converted as "
        "text? (that also damages its frames)");
  }
  Y4mHeader header;
  // at stands on the space before the next tag. In "YUV4MPEG2 W4 H2" it starts at 9, the next
  // space is at 12, and the tag is the two characters from 10, "W4". Doubled or trailing spaces
  // yield empty tags, which are skipped.
  size_t at = sizeof kSignature - 1;
  while (at < line.size()) {
    const size_t end = std::min(line.find(' ', at + 1), line.size());
    const std::string tag = line.substr(at + 1, end - at - 1);
    if (!tag.empty()) ParseTag(tag, &header);
    at = end;
  }
  // Zero can only mean that the tag was absent, since ParseDimension refuses it.
  if (header.width == 0) throw ToolError("the header lacks the frame width (W)");
  if (header.height == 0) throw ToolError("the header lacks the frame height (H)");
  // Has to wait until the loop is done, because W, H and C may come in any order.
  CheckFrameSize(header);
  return header;
}

const char* ColourSpaceOf(ChromaLayout layout) {
  switch (layout) {
    case ChromaLayout::k422:
      return "422";
    case ChromaLayout::k444:
      return "444";
    case ChromaLayout::k420:
      break;
  }
  return "420jpeg";
}

std::string Y4mHeaderLine(const Y4mHeader& header) {
  std::string line = std::string(kSignature) + " W" + std::to_string(header.width) +
                     " H" + std::to_string(header.height);
  // Two passes over the same list place the extension tags after C while each group keeps its own
  // order.
  for (const std::string& tag : header.otherTags) {
    if (tag[0] != 'X') line += " " + tag;
  }
  line += " C" + header.colourSpace;
  for (const std::string& tag : header.otherTags) {
    if (tag[0] == 'X') line += " " + tag;
  }
  return line + "\n";
}

Y4mReader::Y4mReader(std::FILE* in, std::string name) : in_(in), name_(std::move(name)) {}

Y4mReader::LineEnd Y4mReader::ReadLine(std::string* line) {
  line->clear();
  for (;;) {
    const int c = std::getc(in_);
    // EOF stands for a read error as well as the end of the stream, so callers ask ferror before
    // they trust kEndOfStream.
    if (c == EOF) return LineEnd::kEndOfStream;
    if (c == '\n') return LineEnd::kNewline;
    // Tested after the newline, so a line of exactly 4096 bytes is still accepted. The byte that
    // exceeds the limit has been consumed and is not stored.
    if (line->size() == kMaxLineBytes) return LineEnd::kTooLong;
    line->push_back(static_cast<char>(c));
  }
}

const Y4mHeader& Y4mReader::ReadHeader() {
  std::string line;
  const LineEnd end = ReadLine(&line);
  if (std::ferror(in_)) {
    throw ToolError(name_ + ": read error: " + std::strerror(errno));
  }
  if (line.empty() && end == LineEnd::kEndOfStream) {
    throw ToolError(name_ + ": the input is empty (no YUV4MPEG2 header)");
  }
  try {
    // An overlong line without the signature is left to ParseY4mHeader, whose message that this is
    // no YUV4MPEG2 stream tells the user more.
    if (end == LineEnd::kTooLong && StartsWith(line, kSignature)) {
      throw ToolError("the header line is longer than " + std::to_string(kMaxLineBytes) +
                      " bytes");
    }
    header_ = ParseY4mHeader(line);
    if (end == LineEnd::kEndOfStream) {
      throw ToolError("the header line is not ended by a newline");
    }
  } catch (const ToolError& error) {
    throw ToolError(name_ + ": " + error.what());
  }
  // The added byte is the newline; the other two line endings have thrown by now.
  headerBytes_ = line.size() + 1;
  return header_;
}

void Y4mReader::FrameError(const std::string& what) const {
  throw ToolError(name_ + ": frame " + std::to_string(framesRead_ + 1) + what);
}

// Grows the plane as its bytes arrive, so that a stream that claims big
// frames and ends early costs memory only for what it really holds; once
// a frame has been read, the planes have room and are read in one go.
void Y4mReader::ReadPlane(std::vector<uint8_t>* plane, size_t bytes, size_t* done,
                          size_t total) {
  size_t have = 0;
  for (;;) {
    // room never exceeds bytes, so the read cannot run into the next plane. For 200000 bytes into
    // an empty vector the steps are typically 65536, 131072 and 200000.
    const size_t room =
        std::min(bytes, std::max({plane->capacity(), 2 * have, kFirstRead}));
    plane->resize(room);
    const size_t got = std::fread(plane->data() + have, 1, room - have, in_);
    have += got;
    *done += got;
    if (have == bytes) return;
    // A short fread means the end of the stream or an error; a full one means the plane needs more
    // room.
    if (have < room) break;
  }
  if (std::ferror(in_)) FrameError(std::string(": read error: ") + std::strerror(errno));
  FrameError(" is truncated: the stream ends after " + std::to_string(*done) +
             " of its " + std::to_string(total) + " bytes");
}

bool Y4mReader::ReadFrame(PlanarFrame* frame) {
  std::string line;
  const LineEnd end = ReadLine(&line);
  if (std::ferror(in_)) FrameError(std::string(": read error: ") + std::strerror(errno));
  if (end == LineEnd::kEndOfStream) {
    // Only a stream that stops with no byte after the last frame ends cleanly. An empty line that
    // does have its newline goes on to the FRAME check and throws.
    if (line.empty()) return false;
    // The stream stops before the newline: cut short inside a FRAME line,
    // or something else trails the last frame.
    if (StartsWith(kFrameMarker, line.c_str()) || IsTaggedLine(line, kFrameMarker)) {
      FrameError(" is truncated: the stream ends inside its FRAME line");
    }
  }
  if (!IsTaggedLine(line, kFrameMarker)) {
    FrameError(": expected a FRAME line, found '" + Excerpt(line) + "'");
  }
  if (end == LineEnd::kTooLong) FrameError(": the FRAME line is too long");
  frameTags_ = line.substr(sizeof kFrameMarker - 1);
  // The shape must be set before the chroma and payload sizes below are computed from it.
  frame->width = header_.width;
  frame->height = header_.height;
  frame->layout = header_.layout;
  const size_t luma =
      static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height);
  const size_t chroma = static_cast<size_t>(frame->chromaWidth()) *
                        static_cast<size_t>(frame->chromaHeight());
  // Shared by the three reads, so a truncation message counts bytes over the whole frame, not
  // within one plane.
  size_t done = 0;
  const size_t total = frame->payloadBytes();
  ReadPlane(&frame->y, luma, &done, total);
  ReadPlane(&frame->cb, chroma, &done, total);
  ReadPlane(&frame->cr, chroma, &done, total);
  // Counted only once all planes are in, because FrameError adds one to name the frame in
  // progress.
  ++framesRead_;
  return true;
}

size_t UntaggedFrameBytes(const Y4mHeader& header) {
  const size_t line = sizeof kFrameMarker;  // the marker, its NUL's place the newline
  return line + PayloadBytes(header.width, header.height, header.layout);
}

bool WriteY4mHeader(std::FILE* out, const Y4mHeader& header) {
  const std::string line = Y4mHeaderLine(header);
  return std::fwrite(line.data(), 1, line.size(), out) == line.size();
}

bool WriteY4mFrame(std::FILE* out, const PlanarFrame& frame, const std::string& tags) {
  // tags must be empty or begin with a space, or the reader would not recognise the line as a
  // FRAME line.
  const std::string line = kFrameMarker + tags + "\n";
  const auto put = [out](const void* data, size_t bytes) {
    return std::fwrite(data, 1, bytes, out) == bytes;
  };
  // Stops at the first failed write, which may leave part of a frame in the output. The plane
  // vectors are written at their own sizes, so they must match the header already sent.
  return put(line.data(), line.size()) && put(frame.y.data(), frame.y.size()) &&
         put(frame.cb.data(), frame.cb.size()) && put(frame.cr.data(), frame.cr.size());
}

}  // namespace brissel::tool
