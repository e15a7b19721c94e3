// The main window as a user meets it at a fresh start, maximised or at its
// saved size, at the default font size and at "Largest", on the screen of
// the test's display (the tests run bare, and under a window manager on
// screens of 1920 x 1080 and 1366 x 768): both columns, the preview and the
// log panel lie inside the screen and the window, and every row of both
// columns lies whole within its column's width. The same holds after a
// restart with what the program saved, which are the widths the user saw.
// The toolkit reports no fault on the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <wx/display.h>

#include "core/paths.h"
#include "support/layout_checks.h"
#include "ui/main/main_window_test_support.h"

namespace kvx_test {
namespace {

struct Start_Case {
    const char* name;
    bool maximised;  // how the settings start the window
    int font_size;   // what Options -> "Font Size" adds to every font
};

void PrintTo(const Start_Case& c, std::ostream* os) { *os << c.name; }

// The panes' sizes the user sees: the columns' widths and the log panel's
// height, each from the edge it sits on (0 when hidden).
struct Pane_Sizes {
    int right = 0;
    int left = 0;
    int bottom = 0;
};

bool operator==(const Pane_Sizes& a, const Pane_Sizes& b) {
    return a.right == b.right && a.left == b.left && a.bottom == b.bottom;
}

std::ostream& operator<<(std::ostream& os, const Pane_Sizes& p) {
    return os << "right " << p.right << ", left " << p.left << ", bottom " << p.bottom;
}

Pane_Sizes Seen(Test_Window* w) {
    Pane_Sizes p;
    if (w->splitter_right->IsSplit())
        p.right = w->splitter_right->GetClientSize().GetWidth() - w->splitter_right->GetSashPosition();
    if (w->splitter_left->IsSplit()) p.left = w->splitter_left->GetSashPosition();
    if (w->splitter_bottom->IsSplit())
        p.bottom = w->splitter_bottom->GetClientSize().GetHeight() - w->splitter_bottom->GetSashPosition();
    return p;
}

// An integer of the [General] group of a settings file's text.
int Setting(const std::string& text, const std::string& key) {
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return -99999;
    return std::stoi(text.substr(at + key.size() + 2));
}

// What the user would find off the screen, outside the window or cut at a
// column's edge, one line each.
std::vector<std::string> Pane_Faults(Test_Window* w) {
    std::vector<std::string> faults;
    const wxRect screen = wxDisplay(w).GetGeometry();
    const wxRect client(w->ClientToScreen(wxPoint(0, 0)), w->GetClientSize());
    struct Pane {
        const char* name;
        wxWindow* window;
        bool shown;
    };
    for (const Pane& pane : {Pane{"the control column", w->right_panel, w->splitter_right->IsSplit()},
                             Pane{"the observatory column", w->left_panel, w->splitter_left->IsSplit()},
                             Pane{"the log panel", w->log_panel, w->splitter_bottom->IsSplit()},
                             Pane{"the preview", w->preview_area, true}}) {
        if (!pane.shown) continue;
        const wxRect r = pane.window->GetScreenRect();
        if (r.width <= 1 || r.height <= 1)
            faults.push_back(std::string(pane.name) + " is shown with no room (" + Rect_Text(r) + ")");
        if (!screen.Contains(r))
            faults.push_back(std::string(pane.name) + " (" + Rect_Text(r) + ") lies outside the screen " +
                             Rect_Text(screen));
        if (!client.Contains(r))
            faults.push_back(std::string(pane.name) + " (" + Rect_Text(r) + ") lies outside the window's client area " +
                             Rect_Text(client));
    }
    for (wxScrolledWindow* column : {w->Scroll_Window, w->control_column}) {
        for (const std::string& cut : Cut_Off_Horizontally(column)) faults.push_back("a column: " + cut);
        std::vector<wxWindow*> controls;
        Shown_Controls(column, controls);
        for (wxWindow* control : controls) {
            const wxRect r = control->GetScreenRect();
            if (Showing(control) && (r.GetLeft() < screen.GetLeft() || r.GetRight() > screen.GetRight()))
                faults.push_back(Control_Name(control) + " spans x " + std::to_string(r.GetLeft()) + ".." +
                                 std::to_string(r.GetRight()) + " on a screen " + Rect_Text(screen));
        }
    }
    return faults;
}

class Main_Start_Layout : public Main_Window_Test, public ::testing::WithParamInterface<Start_Case> {
protected:
    void TearDown() override {
        Main_Window_Test::TearDown();
        Font_Size_Addition = 0;
    }

    // Starts the window from the settings there are and shows it as the
    // program does, sized by the manager.
    Test_Window* Start(bool maximised) {
        Test_Window* window = Open();
        window->Show();
        EXPECT_TRUE(Wait_Managed(window, maximised)) << Managed_State(window);
        return window;
    }

    // A fresh start in the case's font size, maximised or at a saved size.
    Test_Window* Start_Fresh(const Start_Case& c) {
        Font_Size_Addition = c.font_size;
        Write_Settings(c.maximised
                           ? "start_size_auto=true\nstart_maximised=true"
                           : "start_size_auto=true\nstart_maximised=false\nstart_size_x=1120\nstart_size_y=690");
        return Start(c.maximised);
    }

    void Expect_Whole(Test_Window* window, const char* when) {
        SCOPED_TRACE(std::string(when) + ": " + Managed_State(window));
        for (const std::string& fault : Pane_Faults(window)) ADD_FAILURE() << fault;
        for (const std::string& message : warnings_.Take()) ADD_FAILURE() << "the toolkit warned: " << message;
    }

    Toolkit_Warnings warnings_;
};

TEST_P(Main_Start_Layout, ColumnsAndPreviewStayOnTheScreenAndTheSavedWidthsAreThoseSeen) {
    const Start_Case& c = GetParam();
    Test_Window* window = Start_Fresh(c);
    Expect_Whole(window, "at the start");

    const Pane_Sizes seen = Seen(window);
    ASSERT_TRUE(Close(window));
    const std::string settings = Read_Text(Settings_File("korvinex_settings"));
    // Kept from the edges the panes sit on, as the user saw them.
    EXPECT_EQ(Setting(settings, "ctrl_right_size"), -seen.right) << settings;
    EXPECT_EQ(Setting(settings, "ctrl_left_size"), seen.left) << settings;
    EXPECT_EQ(Setting(settings, "ctrl_bottom_size"), -seen.bottom) << settings;

    Test_Window* again = Start(c.maximised);
    Expect_Whole(again, "after a restart");
    EXPECT_EQ(Seen(again), seen);
}

// The user restores a window that started maximised and maximises it again,
// or maximises one that started at its saved size and restores it.
TEST_P(Main_Start_Layout, RestoredAndMaximisedAgainTheColumnsStayOnTheScreen) {
    const Start_Case& c = GetParam();
    Test_Window* window = Start_Fresh(c);
    for (const bool maximise : {!c.maximised, c.maximised}) {
        const wxSize before = window->GetClientSize();
        window->Maximize(maximise);
        EXPECT_TRUE(Wait_Managed(window, maximise, before)) << Managed_State(window);
        Expect_Whole(window, maximise ? "maximised" : "restored");
    }
}

INSTANTIATE_TEST_SUITE_P(Fresh_Start, Main_Start_Layout,
                         ::testing::Values(Start_Case{"Maximised_Default", true, 0},
                                           Start_Case{"Maximised_Largest", true, 3},
                                           Start_Case{"SavedSize_Default", false, 0},
                                           Start_Case{"SavedSize_Largest", false, 3}),
                         [](const ::testing::TestParamInfo<Start_Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvx_test
