#pragma once
// Checks of a window's laid-out geometry, as the user sees it: which shown
// controls lie outside the visible part of their container, which overlap
// another, and which texts need more room than their widget gives them.
// Controls are the shown windows without children of their own (labels,
// fields, buttons, choices); panels only hold them.

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>
#include <wx/anybutton.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>
#include <wx/statusbr.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace kvx_test {

// Whether the control is on the screen: shown itself, in shown containers,
// and mapped by the toolkit (a page of a book that is not selected is not).
inline bool Showing(wxWindow* window) {
    if (!window->IsShownOnScreen()) return false;
    GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
    return widget == nullptr || gtk_widget_get_mapped(widget);
}

// The shown controls under the window, in creation order.
inline void Shown_Controls(wxWindow* parent, std::vector<wxWindow*>& out) {
    for (wxWindow* child : parent->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel()) continue;
        if (child->GetChildren().empty())
            out.push_back(child);
        else
            Shown_Controls(child, out);
    }
}

// A control's name for a failure message: its class and label.
inline std::string Control_Name(wxWindow* control) {
    std::string name = control->GetClassInfo() != nullptr
                           ? std::string(wxString(control->GetClassInfo()->GetClassName()).ToUTF8())
                           : std::string("window");
    const wxString label = control->GetLabel();
    if (!label.empty()) name += " \"" + std::string(label.ToUTF8()) + "\"";
    return name;
}

inline std::string Rect_Text(const wxRect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + " at " + std::to_string(r.x) + "," +
           std::to_string(r.y);
}

// The control's rectangle in the coordinates of the container's client area.
inline wxRect Rect_In(wxWindow* container, wxWindow* control) {
    const wxRect screen = control->GetScreenRect();
    return wxRect(container->ScreenToClient(screen.GetPosition()), screen.GetSize());
}

// The controls under the container that reach beyond its visible client
// area horizontally (right or left edge), one line each.
inline std::vector<std::string> Cut_Off_Horizontally(wxWindow* container) {
    std::vector<wxWindow*> controls;
    Shown_Controls(container, controls);
    const int width = container->GetClientSize().GetWidth();
    std::vector<std::string> cut;
    for (wxWindow* control : controls) {
        const wxRect r = Rect_In(container, control);
        if (r.GetLeft() < 0 || r.GetRight() >= width)
            cut.push_back(Control_Name(control) + " spans x " + std::to_string(r.GetLeft()) + ".." +
                          std::to_string(r.GetRight()) + " of a visible width " + std::to_string(width));
    }
    return cut;
}

// The controls under the window that lie outside its client area, and the
// pairs of controls that overlap, one line each.
inline std::vector<std::string> Layout_Faults(wxWindow* window) {
    std::vector<wxWindow*> controls;
    Shown_Controls(window, controls);
    const wxRect client(wxPoint(0, 0), window->GetClientSize());
    std::vector<std::string> faults;
    for (size_t i = 0; i < controls.size(); ++i) {
        const wxRect r = Rect_In(window, controls[i]);
        if (!client.Contains(r))
            faults.push_back(Control_Name(controls[i]) + " lies outside the client area");
        for (size_t k = i + 1; k < controls.size(); ++k)
            if (r.Intersects(Rect_In(window, controls[k])))
                faults.push_back(Control_Name(controls[i]) + " overlaps " + Control_Name(controls[k]));
    }
    return faults;
}

// ---------------------------------------------------------------------------
// A whole window: every container between a control and its top-level
// window, the scrolled areas, and the texts.

// The control's rectangle in the scrolled window's whole (virtual) area.
inline wxRect Rect_In_Scrolled_Area(wxScrollHelper* scrolled, wxWindow* target, wxWindow* control) {
    const wxRect r = Rect_In(target, control);
    return wxRect(scrolled->CalcUnscrolledPosition(r.GetPosition()), r.GetSize());
}

// The part of the control the user can see: its rectangle in screen
// coordinates, cut to each container's visible client area.
inline wxRect Visible_Rect(wxWindow* control) {
    wxRect visible = control->GetScreenRect();
    for (wxWindow* up = control->GetParent(); up != nullptr; up = up->GetParent()) {
        const wxRect client(up->ClientToScreen(wxPoint(0, 0)), up->GetClientSize());
        visible = visible.Intersect(client);
        if (up->IsTopLevel()) break;
    }
    return visible;
}

