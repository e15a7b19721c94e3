/*
 * Watches the events of the whole program and turns wheel events over a registered column into
 * whole-row scrolling. FilterEvent finds the column that contains the window under the wheel and
 * asks Keeps_Wheel whether a window on the way up to the column claims the event. If none does,
 * Scroll adds the turn to the remainder kept for that column and moves the view once a full notch
 * has gathered. Columns are held by weak reference, so they may be destroyed before this object.
 */
#include "core/column_wheel.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

Column_Wheel::Column_Wheel() { wxEvtHandler::AddFilter(this); }

Column_Wheel::~Column_Wheel() { wxEvtHandler::RemoveFilter(this); }

void Column_Wheel::Add(wxScrolledWindow* column, int row, bool sideways) {
    if (column == nullptr) return;
    row = std::max(row, 1);
    // A rate of 0 across makes Scroll ignore sideways turns for this column.
    column->SetScrollRate(sideways ? row : 0, row);
    Column entry;
    entry.window = column;
    columns_.push_back(entry);
}

int Column_Wheel::Rows_Per_Notch(int page, int row) {
    if (row <= 0) return 1;
    // With 1000 pixels showing and rows of 28, the distance is 100 pixels, or 3.57 rows, rounded
    // to 4. With 100 showing it is 21.5 pixels, which rounds to 1.
    const double distance = std::pow(static_cast<double>(std::max(page, 1)), 2.0 / 3.0);
    return std::max(1, static_cast<int>(std::lround(distance / row)));
}

namespace {

// A window whose own content moves under the wheel.
bool Scrolls_Itself(wxWindow* window) {
    if (dynamic_cast<wxScrollHelperBase*>(window) != nullptr) return true;
    if (dynamic_cast<wxListBox*>(window) != nullptr || dynamic_cast<wxListCtrl*>(window) != nullptr) return true;
    auto* text = dynamic_cast<wxTextCtrl*>(window);
    return text != nullptr && text->IsMultiLine();
}

// A control whose value the wheel changes.
bool Takes_Values(wxWindow* window) {
    return dynamic_cast<wxChoice*>(window) != nullptr || dynamic_cast<wxComboBox*>(window) != nullptr ||
           dynamic_cast<wxSlider*>(window) != nullptr || dynamic_cast<wxSpinCtrl*>(window) != nullptr ||
           dynamic_cast<wxSpinCtrlDouble*>(window) != nullptr || dynamic_cast<wxSpinButton*>(window) != nullptr;
}

// Whether the user has clicked into the control: it, or a part of it, holds
// the keyboard focus of its window. A choice's own button takes the focus
// in the toolkit without the window hearing of it.
bool Holds_Focus(wxWindow* control) {
    wxWindow* focus = wxWindow::FindFocus();
    if (focus != nullptr && (focus == control || control->IsDescendant(focus))) return true;
    // GTK is asked directly for the focus widget of the enclosing window; the control counts as
    // focused when that is its own widget or one inside it.
    auto* widget = static_cast<GtkWidget*>(control->GetHandle());
    GtkWidget* top = widget != nullptr ? gtk_widget_get_toplevel(widget) : nullptr;
    GtkWidget* focused = top != nullptr && GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
    return focused != nullptr && (focused == widget || gtk_widget_is_ancestor(focused, widget));
}

}  // namespace

bool Column_Wheel::Keeps_Wheel(wxWindow* target, wxWindow* column) {
    // The walk stops short of the column, which is itself a scrolled window and would otherwise
    // claim every wheel event. A value control without the focus does not end it: a parent further
    // up may still scroll by itself.
    for (wxWindow* w = target; w != nullptr && w != column; w = w->GetParent()) {
        if (Scrolls_Itself(w)) return true;
        if (Takes_Values(w) && Holds_Focus(w)) return true;
        if (w->IsTopLevel()) return true;
    }
    return false;
}

int Column_Wheel::FilterEvent(wxEvent& event) {
    // Every event passes through here, so other types leave at once. Event_Skip lets normal
    // handling go on; Event_Processed ends it, so the control under the pointer does not see the
    // wheel.
    if (event.GetEventType() != wxEVT_MOUSEWHEEL) return Event_Skip;
    auto* target = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (target == nullptr) return Event_Skip;
    for (Column& column : columns_) {
        wxScrolledWindow* window = column.window;
        // The reference turns null when the window is destroyed; the entry stays in the list and
        // is passed over.
        if (window == nullptr || (target != window && !window->IsDescendant(target))) continue;
        if (target != window && Keeps_Wheel(target, window)) return Event_Skip;
        Scroll(column, static_cast<const wxMouseEvent&>(event));
        return Event_Processed;
    }
    return Event_Skip;
}

void Column_Wheel::Scroll(Column& column, const wxMouseEvent& event) {
    wxScrolledWindow* window = column.window;
    const bool sideways = event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL;
    int& rotation = sideways ? column.sideways_rotation : column.rotation;
    rotation += event.GetWheelRotation();
    const int delta = event.GetWheelDelta() > 0 ? event.GetWheelDelta() : 120;
    // Fine wheels report parts of a notch. With a delta of 120, three turns of 50 add up to 150:
    // one notch, and 30 stays for the next event. Division truncates towards zero, so turns the
    // other way work alike.
    const int notches = rotation / delta;
    rotation -= notches * delta;
    if (notches == 0) return;

    int unit_x = 0;
    int unit_y = 0;
    window->GetScrollPixelsPerUnit(&unit_x, &unit_y);
    int x = 0;
    int y = 0;
    // The view start is counted in scroll units, not pixels, so the rows can be added to it
    // directly.
    window->GetViewStart(&x, &y);
    const wxSize page = window->GetClientSize();
    const wxSize whole = window->GetVirtualSize();
    if (sideways) {
        if (unit_x <= 0) return;
        // Turned to the right, the view moves right.
        x += notches * Rows_Per_Notch(page.GetWidth(), unit_x);
        const int last = std::max(0, (whole.GetWidth() - page.GetWidth() + unit_x - 1) / unit_x);
        x = std::clamp(x, 0, last);
    } else {
        if (unit_y <= 0) return;
        // Turned away from the user, the view moves up.
        y -= notches * Rows_Per_Notch(page.GetHeight(), unit_y);
        // Rounded up so that the end can be reached: 1000 pixels of content in a view of 600 leave
        // 400, and with units of 28 the last position is 15 (420 pixels). Content shorter than the
        // view gives 0.
        const int last = std::max(0, (whole.GetHeight() - page.GetHeight() + unit_y - 1) / unit_y);
        y = std::clamp(y, 0, last);
    }
    window->Scroll(x, y);
}
