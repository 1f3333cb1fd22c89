// Fuzzes the YUV4MPEG2 reader that brissel runs on files users did not make
// themselves: each input is a whole stream, read as the tool reads one
// (header, then frames until the end or the first error). Beyond the
// sanitizers' findings, it aborts when the reader breaks its contract: a
// frame shaped otherwise than its header says, a message that is not one
// printable line, or a header that writes back as something else.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/brissel/formats/y4m.h"
#include "tools/brissel/tool_error.h"

namespace {

using brissel::tool::PayloadBytes;
using brissel::tool::PlanarFrame;
using brissel::tool::ToolError;
using brissel::tool::Y4mHeader;
using brissel::tool::Y4mReader;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "y4m reader: %s\n", why.c_str());
  std::abort();
}

void CheckMessage(const std::string& message) {
  for (const char c : message) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      Fail("a message carries control characters: " + message);
    }
  }
}

// The tags with the extensions (X) after the others, each in its order:
// the order a written header line puts them in.
std::vector<std::string> InWrittenOrder(const std::vector<std::string>& tags) {
  std::vector<std::string> ordered;
  for (const bool extensions : {false, true}) {
    for (const std::string& tag : tags) {
      if ((tag[0] == 'X') == extensions) ordered.push_back(tag);
    }
  }
  return ordered;
}

// The header line written for an output parses back to the same header.
void CheckHeaderWritesBack(const Y4mHeader& header) {
  std::string line = brissel::tool::Y4mHeaderLine(header);
  line.pop_back();
  const Y4mHeader again = brissel::tool::ParseY4mHeader(line);
  if (again.width != header.width || again.height != header.height ||
      again.layout != header.layout || again.colourSpace != header.colourSpace ||
      again.fullRange != header.fullRange ||
      again.otherTags != InWrittenOrder(header.otherTags)) {
    Fail("the header writes back as '" + line + "'");
  }
}

void CheckFrame(const Y4mHeader& header, const PlanarFrame& frame) {
  const size_t chroma = static_cast<size_t>(frame.chromaWidth()) * frame.chromaHeight();
  if (frame.width != header.width || frame.height != header.height ||
      frame.layout != header.layout ||
      frame.y.size() != static_cast<size_t>(frame.width) * frame.height ||
      frame.cb.size() != chroma || frame.cr.size() != chroma ||
      frame.y.size() + 2 * chroma !=
          PayloadBytes(header.width, header.height, header.layout)) {
    Fail("a frame does not have the header's shape");
  }
}

void ReadStream(std::FILE* in) {
  Y4mReader reader(in, "input");
  try {
    const Y4mHeader& header = reader.ReadHeader();
    CheckHeaderWritesBack(header);
    PlanarFrame frame;
    while (reader.ReadFrame(&frame)) CheckFrame(header, frame);
  } catch (const ToolError& error) {
    CheckMessage(error.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // fmemopen takes no empty buffer; an empty stream is a stream of one
  // byte that ends before it.
  static const uint8_t kNothing = 0;
  std::FILE* in = size > 0 ? fmemopen(const_cast<uint8_t*>(data), size, "rb")
                           : fmemopen(const_cast<uint8_t*>(&kNothing), 1, "rb");
  if (in == nullptr) return 0;
  if (size == 0) std::fgetc(in);
  ReadStream(in);
  std::fclose(in);
  return 0;
}
