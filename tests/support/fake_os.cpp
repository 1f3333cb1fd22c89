/*
 * Answers the filter's clock and caption calls from one shared State, which a test scripts
 * beforehand and reads afterwards; it persists between tests until Reset().
 */
#include "tests/support/fake_os.h"

#include "platform/os_calls.h"

namespace fake_os {

State& Get() {
  static State state;
  return state;
}

void Reset() { Get() = State(); }

}  // namespace fake_os

namespace brissel {
namespace os {

int32_t ElapsedClockTicks() {
  fake_os::State& state = fake_os::Get();
  // Runs before the answer is chosen, so the hook can still change the script for this very
  // reading.
  if (state.onClockRead) state.onClockRead();
  const int read = state.clockReads++;
  if (state.ticks.empty()) return 0;
  // With ticks {5, 9} successive readings give 5, 9, 9 and so on.
  return read < static_cast<int>(state.ticks.size()) ? state.ticks[read]
                                                     : state.ticks.back();
}

void SetWindowCaption(void* window, const char* text) {
  fake_os::Get().captions.push_back({window, text});
}

}  // namespace os
}  // namespace brissel
