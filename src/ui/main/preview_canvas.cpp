/*
 * Builds one black, borderless panel whatever the preview mode, which decides only the window's
 * name.
 */
#include "ui/main/preview_canvas.h"

#include <wx/panel.h>

wxWindow* Make_Preview_Canvas(int preview_mode, wxWindow* preview_area,
                              [[maybe_unused]] Capture_State* state,
                              [[maybe_unused]] int32_t* pan_speed,
                              [[maybe_unused]] wxWindow* main_window) {
    // The parent window destroys this child, so callers must not delete it; any mode but 1 gives
    // "preview-sdl".
    auto* canvas = new wxPanel(preview_area, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxBORDER_NONE, preview_mode == 1 ? "preview-gl" : "preview-sdl");
    canvas->SetBackgroundColour(wxColour(0, 0, 0));
    return canvas;
}
