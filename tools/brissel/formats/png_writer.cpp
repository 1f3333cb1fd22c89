/*
 * Encodes an RGB picture as a complete PNG file in memory. EncodePng filters the pixel rows,
 * deflates the result as one block and wraps it in chunks appended to a single byte vector. The
 * picture's rgb must hold width * height * 3 bytes, since the filter reads by those dimensions
 * without checking the vector's size.
 */
#include "tools/brissel/formats/png_writer.h"

#include <zlib.h>

#include <cstdlib>
#include <string>

#include "tools/brissel/tool_error.h"

namespace brissel::tool {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr uint8_t kPaethFilter = 4;
constexpr int kBytesPerPixel = 3;

void PutBigEndian(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<uint8_t>(v >> shift));
}

// Length, type, data and the CRC over type and data.
void PutChunk(std::vector<uint8_t>* out, const char type[4],
              const std::vector<uint8_t>& data) {
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  // Kept as an index, not a pointer, because the inserts below may reallocate the vector. The
  // length just written lies before it and so stays out of the CRC.
  const size_t typeAt = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  const uLong crc =
      crc32(0L, out->data() + typeAt, static_cast<uInt>(out->size() - typeAt));
  PutBigEndian(out, static_cast<uint32_t>(crc));
}

uint8_t Paeth(int left, int up, int upLeft) {
  const int p = left + up - upLeft;
  const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
  // Ties go to left, then up, then upLeft; a decoder repeats this choice, so the order is part of
  // the format. For left 100, up 120 and upLeft 110, p is 110 and upLeft wins.
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(left);
  return static_cast<uint8_t>(pb <= pc ? up : upLeft);
}

// Each row is its filter byte, then every byte less the Paeth prediction
// from its left, upper and upper-left neighbours (zero outside the image).
std::vector<uint8_t> FilteredRows(const RgbImage& image) {
  const size_t rowBytes = static_cast<size_t>(image.width) * kBytesPerPixel;
  std::vector<uint8_t> filtered;
  filtered.reserve((rowBytes + 1) * image.height);
  for (int row = 0; row < image.height; ++row) {
    const uint8_t* cur = image.rgb.data() + row * rowBytes;
    // Predictions use the unfiltered bytes of the row above, which a decoder has already restored
    // when it reaches this row.
    const uint8_t* prev = row > 0 ? cur - rowBytes : nullptr;
    filtered.push_back(kPaethFilter);
    for (size_t i = 0; i < rowBytes; ++i) {
      const int left = i >= kBytesPerPixel ? cur[i - kBytesPerPixel] : 0;
      const int up = prev ? prev[i] : 0;
      const int upLeft = prev && i >= kBytesPerPixel ? prev[i - kBytesPerPixel] : 0;
      // The difference wraps modulo 256: 5 less a prediction of 10 is stored as 251, and a
      // decoder's 251 + 10 wraps back to 5.
      filtered.push_back(static_cast<uint8_t>(cur[i] - Paeth(left, up, upLeft)));
    }
  }
  return filtered;
}

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& data) {
  // The worst-case size for this input. compress2 takes it as the room available and overwrites it
  // with the bytes really used, to which the vector is then cut.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    throw ToolError("zlib could not compress the picture");
  }
  out.resize(size);
  return out;
}

}  // namespace

std::vector<uint8_t> EncodePng(const RgbImage& image) {
  std::vector<uint8_t> header;
  PutBigEndian(&header, static_cast<uint32_t>(image.width));
  PutBigEndian(&header, static_cast<uint32_t>(image.height));
  // Bit depth 8, colour type 2 (RGB), deflate, adaptive filtering, no interlace.
  header.insert(header.end(), {8, 2, 0, 0, 0});

  std::vector<uint8_t> file(kSignature, kSignature + sizeof kSignature);
  PutChunk(&file, "IHDR", header);
  PutChunk(&file, "IDAT", Deflated(FilteredRows(image)));
  PutChunk(&file, "IEND", {});
  return file;
}

}  // namespace brissel::tool
