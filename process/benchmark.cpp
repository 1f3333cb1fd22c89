#include "process/benchmark.h"

#include "platform/os_calls.h"

namespace brissel {
namespace {

// Writes the decimal digits of `value` backwards, ending just before `end`;
// returns where they start.
char* DigitsBefore(char* end, uint32_t value) {
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

}  // namespace

// Whole integers only, so that no floating-point state of the calling thread
// (unmasked exceptions, precision, rounding) can trap or change the text.
// ticks / 1000 has at most three decimals, so rounding it to four, as
// "%.4f" does, always ends in 0 and never carries.
void FormatBenchmarkCaption(int32_t ticks, char (&caption)[kBenchmarkCaptionSize]) {
  const uint32_t magnitude =
      ticks < 0 ? 0u - static_cast<uint32_t>(ticks) : static_cast<uint32_t>(ticks);
  char digits[16];
  char* const end = digits + sizeof digits;
  char* const fraction = DigitsBefore(end, magnitude % 1000 + 1000) + 1;
  char* const whole = DigitsBefore(fraction, magnitude / 1000);
  char* out = caption;
  if (ticks < 0) *out++ = '-';
  for (const char* p = whole; p != end; ++p) {
    if (p == fraction) *out++ = '.';
    *out++ = *p;
  }
  for (const char* p = "0 sec"; *p != '\0'; ++p) *out++ = *p;
  *out = '\0';
}

void RunBenchmark(RowRunner runner, RowWorker routine, FilterInstance* instance,
                  FrameRecord* frame) {
  // Timing during an export would only slow the export down.
  if (instance->services->QuerySaving(frame->editHandle) != 0) return;

  const int32_t start = os::ElapsedClockTicks();
  for (int run = 0; run < kBenchmarkRuns; ++run) {
    runner(routine, instance, frame);
  }
  const int32_t end = os::ElapsedClockTicks();

  // Ticks are milliseconds; the difference is taken in 32 bits so that a
  // clock that wraps between the readings still gives the elapsed time.
  const int32_t ticks =
      static_cast<int32_t>(static_cast<uint32_t>(end) - static_cast<uint32_t>(start));
  char caption[kBenchmarkCaptionSize];
  FormatBenchmarkCaption(ticks, caption);
  os::SetWindowCaption(instance->window, caption);
}

}  // namespace brissel
