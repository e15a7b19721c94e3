// The main window as a user meets it on the screens users have (the tests
// run bare, and under a window manager on screens of 1920 x 1080, 1366 x 768,
// 1280 x 720 and 1024 x 600), at the default font size and at "Largest":
// a fresh start (maximised where a manager runs), a saved size, the smallest
// size a user can leave it at, and pane sizes saved on a larger screen.
//
// Whole means: the window's frame and every button lie inside the screen's
// work area; the preview, the log and both columns have room (a saved pane
// size that cannot fit gives way); the control column holds its rows across
// and never scrolls sideways; nothing else the window check sees is cut or
// covered; and the toolkit warns of nothing from the window's opening to its
// closing. The same holds after a restart with what the program saved,
// which are the sizes the user saw, once the camera's rows are in, and as
// the user restores, resizes and maximises the window. A few turns of the
// wheel bring the camera's exposure and gain into view.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>
#include <wx/anybutton.h>
#include <wx/display.h>
#include <wx/statusbr.h>

#include "core/paths.h"
#include "core/screen_fit.h"
#include "core/widget_test_support.h"
#include "support/layout_checks.h"
#include "support/process.h"
#include "ui/main/stream_test_support.h"

namespace kvx_test {
namespace {

using namespace std::chrono_literals;

// A preview the user can still make a frame out in, and the lines of the
// log that stay in view.
constexpr int Usable_Preview_Width = 160;
constexpr int Usable_Preview_Height = 120;
constexpr int Usable_Log_Lines = 2;
// An observatory column narrower than this is no longer of use; where the
// screen cannot hold all three columns whole, it is the one that gives way
// (and scrolls across).
constexpr int Usable_Column_Width = 60;
// Turns of the wheel in which the camera's exposure and gain come into view.
constexpr int Notches_To_Exposure = 10;

struct Start_Case {
    const char* name;
    wxSize saved;        // the saved client size; wxDefaultSize: a first run (maximised)
    const char* panes;   // pane sizes saved with it, or nothing
    int font_size;       // what Options -> "Font Size" adds to every font
};

void PrintTo(const Start_Case& c, std::ostream* os) { *os << c.name << " at +" << c.font_size; }

// The screens' windows as users leave them: saved on a screen of 1920 x 1080
// (the columns and the log as wide and high as a large window holds them).
const Start_Case Fresh = {"Fresh", wxDefaultSize, "", 0};
const Start_Case Saved_Size = {"SavedSize", wxSize(1120, 690), "", 0};
const Start_Case Smallest = {"Smallest", wxSize(760, 300), "", 0};
// A control column the user widened on a large window, at a size that
// leaves the preview less than the column.
const Start_Case Wide_Control_Column = {"WideControlColumn", wxSize(1100, 600), "ctrl_right_size=-545", 0};
const Start_Case Panes_From_A_Larger_Screen = {"PanesFromALargerScreen", wxSize(1800, 980),
                                                "ctrl_left_size=1500\nctrl_right_size=-800\nctrl_bottom_size=-900", 0};

std::vector<Start_Case> At_Both_Font_Sizes(std::vector<Start_Case> cases) {
    std::vector<Start_Case> out;
    for (int font : {0, 3})
        for (Start_Case c : cases) {
            c.font_size = font;
            out.push_back(c);
        }
    return out;
}

std::string Case_Name(const ::testing::TestParamInfo<Start_Case>& info) {
    return std::string(info.param.name) + (info.param.font_size == 0 ? "_Default" : "_Largest");
}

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

// What the user would find off the screen, squeezed, cut or covered, one
// line each.
std::vector<std::string> Start_Faults(Test_Window* w) {
    // The window's frame and every button outside a column that scrolls
    // lie inside the screen's work area.
    std::vector<std::string> faults = Screen_Faults(w);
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
        if (!client.Contains(r))
            faults.push_back(std::string(pane.name) + " (" + Rect_Text(r) + ") lies outside the window's client area " +
                             Rect_Text(client));
    }
    const wxSize preview = w->preview_area->GetClientSize();
    if (preview.GetWidth() < Usable_Preview_Width || preview.GetHeight() < Usable_Preview_Height)
        faults.push_back("the preview is " + std::to_string(preview.GetWidth()) + "x" +
                         std::to_string(preview.GetHeight()));
    if (w->splitter_bottom->IsSplit() &&
        w->Kvx_Log_List->GetClientSize().GetHeight() < Usable_Log_Lines * w->Kvx_Log_List->GetCharHeight())
        faults.push_back("the log shows " + std::to_string(w->Kvx_Log_List->GetClientSize().GetHeight()) +
                         " pixels of its lines");
    if (w->splitter_left->IsSplit() && w->left_panel->GetSize().GetWidth() < Usable_Column_Width)
        faults.push_back("the observatory column is " + std::to_string(w->left_panel->GetSize().GetWidth()) +
                         " pixels wide");
    if (w->splitter_right->IsSplit()) {
        for (const std::string& cut : Cut_Off_Horizontally(w->control_column))
            faults.push_back("the control column: " + cut);
        if (w->control_column->GetScrollRange(wxHORIZONTAL) > w->control_column->GetScrollThumb(wxHORIZONTAL))
            faults.push_back("the control column scrolls sideways");
    }
    // The toolkit's idea of where a framed window lies can stay off by the
    // frame it had before it was maximised: the status bar is looked for in
    // the frame the manager drew.
    const std::string bar_outside = "the status bar lies outside its window";
    for (const std::string& fault : Window_Faults(w))
        if (fault != bar_outside) faults.push_back(fault);
    const wxRect outer = Outer_Rect(w);
    if (wxStatusBar* bar = w->GetStatusBar(); bar != nullptr && !outer.Contains(bar->GetScreenRect()))
        faults.push_back(bar_outside + " " + Rect_Text(outer));
    return faults;
}

class Main_Start_Test : public Main_Stream_Test, public ::testing::WithParamInterface<Start_Case> {
protected:
    void TearDown() override {
        Main_Stream_Test::TearDown();
        Font_Size_Addition = 0;
        for (const std::string& message : warnings_.Take()) ADD_FAILURE() << "the toolkit warned: " << message;
    }

