// Decodes Shift_JIS (code page 932) text to UTF-8 with the platform's own
// converter, so that labels are checked against an independent decoder.
#ifndef BRISSEL_TESTS_SUPPORT_SHIFT_JIS_H
#define BRISSEL_TESTS_SUPPORT_SHIFT_JIS_H

#include <string>

// Returns the UTF-8 text, or "<undecodable>" when the bytes are not valid.
std::string DecodeShiftJis(const std::string& bytes);

#endif  // BRISSEL_TESTS_SUPPORT_SHIFT_JIS_H
