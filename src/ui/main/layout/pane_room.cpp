// Room for the main window's panes: what the columns, the preview and the
// log need in the fonts they show, the least size of each pane and of the
// window, the window's start size, and the window kept inside the screen's
// work area as its columns grow.

#include <algorithm>
#include <wx/settings.h>

#include "core/paths.h"
#include "core/screen_fit.h"
#include "ui/main/layout/primary_ui.h"

namespace {

// A preview the user can still make a frame out in (logical pixels).
constexpr int Preview_Least_Width = 160;
constexpr int Preview_Least_Height = 120;
// The column buttons beside and below the preview.
constexpr int Column_Button_Thickness = 26;
// The observatory column is made no narrower than this before the centre
// and the control column give way; narrower still it scrolls across.
constexpr int Observatory_Least_Width = 120;
// The border around the observatory column in its panel.
constexpr int Observatory_Border = 5;
// Rows of the log the log panel keeps below its row of controls: a few
// lines, with room for the list's scroll bars beside and below them.
constexpr int Log_Least_Lines = 3;
constexpr int Log_Row_Border = 3;

// What a splitter's sash and borders take between and around its panes.
int Sash_Room(const wxSplitterWindow* splitter) {
    return splitter->GetSashSize() + 2 * splitter->GetBorderSize();
}

// The width a column's vertical scroll bar takes from it when its content
// (`content_height` high) is taller than it shows. While the window is
// built the column has no height yet and is taken to scroll.
int Scroll_Bar_Width(wxScrolledWindow* column, int content_height, bool sized) {
    const int metric = std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, column));
    if (!sized) return metric;
    if (content_height <= column->GetClientSize().GetHeight()) return 0;
    return std::max(metric, column->GetSize().GetWidth() - column->GetClientSize().GetWidth());
}

// What a row of controls needs: each item its least size. (The sizer's own
// least size is larger where its items stretch: it keeps them in
// proportion.)
wxSize Row_Least_Size(wxSizer* row) {
    wxSize least(0, 0);
    if (row == nullptr) return least;
    auto* box = dynamic_cast<wxBoxSizer*>(row);
    const bool across = box == nullptr || box->GetOrientation() == wxHORIZONTAL;
    for (wxSizerItem* item : row->GetChildren()) {
        if (!item->IsShown()) continue;
        wxSize size;
        if (item->IsSizer()) {
            size = Row_Least_Size(item->GetSizer());
            const int flags = item->GetFlag();
            const int border = item->GetBorder();
            size.x += border * (((flags & wxLEFT) != 0) + ((flags & wxRIGHT) != 0));
            size.y += border * (((flags & wxTOP) != 0) + ((flags & wxBOTTOM) != 0));
        } else {
            size = item->GetMinSizeWithBorder();
        }
        if (across) {
            least.x += size.GetWidth();
            least.y = std::max(least.y, size.GetHeight());
        } else {
            least.x = std::max(least.x, size.GetWidth());
            least.y += size.GetHeight();
        }
    }
    return least;
}

// Panels keep the best size they had when last measured: rows shown since
// then count only once they are measured again.
void Remeasure(wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
        if (child->GetChildren().empty()) continue;
        child->InvalidateBestSize();
        Remeasure(child);
    }
}

}  // namespace

Korvinex_Primary_UI::Pane_Needs Korvinex_Primary_UI::Measure_Panes(bool sized) {
    Remeasure(Scroll_Window);
    Remeasure(control_column);
    Pane_Needs needs;
    const wxSize rows = control_sizer->CalcMin();
    needs.right = rows.GetWidth() + Scroll_Bar_Width(control_column, rows.GetHeight(), sized);
    const wxSize panels = Scroll_Sizer->CalcMin();
    needs.left = panels.GetWidth() + 2 * Observatory_Border +
                 Scroll_Bar_Width(Scroll_Window, panels.GetHeight() + 2 * Observatory_Border, sized);
    needs.left_least = std::min(needs.left, Observatory_Least_Width);
    needs.centre = std::max(log_row->CalcMin().GetWidth(), Preview_Least_Width + 2 * Column_Button_Thickness);
    needs.centre_height = Preview_Least_Height + Column_Button_Thickness;
    if (connect_panel != nullptr && connect_panel->GetSizer() != nullptr) {
        // Measured first, so that each item knows its least size; the panel
        // adds its own border.
        const wxSize row = connect_panel->GetSizer()->CalcMin();
        const wxSize border = connect_panel->GetEffectiveMinSize() - row;
        connect_least = Row_Least_Size(connect_panel->GetSizer()) +
                        wxSize(std::max(0, border.GetWidth()), std::max(0, border.GetHeight()));
    }
    needs.log_height =
        log_row->CalcMin().GetHeight() + 2 * Log_Row_Border + Log_Least_Lines * Standard_Row_Height();
    return needs;
}