    // Whether the manager shows the window of these settings maximised: a
    // first run, or a saved size the screen cannot hold.
    bool Starts_Maximised(const Start_Case& c) const {
        static const bool managed = Window_Manager_Running();
        const wxRect area = wxDisplay(0u).GetClientArea();
        return managed && (c.saved == wxDefaultSize || c.saved.GetWidth() >= area.GetWidth() - 50 ||
                           c.saved.GetHeight() >= area.GetHeight() - 50);
    }

    // Starts the window from the settings there are and shows it as the
    // program does, sized by the manager.
    Stream_Window* Start(bool maximised) {
        Stream_Window* window = Open_Stream<Stream_Window>();
        EXPECT_TRUE(Wait_Managed(window, maximised)) << Managed_State(window);
        return window;
    }

    // A start in the case's font size from the case's settings.
    Stream_Window* Start_Case_Window(const Start_Case& c) {
        Font_Size_Addition = c.font_size;
        std::string lines = "start_size_auto=true\n";
        if (c.saved == wxDefaultSize)
            lines += "start_maximised=true";
        else
            lines += "start_maximised=false\nstart_size_x=" + std::to_string(c.saved.GetWidth()) +
                     "\nstart_size_y=" + std::to_string(c.saved.GetHeight());
        if (*c.panes != '\0') lines += std::string("\n") + c.panes;
        Write_Settings(lines);
        return Start(Starts_Maximised(c));
    }

