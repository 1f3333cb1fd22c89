// A stand-in for the operating-system layer, for tests that link the filter
// directly: the clock answers from a script and every caption is recorded.
#ifndef BRISSEL_TESTS_SUPPORT_FAKE_OS_H
#define BRISSEL_TESTS_SUPPORT_FAKE_OS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fake_os {

struct Caption {
  void* window;
  std::string text;
};

struct State {
  std::vector<int32_t> ticks;         // answers of successive clock readings
  int clockReads = 0;                 // a reading past the script repeats its last
  std::function<void()> onClockRead;  // called at every reading
  std::vector<Caption> captions;
};

// The shared state; Reset() before each test.
State& Get();
void Reset();

}  // namespace fake_os

#endif  // BRISSEL_TESTS_SUPPORT_FAKE_OS_H
