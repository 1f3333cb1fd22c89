// Fuzzes the processing entry that the filter's descriptor names. Each input
// becomes one frame (see DecodeCase), handed over by a host of the fuzzer's
// own, and everything the host can see afterwards is held against the
// reference model; a flipped frame is also run a second time, which must
// restore it. Any disagreement prints the case and aborts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/frame_trial.h"
#include "host/descriptor.h"
#include "platform/linux_window.h"

extern "C" FilterDescriptor* BRISSEL_CALL GetFilterTable();
extern "C" FilterDescriptor* BRISSEL_CALL GetFilterTableYUY2();

namespace {

using reference::Bands;
using reference::Bytes;
using reference::FrameOutcome;
using reference::Observation;
using reference::Path;
using reference::RowSpan;
using reference::TrialCase;
using reference::TrialFrame;

// Words the filter never writes carry these bytes, and band storage that
// the host gave up at a refresh carries this word.
constexpr uint8_t kUntouchedByte = 0x5E;
constexpr int32_t kUntouchedWord = 0x5EEDF00D;
const char kCaptionBefore[] = "untouched";

// Per-call checks of a run copy the buffers after every slice; above this
// many bytes times threads only the whole run is checked.
constexpr size_t kSliceCheckBudget = 1u << 18;

[[noreturn]] void Fail(const TrialCase& c, const std::string& why) {
  std::fprintf(stderr, "disagreement with the model: %s\n  %s\n", why.c_str(),
               reference::Describe(c).c_str());
  std::abort();
}

uint32_t Next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// The host around one frame. Its services count their calls and check what
// they are handed; its runner calls the slices of each run one after
// another on this thread, in a new scrambled order every run.
class FuzzHost {
 public:
  FuzzHost(const TrialCase& c, TrialFrame& frame) : case_(c), frame_(frame) {
    std::memset(&services_, kUntouchedByte, sizeof services_);
    std::memset(&instance_, kUntouchedByte, sizeof instance_);
    for (Bands& slot : bandSlots_) slot.fill(kUntouchedWord);
    bandSlots_[0] = c.bands;
    switches_[0] = c.flipSwitch;
    switches_[1] = c.benchmarkSwitch;
    std::strcpy(window_.title, kCaptionBefore);

    services_.QuerySaving = &FuzzHost::QuerySaving;
    services_.RefreshFilterWindow = &FuzzHost::RefreshFilterWindow;
    services_.ParallelRunner = c.threads > 0 ? &FuzzHost::ParallelRunner : nullptr;
    instance_.bandValues = bandSlots_[0].data();
    instance_.switchValues = switches_;
    instance_.services = &services_;
    instance_.window = &window_;
    std::memcpy(&instanceBefore_, &instance_, sizeof instance_);
    std::memcpy(&servicesBefore_, &services_, sizeof services_);
    order_ = c.orderSeed;
  }

  Bands bands() const { return Current(); }
  bool hostRunner() const { return case_.threads > 0; }

  // One call of the processing entry, and what the host saw of it. Fails
  // at once on anything the host itself can tell is wrong.
  Observation Process(ProcessEntry entry) {
    seen_ = Observation();
    seen_.captionBefore = window_.title;
    firstRun_ = true;
    active_ = this;
    seen_.result = entry(&instance_, &frame_.record);
    active_ = nullptr;
    seen_.record = frame_.record;
    seen_.bands = Current();
    seen_.captionAfter = window_.title;
    CheckUnwritten();
    return seen_;
  }

 private:
  Bands Current() const {
    Bands b;
    std::copy(instance_.bandValues, instance_.bandValues + 4, b.begin());
    return b;
  }

  static int BRISSEL_CALL QuerySaving(void* editHandle) {
    FuzzHost& host = *active_;
    if (editHandle != host.frame_.record.editHandle)
      Fail(host.case_, "QuerySaving got another handle");
    ++host.seen_.querySavingCalls;
    return host.case_.savingAnswer;
  }

  // Records the controls; when the case asks for it, moves them to new storage
  // and spoils the old, so that a filter holding on to the old pointer shows.
  static int BRISSEL_CALL RefreshFilterWindow(FilterInstance* instance) {
    FuzzHost& host = *active_;
    if (instance != &host.instance_) Fail(host.case_, "refresh of another instance");
    host.seen_.refreshes.push_back(host.Current());
    if (host.case_.moveBandsOnRefresh && host.slot_ + 1 < kBandSlots) {
      Bands& old = host.bandSlots_[host.slot_];
      Bands& moved = host.bandSlots_[++host.slot_];
      moved = old;
      old.fill(kUntouchedWord);
      host.instance_.bandValues = moved.data();
    }
    return 1;
  }

  static int BRISSEL_CALL ParallelRunner(RowWorker routine, FilterInstance* instance,
                                         FrameRecord* frame) {
    FuzzHost& host = *active_;
    if (instance != &host.instance_ || frame != &host.frame_.record) {
      Fail(host.case_, "the runner got other records");
    }
    ++host.seen_.runnerCalls;
    host.RunScrambled(routine);
    return 1;
  }