    // The camera's controls in the column, as the stand-in ZWO camera
    // streams.
    void Connect_Camera(Stream_Window* window) {
        window->dialog = [](std::unique_ptr<Korvinex::Cam_Processor>* slot) { return Open_Zwo(slot, 0); };
        Connect();
        ASSERT_TRUE(Pump_Until([&] { return Field(5) == "STATUS: Streaming"; }, 20s)) << Field(5);
        window->dialog = nullptr;
        Pump_For(300ms);
    }

    void Expect_Whole(Test_Window* window, const std::string& when) {
        SCOPED_TRACE(when + ": " + Managed_State(window));
        for (const std::string& fault : Start_Faults(window)) ADD_FAILURE() << fault;
        for (const std::string& message : warnings_.Take()) ADD_FAILURE() << "the toolkit warned: " << message;
    }

    // Waits until the window has left the client size it had and the
    // manager has done what was asked.
    void Maximise(Test_Window* window, bool maximise) {
        const wxSize before = window->GetClientSize();
        window->Maximize(maximise);
        // A window restored to the size of the screen is as large as a
        // maximised one: the manager's word and the new size tell them apart.
        EXPECT_TRUE(Pump_Until(
            [&] { return window->IsMaximized() == maximise && Framed(window) && window->GetClientSize() != before; },
            20s))
            << Managed_State(window);
        Settle(window);
    }

    // The toolkit learns where the manager put a framed window after its
    // size: the window is looked at once the toolkit has its frame where it
    // is, and its last size handled.
    static void Settle(Test_Window* window) {
        Pump_Until([&] { return window->GetScreenRect() == Outer_Rect(window); }, 3s);
        Pump_For(300ms);
    }