wxSize Korvinex_Primary_UI::Panes_Client_Size(int left, int centre, int right, int centre_height,
                                              int log_height) const {
    int width = centre;
    if (splitter_left->IsSplit()) width += left + Sash_Room(splitter_left);
    if (splitter_right->IsSplit()) width += right + Sash_Room(splitter_right);
    int height = centre_height;
    if (splitter_bottom->IsSplit()) height += log_height + Sash_Room(splitter_bottom);
    return wxSize(std::max(width, connect_least.GetWidth()), height + connect_least.GetHeight());
}

wxSize Korvinex_Primary_UI::Largest_Client_Size() const {
    // The manager's frame, the menu bar and the status bar lie around the
    // client area; before the window is framed the toolkit guesses the frame.
    const wxSize frame = GetSize() - GetClientSize();
    const wxSize area = Work_Area(this).GetSize();
    return wxSize(std::max(1, area.GetWidth() - std::max(0, frame.GetWidth())),
                  std::max(1, area.GetHeight() - std::max(0, frame.GetHeight())));
}

wxSize Korvinex_Primary_UI::Keep_Panes_Usable(const Pane_Needs& needs) {
    // The splitters keep each pane at its least size and, where the window
    // cannot hold both, the second pane's: the control column beside the
    // rest, then the centre beside the observatory column.
    right_panel->SetMinSize(wxSize(needs.right, -1));
    left_panel->SetMinSize(wxSize(needs.left_least, -1));
    splitter_bottom->SetMinSize(wxSize(needs.centre, -1));
    splitter_left->SetMinSize(
        wxSize(needs.centre + (splitter_left->IsSplit() ? needs.left_least + Sash_Room(splitter_left) : 0), -1));
    centre_panel->SetMinSize(wxSize(-1, needs.centre_height));
    log_panel->SetMinSize(wxSize(-1, needs.log_height));

    const wxSize least =
        Panes_Client_Size(needs.left_least, needs.centre, needs.right, needs.centre_height, needs.log_height);
    const wxSize room = Largest_Client_Size();
    const wxSize kept(std::min(least.GetWidth(), room.GetWidth()),
                      std::min(least.GetHeight(), room.GetHeight()));
    SetMinClientSize(kept);
    // A sash the settings or a larger window left where a pane cannot have
    // its least size gives way; the splitter keeps asking for it, and it
    // comes back once the window has room for it.
    return kept;
}

void Korvinex_Primary_UI::Start_Size() {
    start_sized = true;
    const Pane_Needs needs = Measure_Panes(false);
    const wxSize least = Keep_Panes_Usable(needs);
    const wxSize room = Largest_Client_Size();
    // At the larger font sizes the columns widen to their content, and the
    // window with them; at the default size the settings' widths hold it.
    // The control column keeps a width from the settings that is larger
    // than its rows need (counted from the right edge).
    const int saved_right =
        settings->ctrl_right_size < 0 ? -settings->ctrl_right_size - splitter_right->GetSashSize() : 0;
    const int whole = Font_Size_Addition > 0
                          ? Panes_Client_Size(needs.left, needs.centre, std::max(needs.right, saved_right),
                                              needs.centre_height, needs.log_height)
                                .GetWidth()
                          : 0;
    const auto fitted = [&](int width, int height) {
        return wxSize(std::clamp(std::max(width, whole), least.GetWidth(), room.GetWidth()),
                      std::clamp(height, least.GetHeight(), room.GetHeight()));
    };
    // Sizes are of the client area: a window manager adds its frame around
    // it. A client size given before the window is shown also keeps the
    // toolkit from first laying the window out a few pixels large while it
    // asks the manager for its frame (which squeezes every widget below its
    // minimum and runs the side columns into the window's edges).
    // A window to be maximised is first given the size it restores to,
    // which it keeps where no window manager maximises it.
    const auto maximise = [&] {
        SetClientSize(fitted(1150, 690));
        Maximize(true);
        maximise_pending = true;
    };
    const wxSize area = Work_Area(this).GetSize();
    if (!settings->start_size_auto) {
        SetClientSize(fitted(1150, 690));
    } else if (settings->start_maximised) {
        maximise();
    } else if (settings->start_size_x < area.GetWidth() - 50 && settings->start_size_y < area.GetHeight() - 50) {
        SetClientSize(fitted(settings->start_size_x, settings->start_size_y));
    } else {
        settings->start_maximised = true;
        maximise();
    }
    start_client_size = GetClientSize();
    Layout();
    Centre(wxBOTH);
}

