// The first frames after loading, as the host's threads run them: the
// plug-in file may call only what the filter itself needs (the clock and
// the window caption while timing), so that it allocates nothing and
// creates no synchronisation object, through any runtime, on those threads.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "devhost/filter_host.h"
#include "devhost/plugin_library.h"
#include "tests/support/import_calls.h"
#include "tests/support/test_frame.h"

namespace {

class FirstFrameTest : public testing::TestWithParam<int> {};

TEST_P(FirstFrameTest, CallsNothingButTheClockAndTheCaption) {
  std::string error;
  auto plugin = devhost::PluginLibrary::Open(devhost::PluginBesideProgram(), &error);
  ASSERT_NE(plugin, nullptr) << error;
  // The host and its worker threads exist before the file is watched.
  devhost::FilterHost banded(*plugin->Descriptor(), {GetParam(), 0});
  banded.SetBands({3, 2, -1, 4});
  TestFrame composed({33, 17, 48, 24, 2}, banded.editHandle());
  devhost::FilterHost timed(*plugin->Descriptor(), {GetParam(), 1});
  TestFrame flipped({31, 9, 31, 9, 6}, timed.editHandle());

  std::map<std::string, long> called;
  {
    const ImportCalls watch(plugin->handle());
    banded.Process(&composed.record);
    timed.Process(&flipped.record);
    called = watch.Called();
  }

  const std::map<std::string, long> expected = {{"msvcrt.dll!clock", 2},
                                                {"USER32.dll!SetWindowTextA", 1}};
  EXPECT_EQ(called, expected);
  EXPECT_EQ(composed.record.height, 17 + 3 + 2);
  EXPECT_EQ(flipped.Image(0), ExpectedFlip(flipped.initial[0], flipped.shape()));
}

INSTANTIATE_TEST_SUITE_P(Threads, FirstFrameTest, testing::Values(1, 4));

}  // namespace
