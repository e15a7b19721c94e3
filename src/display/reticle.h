#pragma once
// The reticles the preview draws, as lines and circles in view pixels. The
// two back-ends lay them out slightly differently (the OpenGL one in
// single-precision units with its frame one pixel in, the SDL one in whole
// pixels), so each has its own layout; both draw exactly what these return.

#include <vector>

struct Reticle_Settings;

namespace Korvinex {

struct Reticle_Line {
    float x1, y1, x2, y2;
};

struct Reticle_Circle {
    float x, y, radius;
};

struct Reticle_Shapes {
    std::vector<Reticle_Line> lines;
    std::vector<Reticle_Circle> circles;
};

// Reticle types: 0 concentric, 1 crosshair, 2 (and any unknown value)
// thirds, 3 edge and centre marker, 4 perimeter marker, 5 the custom reticle
// of the settings. The offset moves the centre of types 0 and 5 away from
// the middle of the view.
Reticle_Shapes Reticle_Gl(int type, float width, float height, float offset_x, float offset_y,
                          const Reticle_Settings& custom);
Reticle_Shapes Reticle_Sdl(int type, int width, int height, float offset_x, float offset_y,
                           const Reticle_Settings& custom);

}  // namespace Korvinex
