/*
 * Decodes raw bytes into one trial frame and compares what a call did to it with what the model
 * says it must do. DecodeCase reads the fields in a fixed order, and later choices depend on
 * earlier ones. TrialFrame builds two guarded buffers and a frame record from the case, all filled
 * from its seed. Expect then snapshots the current state and runs the model on it, and Check holds
 * an observation against that snapshot. Expect therefore has to run before each call, also when
 * the same frame is processed twice.
 */
#include "fuzz/frame_trial.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

namespace reference {
namespace {

// Reads the case's fields one after another; past the end every byte is 0.
class ByteReader {
 public:
  // Borrows the bytes without copying them, so they must outlive the reader.
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // The first byte read is the highest: 0x01, 0x02 give 0x0102. If the input ends after the 0x01,
  // the result is 0x0100.
  uint32_t Word(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | Byte();
    return v;
  }
  uint16_t U16() { return static_cast<uint16_t>(Word(2)); }
  uint32_t U32() { return Word(4); }
  int32_t I32() { return static_cast<int32_t>(U32()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

int32_t DecodePixelSize(ByteReader& in) {
  const uint8_t b = in.Byte();
  if (b < 120) return 2;
  if (b < 230) return 6;
  return in.I32();  // 0, 7, -1, ...: all YC
}

// A frame side: tiny, small or up to a few hundred.
int32_t DecodeSize(ByteReader& in) {
  const uint8_t b = in.Byte();
  switch (b % 4) {
    case 0:
      // b is a multiple of 4 here, so dividing first lets all of 0..7 occur: 20 gives 5. A zero
      // byte gives an empty side.
      return b / 4 % 8;
    case 1:
      return in.U16() % 64;
    default:
      return in.U16() % 320;
  }
}

// What the capacity adds to the frame's side: often nothing.
int32_t DecodeSpare(ByteReader& in) {
  const uint8_t b = in.Byte();
  if (b < 64) return 0;
  if (b < 192) return b % 8;
  return in.U16() % 128;
}

// One case in eight breaks the size rule the host keeps: negative sizes, a
// frame larger than its capacity, or any four words at all.
void BreakContract(ByteReader& in, TrialCase& c) {
  const uint8_t b = in.Byte();
  // Input that has run out reads 0 and so lands in a broken case: the width becomes -1.
  if (b >= 32) return;
  switch (b % 5) {
    case 0:
      c.width = -1 - in.U16() % 300;
      break;
    case 1:
      c.height = -1 - in.U16() % 300;
      break;
    case 2:
      // The width is still non-negative here, so the divisor is at least 1. The result runs from
      // -1 to width - 1: a width of 10 gets a capacity of -1 to 9.
      c.capacityWidth = c.width - 1 - in.U16() % (c.width + 1);
      break;
    case 3:
      c.capacityHeight = c.height - 1 - in.U16() % (c.height + 1);
      break;
    default:
      c.width = in.I32();
      c.height = in.I32();
      c.capacityWidth = in.I32();
      c.capacityHeight = in.I32();
  }
}

// Passing also implies that neither capacity is negative. The pixel size plays no part.
bool WithinContract(const TrialCase& c) {
  return c.width >= 0 && c.height >= 0 && c.width <= c.capacityWidth &&
         c.height <= c.capacityHeight;
}

// Halves the larger capacity (and the frame with it) until the buffers fit.
void FitBudget(TrialCase& c) {
  // Expects a case within the contract and keeps it there: the frame shrinks only when its
  // capacity drops below it. A width of 300 in 301 becomes 150 in 150, while 100 in 300 becomes
  // 100 in 150.
  const size_t budget = c.benchmarkSwitch != 0 ? kMaxTimedBufferBytes : kMaxBufferBytes;
  while (BufferBytes(c.capacityWidth, c.capacityHeight, c.pixelSize) > budget) {
    if (c.capacityWidth >= c.capacityHeight) {
      c.capacityWidth /= 2;
      c.width = std::min(c.width, c.capacityWidth);
    } else {
      c.capacityHeight /= 2;
      c.height = std::min(c.height, c.capacityHeight);
    }
  }
}

// A band value: zero, small, anywhere on the controls' range, just around
// what the frame allows (so that the clamps fire or only just do not), or
// any word at all.
int32_t DecodeBand(ByteReader& in, int32_t size, int32_t capacity) {
  const uint8_t b = in.Byte();
  const int64_t near = (b >> 4 & 7) - 4;  // -4..3
  // 64 bits, because a broken case can hold any two words and their difference may not fit in 32.
  const int64_t spare = int64_t{capacity} - size;
  switch (b % 8) {
    case 0:
      return 0;
    case 1:
      return static_cast<int32_t>(near);
    case 6:
      // Bit 3 picks the limit, and bits 4 to 6 the distance from it. With size 100 and capacity
      // 108, 0x4E gives the spare 8 itself, 0x5E gives 9, one past it, and 0x46 gives -100.
      return static_cast<int32_t>(b & 8 ? spare + near : -(size + near));
    case 7:
      return in.I32();
    default:
      return in.U16() % 2049 - 1024;
  }
}

// offBelow is how many of the 256 byte values mean off. With 0 the first test never holds, but the
// word read at the end can still be 0.
int32_t DecodeSwitch(ByteReader& in, uint8_t offBelow) {
  const uint8_t b = in.Byte();
  if (b < offBelow) return 0;
  if (b < 224) return 1;
  return in.I32();  // any non-zero value is on
}

// Bytes of the picture: a small generator, so the two sides agree on them.
uint32_t NextRandom(uint32_t& state) {
  // A xorshift step: a state of 0 would stay 0 for good, so the seed must not be 0.
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// A fill that is neither black in either form nor the same on two rows.
uint8_t EditPadding(size_t row, size_t byte) { return 0xC0 + (row * 3 + byte) % 61; }
// Spans 0x10 to 0x70, apart from the padding's 0xC0 to 0xFC, so the two fills cannot be mistaken
// for each other. In the same column, neighbouring rows differ: row 0 starts with 0x10, row 1 with
// 0x15.
uint8_t WorkFill(size_t row, size_t byte) { return 0x10 + (row * 5 + byte) % 97; }

// Takes unsigned so that a byte prints as a number and not as a character.
std::string Hex(unsigned v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

std::string BandsText(const Bands& b) {
  std::ostringstream s;
  s << "{" << b[0] << ", " << b[1] << ", " << b[2] << ", " << b[3] << "}";
  return s.str();
}

// Reports only the first difference. The sizes are compared first because std::mismatch reads as
// many bytes of expected as seen has. With a stride of 600, byte 1300 is named as row 2, byte 100;
// a stride of 0 leaves the row out.
std::string CompareBytes(const char* name, const Bytes& seen, const Bytes& expected,
                         size_t stride) {
  if (seen.size() != expected.size()) return std::string(name) + ": size differs";
  const auto diff = std::mismatch(seen.begin(), seen.end(), expected.begin());
  if (diff.first == seen.end()) return "";
  const size_t at = diff.first - seen.begin();
  std::ostringstream s;
  s << name << " byte " << at;
  if (stride > 0) s << " (row " << at / stride << ", byte " << at % stride << ")";
  s << ": " << Hex(*diff.first) << ", expected " << Hex(*diff.second);
  return s.str();
}

template <typename T>
std::string CompareValue(const char* name, const T& seen, const T& expected) {
  if (seen == expected) return "";
  std::ostringstream s;
  s << name << ": " << seen << ", expected " << expected;
  return s.str();
}

// Every word of the frame record other than the four the band path writes
// must keep its value.
std::string CompareUnwrittenFields(const FrameRecord& seen, const FrameRecord& before) {
  std::string why;
  const auto field = [&why](const char* name, auto a, auto b) {
    // Keeps the first difference; later fields cannot overwrite it.
    if (why.empty()) why = CompareValue(name, a, b);
  };
  field("reservedFlags", seen.reservedFlags, before.reservedFlags);
  for (int i = 0; i < 8; ++i) {
    field("reservedBeforeHandle", seen.reservedBeforeHandle[i],
          before.reservedBeforeHandle[i]);
  }
  field("capacityWidth", seen.capacityWidth, before.capacityWidth);
  field("capacityHeight", seen.capacityHeight, before.capacityHeight);
  field("editHandle", seen.editHandle, before.editHandle);
  field("pixelSize", seen.pixelSize, before.pixelSize);
  return why;
}

}  // namespace

// Each read moves all later ones along, so adding, dropping or reordering a read gives stored
// inputs another meaning.
TrialCase DecodeCase(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  TrialCase c;
  c.pixelSize = DecodePixelSize(in);
  c.width = DecodeSize(in);
  c.height = DecodeSize(in);
  c.capacityWidth = c.width + DecodeSpare(in);
  c.capacityHeight = c.height + DecodeSpare(in);
  BreakContract(in, c);
  c.flipSwitch = DecodeSwitch(in, 80);
  // Only 16 of the 256 byte values go on to read a switch. This must be settled before the buffer
  // budget and the thread limit, which both depend on it.
  c.benchmarkSwitch = in.Byte() >= 240 ? DecodeSwitch(in, 0) : 0;
  // Runs before the bands are decoded, since they are aimed at the final sizes. Broken cases keep
  // their sizes; the TrialFrame constructor limits their buffers instead.
  if (WithinContract(c)) FitBudget(c);
  // Frames without bands take the flip path, or no path at all.
  const bool anyBands = in.Byte() >= 80;
  for (int i = 0; anyBands && i < 4; ++i) {
    // Bands 0 and 1 are measured against the height, 2 and 3 against the width.
    const bool rows = i < 2;
    c.bands[i] = DecodeBand(in, rows ? c.height : c.width,
                            rows ? c.capacityHeight : c.capacityWidth);
  }
  c.savingAnswer = DecodeSwitch(in, 160);
  const uint8_t runner = in.Byte();
  const int threadLimit = c.benchmarkSwitch != 0 ? kMaxTimedThreads : kMaxThreads;
  // Gives 1 to threadLimit once there is a runner: with a limit of 40, a byte of 24 means 25
  // threads and 40 means 1.
  c.threads = runner < 24 ? 0 : 1 + runner % threadLimit;
  const uint8_t placement = in.Byte();
  // Bit 0 picks the end and bits 1 to 6 the offset, 0 to 63: 0x0B means kStartOnPage with offset
  // 5.
  c.placement = placement & 1 ? GuardedBuffer::Placement::kStartOnPage
                              : GuardedBuffer::Placement::kEndOnPage;
  c.startOffset = placement >> 1 & 63;
  // Setting the low bit keeps the generator's state from being 0.
  c.seed = in.U32() | 1;
  c.moveBandsOnRefresh = in.Byte() & 1;
  c.orderSeed = in.U32();
  return c;
}

std::string Describe(const TrialCase& c) {
  std::ostringstream s;
  s << "frame " << c.width << " x " << c.height << " in " << c.capacityWidth << " x "
    << c.capacityHeight << ", pixelSize " << c.pixelSize << ", bands "
    << BandsText(c.bands) << ", flip " << c.flipSwitch << ", benchmark "
    << c.benchmarkSwitch << ", saving " << c.savingAnswer << ", threads " << c.threads
    << ", bands moved at refresh " << c.moveBandsOnRefresh;
  return s.str();
}

// One generator runs through the picture bytes and then the record's reserved words, so the same
// case always gives the same frame. Changing the fill order changes them all.
TrialFrame::TrialFrame(const TrialCase& trialCase, void* editHandle) : case_(trialCase) {
  const TrialCase& c = case_;
  // A record outside the contract may claim any capacity; the plug-in must
  // not touch its buffers at all, so they need not be that large.
  size_t bytes = BufferBytes(c.capacityWidth, c.capacityHeight, c.pixelSize);
  if (!WithinContract(c)) bytes = std::min(bytes, kMaxBufferBytes);
  const size_t stride =
      c.capacityWidth > 0 ? static_cast<size_t>(c.capacityWidth) * PixelBytes(c.pixelSize)
                          : 0;
  const size_t pictureBytes =
      c.width > 0 ? static_cast<size_t>(c.width) * PixelBytes(c.pixelSize) : 0;
  const size_t pictureRows = c.height > 0 ? static_cast<size_t>(c.height) : 0;

  uint32_t random = c.seed;
  for (int i = 0; i < 2; ++i) {
    buffers_[i] = std::make_unique<GuardedBuffer>(bytes, c.placement, c.startOffset);
    uint8_t* const data = buffers_[i]->data();
    // Relies on bytes being 0 whenever stride is 0, as start would otherwise never advance.
    for (size_t start = 0, row = 0; start < bytes; start += stride, ++row) {
      uint8_t* const line = data + start;
      // The last row can be short when the size was capped: 1048576 bytes at a stride of 1000 end
      // in a row of 576.
      const size_t lineBytes = std::min(stride, bytes - start);
      for (size_t byte = 0; byte < lineBytes; ++byte) {
        if (i == 1) {
          line[byte] = WorkFill(row, byte);
        } else if (row < pictureRows && byte < pictureBytes) {
          line[byte] = static_cast<uint8_t>(NextRandom(random) >> 24);
        } else {
          line[byte] = EditPadding(row, byte);
        }
      }
    }
  }

  record.reservedFlags = static_cast<int32_t>(NextRandom(random));
  for (int32_t& word : record.reservedBeforeHandle) {
    word = static_cast<int32_t>(NextRandom(random));
  }
  record.editImage = buffers_[0]->data();
  record.workImage = buffers_[1]->data();
  record.width = c.width;
  record.height = c.height;
  record.capacityWidth = c.capacityWidth;
  record.capacityHeight = c.capacityHeight;
  record.editHandle = editHandle;
  record.pixelSize = c.pixelSize;
}

// Sizes and image pointers come from the record rather than the case, because an earlier call may
// have exchanged the buffers. The bands come from the caller for the same reason: a call can
// change them.
void TrialFrame::Expect(const Bands& bands, bool hostRunner) {
  before_ = record;
  input_.bands = bands;
  input_.flipSwitch = case_.flipSwitch;
  input_.benchmarkSwitch = case_.benchmarkSwitch;
  input_.hostRunner = hostRunner;
  input_.savingAnswer = case_.savingAnswer;
  input_.width = record.width;
  input_.height = record.height;
  input_.capacityWidth = record.capacityWidth;
  input_.capacityHeight = record.capacityHeight;
  input_.pixelSize = record.pixelSize;
  input_.edit = Contents(record.editImage);
  input_.work = Contents(record.workImage);
  expected_ = Model(input_);
}

std::string TrialFrame::Check(const Observation& seen) const {
  const FrameOutcome& e = expected_;
  const size_t stride = input_.capacityWidth > 0
                            ? size_t(input_.capacityWidth) * PixelBytes(input_.pixelSize)
                            : 0;
  // The buffers are compared by their addresses before the call, so their contents are checked
  // independently of whether the record's pointers were exchanged correctly.
  const void* editNow = e.exchanged ? before_.workImage : before_.editImage;
  const void* workNow = e.exchanged ? before_.editImage : before_.workImage;
  // Every comparison is evaluated, and the order here decides which one is reported. A timed
  // caption is checked for its form only, as the model cannot know the time.
  const std::string checks[] = {
      CompareValue("result", seen.result, e.result),
      FencesIntact() ? "" : "a byte outside the buffers changed",
      CompareBytes("old edit buffer", Contents(before_.editImage), e.edit, stride),
      CompareBytes("old work buffer", Contents(before_.workImage), e.work, stride),
      CompareValue("width", seen.record.width, e.width),
      CompareValue("height", seen.record.height, e.height),
      seen.record.editImage == editNow ? "" : "editImage names the wrong buffer",
      seen.record.workImage == workNow ? "" : "workImage names the wrong buffer",
      CompareUnwrittenFields(seen.record, before_),
      CompareValue("band values", BandsText(seen.bands), BandsText(e.bands)),
      CompareValue("refreshes", seen.refreshes.size(), e.refreshes.size()),
      seen.refreshes == e.refreshes ? "" : "the controls differed at a refresh",
      CompareValue("runner calls", seen.runnerCalls, e.runnerCalls),
      CompareValue("QuerySaving calls", seen.querySavingCalls, e.querySavingCalls),
      e.captionSet ? (IsTimingCaption(seen.captionAfter)
                          ? ""
                          : "no timing caption: \"" + seen.captionAfter + "\"")
                   : CompareValue("caption", seen.captionAfter, seen.captionBefore),
  };
  for (const std::string& why : checks) {
    if (!why.empty()) return why;
  }
  return "";
}

// Copies the whole buffer, capacity padding included. A pointer to neither buffer gives an empty
// result.
Bytes TrialFrame::Contents(const void* image) const {
  const int which = Which(image);
  if (which < 0) return {};
  const uint8_t* data = buffers_[which]->data();
  return Bytes(data, data + buffers_[which]->size());
}

// Matches start addresses only. The index names the storage, not its role: after an exchange
// editImage is buffer 1.
int TrialFrame::Which(const void* image) const {
  for (int i = 0; i < 2; ++i) {
    if (image == buffers_[i]->data()) return i;
  }
  return -1;
}

bool TrialFrame::FencesIntact() const {
  return buffers_[0]->FillIntact() && buffers_[1]->FillIntact();
}

bool IsTimingCaption(const std::string& text) {
  const auto digits = [&text](size_t from, size_t to) {
    // The length test also protects the compare below, which would throw if it started past the
    // end of the text.
    if (from >= to || to > text.size()) return false;
    return std::all_of(text.begin() + from, text.begin() + to, [](char ch) {
      return std::isdigit(static_cast<unsigned char>(ch));
    });
  };
  const size_t point = text.find('.');
  // In "0.1234 sec" the point is at 1, the digits are 2 to 5 and the suffix starts at 6. ".1234
  // sec" fails for want of a digit before the point.
  return point != std::string::npos && digits(0, point) && digits(point + 1, point + 5) &&
         text.compare(point + 5, std::string::npos, " sec") == 0;
}

}  // namespace reference
