// Each kernel set against the C reference over every run length from 0 to
// 300 bytes, and a few longer ones, at every start offset from 0 to 63 of
// each pointer.
// Both sides work on identical sentinel-padded buffers, which are then
// compared whole: a kernel must leave every byte the reference leaves,
// inside the run and around it.
#include "pixel/row_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using brissel::RowKernels;

constexpr size_t kMaxOffset = 63;
constexpr size_t kGuard = 64;

// Run lengths in bytes: every one up to 300, where the vector kernels change
// from one piece size to the next, then odd and even lengths of many whole
// lines, either side of 4 KiB, where the plain copy and fill become string
// moves, one past two pages, and one past 64 KiB, longer than any row.
std::vector<size_t> RunLengths() {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (const size_t n : {2045, 2046, 2047, 2048, 2049, 2050, 2051, 2052, 2110, 4094, 4096,
                         8197, 8198, 65538}) {
    lengths.push_back(n);
  }
  return lengths;
}

// A buffer of seeded bytes around a run area of `runBytes` plus the offsets.
// Its storage is 64-byte aligned, so an offset is also the distance from a
// cache-line boundary.
class Buffer {
 public:
  Buffer(uint32_t seed, size_t runBytes)
      : bytes_(kGuard + kMaxOffset + runBytes + kGuard), storage_(bytes_ + 64) {
    std::mt19937 random(seed);
    for (uint8_t& b : storage_) b = static_cast<uint8_t>(random());
    const uintptr_t raw = reinterpret_cast<uintptr_t>(storage_.data());
    base_ = storage_.data() + ((64 - raw % 64) % 64);
  }
  // The start of a run `offset` bytes past the aligned start of the run area.
  uint8_t* At(size_t offset) { return base_ + kGuard + offset; }
  // Copies the first `used` bytes (guards and run area) of the other buffer.
  void CopyFrom(const Buffer& other, size_t used) {
    std::memcpy(base_, other.base_, used);
  }
  // The first byte of the first `used` at which the two buffers differ, as
  // an offset into the run area, or -1.
  long FirstDifference(const Buffer& other, size_t used) const {
    if (std::memcmp(base_, other.base_, used) == 0) return -1;
    for (size_t i = 0; i < used; ++i) {
      if (base_[i] != other.base_[i]) {
        return static_cast<long>(i) - static_cast<long>(kGuard);
      }
    }
    return -1;
  }

 private:
  size_t bytes_;
  std::vector<uint8_t> storage_;
  uint8_t* base_;
};

// Bytes of a buffer a case of n bytes at any offset can touch, guards
// included: what each case copies and compares.
size_t UsedBytes(size_t n) { return kGuard + kMaxOffset + n + kGuard; }

std::string Case(const char* kernel, const std::string& where, size_t n) {
  return std::string(kernel) + " " + where + ", " + std::to_string(n) +
         " bytes: first wrong byte at run-area offset ";
}

// Runs a two-buffer kernel and its reference on fresh copies of the same
// pair of buffers for every pair of offsets and every length, and reports
// the first case whose bytes differ.
template <typename Run>
void HoldPairAgainstReference(const char* kernel, Run run) {
  const std::vector<size_t> lengths = RunLengths();
  const size_t longest = *std::max_element(lengths.begin(), lengths.end());
  const Buffer pristineA(1, longest), pristineB(2, longest);
  Buffer a(0, longest), b(0, longest), refA(0, longest), refB(0, longest);
  for (size_t offA = 0; offA <= kMaxOffset; ++offA) {
    for (size_t offB = 0; offB <= kMaxOffset; ++offB) {
      for (const size_t n : lengths) {
        const size_t used = UsedBytes(n);
        a.CopyFrom(pristineA, used);
        b.CopyFrom(pristineB, used);
        refA.CopyFrom(pristineA, used);
        refB.CopyFrom(pristineB, used);
        run(a.At(offA), b.At(offB), refA.At(offA), refB.At(offB), n);
        const long wrongA = a.FirstDifference(refA, used);
        const long wrongB = b.FirstDifference(refB, used);
        if (wrongA >= 0 || wrongB >= 0) {
          ADD_FAILURE() << Case(kernel,
                                "offsets " + std::to_string(offA) + " and " +
                                    std::to_string(offB),
                                n)
                        << (wrongA >= 0 ? wrongA : wrongB) << " of "
                        << (wrongA >= 0 ? "the first" : "the second") << " buffer";
          return;
        }
      }
    }
  }
}

