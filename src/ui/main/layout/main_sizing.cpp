// The window's panes and the preview size: the size, maximise and sash
// handlers, the three column buttons, the display scale choice, and fitting
// the preview canvas to the frame or to the chosen zoom.

#include <cmath>
#include <stdexcept>
#include <string>

#include "capture/cam_processor.h"
#include "core/log.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"

namespace {

const wxString Arrow_Left = wxString::FromUTF8("\xE2\x97\x80");   // ◀
const wxString Arrow_Right = wxString::FromUTF8("\xE2\x96\xB6");  // ▶
const wxString Arrow_Down = wxString::FromUTF8("\xE2\x96\xBC");   // ▼
const wxString Arrow_Up = wxString::FromUTF8("\xE2\x96\xB2");     // ▲

}  // namespace

UI__Korvinex_Capture::Preview_Fit UI__Korvinex_Capture::Fit_Preview(uint16_t frame_width,
                                                                  uint16_t frame_height,
                                                                  uint16_t panel_width,
                                                                  uint16_t panel_height) {
    Preview_Fit fit;
    fit.width = frame_width;
    fit.height = frame_height;
    if (panel_width < frame_width) {
        fit.zoom = panel_width / fit.width;
        fit.width *= fit.zoom;
        fit.height *= fit.zoom;
    }
    if (fit.height > panel_height) {
        const double f = panel_height / fit.height;
        fit.width *= f;
        fit.height *= f;
        fit.zoom *= f;
    }
    fit.percent = static_cast<int>(std::lround(fit.zoom * 100.0));
    return fit;
}

namespace {

// Physical pixels of a logical length, as the 16-bit sizes the fit works in.
uint16_t Physical_Pixels(int logical, double scale) {
    const double physical = logical * scale;
    if (!(physical > 0.0)) return 0;
    if (physical >= 65535.0) return 65535;
    return static_cast<uint16_t>(physical);
}

// The content scale, or 1 while the window has not told it.
double Usable_Scale(double scale) { return scale > 0.0 ? scale : 1.0; }

}  // namespace

void UI__Korvinex_Capture::Resize_Preview(bool fit) {
    if (!camera_connected.load() || Camera_Processor == nullptr) return;
    uint16_t w = 0;
    uint16_t h = 0;
    Camera_Processor->Get_Frame_Size(w, h);
    if (w == 0 || h == 0) return;
    if (fit) {
        // The last fit must not hold the layout: as the canvas's minimum it
        // would keep the panes from shrinking and add scroll bars that eat
        // into the room the new fit is measured from.
        Clear_Preview_Size();
        Layout();
        const double scale = Usable_Scale(capture_state.content_scale.load());
        const wxSize client = preview_area->GetClientSize();
        const Preview_Fit fitted = Fit_Preview(w, h, Physical_Pixels(client.GetWidth(), scale),
                                               Physical_Pixels(client.GetHeight(), scale));
        if (zoom_field != nullptr)
            zoom_field->Set_Committed_Value(wxString::Format("%d %%", fitted.percent));
        if (zoom_slider != nullptr) zoom_slider->SetValue(fitted.percent);
        Set_Preview_Size(static_cast<int>(fitted.width), static_cast<int>(fitted.height));
        capture_state.display_scale.exchange(fitted.zoom);
    } else {
        const double zoom = capture_state.display_scale.load();
        Set_Preview_Size(static_cast<int>(zoom * w), static_cast<int>(zoom * h));
    }
    capture_state.view_changed.exchange(true);
    preview_area->Layout();
}

void UI__Korvinex_Capture::Set_Preview_Size(int width, int height) {
    const double scale = Usable_Scale(capture_state.content_scale.load());
    const wxSize size(static_cast<int>(width / scale), static_cast<int>(height / scale));
    if (preview_mode.load() == 0) {
        if (sdl_canvas != nullptr) sdl_canvas->SetMinSize(size);
    } else if (gl_canvas != nullptr) {
        // Panning with the mouse moves the frame inside a canvas that fills
        // the panel, instead of growing scroll bars.
        gl_canvas->SetMinSize(capture_settings.gl_mouse_panning ? wxDefaultSize : size);
    }
}

void UI__Korvinex_Capture::Clear_Preview_Size() {
    if (sdl_canvas != nullptr) sdl_canvas->SetMinSize(wxDefaultSize);
    if (gl_canvas != nullptr) gl_canvas->SetMinSize(wxDefaultSize);
}

