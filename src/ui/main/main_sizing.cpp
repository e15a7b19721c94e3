// The window's panes and the preview size: the size, maximise and sash
// handlers, the three column buttons, and fitting the preview canvas to the
// frame or to the chosen zoom.

#include <cmath>

#include "capture/cam_processor.h"
#include "ui/main/korvinex_capture.h"
#include "ui/main/main_ids.h"

namespace {

// Keeps the preview canvas in step with the camera frame, the pane and the zoom. A resize, a
// maximise or a sash move asks Resize_Preview for a new fit, while a column button keeps the
// current zoom. Resize_Preview works in device pixels, leaves the zoom factor in
// capture_state.display_scale and hands the size to Set_Preview_Size, which turns it into a
// minimum size for the canvas in use. That minimum only takes effect at the next Layout(), so a
// layout has to follow it.
const wxString Arrow_Left = wxString::FromUTF8("\xE2\x97\x80");   // ◀
const wxString Arrow_Right = wxString::FromUTF8("\xE2\x96\xB6");  // ▶
const wxString Arrow_Down = wxString::FromUTF8("\xE2\x96\xBC");   // ▼
const wxString Arrow_Up = wxString::FromUTF8("\xE2\x96\xB2");     // ▲

}  // namespace

void UI__Korvinex_Capture::Resize_Preview(bool fit) {
    // Without a connected camera the canvas and the zoom stay as they are. The same goes for a
    // frame size of zero, which would give a canvas with no area.
    if (!camera_connected.load() || Camera_Processor == nullptr) return;
    uint16_t w = 0;
    uint16_t h = 0;
    Camera_Processor->Get_Frame_Size(w, h);
    if (w == 0 || h == 0) return;
    double width = w;
    double height = h;
    const double scale = capture_state.content_scale.load();
    if (fit) {
        // Layout() comes first so that the client size already reflects the latest window or sash
        // change. The content scale then brings it to the frame's pixel unit: a pane 960 wide at
        // scale 2 counts as 1920.
        Layout();
        const wxSize client = preview_area->GetClientSize();
        const auto pw = static_cast<uint16_t>(client.GetWidth() * scale);
        const auto ph = static_cast<uint16_t>(client.GetHeight() * scale);
        double zoom = 1.0;
        // The fit only shrinks, so a frame smaller than the pane stays at 100 %. Width goes first,
        // then height on the already reduced size. A 3840x2160 frame in a 1920x900 pane becomes
        // 1920x1080 at zoom 0.5; then f = 900 / 1080 gives 1600x900 and a zoom of about 0.417.
        if (pw < w) {
            zoom = pw / width;
            width *= zoom;
            height *= zoom;
        }
        if (height > ph) {
            const double f = ph / height;
            width *= f;
            height *= f;
            zoom *= f;
        }
        // The field and the slider show whole percent, 42 in that example, while display_scale
        // keeps the unrounded zoom for later calls with fit false.
        const int percent = static_cast<int>(std::lround(zoom * 100.0));
        if (zoom_field != nullptr) zoom_field->Set_Committed_Value(wxString::Format("%d %%", percent));
        if (zoom_slider != nullptr) zoom_slider->SetValue(percent);
        Set_Preview_Size(static_cast<int>(width), static_cast<int>(height));
        capture_state.display_scale.exchange(zoom);
    } else {
        // The pane is not consulted here, so the canvas may come out larger than the pane.
        const double zoom = capture_state.display_scale.load();
        Set_Preview_Size(static_cast<int>(zoom * width), static_cast<int>(zoom * height));
    }
    capture_state.view_changed.exchange(true);
    preview_area->Layout();
}

void UI__Korvinex_Capture::Set_Preview_Size(int width, int height) {
    const double scale = capture_state.content_scale.load();
    // Callers pass device pixels. The content scale must not be zero.
    const wxSize size(static_cast<int>(width / scale), static_cast<int>(height / scale));
    if (preview_mode.load() == 0) {
        if (sdl_canvas != nullptr) sdl_canvas->SetMinSize(size);
    } else if (gl_canvas != nullptr) {
        // wxDefaultSize lifts the minimum, which leaves the layout free to size the canvas while
        // the mouse does the panning.
        gl_canvas->SetMinSize(capture_settings.gl_mouse_panning ? wxDefaultSize : size);
    }
}