    // From its opening to its closing.
    Toolkit_Warnings warnings_;
};

class Main_Start_Layout : public Main_Start_Test {};

TEST_P(Main_Start_Layout, StartsWholeAndARestartShowsThePanesAsTheUserSawThem) {
    const Start_Case& c = GetParam();
    Stream_Window* window = Start_Case_Window(c);
    Expect_Whole(window, "at the start");

    const Pane_Sizes seen = Seen(window);
    const wxSize size = window->GetClientSize();
    ASSERT_TRUE(Close(window));
    window_ = nullptr;
    const std::string settings = Read_Text(Settings_File("korvinex_settings"));
    // Kept from the edges the panes sit on, as the user saw them.
    EXPECT_EQ(Setting(settings, "ctrl_right_size"), -seen.right) << settings;
    EXPECT_EQ(Setting(settings, "ctrl_left_size"), seen.left) << settings;
    EXPECT_EQ(Setting(settings, "ctrl_bottom_size"), -seen.bottom) << settings;

    // A window left as large as the screen comes back maximised.
    const wxSize saved_size = Contains(settings, "start_maximised=true")
                                  ? wxDefaultSize
                                  : wxSize(Setting(settings, "start_size_x"), Setting(settings, "start_size_y"));
    const Start_Case saved = {c.name, saved_size, "", c.font_size};
    Stream_Window* again = Start(Starts_Maximised(saved));
    Expect_Whole(again, "after a restart");
    // Where it comes back at the size it had, so do its panes.
    if (again->GetClientSize() == size) {
        EXPECT_EQ(Seen(again), seen);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, Main_Start_Layout,
                         ::testing::ValuesIn(At_Both_Font_Sizes({Fresh, Saved_Size, Smallest,
                                                                 Wide_Control_Column,
                                                                 Panes_From_A_Larger_Screen})),
                         Case_Name);

// With the camera's rows in the control column, the user turns the wheel
// over it (wherever the rows put a choice, a slider or a field under the
// pointer). Where the window has the height of its screen or of the saved
// size, the exposure and gain rows come into view within a few turns; a
// window left at its smallest shows too little of the column for that.
class Main_Column_Reach : public Main_Start_Test {};

TEST_P(Main_Column_Reach, ExposureAndGainComeIntoViewWithinTenNotches) {
    const Start_Case& c = GetParam();
    Stream_Window* window = Start_Case_Window(c);
    Connect_Camera(window);
    Expect_Whole(window, "with the camera's rows");

    wxScrolledWindow* column = window->control_column;
    const wxRect area = ::Work_Area(window);
    const auto in_view = [&] {
        for (wxWindow* control : std::vector<wxWindow*>{window->exposure_field, window->exposure_slider,
                                                        window->gain_field, window->gain_slider}) {
            const wxRect whole = control->GetScreenRect();
            if (!Showing(control) || Visible_Rect(control) != whole || !area.Contains(whole)) return false;
        }
        return true;
    };
    const auto top = [&] {
        int x = 0, y = 0;
        column->GetViewStart(&x, &y);
        int unit_x = 0, unit_y = 0;
        column->GetScrollPixelsPerUnit(&unit_x, &unit_y);
        return y * unit_y;
    };
    ASSERT_TRUE(widget_test::Point_At(column)) << "the window never came up under the pointer";
    int notches = 0;
    while (!in_view() && notches < Notches_To_Exposure) {
        const int before = top();
        const auto r = Run_Process({"xdotool", "click", "5"});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        ++notches;
        // The column's end stops it.
        Pump_Until([&] { return top() != before; }, 2s);
        Pump_For(50ms);
        const int moved = top() - before;
        // About a row, as far as GTK moves its own lists: at least a row,
        // and never a third of what the column shows.
        const int row = Standard_Row_Height();
        EXPECT_GE(moved, row) << "notch " << notches;
        EXPECT_LE(moved, std::max(row, column->GetClientSize().GetHeight() / 3)) << "notch " << notches;
    }
    EXPECT_TRUE(in_view()) << "after " << notches << " notches the column shows " << top() << ".."
                           << top() + column->GetClientSize().GetHeight() << " of "
                           << column->GetVirtualSize().GetHeight();
    int x = 0, y = 0;
    column->GetViewStart(&x, &y);
    EXPECT_EQ(x, 0) << "the control column scrolled sideways";
    Expect_Whole(window, "after the wheel");
}

INSTANTIATE_TEST_SUITE_P(Screens, Main_Column_Reach,
                         ::testing::ValuesIn(At_Both_Font_Sizes({Fresh, Saved_Size, Panes_From_A_Larger_Screen})),
                         Case_Name);

// The user restores a window that started maximised and maximises it again,
// or maximises one that started at its saved size and restores it, with the
// camera streaming; then drags it to a size of a larger screen's window
// (within this screen) and to its smallest.
class Main_Window_Resize : public Main_Start_Test {};

TEST_P(Main_Window_Resize, RestoredMaximisedAndResizedTheWindowStaysWhole) {
    const Start_Case& c = GetParam();
    Stream_Window* window = Start_Case_Window(c);
    Connect_Camera(window);
    // Only a window manager maximises a window.
    if (Window_Manager_Running()) {
        const bool maximised = window->IsMaximized();
        for (const bool maximise : {!maximised, maximised}) {
            Maximise(window, maximise);
            Expect_Whole(window, maximise ? "maximised" : "restored");
        }
        if (window->IsMaximized()) Maximise(window, false);
    }
    const wxSize frame = Outer_Rect(window).GetSize() - window->GetClientSize();
    const wxSize room = ::Work_Area(window).GetSize() - frame;
    for (const wxSize asked : {wxSize(1400, 850), wxSize(1, 1)}) {
        const wxSize size(std::min(asked.GetWidth(), room.GetWidth()), std::min(asked.GetHeight(), room.GetHeight()));
        const wxSize before = window->GetClientSize();
        window->SetClientSize(size);
        Pump_Until([&] { return window->GetClientSize() != before; }, 5s);
        Settle(window);
        Expect_Whole(window, "resized to " + std::to_string(size.GetWidth()) + "x" + std::to_string(size.GetHeight()));
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, Main_Window_Resize, ::testing::ValuesIn(At_Both_Font_Sizes({Fresh, Saved_Size})),
                         Case_Name);

}  // namespace
}  // namespace kvx_test
