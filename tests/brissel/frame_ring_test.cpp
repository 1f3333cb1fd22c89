#include "tools/brissel/pipeline/frame_ring.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using brissel::tool::FrameRing;

// Many more items than slots pass between two threads in order, and the
// producer never holds more than the ring's slots.
TEST(FrameRing, HandsEveryItemOnInOrderThroughFewSlots) {
  FrameRing<int> ring(3);
  constexpr int kItems = 2000;
  std::thread producer([&ring] {
    for (int i = 0; i < kItems; ++i) {
      int* slot = ring.TakeEmpty();
      ASSERT_NE(slot, nullptr);
      *slot = i;
      ring.HandOn(slot);
    }
    ring.Finish();
  });
  std::vector<int> seen;
  while (int* slot = ring.TakeFilled()) {
    seen.push_back(*slot);
    ring.GiveBack(slot);
  }
  producer.join();
  ASSERT_EQ(seen.size(), static_cast<size_t>(kItems));
  for (int i = 0; i < kItems; ++i) ASSERT_EQ(seen[i], i);
}

// A consumer that stops releases a producer waiting for a slot.
TEST(FrameRing, StopReleasesAProducerWaitingForASlot) {
  FrameRing<int> ring(2);
  std::thread producer([&ring] {
    while (int* slot = ring.TakeEmpty()) ring.HandOn(slot);
    ring.Finish();
  });
  ASSERT_NE(ring.TakeFilled(), nullptr);
  ring.Stop();
  producer.join();
}

// Three frames in flight, fewer once they would pass a quarter GiB, and
// never none.
TEST(FramesInFlight, AreThreeOrWhatFitsTheBudget) {
  using brissel::tool::FramesInFlight;
  EXPECT_EQ(FramesInFlight(3110400), 3u);  // 1920x1080 4:2:0
  EXPECT_EQ(FramesInFlight(size_t{100} << 20), 2u);
  EXPECT_EQ(FramesInFlight(size_t{384} << 20), 1u);  // 16384x16384 4:2:0
}

}  // namespace
