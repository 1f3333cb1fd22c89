/*
 * Converts the bytes through UTF-16 on Windows and directly with iconv elsewhere, giving a marker
 * string instead of an exception on failure.
 */
#include "tests/support/shift_jis.h"

#include <vector>

#if defined(_WIN32)
#include <windows.h>

std::string DecodeShiftJis(const std::string& bytes) {
  // With no output buffer this call only measures. The flag makes it fail on invalid bytes, so the
  // second call can do without it.
  const int wide = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(),
                                       static_cast<int>(bytes.size()), nullptr, 0);
  if (wide <= 0) return "<undecodable>";
  std::vector<wchar_t> text(wide);
  MultiByteToWideChar(932, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                      wide);
  const int narrow =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
  std::string utf8(narrow, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, &utf8[0], narrow, nullptr, nullptr);
  return utf8;
}

#else
#include <iconv.h>

std::string DecodeShiftJis(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<undecodable>";
  std::string in = bytes;
  // UTF-8 needs at most 4 bytes per character; the extra 4 keep the buffer non-empty for empty
  // input.
  std::vector<char> out(bytes.size() * 4 + 4);
  char* inPtr = &in[0];
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1) || inLeft != 0) return "<undecodable>";
  // iconv has moved outPtr just past the last byte it wrote.
  return std::string(out.data(), outPtr);
}
#endif