  void RunScrambled(RowWorker routine) {
    const int count = case_.threads;
    int order[reference::kMaxThreads];
    for (int i = 0; i < count; ++i) order[i] = i;
    for (int i = count - 1; i > 0; --i)
      std::swap(order[i], order[Next(order_) % (i + 1)]);

    const bool checkSlices = firstRun_ && frame_.expected().path != Path::kNone &&
                             frame_.input().edit.size() * count <= kSliceCheckBudget;
    firstRun_ = false;
    std::vector<bool> written(checkSlices ? RowsOf(frame_.input()) : 0);
    for (int i = 0; i < count; ++i) {
      routine(order[i], count, &instance_, &frame_.record);
      if (checkSlices) CheckSlice(order[i], count, written);
    }
  }

  static size_t RowsOf(const reference::FrameInput& in) {
    return in.capacityHeight > 0 ? static_cast<size_t>(in.capacityHeight) : 0;
  }

  // After each call of the first run: the rows of the slices called so far
  // hold their final bytes, every other row still holds what it held.
  void CheckSlice(int index, int count, std::vector<bool>& written) {
    const reference::FrameInput& in = frame_.input();
    const FrameOutcome& out = frame_.expected();
    if (written.empty()) return;
    for (const RowSpan& span : reference::RowsOfThread(in, out, index, count)) {
      for (int32_t row = span.begin; row < span.end; ++row) written[row] = true;
    }
    const bool bandPath = out.path == Path::kBands;
    const Bytes& target = bandPath ? out.work : out.edit;
    const Bytes& targetBefore = bandPath ? in.work : in.edit;
    const Bytes& other = bandPath ? in.edit : in.work;
    const Bytes now =
        frame_.Contents(bandPath ? frame_.record.workImage : frame_.record.editImage);
    const Bytes otherNow =
        frame_.Contents(bandPath ? frame_.record.editImage : frame_.record.workImage);
    if (otherNow != other) Fail(case_, "a slice wrote the buffer it only reads");
    const size_t stride = now.size() / written.size();
    for (size_t row = 0; row < written.size(); ++row) {
      const Bytes& want = written[row] ? target : targetBefore;
      if (!std::equal(now.begin() + row * stride, now.begin() + (row + 1) * stride,
                      want.begin() + row * stride)) {
        Fail(case_, "after slice " + std::to_string(index) + " of " +
                        std::to_string(count) + ", row " + std::to_string(row) +
                        (written[row] ? " lacks its bytes" : " was written out of turn"));
      }
    }
  }

  // The filter writes no field of the instance or the service table, only
  // the band values, and never band storage that the host gave up.
  void CheckUnwritten() const {
    FilterInstance expected;
    std::memcpy(&expected, &instanceBefore_, sizeof expected);
    expected.bandValues = instance_.bandValues;
    if (std::memcmp(&expected, &instance_, sizeof instance_) != 0) {
      Fail(case_, "a field of the instance changed");
    }
    if (std::memcmp(&servicesBefore_, &services_, sizeof services_) != 0) {
      Fail(case_, "the service table changed");
    }
    if (switches_[0] != case_.flipSwitch || switches_[1] != case_.benchmarkSwitch) {
      Fail(case_, "a switch value changed");
    }
    for (int i = 0; i < kBandSlots; ++i) {
      if (i == slot_) continue;
      for (int32_t v : bandSlots_[i]) {
        if (v != kUntouchedWord)
          Fail(case_, "band storage given up at a refresh was written");
      }
    }
  }

  // Four refreshes at most, so five places for the band values.
  static constexpr int kBandSlots = 5;
  static FuzzHost* active_;

  const TrialCase& case_;
  TrialFrame& frame_;
  HostServices services_;
  HostServices servicesBefore_;
  FilterInstance instance_;
  FilterInstance instanceBefore_;
  Bands bandSlots_[kBandSlots];
  int slot_ = 0;
  int32_t switches_[2];
  LinuxWindow window_;
  uint32_t order_;
  bool firstRun_ = true;
  Observation seen_;
};

FuzzHost* FuzzHost::active_ = nullptr;

ProcessEntry Entry() {
  FilterDescriptor* yc = GetFilterTable();
  if (yc != GetFilterTableYUY2() || yc->processEntry == nullptr) std::abort();
  return yc->processEntry;
}

void CheckCall(const TrialCase& c, TrialFrame& frame, FuzzHost& host) {
  frame.Expect(host.bands(), host.hostRunner());
  const Observation seen = host.Process(Entry());
  const std::string why = frame.Check(seen);
  if (!why.empty()) Fail(c, why);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TrialCase c = reference::DecodeCase(data, size);
  int editHandle = 0;
  TrialFrame frame(c, &editHandle);
  FuzzHost host(c, frame);

  CheckCall(c, frame, host);
  if (frame.expected().path == Path::kFlip) {
    const Bytes original = frame.input().edit;
    CheckCall(c, frame, host);
    if (frame.Contents(frame.record.editImage) != original) {
      Fail(c, "a second flip did not restore the frame");
    }
  }
  return 0;
}