// A control that lies outside a container between it and its top-level
// window: outside the whole area of the first scrolled window on the way,
// or outside the client area of a plain container below it.
inline void Outside_Faults(wxWindow* control, std::vector<std::string>& faults) {
    const wxRect own = control->GetScreenRect();
    if (own.width <= 0 || own.height <= 0) {
        faults.push_back(Control_Name(control) + " is shown with no room (" + Rect_Text(own) + ")");
        return;
    }
    wxWindow* below = control;
    for (wxWindow* up = control->GetParent(); up != nullptr; below = up, up = up->GetParent()) {
        auto* scrolled = dynamic_cast<wxScrollHelper*>(up);
        wxWindow* target = scrolled != nullptr && scrolled->GetTargetWindow() != nullptr ? scrolled->GetTargetWindow() : up;
        // Only what lies in the scrolled part scrolls: a list's or grid's
        // headers beside it are plain children.
        if (scrolled != nullptr && (target == up || target == below)) {
            // The whole area in a direction the window scrolls, else what it shows.
            const wxSize client = up->GetClientSize();
            const wxSize whole = up->GetVirtualSize();
            const auto scrolls = [up](int orient) {
                return up->GetScrollRange(orient) > up->GetScrollThumb(orient);
            };
            const wxRect area(wxPoint(0, 0), wxSize(scrolls(wxHORIZONTAL) ? whole.x : client.x,
                                                    scrolls(wxVERTICAL) ? whole.y : client.y));
            const wxRect r = Rect_In_Scrolled_Area(scrolled, target, control);
            if (!area.Contains(r))
                faults.push_back(Control_Name(control) + " (" + Rect_Text(r) + ") lies outside the scrolled area " +
                                 Rect_Text(area) + " of " + Control_Name(up));
            return;
        }
        // A scrolled window's plain children (headers) lie around its
        // client area, within the window itself.
        const wxRect client = scrolled != nullptr ? wxRect(up->ScreenToClient(up->GetScreenPosition()), up->GetSize())
                                                  : wxRect(wxPoint(0, 0), up->GetClientSize());
        const wxRect r = Rect_In(up, control);
        if (!client.Contains(r)) {
            faults.push_back(Control_Name(control) + " (" + Rect_Text(r) + ") lies outside " +
                             (up->IsTopLevel() ? std::string("the window's client area ") : Control_Name(up) + " ") +
                             Rect_Text(client));
            return;
        }
        if (up->IsTopLevel()) return;
    }
}

// Text as it stands in a widget of the toolkit, for failure messages.
inline std::string Quoted(const char* text) {
    std::string s = text != nullptr ? text : "";
    std::replace(s.begin(), s.end(), '\n', ' ');
    return "\"" + s + "\"";
}

// Whether a text, laid out in the widget's font as the toolkit draws it,
// shows whole in a room of the given size: it needs the width of its line
// (wrapped at the room's width when it wraps), and its letters (their ink,
// not the line's leading) must lie within the room's height. The line is
// placed at `yalign` of the free height (0 top, 0.5 centred), or from the
// top when the room is lower than the line and `clamp_top` is set, as the
// choice's cells do. `need` says what was missing.
inline bool Text_Fits(GtkWidget* widget, const char* text, bool wraps, int room_w, int room_h, double yalign,
                      bool clamp_top, std::string& need) {
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, text);
    if (wraps) {
        pango_layout_set_width(layout, std::max(room_w, 1) * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    g_object_unref(layout);
    int top = static_cast<int>(std::floor((room_h - logical.height) * yalign));
    if (clamp_top) top = std::max(top, 0);
    const int ink_top = top + ink.y;
    const int ink_bottom = ink_top + ink.height;
    if (!wraps && logical.width > room_w) {
        need = "a width of " + std::to_string(logical.width);
        return false;
    }
    if (ink.height > 0 && (ink_top < 0 || ink_bottom > room_h)) {
        need = "its letters reach from y " + std::to_string(ink_top) + " to " + std::to_string(ink_bottom);
        return false;
    }
    return true;
}

// The widget's padding and border, which its text does not get.
inline GtkBorder Frame_Of(GtkWidget* widget) {
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    const GtkStateFlags state = gtk_style_context_get_state(style);
    GtkBorder padding, border;
    gtk_style_context_get_padding(style, state, &padding);
    gtk_style_context_get_border(style, state, &border);
    return GtkBorder{static_cast<gint16>(padding.left + border.left), static_cast<gint16>(padding.right + border.right),
                     static_cast<gint16>(padding.top + border.top), static_cast<gint16>(padding.bottom + border.bottom)};
}

// The texts under a widget of the toolkit that get less room than they
// need: labels (also those of buttons, check boxes and book tabs) and the
// typed text of fields (its height; a long text scrolls sideways). The
// entries of choices are checked from their control (Choice_Faults).
inline void Cut_Text_Faults(GtkWidget* widget, std::vector<std::string>& faults) {
    if (!gtk_widget_is_drawable(widget)) return;
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    const auto fault = [&](const std::string& what, const std::string& need) {
        faults.push_back(what + " gets " + std::to_string(a.width) + "x" + std::to_string(a.height) + ", needs " +
                         need);
    };
    std::string need;
    if (GTK_IS_LABEL(widget)) {
        GtkLabel* label = GTK_LABEL(widget);
        const char* text = gtk_label_get_text(label);
        const GtkBorder frame = Frame_Of(widget);
        int room_w = a.width - frame.left - frame.right;
        int room_h = a.height - frame.top - frame.bottom;
        // A label turned a quarter (the tabs of a book with its tabs at the
        // side) runs along the widget's height.
        if (std::fmod(std::fabs(gtk_label_get_angle(label)), 180.0) == 90.0) std::swap(room_w, room_h);
        if (text != nullptr && *text != '\0' &&
            !Text_Fits(widget, text, gtk_label_get_line_wrap(label), room_w, room_h, gtk_label_get_yalign(label),
                       false, need))
            fault("the text " + Quoted(text), need);
    } else if (GTK_IS_ENTRY(widget)) {
        const char* typed = gtk_entry_get_text(GTK_ENTRY(widget));
        const GtkBorder frame = Frame_Of(widget);
        // Any text: the field is checked for its height only.
        if (!Text_Fits(widget, "0123456789Wgjpqy", false, std::numeric_limits<int>::max(),
                       a.height - frame.top - frame.bottom, 0.5, false, need))
            fault("the field holding " + Quoted(typed), need);
    }
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer data) {
                Cut_Text_Faults(child, *static_cast<std::vector<std::string>*>(data));
            },
            &faults);
}

