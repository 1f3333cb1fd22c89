/*
 * Reroutes a loaded module's imports through small machine-code thunks that each bump a counter
 * and jump on to the real function. The constructor walks the import descriptors first, because
 * the layout of page_ depends on how many entries there are, and then patches the slots. Called()
 * finds the counters again from entries_.size(), so entries_ must stay as the constructor left it.
 * The destructor restores the slots before it frees page_, or calls would jump into released
 * memory.
 */
#include "tests/support/import_calls.h"

#include <windows.h>

#include <cstring>

namespace {

// lock inc dword [counter]; jmp dword [target]; padded to 16 bytes.
constexpr size_t kThunkBytes = 16;
// An import takes 16 + 4 + 4 = 24 bytes (thunk, counter, target), so this has room for 2730.
constexpr size_t kPageBytes = 65536;

template <typename T>
T* At(void* base, uint32_t rva) {
  return reinterpret_cast<T*>(static_cast<uint8_t*>(base) + rva);
}

// Both instructions take an absolute 32-bit address, written at offsets 3 and 9. The jump leaves
// the caller's stack as it was, so the target returns straight to the caller.
void WriteThunk(uint8_t* thunk, long* counter, uintptr_t* target) {
  const uint32_t counterAddress = reinterpret_cast<uintptr_t>(counter);
  const uint32_t targetAddress = reinterpret_cast<uintptr_t>(target);
  const uint8_t code[13] = {0xF0, 0xFF, 0x05, 0, 0, 0, 0, 0xFF, 0x25, 0, 0, 0, 0};
  std::memcpy(thunk, code, sizeof code);
  std::memcpy(thunk + 3, &counterAddress, 4);
  std::memcpy(thunk + 9, &targetAddress, 4);
}

void SetSlot(uintptr_t* slot, uintptr_t value) {
  DWORD old;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
  *slot = value;
  VirtualProtect(slot, sizeof *slot, old, &old);
}

}  // namespace

ImportCalls::ImportCalls(void* module) {
  const auto* dos = static_cast<IMAGE_DOS_HEADER*>(module);
  const auto* nt = At<IMAGE_NT_HEADERS32>(module, dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* dll = At<IMAGE_IMPORT_DESCRIPTOR>(module, imports.VirtualAddress);
       imports.Size != 0 && dll->Name != 0; ++dll) {
    const char* dllName = At<char>(module, dll->Name);
    auto* names = At<IMAGE_THUNK_DATA32>(module, dll->OriginalFirstThunk);
    auto* slots = At<uintptr_t>(module, dll->FirstThunk);
    // The loader has overwritten FirstThunk with addresses, so names come from the parallel
    // OriginalFirstThunk array.
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      std::string name = std::string(dllName) + "!";
      if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)) {
        name += "#" + std::to_string(IMAGE_ORDINAL32(names->u1.Ordinal));
      } else {
        name += At<IMAGE_IMPORT_BY_NAME>(module, names->u1.AddressOfData)->Name;
      }
      entries_.push_back({name, slots, *slots});
    }
  }
  page_ = static_cast<uint8_t*>(VirtualAlloc(
      nullptr, kPageBytes, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
  // VirtualAlloc zeroes the memory, so counts start at 0. With 3 imports the counters begin at
  // byte 48 and the targets at 60.
  long* counters = reinterpret_cast<long*>(page_ + entries_.size() * kThunkBytes);
  uintptr_t* targets = reinterpret_cast<uintptr_t*>(counters + entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    targets[i] = entries_[i].target;
    WriteThunk(page_ + i * kThunkBytes, &counters[i], &targets[i]);
    // Comes last, as a call may use the thunk at once.
    SetSlot(entries_[i].slot, reinterpret_cast<uintptr_t>(page_ + i * kThunkBytes));
  }
}

ImportCalls::~ImportCalls() {
  for (const Entry& entry : entries_) SetSlot(entry.slot, entry.target);
  VirtualFree(page_, 0, MEM_RELEASE);
}

std::map<std::string, long> ImportCalls::Called() const {
  const long* counters =
      reinterpret_cast<const long*>(page_ + entries_.size() * kThunkBytes);
  std::map<std::string, long> called;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (counters[i] != 0) called[entries_[i].name] = counters[i];
  }
  return called;
}
