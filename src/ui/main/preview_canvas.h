#pragma once
// The one place where the main window makes its preview canvas: the OpenGL
// canvas (preview mode 1) or the panel that hosts the SDL preview (mode 0).
// The canvases themselves belong to the display library; until it is part
// of the program the preview area holds a plain dark panel in their place.

#include <cstdint>
#include <wx/window.h>

#include "capture/capture_state.h"

// Creates the canvas of the mode in the preview area; pan_speed is the
// address of the OpenGL panning-speed setting.
wxWindow* Make_Preview_Canvas(int preview_mode, wxWindow* preview_area, Capture_State* state,
                              int32_t* pan_speed, wxWindow* main_window);
