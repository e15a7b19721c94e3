#include "core/screen_fit.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>
#include <wx/bookctrl.h>
#include <wx/display.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include "core/control_sizes.h"
#include "core/paths.h"

namespace {

struct Yielding {
    wxSize least;
    wxSize asked;  // what the part asked for when it was let give way
    long order;
};

// The parts that may give way, by window; each leaves with its window.
std::map<wxWindow*, Yielding>& Yielding_Parts() {
    static std::map<wxWindow*, Yielding> parts;
    return parts;
}

// The windows kept within the work area.
std::set<wxWindow*>& Kept_Windows() {
    static std::set<wxWindow*> kept;
    return kept;
}

void Forget_On_Destroy(wxWindow* window) {
    window->Bind(wxEVT_DESTROY, [window](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() != window) return;
        Yielding_Parts().erase(window);
        Kept_Windows().erase(window);
    });
}

// A panel that asks for the whole of its content, or for the room its
// window's fit gave it (a book asks its pages for their best size, not their
// smallest).
class Scroll_Panel : public wxScrolledWindow {
public:
    explicit Scroll_Panel(wxWindow* parent)
        : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxTAB_TRAVERSAL) {}

    // The room given, or wxDefaultSize to ask for the whole content again.
    void Give(const wxSize& size) {
        given_ = size;
        SetMinSize(size);
        InvalidateBestSize();
    }

protected:
    wxSize DoGetBestSize() const override {
        if (given_ != wxDefaultSize) return given_;
        return GetSizer() != nullptr ? GetSizer()->GetMinSize() : wxSize(0, 0);
    }

private:
    wxSize given_ = wxDefaultSize;
};

bool Is_Scroll_Panel(wxWindow* part) {
    return dynamic_cast<Scroll_Panel*>(part) != nullptr && part->GetSizer() != nullptr;
}

// What the part asks for: a scroll panel the whole of its content.
wxSize Asked_By(wxWindow* part, const Yielding& yielding) {
    if (Is_Scroll_Panel(part)) return part->GetSizer()->GetMinSize();
    return yielding.asked;
}

bool Lies_Under(wxWindow* part, wxWindow* top) {
    for (wxWindow* up = part; up != nullptr; up = up->GetParent()) {
        if (up == top) return true;
        if (up->IsTopLevel()) return false;
    }
    return false;
}

// The window's outer rectangle on the screen: with the manager's frame once
// the window is shown.
wxRect Outer_Rect(wxTopLevelWindow* top) {
    auto* widget = static_cast<GtkWidget*>(top->GetHandle());
    GdkWindow* gdk = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    if (gdk == nullptr || !top->IsShown()) return top->GetScreenRect();
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    return wxRect(frame.x, frame.y, frame.width, frame.height);
}

bool Reaches_Beyond(wxTopLevelWindow* top) { return !Work_Area(top).Contains(Outer_Rect(top)); }

// Whether the client area is smaller than the content needs: the frame the
// manager put round the window took its room from the content.
bool Squeezed(wxTopLevelWindow* top) {
    const wxSize client = top->GetClientSize();
    const wxSize needed = top->GetSizer() != nullptr ? top->GetSizer()->GetMinSize() : client;
    return client.x < needed.x || client.y < needed.y;
}

// Moves the shown window's frame inside the work area, where it fits.
void Move_Inside(wxTopLevelWindow* top) {
    if (!top->IsShown() || top->IsMaximized() || top->IsFullScreen()) return;
    const wxRect area = Work_Area(top);
    const wxRect outer = Outer_Rect(top);
    const int x = std::max(area.GetLeft(), std::min(outer.x, area.GetRight() + 1 - outer.width));
    const int y = std::max(area.GetTop(), std::min(outer.y, area.GetBottom() + 1 - outer.height));
    if (x != outer.x || y != outer.y) top->Move(x, y);
}

bool Fitting = false;

