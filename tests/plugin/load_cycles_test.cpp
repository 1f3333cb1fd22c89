// The plug-in file loaded and unloaded again and again in one process, as a
// host that rescans its plug-ins does: each cycle must give back everything
// it took, TLS indexes and memory alike.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "devhost/plugin_library.h"
#include "host/descriptor.h"

namespace {

// Cycles of the suite; BRISSEL_LOAD_CYCLES sets another count for a long run.
int CycleCount() {
  const char* count = std::getenv("BRISSEL_LOAD_CYCLES");
  return count != nullptr ? std::atoi(count) : 3000;
}

DWORD FirstFreeTlsIndex() {
  const DWORD index = TlsAlloc();
  TlsFree(index);
  return index;
}

SIZE_T WorkingSet() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.WorkingSetSize;
}

int BRISSEL_CALL NotSaving(void*) { return 0; }
int BRISSEL_CALL Refreshed(FilterInstance*) { return 1; }

// Load, descriptor, one banded and flipped frame on this thread, unload.
bool OneCycle(const std::string& path) {
  static uint8_t images[2][64 * 48 * 3];
  int32_t bands[4] = {4, 3, 2, 6};
  int32_t switches[2] = {1, 0};
  HostServices services = {};
  services.QuerySaving = NotSaving;
  services.RefreshFilterWindow = Refreshed;
  FilterInstance instance = {};
  instance.bandValues = bands;
  instance.switchValues = switches;
  instance.services = &services;
  FrameRecord frame = {};
  frame.editImage = images[0];
  frame.workImage = images[1];
  frame.width = 40;
  frame.height = 30;
  frame.capacityWidth = 64;
  frame.capacityHeight = 48;
  frame.pixelSize = 2;

  std::string error;
  auto plugin = devhost::PluginLibrary::Open(path, &error);
  if (plugin == nullptr) return false;
  return plugin->Descriptor()->processEntry(&instance, &frame) == 1 && frame.height == 37;
}

TEST(LoadCyclesTest, EveryCycleGivesBackItsTlsAndMemory) {
  const std::string path = devhost::PluginBesideProgram();
  for (int cycle = 0; cycle < 50; ++cycle) ASSERT_TRUE(OneCycle(path));
  const DWORD tlsIndex = FirstFreeTlsIndex();
  const SIZE_T workingSet = WorkingSet();

  const int cycles = CycleCount();
  const auto start = std::chrono::steady_clock::now();
  for (int cycle = 0; cycle < cycles; ++cycle) {
    ASSERT_TRUE(OneCycle(path)) << "cycle " << cycle;
  }
  const std::chrono::duration<double, std::micro> took =
      std::chrono::steady_clock::now() - start;

  const long growth = static_cast<long>(WorkingSet()) - static_cast<long>(workingSet);
  std::printf(
      "%d cycles, %.1f us a cycle; first free TLS index %lu, then %lu; "
      "working set %lu KiB, grew %ld bytes\n",
      cycles, took.count() / cycles, tlsIndex, FirstFreeTlsIndex(),
      static_cast<unsigned long>(workingSet / 1024), growth);
  EXPECT_EQ(FirstFreeTlsIndex(), tlsIndex);
  EXPECT_LE(growth, 64 * 1024);
}

}  // namespace
