// The colour facts that the host forms and the pictures share: which 8-bit
// code values stand for black, white and the chroma extremes, and the
// BT.601 luma weights.
#ifndef BRISSEL_TOOLS_BRISSEL_FORMATS_COLOUR_H
#define BRISSEL_TOOLS_BRISSEL_FORMATS_COLOUR_H

namespace brissel::tool {

// The 8-bit code values of a range.
struct CodeRange {
  int lumaBlack;
  int lumaSpan;    // white minus black
  int chromaSpan;  // from the lowest to the highest chroma
};
// Limited (studio) range: luma 16 to 235, chroma 16 to 240.
inline constexpr CodeRange kLimitedRange = {16, 219, 224};
// Full range (XCOLORRANGE=FULL): luma 0 to 255, chroma 0 to 255.
inline constexpr CodeRange kFullRange = {0, 255, 255};
inline constexpr int kChromaCentre = 128;

constexpr const CodeRange& RangeOf(bool fullRange) {
  return fullRange ? kFullRange : kLimitedRange;
}

// BT.601: the red and blue weights of luma; green's is what remains.
inline constexpr double kBt601Kr = 0.299;
inline constexpr double kBt601Kb = 0.114;

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_FORMATS_COLOUR_H
