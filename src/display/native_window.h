#pragma once
// The X11 window a toolkit window draws into, for SDL and OpenGL to draw
// there from threads of their own.

#include <cstdint>

class wxWindow;

namespace Korvinex {

// Gives the window its native window now, even while it or a parent is
// hidden, so that a drawing thread can bind to it; false when it has none.
bool Realise_Native_Window(wxWindow* window);

// The X11 id of the window's drawing area, realised first when it is not
// yet; 0 when the window has none (not on an X11 display).
uint64_t Native_Window_Id(wxWindow* window);

}  // namespace Korvinex