void UI__Korvinex_Capture::On_Display_Scale(wxCommandEvent&) {
    const int selection = display_scale_choice->GetSelection();
    if (selection == wxNOT_FOUND) return;
    if (selection == 0) {  // "FIT"
        Resize_Preview(true);
        capture_state.view_changed.exchange(true);
        return;
    }
    wxString text = display_scale_choice->GetString(static_cast<unsigned>(selection));
    text.Replace("%", "");
    int percent = 0;
    try {
        percent = std::stoi(text.ToStdString());
    } catch (const std::exception&) {
        Log_Line("[EVENTS] Unable to extract integer value from string", 31);
        return;
    }
    zoom_slider->SetValue(percent);
    preview_area->Layout();
    capture_state.display_scale.exchange(percent / 100.0);
    zoom_field->Set_Committed_Value(wxString::Format("%d %%", percent));
    Resize_Preview(false);
    capture_state.view_changed.exchange(true);
}

void UI__Korvinex_Capture::On_Size(wxSizeEvent&) {
    if (camera_streaming.load()) {
        Resize_Preview(true);
        capture_state.view_changed.exchange(true);
    }
    Layout();
    // Once the splitters have the new size: every pane keeps its least
    // size, and a window the manager restored from maximised, or the user
    // made narrower than its columns, holds them again within the screen.
    if (pane_fit_pending) return;
    pane_fit_pending = true;
    CallAfter([this] {
        pane_fit_pending = false;
        if (!closing.load()) Keep_Columns_Whole();
    });
}

void UI__Korvinex_Capture::On_Maximize(wxMaximizeEvent&) {
    histogram_shared_flag = 0;
    if (camera_streaming.load()) {
        Resize_Preview(true);
        capture_state.view_changed.exchange(true);
    }
    Layout();
}

void UI__Korvinex_Capture::Store_Pane_Sizes(int splitter_id) {
    // Each sash is kept from the edge its pane sits on: the right column and
    // the log panel from the right and bottom edges (negative, as the
    // splitters count them), the left column from the left. Counted from the
    // other edge, a width would change with the window's size: a column saved
    // from a maximised window would lie off the edge of a smaller one, or of
    // the window before the manager has maximised it.
    // A splitter the toolkit has not given its size yet holds nothing to keep.
    const auto usable = [](wxSplitterWindow* s) {
        return s != nullptr && s->IsSplit() && s->GetClientSize().GetWidth() > 1 && s->GetClientSize().GetHeight() > 1;
    };
    const bool all = splitter_id == wxID_ANY;
    if ((all || splitter_id == Main_Id::Splitter_Right) && usable(splitter_right))
        capture_settings.ctrl_right_size = splitter_right->GetSashPosition() - splitter_right->GetClientSize().GetWidth();
    if ((all || splitter_id == Main_Id::Splitter_Left) && usable(splitter_left))
        capture_settings.ctrl_left_size = splitter_left->GetSashPosition();
    if ((all || splitter_id == Main_Id::Splitter_Bottom) && usable(splitter_bottom))
        capture_settings.ctrl_bottom_size =
            splitter_bottom->GetSashPosition() - splitter_bottom->GetClientSize().GetHeight();
}

void UI__Korvinex_Capture::On_Sash_Moved(wxSplitterEvent& event) {
    Store_Pane_Sizes(event.GetId());
    // The splitters also report the sash moves that a new window size makes,
    // from inside their own size handling. Laying the window out from here
    // would run that handling again before the splitter has taken its new
    // size, and the change would be applied twice: the control column would
    // leave the window as it grows and the preview collapse as it shrinks.
    // The preview is fitted once the splitter is done.
    if (sash_fit_pending) return;
    sash_fit_pending = true;
    CallAfter([this] {
        sash_fit_pending = false;
        if (closing.load()) return;
        Resize_Preview(true);
        capture_state.view_changed.exchange(true);
        Layout();
    });
}

void UI__Korvinex_Capture::On_Toggle_Column(wxCommandEvent& event) {
    const auto shown_tip = "Click to hide controls";
    const auto hidden_tip = "Click to show controls";
    switch (event.GetId()) {
        case Main_Id::Column_Left:
            if (splitter_left->IsSplit()) {
                splitter_left->Unsplit(left_panel);
                column_left_button->SetLabel(Arrow_Right);
                column_left_button->SetToolTip(hidden_tip);
                capture_settings.ctrl_left_minimised = true;
            } else {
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
                Show_Right_Column();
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
    Resize_Preview(false);
}

void UI__Korvinex_Capture::Show_Right_Column() {
    if (splitter_right == nullptr || right_panel == nullptr) return;
    if (!splitter_right->IsSplit()) {
        right_panel->Show();
        splitter_right->SplitVertically(splitter_left, right_panel, capture_settings.ctrl_right_size);
    }
    if (column_right_button != nullptr) {
        column_right_button->SetLabel(Arrow_Right);
        column_right_button->SetToolTip("Click to hide controls");
    }
    capture_settings.ctrl_right_minimised = false;
}
