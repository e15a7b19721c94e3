/*
 * Turns a reticle type, a picture size and an offset into lists of circles and lines; drawing them
 * is left to the caller. One function works in floats for OpenGL, the other in whole pixels for
 * SDL, and both choose the shapes by the same type numbers. They share the helper for the custom
 * reticle, which adds the circles first because the smallest radius decides where the crosshair
 * begins. No state is kept between calls.
 */
#include "display/reticle.h"

#include <algorithm>

#include "core/records.h"

namespace Korvinex {

namespace {

// The custom reticle's circles (at most the stored ten) and its smallest
// radius, 10000 when there is none.
float Custom_Circles(Reticle_Shapes& shapes, float cx, float cy, const Reticle_Settings& custom) {
    // A negative count gives no circles, and one beyond the array is cut to its size, so the loop
    // stays inside radii.
    const int count = std::clamp<int>(custom.circle_count, 0, static_cast<int>(custom.radii.size()));
    float smallest = 10000.0f;
    for (int i = 0; i < count; ++i) {
        const float r = static_cast<float>(custom.radii[i]);
        shapes.circles.push_back({cx, cy, r});
        smallest = std::min(smallest, r);
    }
    return smallest;
}

}  // namespace

// The offset moves only the centre cx, cy of types 0 and 5. Type 3 stays at the true middle mx,
// my, and the others follow the picture's edges.
Reticle_Shapes Reticle_Gl(int type, float w, float h, float offset_x, float offset_y,
                          const Reticle_Settings& custom) {
    Reticle_Shapes s;
    const float cx = w * 0.5f + offset_x;
    const float cy = h * 0.5f + offset_y;
    const float mx = w * 0.5f;
    const float my = h * 0.5f;
    const float small = w / 50.0f;
    // Appends to s.lines, so it has to run after any assignment to that list, which would wipe the
    // border.
    auto frame = [&] {
        s.lines.push_back({1, 1, 1, h - 1});
        s.lines.push_back({w, 1, w, h - 1});
        s.lines.push_back({1, 1, w, 1});
        s.lines.push_back({1, h - 1, w, h - 1});
    };
    switch (type) {
        case 0:
            // For w = 600 the radii are 12, 120 and 50. The four lines stop at the smallest
            // circle, leaving the centre open.
            s.circles = {{cx, cy, small}, {cx, cy, w / 5.0f}, {cx, cy, w / 12.0f}};
            s.lines = {{0, cy, cx - small, cy},
                       {cx + small, cy, w, cy},
                       {cx, cy - small, cx, 0},
                       {cx, h, cx, cy + small}};
            break;
        case 1:
            s.lines = {{1, 1, w - 1, h - 1}, {w - 1, 1, 1, h - 1}};
            break;
        case 3:
            s.circles = {{mx, my, small}};
            frame();
            // The ticks run from 30 pixels out to the circle. At w = 1000 the circle is 20,
            // leaving 10 pixels; at w = 1500 they shrink to nothing, and on wider pictures they
            // lie inside the circle.
            s.lines.push_back({mx - 30, my, mx - small, my});
            s.lines.push_back({mx + 30, my, mx + small, my});
            s.lines.push_back({mx, my + 30, mx, my + small});
            s.lines.push_back({mx, my - 30, mx, my - small});
            break;
        case 4:
            frame();
            break;
        case 5: {
            const float r = Custom_Circles(s, cx, cy, custom);
            // 1 leaves the innermost circle open, 0 runs through the centre, and other values draw
            // no crosshair. With 1 and no circles, r is 10000, which puts the lines outside a
            // picture of ordinary size.
            if (custom.crosshairs == 1) {
                s.lines.push_back({0, cy, cx - r, cy});
                s.lines.push_back({cx + r, cy, w, cy});
                s.lines.push_back({cx, cy - r, cx, 0});
                s.lines.push_back({cx, h, cx, cy + r});
            } else if (custom.crosshairs == 0) {
                s.lines.push_back({0, cy, cx, cy});
                s.lines.push_back({cx, cy, w, cy});
                s.lines.push_back({cx, cy, cx, 0});
                s.lines.push_back({cx, h, cx, cy});
            }
            // Zero is the value that draws the border.
            if (custom.perimeter == 0) frame();
            break;
        }
        default:  // thirds
            s.lines = {{w / 3, 1, w / 3, h - 1},
                       {w - w / 3, 1, w - w / 3, h - 1},
                       {0, h / 3, w, h / 3},
                       {0, h - h / 3, w, h - h / 3}};
            break;
    }
    return s;
}

// Halves and fractions are cut to whole pixels: w = 641 with an offset of 10.7 gives 320 + 10.7,
// so cx is 330.
Reticle_Shapes Reticle_Sdl(int type, int w, int h, float offset_x, float offset_y,
                           const Reticle_Settings& custom) {
    Reticle_Shapes s;
    const int cx = static_cast<int>(static_cast<float>(w / 2) + offset_x);
    const int cy = static_cast<int>(static_cast<float>(h / 2) + offset_y);
    const int mx = w / 2;
    const int my = h / 2;
    const int small = w / 50;
    auto line = [&s](int x1, int y1, int x2, int y2) {
        s.lines.push_back({static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                           static_cast<float>(y2)});
    };
    auto circle = [&s](int x, int y, int r) {
        s.circles.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(r)});
    };
    auto frame = [&] {
        line(0, 0, 0, h);
        // The last visible column is w - 1; a line at w would fall just outside.
        line(w - 1, 0, w - 1, h);
        line(0, 0, w - 1, 0);
        line(0, h - 1, w - 1, h - 1);
    };
    switch (type) {
        case 0:
            circle(cx, cy, w / 5);
            // Half the outer circle, unlike the OpenGL version's w / 12: for w = 600 the radii are
            // 120, 60 and 12. The last equals small, so the crosshair ends on that circle.
            circle(cx, cy, (w / 5) / 2);
            circle(cx, cy, (w / 5) / 10);
            // The arms reach a full width from the centre, so they still cross the picture when it
            // is offset: with w = 600 and cx = 300 they span -300 to 900, and the excess is not
            // visible.
            line(cx, cy - small, cx, cy - w);
            line(cx, cy + small, cx, cy + w);
            line(cx + small, cy, cx + w, cy);
            line(cx - w, cy, cx - small, cy);
            break;
        case 1:
            line(0, 0, w, h);
            line(w, 0, 0, h);
            break;
        case 3:
            circle(mx, my, small);
            frame();
            line(mx, my - small, mx, my - 30);
            line(mx, my + small, mx, my + 30);
            line(mx + small, my, mx + 30, my);
            line(mx - 30, my, mx - small, my);
            break;
        case 4:
            frame();
            break;
        case 5: {
            const int r = static_cast<int>(
                Custom_Circles(s, static_cast<float>(cx), static_cast<float>(cy), custom));
            if (custom.crosshairs == 1) {
                line(cx, cy - r, cx, cy - w);
                line(cx, cy + r, cx, cy + w);
                line(cx + r, cy, cx + w, cy);
                line(cx - w, cy, cx - r, cy);
            } else if (custom.crosshairs == 0) {
                line(cx, cy, cx, cy - w);
                line(cx, cy, cx, cy + w);
                line(cx, cy, cx + w, cy);
                line(cx - w, cy, cx, cy);
            }
            if (custom.perimeter == 0) frame();
            break;
        }
        default:  // thirds
            line(w / 3, 0, w / 3, h);
            // Measured back from the far edge so both margins match after integer division: w =
            // 100 gives 33 and 67.
            line(w - w / 3, 0, w - w / 3, h);
            line(0, h / 3, w, h / 3);
            line(0, h - h / 3, w, h - h / 3);
            break;
    }
    return s;
}

}  // namespace Korvinex
