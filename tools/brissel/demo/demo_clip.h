// The built-in demo's clip: a scene with an unmistakable up and down (sky
// above, ground below, an arrow pointing up), a bright border, colour bars
// and a sun that travels from frame to frame, so that a wrong flip, a
// misplaced band or a wrong colour conversion shows at a glance.
#ifndef BRISSEL_TOOLS_BRISSEL_DEMO_DEMO_CLIP_H
#define BRISSEL_TOOLS_BRISSEL_DEMO_DEMO_CLIP_H

#include "tools/brissel/formats/planar_frame.h"
#include "tools/brissel/formats/y4m.h"

namespace brissel::tool {

struct DemoClip {
  int width;
  int height;
  int frames;
};
inline constexpr DemoClip kDemoClip = {480, 270, 48};

// The header of the demo's stream: 4:2:0, 24 frames a second, square pixels.
Y4mHeader DemoHeader(const DemoClip& clip);

// Frame `index` (from 0) of the clip, in BT.601 limited-range 4:2:0.
PlanarFrame DemoFrame(const DemoClip& clip, int index);

}  // namespace brissel::tool

#endif  // BRISSEL_TOOLS_BRISSEL_DEMO_DEMO_CLIP_H