// The first widget of the type under a widget of the toolkit.
inline GtkWidget* Find_Widget(GtkWidget* widget, GType type) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    struct Search {
        GType type;
        GtkWidget* found;
    } search{type, nullptr};
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
            auto* s = static_cast<Search*>(data);
            if (s->found == nullptr) s->found = Find_Widget(child, s->type);
        },
        &search);
    return search.found;
}

// The entries of a choice that its box cannot show whole (the chosen one
// shows in a cell of the box; any of them can be chosen).
inline void Choice_Faults(wxWindow* control, const wxArrayString& entries, std::vector<std::string>& faults) {
    auto* widget = static_cast<GtkWidget*>(control->GetHandle());
    GtkWidget* cell_view = widget != nullptr ? Find_Widget(widget, GTK_TYPE_CELL_VIEW) : nullptr;
    if (cell_view == nullptr || !gtk_widget_is_drawable(cell_view)) return;
    GtkAllocation a;
    gtk_widget_get_allocation(cell_view, &a);
    int pad_x = 0, pad_y = 0;
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(cell_view));
    for (GList* cell = cells; cell != nullptr; cell = cell->next) {
        int x = 0, y = 0;
        gtk_cell_renderer_get_padding(GTK_CELL_RENDERER(cell->data), &x, &y);
        pad_x = std::max(pad_x, x);
        pad_y = std::max(pad_y, y);
    }
    g_list_free(cells);
    for (const wxString& entry : entries) {
        std::string need;
        // The cell keeps its padding above the text, and below when it can.
        if (!Text_Fits(cell_view, entry.utf8_str(), false, a.width - 2 * pad_x, a.height - pad_y, 0.5, true, need))
            faults.push_back("the choice's entry \"" + std::string(entry.ToUTF8()) + "\" gets " +
                             std::to_string(a.width - 2 * pad_x) + "x" + std::to_string(a.height - pad_y) +
                             ", needs " + need);
    }
}

// The fields of a status bar whose text is wider than the field shows.
inline void Status_Bar_Faults(wxStatusBar* bar, std::vector<std::string>& faults) {
    // The bar draws each text 2 pixels in from both ends of its field.
    constexpr int Text_Margin = 2;
    for (int i = 0; i < bar->GetFieldsCount(); ++i) {
        const wxString text = bar->GetStatusText(i);
        if (text.empty()) continue;
        wxRect field;
        if (!bar->GetFieldRect(i, field)) continue;
        const wxSize need = bar->GetTextExtent(text);
        if (need.x + 2 * Text_Margin > field.width || need.y > field.height)
            faults.push_back("status bar field " + std::to_string(i) + ": the text \"" +
                             std::string(text.ToUTF8()) + "\" gets " + std::to_string(field.width) + "x" +
                             std::to_string(field.height) + ", needs " +
                             std::to_string(need.x + 2 * Text_Margin) + "x" + std::to_string(need.y));
    }
}

