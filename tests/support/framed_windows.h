#pragma once
// A top-level window shown as the user sees it on a desktop: under a window
// manager it gets a frame (title bar, borders) around its client area, and
// the window's content must fit that client area, not the outer size. The
// window is shown and looked at once the manager has framed it and the
// toolkit has drawn it with nothing left to move.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>
#include <wx/sizer.h>
#include <wx/toplevel.h>

#include "core/paths.h"
#include "support/gui_support.h"
#include "support/layout_checks.h"

namespace kvx_test {

// How long a window may take to be mapped or drawn on a busy machine before
// the test gives up on it (it goes on as soon as it is).
constexpr std::chrono::seconds Framed_Window_Limit{30};

// Where everything under the window lies, as the program set it and as the
// toolkit has allocated it.
inline std::vector<int> Geometry_Of(wxWindow* window) {
    std::vector<int> g;
    const auto add_rect = [&g](const wxRect& r) { g.insert(g.end(), {r.x, r.y, r.width, r.height}); };
    const auto add = [&](wxWindow* w, auto& self) -> void {
        add_rect(w->GetRect());
        if (auto* widget = static_cast<GtkWidget*>(w->GetHandle())) {
            GtkAllocation a;
            gtk_widget_get_allocation(widget, &a);
            add_rect(wxRect(a.x, a.y, a.width, a.height));
        }
        for (wxWindow* child : w->GetChildren())
            if (!child->IsTopLevel()) self(child, self);
    };
    add_rect(window->GetScreenRect());
    const wxSize client = window->GetClientSize();
    g.insert(g.end(), {client.x, client.y});
    add(window, add);
    return g;
}

// Waits until the toolkit has drawn a frame of the window (its frame clock's
// paint phase, after the layout of everything queued before it).
inline bool Wait_For_Drawn_Frame(wxWindow* window) {
    auto* widget = static_cast<GtkWidget*>(window->GetHandle());
    GdkFrameClock* clock = widget != nullptr ? gtk_widget_get_frame_clock(widget) : nullptr;
    if (clock == nullptr) return false;
    int painted = 0;
    const gulong id = g_signal_connect(clock, "after-paint",
                                       G_CALLBACK(+[](GdkFrameClock*, gpointer count) { ++*static_cast<int*>(count); }),
                                       &painted);
    gtk_widget_queue_draw(widget);
    const bool drawn = Pump_Until([&] { return painted > 0; }, Framed_Window_Limit);
    g_signal_handler_disconnect(clock, id);
    return drawn;
}

// Waits until a frame drawn of the shown window leaves everything in it
// where it was before it. Returns what kept it from rest.
inline std::string Wait_At_Rest(wxTopLevelWindow* window) {
    std::vector<int> before = Geometry_Of(window);
    for (int frame = 0; frame < 100; ++frame) {
        if (!Wait_For_Drawn_Frame(window)) return "the window drew no frame";
        Pump_Events();
        std::vector<int> now = Geometry_Of(window);
        if (now == before) return "";
        before = std::move(now);
    }
    return "the window's controls kept moving";
}

// Shows the window and waits until it has come to rest: mapped by the X
// server (under a manager, once the manager has framed and mapped it), its
// frame known to the toolkit, and a frame drawn that left everything in the
// window where it was before it. Returns what kept it from rest.
inline std::string Show_At_Rest(wxTopLevelWindow* window) {
    window->Show();
    const bool managed = Managed_Display();
    const auto mapped = [window, managed] {
        auto* widget = static_cast<GtkWidget*>(window->GetHandle());
        GdkWindow* gdk = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
        if (gdk == nullptr || (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_WITHDRAWN) != 0) return false;
        // Under a manager the toolkit learns the frame's size from it.
        return !managed || window->GetSize() != window->GetClientSize();
    };
    if (!Pump_Until(mapped, Framed_Window_Limit))
        return managed ? "the window was not mapped with a frame" : "the window was not mapped";
    return Wait_At_Rest(window);
}

// What is wrong with a window fitted to its content, one line each: its
// client area not the size its content needs (the size its sizer fits it
// to), no frame under a window manager, and everything Window_Faults and
// Screen_Faults find.
inline std::vector<std::string> Fitted_Window_Faults(wxTopLevelWindow* window) {
    std::vector<std::string> faults;
    const wxSize client = window->GetClientSize();
    if (wxSizer* sizer = window->GetSizer()) {
        const wxSize needed = sizer->ComputeFittingClientSize(window);
        if (client != needed)
            faults.push_back("the client area is " + std::to_string(client.x) + "x" + std::to_string(client.y) +
                             ", its content needs " + std::to_string(needed.x) + "x" + std::to_string(needed.y));
    }
    const wxSize outer = window->GetSize();
    if (Managed_Display() && outer.y <= client.y)
        faults.push_back("the window has no frame under the window manager: " + std::to_string(outer.x) + "x" +
                         std::to_string(outer.y) + " outside, " + std::to_string(client.x) + "x" +
                         std::to_string(client.y) + " inside");
    for (std::string& fault : Window_Faults(window)) faults.push_back(std::move(fault));
    for (std::string& fault : Screen_Faults(window)) faults.push_back(std::move(fault));
    return faults;
}

// Fails the test for every fault of a window fitted to its content and, once
// it is destroyed, for every warning the toolkit gave since `warnings` began.
inline void Expect_Fitted_Then_Destroy(wxTopLevelWindow* window, Toolkit_Warnings& warnings) {
    for (const std::string& fault : Fitted_Window_Faults(window)) ADD_FAILURE() << fault;
    window->Destroy();
    Pump_Events();
    for (const std::string& message : warnings.Take()) ADD_FAILURE() << "the toolkit warned: " << message;
}

// A dialog that `make` makes at a font size (points added to the default),
// opened as a user first opens it: fails the test for every fault of its fit
// and for every warning of the toolkit from its making to its destruction.
template <class Make>
void Expect_Dialog_Fits(int font_size, Make make) {
    ASSERT_TRUE(Window_Manager_As_Asked()) << "no window manager runs on the display";
    Font_Size_Addition = font_size;
    Toolkit_Warnings warnings;
    wxTopLevelWindow* dialog = make();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Show_At_Rest(dialog), "");
    Expect_Fitted_Then_Destroy(dialog, warnings);
}

// The name of a case of a table run at the default font size and at "Largest".
inline std::string Font_Case_Name(const std::string& name, int font_size) {
    return name + (font_size == 0 ? "_Default" : "_Largest");
}

// A case of such a table: a window by name, at a font size.
struct Window_Font_Case {
    const char* name;
    int font_size;
};

inline void PrintTo(const Window_Font_Case& c, std::ostream* os) { *os << c.name << " at +" << c.font_size; }

// Each named window at the default font size, then each at "Largest".
inline std::vector<Window_Font_Case> Window_Font_Cases(std::initializer_list<const char*> names) {
    std::vector<Window_Font_Case> cases;
    for (int font : {0, 3})
        for (const char* name : names) cases.push_back({name, font});
    return cases;
}

// The test name of such a case.
inline std::string Window_Font_Case_Name(const ::testing::TestParamInfo<Window_Font_Case>& info) {
    return Font_Case_Name(info.param.name, info.param.font_size);
}

}  // namespace kvx_test
