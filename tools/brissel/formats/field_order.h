// Interlaced pictures after the plug-in. Mirroring a frame, or padding its
// top by an odd number of rows, moves each field's rows onto the other
// field's lines: a picture whose top field came first now shows that field
// on the bottom lines. The tags that say so are turned to match.
#ifndef BRISSEL_TOOLS_BRISSEL_FORMATS_FIELD_ORDER_H
#define BRISSEL_TOOLS_BRISSEL_FORMATS_FIELD_ORDER_H

#include <string>
#include <vector>

namespace brissel::tool {

// True when the rows of the output's top lines (0, 2, ...) came from the
// source's odd rows: after a top pad of `topPad` rows, and a mirror of the
// whole `outputHeight` rows when `flipped`.
bool FieldsSwapped(bool flipped, int topPad, int outputHeight);

// An interlacing tag with top and bottom exchanged: the header's It and Ib,
// and the first letter of a frame's Ixyz tag (t, b, T, B). Other tags, and
// tags that name no field order (Ip, Im, I?), are returned as they are.
std::string WithFieldsSwapped(const std::string& tag);
void SwapFieldTags(std::vector<std::string>* tags);
// A FRAME line's tags (" Ittp XA=1", possibly empty), each tag as above.
std::string FrameTagsWithFieldsSwapped(const std::string& frameTags);

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_FORMATS_FIELD_ORDER_H