// Everything the user would see cut or covered in a top-level window, one
// line each: controls outside their containers or scrolled areas, controls
// that overlap, texts that need more room than they get, and status bar
// fields too narrow for their texts.
inline std::vector<std::string> Window_Faults(wxWindow* window) {
    std::vector<wxWindow*> all;
    Shown_Controls(window, all);
    std::vector<wxWindow*> controls;
    for (wxWindow* c : all)
        if (Showing(c)) controls.push_back(c);
    std::vector<std::string> faults;
    for (wxWindow* control : controls) {
        // A frame's status bar lies below its client area, inside the frame.
        if (auto* bar = dynamic_cast<wxStatusBar*>(control)) {
            Status_Bar_Faults(bar, faults);
            if (!wxRect(window->GetScreenRect()).Contains(bar->GetScreenRect()))
                faults.push_back("the status bar lies outside its window");
            continue;
        }
        Outside_Faults(control, faults);
        if (auto* choice = dynamic_cast<wxChoice*>(control)) Choice_Faults(choice, choice->GetStrings(), faults);
    }
    // A static box frames the controls beside it: it overlaps them by design.
    for (size_t i = 0; i < controls.size(); ++i) {
        if (dynamic_cast<wxStaticBox*>(controls[i]) != nullptr) continue;
        const wxRect r = Visible_Rect(controls[i]);
        if (r.IsEmpty()) continue;
        for (size_t k = i + 1; k < controls.size(); ++k) {
            if (dynamic_cast<wxStaticBox*>(controls[k]) != nullptr) continue;
            const wxRect other = Visible_Rect(controls[k]);
            if (!other.IsEmpty() && r.Intersects(other))
                faults.push_back(Control_Name(controls[i]) + " (" + Rect_Text(r) + ") overlaps " +
                                 Control_Name(controls[k]) + " (" + Rect_Text(other) + ")");
        }
    }
    if (auto* widget = static_cast<GtkWidget*>(window->GetHandle())) Cut_Text_Faults(widget, faults);
    return faults;
}

// The window's outer rectangle on the screen: under a window manager its
// frame (title bar and borders) around the client area.
inline wxRect Outer_Rect(wxWindow* top) {
    auto* widget = static_cast<GtkWidget*>(top->GetHandle());
    GdkWindow* gdk = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    if (gdk == nullptr) return top->GetScreenRect();
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    return wxRect(frame.x, frame.y, frame.width, frame.height);
}

// Whether the control lies in a part of its window that scrolls.
inline bool In_Scrolled_Part(wxWindow* control) {
    for (wxWindow* up = control->GetParent(); up != nullptr && !up->IsTopLevel(); up = up->GetParent())
        if (dynamic_cast<wxScrollHelper*>(up) != nullptr &&
            (up->GetScrollRange(wxVERTICAL) > up->GetScrollThumb(wxVERTICAL) ||
             up->GetScrollRange(wxHORIZONTAL) > up->GetScrollThumb(wxHORIZONTAL)))
            return true;
    return false;
}

// What of a top-level window lies beyond the screen's work area (the screen
// without the panels, as the window manager reports it), one line each: its
// outer frame, and each shown button outside a scrolled part (one in a
// scrolled part is brought into view by scrolling, within the frame).
inline std::vector<std::string> Screen_Faults(wxWindow* top) {
    std::vector<std::string> faults;
    const int index = wxDisplay::GetFromWindow(top);
    const wxRect area = wxDisplay(index != wxNOT_FOUND ? static_cast<unsigned>(index) : 0u).GetClientArea();
    const wxRect outer = Outer_Rect(top);
    if (!area.Contains(outer))
        faults.push_back("the window (" + Rect_Text(outer) + ") reaches beyond the screen's work area " +
                         Rect_Text(area));
    std::vector<wxWindow*> controls;
    Shown_Controls(top, controls);
    for (wxWindow* control : controls) {
        if (dynamic_cast<wxAnyButton*>(control) == nullptr || !Showing(control) || In_Scrolled_Part(control))
            continue;
        const wxRect r = control->GetScreenRect();
        if (!area.Contains(r))
            faults.push_back(Control_Name(control) + " (" + Rect_Text(r) + ") lies beyond the screen's work area " +
                             Rect_Text(area));
    }
    return faults;
}