// The frame a window manager puts round the window: known once the window
// is shown; before, that of the shown window with the largest frame (the
// manager frames the program's windows alike; a maximised one has no
// borders, and the first fit is mended once the window is shown), else none.
wxSize Frame_Of(wxTopLevelWindow* top) {
    // The toolkit's window without the frame (a frame's client area leaves
    // out its menu and status bars too).
    const auto frame_of = [](wxTopLevelWindow* window) {
        auto* widget = static_cast<GtkWidget*>(window->GetHandle());
        GdkWindow* gdk = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
        if (gdk == nullptr) return wxSize(0, 0);
        const wxRect outer = Outer_Rect(window);
        return wxSize(std::max(0, outer.width - gdk_window_get_width(gdk)),
                      std::max(0, outer.height - gdk_window_get_height(gdk)));
    };
    if (top->IsShown()) return frame_of(top);
    wxSize largest(0, 0);
    for (wxWindow* window : wxTopLevelWindows) {
        auto* other = dynamic_cast<wxTopLevelWindow*>(window);
        if (other == nullptr || other == top || !other->IsShown() || other->IsFullScreen()) continue;
        largest.IncTo(frame_of(other));
    }
    return largest;
}

// The parts under the window that may give way, in the order they were made.
std::vector<wxWindow*> Parts_Under(wxTopLevelWindow* top) {
    std::vector<std::pair<long, wxWindow*>> found;
    for (const auto& [part, yielding] : Yielding_Parts()) {
        if (!Lies_Under(part, top)) continue;
        // A book's pages all take room, the one shown and those behind it.
        if (!part->IsShown() && dynamic_cast<wxBookCtrlBase*>(part->GetParent()) == nullptr) continue;
        found.emplace_back(yielding.order, part);
    }
    std::sort(found.begin(), found.end());
    std::vector<wxWindow*> parts;
    for (const auto& [order, part] : found) parts.push_back(part);
    return parts;
}

void Give(wxWindow* part, const wxSize& size, bool down, bool across) {
    auto* panel = dynamic_cast<Scroll_Panel*>(part);
    if (panel == nullptr) {
        part->SetMinSize(size);
        return;
    }
    panel->Give(size);
    panel->SetScrollRate(across ? Standard_Row_Height() : 0, down || across ? Standard_Row_Height() : 0);
}

void Fit_Top_Level(wxTopLevelWindow* top, wxSizer* sizer) {
    const std::vector<wxWindow*> parts = Parts_Under(top);
    // Every part first asks for all it needs.
    for (wxWindow* part : parts)
        Give(part, Is_Scroll_Panel(part) ? wxDefaultSize : Asked_By(part, Yielding_Parts().at(part)), true, false);
    wxSize needed = sizer->GetMinSize();
    const wxSize room = Work_Area(top).GetSize() - Frame_Of(top);
    // Then each gives what the window still needs beyond the room, in turn;
    // parts side by side each give until the row they share is low enough.
    for (wxWindow* part : parts) {
        const wxSize excess(std::max(0, needed.x - room.x), std::max(0, needed.y - room.y));
        if (excess.x == 0 && excess.y == 0) break;
        const Yielding& yielding = Yielding_Parts().at(part);
        const wxSize asked = Asked_By(part, yielding);
        wxSize given = asked;
        if (excess.y > 0 && yielding.least.y >= 0 && asked.y > yielding.least.y)
            given.y -= std::min(excess.y, asked.y - yielding.least.y);
        if (excess.x > 0 && yielding.least.x >= 0 && asked.x > yielding.least.x)
            given.x -= std::min(excess.x, asked.x - yielding.least.x);
        if (given == asked) continue;
        const bool down = given.y < asked.y, across = given.x < asked.x;
        // A scroll bar takes room beside the content it scrolls.
        if (Is_Scroll_Panel(part)) {
            if (down) given.x += wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, part);
            if (across) given.y += wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, part);
        }
        Give(part, given, down, across);
        needed = sizer->GetMinSize();
    }
    // Where the parts cannot give enough, the window is still no larger than
    // the work area.
    const wxSize client(std::min(needed.x, room.x), std::min(needed.y, room.y));
    // A floor set earlier for the whole content (SetSizerAndFit) gives way
    // as the content does.
    const wxSize outer = top->ClientToWindowSize(client);
    const wxSize floor = top->GetMinSize();
    if (floor.x > outer.x || floor.y > outer.y)
        top->SetMinSize(wxSize(std::min(floor.x, outer.x), std::min(floor.y, outer.y)));
    // A book asks the toolkit for the room of its pages' present sizes: its
    // pages take the size they were given first.
    for (wxWindow* part : parts)
        if (Is_Scroll_Panel(part) && dynamic_cast<wxBookCtrlBase*>(part->GetParent()) != nullptr)
            part->SetSize(part->GetBestSize());
    top->SetClientSize(client);
    top->Layout();
    for (wxWindow* part : parts)
        if (Is_Scroll_Panel(part)) static_cast<wxScrolledWindow*>(part)->FitInside();
    Move_Inside(top);
}

