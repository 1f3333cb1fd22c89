// A small ring of frames between two threads: the producer takes an empty
// slot, fills it and hands it on; the consumer takes filled slots in order
// and gives them back. Memory stays the ring's slots whatever the clip's
// length, and each side waits only when the ring is full or empty.
#ifndef BRISSEL_TOOLS_BRISSEL_PIPELINE_FRAME_RING_H
#define BRISSEL_TOOLS_BRISSEL_PIPELINE_FRAME_RING_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "tools/brissel/formats/planar_frame.h"

namespace brissel::tool {

template <typename Slot>
class FrameRing {
 public:
  explicit FrameRing(size_t slots) : slots_(slots) {
    for (Slot& slot : slots_) empty_.push_back(&slot);
  }

  // Producer: an empty slot, or null once the consumer has stopped.
  Slot* TakeEmpty() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || !empty_.empty(); });
    if (stopped_) return nullptr;
    Slot* slot = empty_.front();
    empty_.pop_front();
    return slot;
  }
  void HandOn(Slot* slot) { Put(&filled_, slot); }
  // Producer: nothing follows the slots handed on.
  void Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    changed_.notify_all();
  }

  // Consumer: the next filled slot, or null once the producer has finished
  // and every slot it handed on was taken, or once the ring was stopped.
  Slot* TakeFilled() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return finished_ || stopped_ || !filled_.empty(); });
    if (stopped_ || filled_.empty()) return nullptr;
    Slot* slot = filled_.front();
    filled_.pop_front();
    return slot;
  }
  void GiveBack(Slot* slot) { Put(&empty_, slot); }
  // Takes no more: a producer waiting for a slot gets null, and so does
  // a consumer waiting for a frame. Any thread may call it.
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  void Put(std::deque<Slot*>* queue, Slot* slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue->push_back(slot);
    changed_.notify_all();
  }

  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Slot*> empty_;
  std::deque<Slot*> filled_;
  bool finished_ = false;
  bool stopped_ = false;
};

// Slots for a ring of frames of `frameBytes`: three, enough to ride out an
// uneven source or reader at the other end of a pipe, or as many as fit a
// quarter of a GiB, at least one, so that huge frames stay within a 32-bit
// process beside the host's buffers.
inline size_t FramesInFlight(size_t frameBytes) {
  constexpr size_t kMost = 3;
  constexpr size_t kBudget = size_t{256} << 20;
  const size_t fit = frameBytes > 0 ? kBudget / frameBytes : kMost;
  return fit < 1 ? 1 : fit > kMost ? kMost : fit;
}

// A frame with the tags of its FRAME line, as a ring carries it.
struct TaggedFrame {
  PlanarFrame picture;
  std::string tags;
};

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_PIPELINE_FRAME_RING_H
