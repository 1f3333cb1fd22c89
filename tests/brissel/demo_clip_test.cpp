/*
 * Renders frames of the demo clip and checks that sky, ground and border can be told apart, that
 * the picture moves, and that a frame comes out the same each time.
 */
#include "tools/brissel/demo/demo_clip.h"

#include <gtest/gtest.h>

#include "tools/brissel/formats/picture.h"

namespace {

using namespace brissel::tool;

// Three bytes a pixel, rows without padding; x and y must lie inside the image.
const uint8_t* PixelAt(const RgbImage& image, int x, int y) {
  return &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
}

// The scene must show which way is up, or a wrong flip would pass unseen.
TEST(DemoClip, HasSkyAboveGroundAndABorder) {
  const RgbImage first = ToRgb(DemoFrame(kDemoClip, 0), false);
  const int w = kDemoClip.width, h = kDemoClip.height;
  const uint8_t* sky = PixelAt(first, w - 10, h / 4);
  const uint8_t* ground = PixelAt(first, w - 10, h - 10);
  const uint8_t* border = PixelAt(first, 0, h / 2);
  EXPECT_GT(sky[2], sky[1]);        // blue over green
  EXPECT_GT(ground[1], ground[2]);  // green over blue
  EXPECT_GT(border[0], 200);
  EXPECT_GT(border[2], 200);
}

TEST(DemoClip, MovesFromFrameToFrame) {
  const PlanarFrame first = DemoFrame(kDemoClip, 0);
  const PlanarFrame last = DemoFrame(kDemoClip, kDemoClip.frames - 1);
  EXPECT_EQ(first.layout, ChromaLayout::k420);
  EXPECT_EQ(first.y.size(), static_cast<size_t>(kDemoClip.width) * kDemoClip.height);
  EXPECT_NE(first.y, last.y);
  // Rendering a frame twice must give equal luma.
  EXPECT_EQ(DemoFrame(kDemoClip, 5).y, DemoFrame(kDemoClip, 5).y);
}

}  // namespace
