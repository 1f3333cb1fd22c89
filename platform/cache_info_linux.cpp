// The system's description of the caches: sysfs, read with plain system calls
// into stack buffers (no stdio, which would allocate).
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/cache_info.h"

namespace brissel {
namespace os {
namespace {

// Reads file `name` of cache index `index` of the first processor into
// `text`, terminated; false when it cannot be read.
bool ReadCacheFile(unsigned index, const char* name, char (&text)[32]) {
  char path[96] = "/sys/devices/system/cpu/cpu0/cache/index";
  size_t end = std::strlen(path);
  path[end++] = static_cast<char>('0' + index);
  path[end++] = '/';
  std::strncpy(path + end, name, sizeof path - end - 1);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return false;
  text[got] = '\0';
  return true;
}

// "32768K" or "8M" as bytes; 0 when it is neither.
size_t ParseSize(const char* text) {
  size_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
  if (*text == 'K') return value << 10;
  if (*text == 'M') return value << 20;
  return 0;
}

}  // namespace

size_t LastLevelCacheBytesFromSystem() {
  LastLevelChoice choice;
  for (unsigned index = 0; index < 10; ++index) {
    char type[32], levelText[32], sizeText[32];
    if (!ReadCacheFile(index, "type", type)) break;
    if (std::strncmp(type, "Instruction", 11) == 0) continue;
    if (!ReadCacheFile(index, "level", levelText) ||
        !ReadCacheFile(index, "size", sizeText)) {
      continue;
    }
    choice.Offer(static_cast<unsigned>(levelText[0] - '0'), ParseSize(sizeText));
  }
  return choice.bytes;
}

}  // namespace os
}  // namespace brissel
