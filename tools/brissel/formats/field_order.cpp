#include "tools/brissel/formats/field_order.h"

#include <algorithm>

namespace brissel::tool {

bool FieldsSwapped(bool flipped, int topPad, int outputHeight) {
  // Source row s lands on line s + topPad, or on outputHeight - 1 - topPad - s
  // when mirrored; the fields swap when s = 0 lands on an odd line.
  const int lineOfRowZero = flipped ? outputHeight - 1 - topPad : topPad;
  return (lineOfRowZero & 1) != 0;
}

std::string WithFieldsSwapped(const std::string& tag) {
  if (tag.size() < 2 || tag[0] != 'I') return tag;
  std::string swapped = tag;
  switch (tag[1]) {
    case 't':
      swapped[1] = 'b';
      break;
    case 'b':
      swapped[1] = 't';
      break;
    case 'T':
      swapped[1] = 'B';
      break;
    case 'B':
      swapped[1] = 'T';
      break;
    default:
      break;
  }
  return swapped;
}

void SwapFieldTags(std::vector<std::string>* tags) {
  for (std::string& tag : *tags) tag = WithFieldsSwapped(tag);
}

std::string FrameTagsWithFieldsSwapped(const std::string& frameTags) {
  std::string result;
  size_t at = 0;
  while (at < frameTags.size()) {
    const size_t end = std::min(frameTags.find(' ', at), frameTags.size());
    result += WithFieldsSwapped(frameTags.substr(at, end - at));
    if (end < frameTags.size()) result += ' ';
    at = end + 1;
  }
  return result;
}

}  // namespace brissel::tool
