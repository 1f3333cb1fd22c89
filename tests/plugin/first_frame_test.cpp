// The first frames after loading, as the host's threads run them: the
// plug-in file may call only what the filter itself needs (the clock and
// the window caption while timing, and where the processor describes no
// cache, the look-up of the system's description), so that it allocates
// nothing and creates no synchronisation object, through any runtime, on
// those threads.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "devhost/filter_host.h"
#include "devhost/plugin_library.h"
#include "tests/support/import_calls.h"
#include "tests/support/test_frame.h"

namespace {

using Calls = std::map<std::string, long>;

const Calls kTimedFrameCalls = {{"msvcrt.dll!clock", 2},
                                {"USER32.dll!SetWindowTextA", 1}};

// The test build of the file whose processor describes no cache.
std::string PluginWithoutProcessorCaches() {
  std::string path = devhost::PluginBesideProgram();
  return path.insert(path.rfind('.'), "-nocache");
}

// One banded frame and one timed flip, through the file loaded afresh, at a
// thread count; holds what the frames made and returns what they called.
class FirstFrames {
 public:
  FirstFrames(const std::string& path, int threads) {
    std::string error;
    plugin_ = devhost::PluginLibrary::Open(path, &error);
    EXPECT_NE(plugin_, nullptr) << error;
    if (plugin_ == nullptr) return;
    // The host and its worker threads exist before the file is watched.
    banded_ = std::make_unique<devhost::FilterHost>(*plugin_->Descriptor(),
                                                    devhost::HostSettings{threads, 0});
    banded_->SetBands({3, 2, -1, 4});
    timed_ = std::make_unique<devhost::FilterHost>(*plugin_->Descriptor(),
                                                   devhost::HostSettings{threads, 1});
  }
  bool loaded() const { return plugin_ != nullptr; }

  Calls Run() {
    TestFrame composed({33, 17, 48, 24, 2}, banded_->editHandle());
    TestFrame flipped({31, 9, 31, 9, 6}, timed_->editHandle());
    Calls called;
    {
      const ImportCalls watch(plugin_->handle());
      banded_->Process(&composed.record);
      timed_->Process(&flipped.record);
      called = watch.Called();
    }
    EXPECT_EQ(composed.record.height, 17 + 3 + 2);
    EXPECT_EQ(flipped.Image(0), ExpectedFlip(flipped.initial[0], flipped.shape()));
    return called;
  }

 private:
  std::unique_ptr<devhost::PluginLibrary> plugin_;
  std::unique_ptr<devhost::FilterHost> banded_;
  std::unique_ptr<devhost::FilterHost> timed_;
};

class FirstFrameTest : public testing::TestWithParam<int> {};

TEST_P(FirstFrameTest, CallsNothingButTheClockAndTheCaption) {
  FirstFrames frames(devhost::PluginBesideProgram(), GetParam());
  ASSERT_TRUE(frames.loaded());
  EXPECT_EQ(frames.Run(), kTimedFrameCalls);
}

// The first band frame asks for the cache's size; every thread that asks
// before the first answer is kept looks the system's call up once, and
// later frames keep that answer.
TEST_P(FirstFrameTest, LooksUpTheSystemsCacheCallWhereTheProcessorGivesNone) {
  const int threads = GetParam();
  FirstFrames frames(PluginWithoutProcessorCaches(), threads);
  ASSERT_TRUE(frames.loaded());
  Calls called = frames.Run();
  const long lookups = called["KERNEL32.dll!GetModuleHandleA"];
  EXPECT_GE(lookups, 1);
  EXPECT_LE(lookups, threads);
  EXPECT_EQ(called["KERNEL32.dll!GetProcAddress"], lookups);
  called.erase("KERNEL32.dll!GetModuleHandleA");
  called.erase("KERNEL32.dll!GetProcAddress");
  EXPECT_EQ(called, kTimedFrameCalls);

  EXPECT_EQ(frames.Run(), kTimedFrameCalls);
}

INSTANTIATE_TEST_SUITE_P(Threads, FirstFrameTest, testing::Values(1, 4));

}  // namespace