// Fills of every length above, rounded down to whole words, with black of
// both forms: YC's 0x0000, whose bytes are equal, and YUY2's 0x8000.
void HoldFillAgainstReference(const char* kernel, brissel::FillWordsFn fill) {
  const std::vector<size_t> lengths = RunLengths();
  const size_t longest = *std::max_element(lengths.begin(), lengths.end());
  const Buffer pristine(3, longest);
  Buffer dst(0, longest), ref(0, longest);
  for (const uint16_t word : {uint16_t{0x0000}, uint16_t{0x8000}}) {
    for (size_t offset = 0; offset <= kMaxOffset; ++offset) {
      for (const size_t n : lengths) {
        if (n % 2 != 0) continue;
        const size_t words = n / 2, used = UsedBytes(n);
        dst.CopyFrom(pristine, used);
        ref.CopyFrom(pristine, used);
        fill(dst.At(offset), word, words);
        brissel::FillWords_C(ref.At(offset), word, words);
        const long wrong = dst.FirstDifference(ref, used);
        if (wrong >= 0) {
          ADD_FAILURE() << Case(kernel,
                                "word " + std::to_string(word) + " offset " +
                                    std::to_string(offset),
                                n)
                        << wrong;
          return;
        }
      }
    }
  }
}

std::vector<const RowKernels*> VectorSets() {
  std::vector<const RowKernels*> sets;
  const brissel::RowKernelList list = brissel::AvailableRowKernels();
  for (int i = 0; i < list.count; ++i) {
    if (list.sets[i] != &brissel::kRowKernelsC) sets.push_back(list.sets[i]);
  }
  return sets;
}

class RowKernelsTest : public testing::TestWithParam<const RowKernels*> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RowKernelsTest);

TEST_P(RowKernelsTest, SwapRowsLeavesTheReferenceBytes) {
  const brissel::SwapRowsFn swap = GetParam()->swapRows;
  HoldPairAgainstReference(
      "swapRows", [swap](uint8_t* a, uint8_t* b, uint8_t* refA, uint8_t* refB, size_t n) {
        swap(a, b, n);
        brissel::SwapRows_C(refA, refB, n);
      });
}

TEST_P(RowKernelsTest, CopyRowLeavesTheReferenceBytes) {
  const struct {
    const char* name;
    brissel::CopyRowFn copy;
  } kernels[] = {{"copyRow", GetParam()->copyRow},
                 {"copyRowStreaming", GetParam()->copyRowStreaming}};
  for (const auto& kernel : kernels) {
    const brissel::CopyRowFn copy = kernel.copy;
    // The first buffer is the destination, the second the source.
    HoldPairAgainstReference(
        kernel.name,
        [copy](uint8_t* dst, uint8_t* src, uint8_t* refDst, uint8_t* refSrc, size_t n) {
          copy(dst, src, n);
          brissel::CopyRow_C(refDst, refSrc, n);
        });
    brissel::FinishStreamingStores();
  }
}

TEST_P(RowKernelsTest, FillWordsLeavesTheReferenceBytes) {
  HoldFillAgainstReference("fillWords", GetParam()->fillWords);
  HoldFillAgainstReference("fillWordsStreaming", GetParam()->fillWordsStreaming);
  brissel::FinishStreamingStores();
}

INSTANTIATE_TEST_SUITE_P(EverySet, RowKernelsTest, testing::ValuesIn(VectorSets()),
                         [](const testing::TestParamInfo<const RowKernels*>& info) {
                           return std::string(info.param->name);
                         });

}  // namespace
