// The 32-bit host may call in on a stack aligned to 4 bytes only. Every
// entry must then still run its SSE2 and AVX2 code and its formatting of
// doubles without faulting.
#include <gtest/gtest.h>

#if defined(__i386__)

#include "devhost/filter_host.h"
#include "tests/plugin/plugin_fixture.h"
#include "tests/support/test_frame.h"

namespace {

// Calls entry(instance, frame) with the stack pointer `offset` bytes past a
// 16-byte boundary at the call instruction's return-address push.
int CallWithStackOffset(ProcessEntry entry, FilterInstance* instance, FrameRecord* frame,
                        int offset) {
  // Fixed registers: eax carries the entry in and the result out; ecx and edx
  // are the callee's to destroy, so they carry arguments in only.
  uintptr_t eax = reinterpret_cast<uintptr_t>(entry);
  void* ecx = instance;
  void* edx = frame;
  asm volatile(
      "mov %%esp, %%esi\n\t"
      "and $-16, %%esp\n\t"
      "sub %%edi, %%esp\n\t"
      "sub $8, %%esp\n\t"
      "push %%edx\n\t"
      "push %%ecx\n\t"
      "call *%%eax\n\t"
      "mov %%esi, %%esp\n\t"
      : "+a"(eax), "+c"(ecx), "+d"(edx)
      : "D"(offset)
      : "esi", "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6",
        "xmm7");
  return static_cast<int>(eax);
}

class StackAlignmentTest : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(StackAlignmentTest, EntryRunsOnAMisalignedStack) {
  const auto [offset, threads] = GetParam();
  for (const Bands& bands : {Bands{0, 0, 0, 0}, Bands{3, 1, 4, -2}}) {
    devhost::FilterHost host(PluginDescriptor(), {threads, 1});
    host.SetBands(bands);
    const FrameShape shape = {67, 9, 70, 14, 2};
    TestFrame frame(shape, host.editHandle());
    EXPECT_EQ(1, CallWithStackOffset(PluginDescriptor().processEntry, host.instance(),
                                     &frame.record, offset));
    EXPECT_NE(host.WindowTitle().find(" sec"), std::string::npos);
    EXPECT_TRUE(frame.GuardsIntact());
  }
}

INSTANTIATE_TEST_SUITE_P(Offsets, StackAlignmentTest,
                         testing::Combine(testing::Values(0, 4, 8, 12),
                                          testing::Values(0, 3)));

}  // namespace

#endif  // __i386__
