/*
 * Maps each buffer as a run of readable pages between two inaccessible ones and sets it against
 * either end of that run. An access that reaches a fence faults at once, while a write that stays
 * in the readable rest is found only when FillIntact is called.
 */
#include "fuzz/guarded_buffer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace reference {
namespace {

// Readable bytes kept between a fence and the buffer on its other side, so
// that a stray write just past the buffer lands in the fill and shows.
constexpr size_t kFillMargin = 64;

[[noreturn]] void OutOfMemory(size_t bytes) {
  std::fprintf(stderr, "guarded buffer: cannot map %zu bytes\n", bytes);
  std::abort();
}

#if defined(_WIN32)
size_t PageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}
uint8_t* MapReadWrite(size_t bytes) {
  void* p = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (p == nullptr) OutOfMemory(bytes);
  return static_cast<uint8_t*>(p);
}
void Fence(uint8_t* page, size_t bytes) {
  // VirtualProtect fails without a place to store the old protection.
  DWORD old;
  VirtualProtect(page, bytes, PAGE_NOACCESS, &old);
}
// MEM_RELEASE requires a size of 0 and the address VirtualAlloc returned.
void Unmap(uint8_t* base, size_t) { VirtualFree(base, 0, MEM_RELEASE); }
#else
size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
uint8_t* MapReadWrite(size_t bytes) {
  void* p =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) OutOfMemory(bytes);
  return static_cast<uint8_t*>(p);
}
void Fence(uint8_t* page, size_t bytes) { mprotect(page, bytes, PROT_NONE); }
void Unmap(uint8_t* base, size_t bytes) { munmap(base, bytes); }
#endif

}  // namespace

GuardedBuffer::GuardedBuffer(size_t bytes, Placement placement, size_t startOffset)
    : page_(PageSize()), bytes_(bytes) {
  // With 4096-byte pages, 100 bytes at offset 0 need 164, so one page is readable and three are
  // mapped; kEndOnPage puts the data at 3996.
  const size_t needed = bytes + startOffset + kFillMargin;
  readableBytes_ = (needed + page_ - 1) / page_ * page_;
  mapped_ = readableBytes_ + 2 * page_;
  base_ = MapReadWrite(mapped_);
  readable_ = base_ + page_;
  Fence(base_, page_);
  Fence(readable_ + readableBytes_, page_);
  // Covers the buffer too, so its bytes hold the fill until the caller writes them.
  std::fill_n(readable_, readableBytes_, kGuardFill);
  data_ = placement == Placement::kEndOnPage ? readable_ + readableBytes_ - bytes
                                             : readable_ + startOffset;
}

GuardedBuffer::~GuardedBuffer() { Unmap(base_, mapped_); }

bool GuardedBuffer::FillIntact() const {
  const auto filled = [](const uint8_t* from, const uint8_t* to) {
    return std::all_of(from, to, [](uint8_t b) { return b == kGuardFill; });
  };
  // Either range may be empty, as the second is with kEndOnPage.
  return filled(readable_, data_) && filled(data_ + bytes_, readable_ + readableBytes_);
}

}  // namespace reference