// Caps a window the program sizes itself at the work area (with its frame)
// and moves it inside.
void Cap_To_Work_Area(wxTopLevelWindow* top) {
    const wxSize room = Work_Area(top).GetSize() - Frame_Of(top);
    const wxSize client = top->GetClientSize();
    if (client.x > room.x || client.y > room.y) {
        const wxSize capped(std::min(client.x, room.x), std::min(client.y, room.y));
        const wxSize floor = top->GetMinSize();
        const wxSize outer = top->ClientToWindowSize(capped);
        if (floor.x > outer.x || floor.y > outer.y)
            top->SetMinSize(wxSize(std::min(floor.x, outer.x), std::min(floor.y, outer.y)));
        top->SetClientSize(capped);
    }
    Move_Inside(top);
}

// Keeps the window within the work area for its life: whenever its size
// changes or it is shown, one that reaches beyond it (or, fitted to its
// content, one the manager's frame squeezed) is fitted or capped again.
void Keep_Within(wxTopLevelWindow* top, bool fitted) {
    if (!Kept_Windows().insert(top).second) return;
    Forget_On_Destroy(top);
    const auto check = [top, fitted] {
        if (Fitting || top->IsBeingDeleted() || !top->IsShown() || top->IsMaximized() || top->IsFullScreen()) return;
        if (fitted && (Reaches_Beyond(top) || Squeezed(top))) Fit_Within_Work_Area(top);
        if (!fitted && Reaches_Beyond(top)) Cap_To_Work_Area(top);
    };
    // Looked at once the toolkit has handled the change (the frame's size is
    // known only once the manager has put it round the shown window).
    top->Bind(wxEVT_SIZE, [top, check](wxSizeEvent& event) {
        event.Skip();
        top->CallAfter(check);
    });
    top->Bind(wxEVT_SHOW, [top, check](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown()) top->CallAfter(check);
    });
}

}  // namespace

wxRect Work_Area(const wxWindow* window) { return wxDisplay(window).GetClientArea(); }

void Let_Give_Way(wxWindow* part, const wxSize& least) {
    if (part == nullptr) return;
    static long next_order = 0;
    const bool added = Yielding_Parts().count(part) == 0;
    Yielding_Parts()[part] = Yielding{least, part->GetEffectiveMinSize(), next_order++};
    if (added) Forget_On_Destroy(part);
}

wxScrolledWindow* Make_Scroll_Panel(wxWindow* parent, wxSizer* sizer) {
    auto* panel = new Scroll_Panel(parent);
    panel->SetSizer(sizer);
    panel->SetScrollRate(0, Standard_Row_Height());
    Let_Give_Way(panel, wxSize(-1, 2 * Standard_Row_Height()));
    return panel;
}

void Fit_Within_Work_Area(wxWindow* window) {
    if (window == nullptr) return;
    Update_Control_Sizes(window);
    wxSizer* sizer = window->GetSizer();
    if (sizer == nullptr) return;
    auto* top = dynamic_cast<wxTopLevelWindow*>(window);
    if (top == nullptr) {
        sizer->Fit(window);
        return;
    }
    Fitting = true;
    Fit_Top_Level(top, sizer);
    Fitting = false;
    Keep_Within(top, true);
}

void Keep_Inside_Work_Area(wxTopLevelWindow* window) {
    if (window == nullptr) return;
    Cap_To_Work_Area(window);
    Keep_Within(window, false);
}
