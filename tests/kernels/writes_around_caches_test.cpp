// The store choice: a run streams from the size of the last-level cache
// plus one level-2 cache for each of its threads, whatever the thread count;
// a composition counts the picture rows it reads and the frame it writes.
#include <gtest/gtest.h>

#include <limits>

#include "host/pixel_forms.h"
#include "host/records.h"
#include "pixel/band_geometry.h"
#include "pixel/row_kernels.h"

namespace {

TEST(WritesAroundCachesTest, StreamsFromTheLastLevelPlusEachThreadsCoreCache) {
  const size_t last = brissel::os::LastLevelCacheBytes();
  const size_t core = brissel::os::CoreCacheBytes();
  const struct {
    int threads;
    size_t cached;  // the size from which the run streams
  } cases[] = {{-1, last + core},
               {0, last + core},
               {1, last + core},
               {2, last + 2 * core},
               {8, last + 8 * core}};
  for (const auto& c : cases) {
    EXPECT_FALSE(brissel::WritesAroundCaches(c.cached - 1, c.threads)) << c.threads;
    EXPECT_TRUE(brissel::WritesAroundCaches(c.cached, c.threads)) << c.threads;
  }
}

// The level-2 caches of this many threads add up past a 32-bit count; a
// frame one thread streams still fits them.
TEST(WritesAroundCachesTest, NoThreadCountMakesTheCacheSmaller) {
  const size_t oneThreadStreams =
      brissel::os::LastLevelCacheBytes() + brissel::os::CoreCacheBytes();
  EXPECT_FALSE(
      brissel::WritesAroundCaches(oneThreadStreams, std::numeric_limits<int>::max()));
}

// A 16x8 picture, bands of 2 (pads positive, masks negative): the bytes
// read are the picture rows copied, the bytes written the composed frame.
TEST(ComposedBytesTouchedTest, CountsThePictureReadAndTheFrameWritten) {
  const struct {
    const char* bands;
    int32_t top, bottom, left, right;
    size_t pixelsRead, pixelsWritten;
  } cases[] = {
      {"pads", 2, 2, 2, 2, 8 * 16, 12 * 20},
      {"masks", -2, -2, -2, -2, 4 * 12, 8 * 16},
      {"pads over, masks at the sides", 2, 2, -2, -2, 8 * 12, 12 * 16},
      {"masks over the whole height", -4, -4, 0, 0, 0, 8 * 16},
  };
  for (const auto& c : cases) {
    int32_t bands[4] = {};
    bands[kBandTop] = c.top;
    bands[kBandBottom] = c.bottom;
    bands[kBandLeft] = c.left;
    bands[kBandRight] = c.right;
    for (const brissel::PixelForm* form : {&brissel::kYc, &brissel::kYuy2}) {
      const size_t p = static_cast<size_t>(form->pixelBytes);
      EXPECT_EQ(brissel::ComposedBytesTouched(brissel::GeometryOf(*form, bands, 16, 8),
                                              form->pixelBytes),
                (c.pixelsRead + c.pixelsWritten) * p)
          << c.bands << ", " << form->pixelBytes << " bytes a pixel";
    }
  }
}

}  // namespace
