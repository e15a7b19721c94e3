#pragma once
// The two ways the preview draws: OpenGL into the preview canvas (hardware
// rendering mode) and SDL's software renderer into a window wrapped around
// the preview panel's native X11 window (software rendering mode). Each is
// made on the thread that starts the render thread (the OpenGL one makes its
// context there) and used only by the render thread afterwards.

#include <memory>

#include "display/preview_screen.h"

namespace Korvinex {

std::unique_ptr<Preview_Backend> Make_Gl_Backend(Preview_Screen& screen);
std::unique_ptr<Preview_Backend> Make_Sdl_Backend(Preview_Screen& screen);

}  // namespace Korvinex