void UI__Korvinex_Capture::On_Size(wxSizeEvent&) {
    if (camera_streaming.load()) {
        Resize_Preview(true);
        capture_state.view_changed.exchange(true);
    }
    Layout();
}

void UI__Korvinex_Capture::On_Maximize(wxMaximizeEvent&) {
    histogram_shared_flag = 0;
    if (camera_streaming.load()) {
        Resize_Preview(true);
        capture_state.view_changed.exchange(true);
    }
    Layout();
}

void UI__Korvinex_Capture::On_Sash_Moved(wxSplitterEvent& event) {
    // No streaming test is needed, since Resize_Preview returns by itself when no camera is
    // connected.
    Resize_Preview(true);
    capture_state.view_changed.exchange(true);
    switch (event.GetId()) {
        case Main_Id::Splitter_Right:
            // On_Toggle_Column splits at this stored position, so a column that is shown again
            // returns to its last dragged size.
            capture_settings.ctrl_right_size = splitter_right->GetSashPosition();
            break;
        case Main_Id::Splitter_Left:
            capture_settings.ctrl_left_size = splitter_left->GetSashPosition();
            break;
        case Main_Id::Splitter_Bottom:
            capture_settings.ctrl_bottom_size = splitter_bottom->GetSashPosition();
            break;
        default:
            break;
    }
    Layout();
}

void UI__Korvinex_Capture::On_Toggle_Column(wxCommandEvent& event) {
    const auto shown_tip = "Click to hide controls";
    const auto hidden_tip = "Click to show controls";
    switch (event.GetId()) {
        case Main_Id::Column_Left:
            // The splitters are nested: the right one holds the left one, which holds the bottom
            // one. The arrow points the way the panel will move at the next click.
            if (splitter_left->IsSplit()) {
                splitter_left->Unsplit(left_panel);
                column_left_button->SetLabel(Arrow_Right);
                column_left_button->SetToolTip(hidden_tip);
                capture_settings.ctrl_left_minimised = true;
            } else {
                // Unsplit() hid the panel, so it is shown again before it goes back into the
                // splitter.
                left_panel->Show();
                splitter_left->SplitVertically(left_panel, splitter_bottom,
                                               capture_settings.ctrl_left_size);
                column_left_button->SetLabel(Arrow_Left);
                column_left_button->SetToolTip(shown_tip);
                capture_settings.ctrl_left_minimised = false;
            }
            left_panel->Layout();
            break;
        case Main_Id::Column_Right:
            if (splitter_right->IsSplit()) {
                splitter_right->Unsplit(right_panel);
                column_right_button->SetLabel(Arrow_Left);
                column_right_button->SetToolTip(hidden_tip);
                capture_settings.ctrl_right_minimised = true;
            } else {
                right_panel->Show();
                splitter_right->SplitVertically(splitter_left, right_panel,
                                                capture_settings.ctrl_right_size);
                column_right_button->SetLabel(Arrow_Right);
                column_right_button->SetToolTip(shown_tip);
                capture_settings.ctrl_right_minimised = false;
            }
            right_panel->Layout();
            break;
        case Main_Id::Column_Bottom:
            if (splitter_bottom->IsSplit()) {
                splitter_bottom->Unsplit(log_panel);
                column_bottom_button->SetLabel(Arrow_Up);
                column_bottom_button->SetToolTip(hidden_tip);
                capture_settings.ctrl_bottom_minimised = true;
            } else {
                log_panel->Show();
                splitter_bottom->SplitHorizontally(centre_panel, log_panel,
                                                   capture_settings.ctrl_bottom_size);
                column_bottom_button->SetLabel(Arrow_Down);
                column_bottom_button->SetToolTip(shown_tip);
                capture_settings.ctrl_bottom_minimised = false;
            }
            break;
        default:
            break;
    }
    // The zoom stays as it was; only a sash move or a window resize fits the frame anew.
    Resize_Preview(false);
}