void Korvinex_Primary_UI::Keep_Columns_Whole() {
    if (splitter_right == nullptr || control_sizer == nullptr || Scroll_Sizer == nullptr || log_row == nullptr)
        return;
    const bool shown = IsShownOnScreen();
    const Pane_Needs needs = Measure_Panes(shown);
    Keep_Panes_Usable(needs);
    if (IsMaximized()) maximise_pending = false;
    // Before the window is on the screen its panes have no sizes of their
    // own yet: its start size, unless something else has sized it since,
    // is chosen again for the rows it has now.
    if (!shown) {
        if (start_sized && GetClientSize() == start_client_size) Start_Size();
        return;
    }
    // Once on the screen, and again once the manager has restored it from
    // maximised, the window is moved inside the work area where the manager
    // placed it partly outside (a size from a larger screen, a position
    // chosen before the manager's frame was known).
    if (IsMaximized() || maximise_pending) placed_on_screen = false;
    const bool first_look = !placed_on_screen && !IsMaximized() && !maximise_pending;
    if (first_look) placed_on_screen = true;

    // The control column is kept from the right edge, as the settings keep it.
    if (splitter_right->IsSplit() && right_panel->GetSize().GetWidth() < needs.right) {
        settings->ctrl_right_size = -(needs.right + splitter_right->GetSashSize());
        splitter_right->SetSashPosition(settings->ctrl_right_size);
    }
    // The observatory column comes back to the width it was given as far as
    // the centre leaves room. At the default font size its panels are
    // fitted to that width; at the larger ones it widens to hold them.
    int left = needs.left_least;
    if (splitter_left->IsSplit()) {
        const int current = left_panel->GetSize().GetWidth();
        const int wanted = Font_Size_Addition > 0 ? std::max(left_wanted, needs.left) : left_wanted;
        const int room = splitter_left->GetClientSize().GetWidth() - Sash_Room(splitter_left) - needs.centre;
        const int target = std::max(needs.left_least, std::min(wanted, room));
        if (current < target) {
            splitter_left->SetSashPosition(target);
            settings->ctrl_left_size = target;
        }
        // The window grows to hold the column's panels only at the larger
        // font sizes (at the default one a window size the user chose
        // stays), and never for more: a width from a larger screen gives way.
        if (Font_Size_Addition > 0) left = needs.left;
    }
    // A size asked for while the manager maximises the window would become
    // the size it restores to.
    if (IsMaximized() || IsFullScreen() || maximise_pending) return;
    // The control column keeps a width larger than its rows need.
    const int right = std::max(needs.right, right_panel->GetSize().GetWidth());
    const int needed =
        Panes_Client_Size(left, needs.centre, right, needs.centre_height, needs.log_height).GetWidth();
    const wxSize client = GetClientSize();
    const bool grows = client.GetWidth() < needed;
    if (grows) SetClientSize(std::min(needed, Largest_Client_Size().GetWidth()), client.GetHeight());
    // A window larger than the work area (a size the manager restores from
    // before it knew its frame) is cut to it; one that grew or was just
    // placed is moved inside it.
    if (grows || first_look)
        Bring_Inside_Work_Area();
    else
        Keep_Within_Work_Area_Size();
}

void Korvinex_Primary_UI::Keep_Within_Work_Area_Size() {
    if (IsMaximized() || IsFullScreen() || IsIconized()) return;
    const wxSize room = Largest_Client_Size();
    const wxSize client = GetClientSize();
    if (client.GetWidth() > room.GetWidth() || client.GetHeight() > room.GetHeight())
        SetClientSize(std::min(client.GetWidth(), room.GetWidth()),
                      std::min(client.GetHeight(), room.GetHeight()));
}

void Korvinex_Primary_UI::Bring_Inside_Work_Area() {
    if (IsMaximized() || IsFullScreen() || IsIconized()) return;
    Keep_Within_Work_Area_Size();
    const wxRect area = Work_Area(this);
    // The outer frame, the manager's frame included.
    const wxRect outer(GetPosition(), GetSize());
    const int x = std::max(area.GetLeft(), std::min(outer.GetLeft(), area.GetRight() + 1 - outer.GetWidth()));
    const int y = std::max(area.GetTop(), std::min(outer.GetTop(), area.GetBottom() + 1 - outer.GetHeight()));
    if (x != outer.GetLeft() || y != outer.GetTop()) Move(x, y);
}