// The shown windows of the program that a window waiting for an answer (a
// modal dialog) lies beneath where they overlap it, one line each, as the
// window manager stacks them; nothing without a manager.
inline std::vector<std::string> Stacking_Faults(wxWindow* top) {
    std::vector<std::string> faults;
    auto* dialog = dynamic_cast<wxDialog*>(top);
    if (dialog == nullptr || !dialog->IsModal()) return faults;
    // Bottom to top, from the manager's _NET_CLIENT_LIST_STACKING.
    GList* stack = gdk_screen_get_window_stack(gdk_screen_get_default());
    if (stack == nullptr) return faults;
    const auto gdk_of = [](wxWindow* window) -> gpointer {
        auto* widget = static_cast<GtkWidget*>(window->GetHandle());
        return widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    };
    const int own = g_list_index(stack, gdk_of(top));
    for (wxWindow* other : wxTopLevelWindows) {
        if (other == top || !other->IsShownOnScreen()) continue;
        const int place = g_list_index(stack, gdk_of(other));
        if (own >= 0 && place > own && Outer_Rect(other).Intersects(Outer_Rect(top)))
            faults.push_back("it lies beneath \"" + std::string(other->GetLabel().ToUTF8()) + "\" (" +
                             Rect_Text(Outer_Rect(other)) + ")");
    }
    g_list_free_full(stack, g_object_unref);
    return faults;
}

// While it lives, standard error goes to a file of its own, from which the
// toolkit's warnings and failed assertions are read (a widget given less room
// than it can take prints "Negative content height", a widget measured below
// its minimum "for_size smaller than min-size", a page taken out of a book
// twice fails an assertion); everything is passed on to the real standard
// error as it is read.
class Toolkit_Warnings {
public:
    Toolkit_Warnings() {
        std::fflush(stderr);
        saved_ = ::dup(2);
        char name[] = "/tmp/kvx_toolkit_warnings_XXXXXX";
        file_ = ::mkstemp(name);
        if (file_ >= 0) {
            ::unlink(name);
            ::dup2(file_, 2);
        }
    }
    ~Toolkit_Warnings() {
        Take();
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
        }
        if (file_ >= 0) ::close(file_);
    }
    Toolkit_Warnings(const Toolkit_Warnings&) = delete;
    Toolkit_Warnings& operator=(const Toolkit_Warnings&) = delete;

    // Whether a line is a warning or a failed assertion of GTK, GDK or the
    // object system under them: each tells of a widget misused or given less
    // room than it can take ("Negative content width", "for_size smaller than
    // min-size", "gtk_box_gadget_distribute: assertion … failed",
    // "gtk_notebook_get_tab_label: assertion 'list != NULL' failed").
    //
    // Not counted: GDK's "XSetErrorHandler() called with a GDK error trap
    // pushed", which tells of another thread (the preview's or the
    // histogram's drawing thread, through SDL or GLX) setting the process's X
    // error handler while GDK traps an error on the main thread. It comes at
    // random from the drawing threads' timing, not from any window's layout.
    static bool Is_Toolkit_Fault(const std::string& line) {
        if (line.find("XSetErrorHandler() called with a GDK error trap pushed") != std::string::npos) return false;
        for (const char* domain : {"Gtk-", "Gdk-", "GLib-GObject-"})
            for (const char* level : {"WARNING", "CRITICAL"})
                if (line.find(std::string(domain) + level) != std::string::npos) return true;
        return false;
    }

    // The toolkit's warnings and failed assertions (Is_Toolkit_Fault)
    // written since the last call.
    std::vector<std::string> Take() {
        std::vector<std::string> found;
        if (file_ < 0) return found;
        std::fflush(stderr);
        char buffer[4096];
        ssize_t n;
        while ((n = ::pread(file_, buffer, sizeof buffer, read_)) > 0) {
            read_ += n;
            // Passed on as far as the real standard error takes it.
            if (saved_ >= 0 && ::write(saved_, buffer, static_cast<size_t>(n)) < 0) saved_write_failed_ = true;
            pending_.append(buffer, static_cast<size_t>(n));
        }
        for (size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1)) {
            const std::string line = pending_.substr(0, end);
            if (Is_Toolkit_Fault(line)) found.push_back(line);
        }
        return found;
    }

private:
    int saved_ = -1;
    int file_ = -1;
    off_t read_ = 0;
    std::string pending_;
    bool saved_write_failed_ = false;
};

}  // namespace kvx_test
