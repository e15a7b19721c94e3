// The "Markers and Guides" menu of the main window: each item's effect on the
// overlay fields the preview reads and on the menu's own check marks, the
// colour dialog answered as the user would, and the two dialogs opened from
// the menu.

#include <gtk/gtk.h>

#include <array>
#include <utility>
#include <string>
#include <vector>
#include <wx/colordlg.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/slider.h>
#include <wx/timer.h>

#include "capture/cam_processor.h"
#include "core/dialog_test_support.h"
#include "display/preview_fakes.h"
#include "display/reticle.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/main_window_test_support.h"
#include "ui/options/custom_reticle_dialog.h"
#include "ui/options/options_test_support.h"
#include "ui/options/saturation_markers_dialog.h"

namespace kvx_test {
namespace {

using namespace Main_Id;
using Rgb = std::array<int32_t, 3>;

// A menu item chosen as the user does: a check item changes its mark first,
// then the window gets the menu event.
void Click_Menu(Test_Window* w, int id) {
    wxMenuItem* item = w->GetMenuBar()->FindItem(id);
    // A fatal assertion in a helper ends only the helper: the test goes on, with no event sent.
    ASSERT_NE(item, nullptr) << id;
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(w);
    if (item->IsCheckable()) {
        item->Check(!item->IsChecked());
        // Handlers read the new state from the event through IsChecked(), so it has to match the
        // mark just set.
        event.SetInt(item->IsChecked());
    }
    w->ProcessWindowEvent(event);
}

bool Checked(Test_Window* w, int id) { return w->GetMenuBar()->IsChecked(id); }
bool Enabled(Test_Window* w, int id) { return w->GetMenuBar()->IsEnabled(id); }

// The channels are loaded one at a time. The tests call this after the menu event has been
// handled, so they do not read a half-written colour.
Rgb Colour(const std::atomic<int32_t> (&c)[3]) { return {c[0].load(), c[1].load(), c[2].load()}; }
Rgb Saturation(Test_Window* w) { return Colour(w->capture_state.saturation_colour); }
Rgb Reticle(Test_Window* w) { return Colour(w->capture_state.reticle_colour); }

// Answers the toolkit's colour dialog: notes the colour it opened with and
// its parent, sets the colour in the dialog itself and closes it with OK or
// Cancel, as a user clicking in it would.
class Colour_Answer : public wxModalDialogHook {
public:
    Colour_Answer(Rgb pick, bool ok) : pick_(pick), ok_(ok) {
        // From here until the destructor the toolkit reports each modal dialog to this object, so
        // it must be alive around the click that opens the colour dialog.
        Register();
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Answer(); });
    }
    ~Colour_Answer() override { Unregister(); }

    int shown = 0;
    // No colour read from a dialog has negative channels, so a dialog that was never answered
    // shows up in the comparison.
    Rgb opening{-1, -1, -1};
    wxWindow* parent = nullptr;

protected:
    // Called before the dialog's modal loop starts, when there is nothing to answer yet. It
    // therefore only notes the dialog and arms the timer, which fires inside that loop. Returning
    // wxID_NONE lets the dialog open; another value would be taken as its result and it would not
    // be shown.
    int Enter(wxDialog* dialog) override {
        if (auto* colour = dynamic_cast<wxColourDialog*>(dialog)) {
            ++shown;
            dialog_ = colour;
            parent = colour->GetParent();
            timer_.StartOnce(50);
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    void Answer() {
        if (dialog_ == nullptr) return;
        // The timer can fire before the dialog is modal, and a response sent then would have no
        // loop to end. It tries again shortly after.
        if (!dialog_->IsModal()) {
            timer_.StartOnce(20);
            return;
        }
        GtkWidget* widget = dialog_->GetHandle();
        // The colour selection widgets are deprecated in GTK 3, and the macros silence the
        // warnings for this stretch only.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GtkColorSelection* selection = GTK_COLOR_SELECTION(
            gtk_color_selection_dialog_get_color_selection(GTK_COLOR_SELECTION_DIALOG(widget)));
        GdkRGBA current;
        gtk_color_selection_get_current_rgba(selection, &current);
        // GTK channels run from 0 to 1. Adding 0.5 before the cut to an integer rounds to the
        // nearest step: 17 is held as 17/255, and if that times 255 comes out a hair under 17 it
        // still reads as 17, not 16.
        opening = {int32_t(current.red * 255 + 0.5), int32_t(current.green * 255 + 0.5),
                   int32_t(current.blue * 255 + 0.5)};
        const GdkRGBA chosen{pick_[0] / 255.0, pick_[1] / 255.0, pick_[2] / 255.0, 1.0};
        // Set for Cancel as well, so that a cancelled dialog really holds a changed colour that
        // has to be thrown away.
        gtk_color_selection_set_current_rgba(selection, &chosen);
        G_GNUC_END_IGNORE_DEPRECATIONS
        dialog_ = nullptr;
        // Ends the modal loop, so the menu handler waiting in it can go on. The pointer is cleared
        // first, which makes a late timer event do nothing.
        gtk_dialog_response(GTK_DIALOG(widget), ok_ ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
    }

    Rgb pick_;
    bool ok_;
    // Set from Enter until the answer is given, null otherwise; Answer does nothing while it is
    // null.
    wxColourDialog* dialog_ = nullptr;
    wxTimer timer_;
};

class Markers_Menu : public Main_Window_Test {
protected:
    // The order matters: the base creates the home folder that the settings are written to, and
    // the settings must be there before the window is built, or it would start with the first-run
    // notice.
    void SetUp() override {
        Main_Window_Test::SetUp();
        Write_Settings("");
        window_ = Open();
        ASSERT_NE(window_, nullptr);
    }
    // Not owned here: the base class keeps a weak reference and shuts the window down in TearDown.
    Test_Window* window_ = nullptr;
};

TEST_F(Markers_Menu, FixedColourItems) {
    struct Case {
        const char* what;
        std::vector<int> clicks;
        // Chooses which overlay the row acts on; the colour of the other one must come through
        // unchanged.
        bool reticle;
        Rgb colour;
        std::array<bool, 3> checks;  // red, green, blue
    };
    const std::vector<Case> cases = {
        {"saturation green", {Menu_Saturation_Green}, false, {0, 255, 0}, {false, true, false}},
        {"saturation blue after green", {Menu_Saturation_Green, Menu_Saturation_Blue}, false,
         {0, 0, 255}, {false, false, true}},
        {"saturation red chosen twice stays ticked", {Menu_Saturation_Red, Menu_Saturation_Red},
         false, {255, 0, 0}, {true, false, false}},
        {"reticle red", {Menu_Reticle_Red}, true, {255, 0, 0}, {true, false, false}},
        {"reticle blue", {Menu_Reticle_Blue}, true, {0, 0, 255}, {false, false, true}},
        {"reticle green chosen twice stays ticked", {Menu_Reticle_Green, Menu_Reticle_Green}, true,
         {0, 255, 0}, {false, true, false}},
    };
    // The rows share one window, so marks left by earlier rows are still set. "Saturation red"
    // starts with blue ticked, for example, and passes only if choosing red clears it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each row, so that the flag read at the end comes from this row's clicks and
        // not from an earlier one.
        window_->capture_state.markers_changed.exchange(false);
        const Rgb other_before = c.reticle ? Saturation(window_) : Reticle(window_);
        for (int id : c.clicks) Click_Menu(window_, id);
        EXPECT_EQ(c.reticle ? Reticle(window_) : Saturation(window_), c.colour);
        EXPECT_EQ(c.reticle ? Saturation(window_) : Reticle(window_), other_before);
        const std::array<int, 3> items = c.reticle
                                             ? std::array<int, 3>{Menu_Reticle_Red, Menu_Reticle_Green, Menu_Reticle_Blue}
                                             : std::array<int, 3>{Menu_Saturation_Red, Menu_Saturation_Green,
                                                                  Menu_Saturation_Blue};
        // The items are listed red, green, blue, in the same order as the row's checks.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Checked(window_, items[i]), c.checks[i]) << i;
        // The marker overlay carries the colour: the preview must paint it again.
        EXPECT_EQ(window_->capture_state.markers_changed.load(), !c.reticle);
    }
}

TEST_F(Markers_Menu, CustomColourThroughTheColourDialog) {
    Let_Dialogs_Open();
    // The colour dialog sits on the main window once that is on screen.
    window_->Show();
    ASSERT_TRUE(Pump_Until([&] { return window_->IsShownOnScreen(); }));
    struct Case {
        const char* what;
        int item;
        bool ok;
        // Written straight into the overlay field; the dialog has to open with it.
        Rgb before;
        Rgb pick;  // set in the dialog before it is closed
        Rgb after;
    };
    const Case cases[] = {
        {"saturation, OK", Menu_Saturation_Custom, true, {255, 0, 0}, {12, 200, 99}, {12, 200, 99}},
        {"saturation, Cancel keeps the colour", Menu_Saturation_Custom, false, {0, 255, 0},
         {1, 2, 3}, {0, 255, 0}},
        {"reticle, OK", Menu_Reticle_Custom_Colour, true, {0, 255, 0}, {250, 128, 3}, {250, 128, 3}},
        {"reticle, Cancel keeps the colour", Menu_Reticle_Custom_Colour, false, {17, 34, 51},
         {1, 2, 3}, {17, 34, 51}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool reticle = c.item == Menu_Reticle_Custom_Colour;
        auto& field = reticle ? window_->capture_state.reticle_colour : window_->capture_state.saturation_colour;
        for (int i = 0; i < 3; ++i) field[i].exchange(c.before[i]);
        const int fixed = reticle ? Menu_Reticle_Green : Menu_Saturation_Green;
        // Ticked beforehand so that the last check has something to find: without it the mark
        // could be clear although the handler never touched it.
        window_->GetMenuBar()->Check(fixed, true);

        // Must exist before the click, because Click_Menu returns only when the dialog has closed.
        // It goes at the end of each round, so the next row's hook is the only one.
        Colour_Answer answer(c.pick, c.ok);
        Click_Menu(window_, c.item);
        EXPECT_EQ(answer.shown, 1);
        EXPECT_EQ(answer.opening, c.before);
        EXPECT_EQ(answer.parent, window_);
        // With OK the red field becomes {12, 200, 99}; with Cancel the green one stays {0, 255, 0}
        // although {1, 2, 3} was set in the dialog.
        EXPECT_EQ(Colour(field), c.after);
        // Whatever came of the dialog, none of the fixed colours is ticked.
        EXPECT_FALSE(Checked(window_, fixed));
    }
}

TEST_F(Markers_Menu, ReticleTypes) {
    struct Case {
        int id;
        int32_t type;
    };
    // Ends on the first type again, which shows that leaving type 5 disables the configuration
    // item once more.
    const Case cases[] = {{Menu_Reticle_Concentric, 0},  {Menu_Reticle_Crosshair, 1},
                          {Menu_Reticle_Thirds, 2},      {Menu_Reticle_Edge_Centre, 3},
                          {Menu_Reticle_Perimeter, 4},   {Menu_Reticle_Concentric_Custom, 5},
                          {Menu_Reticle_Concentric, 0}};
    const int all[] = {Menu_Reticle_Concentric, Menu_Reticle_Crosshair, Menu_Reticle_Thirds,
                       Menu_Reticle_Edge_Centre, Menu_Reticle_Perimeter, Menu_Reticle_Concentric_Custom};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The user had dragged the reticle away from the middle.
        window_->capture_state.reticle_offset.x.exchange(40.0f);
        window_->capture_state.reticle_offset.y.exchange(-12.0f);
        Click_Menu(window_, c.id);
        EXPECT_EQ(window_->capture_state.reticle_type.load(), c.type);
        // The type is kept twice, in the state and in the settings, and a choice has to change
        // both.
        EXPECT_EQ(window_->capture_settings.reticle_type, c.type);
        for (int id : all) EXPECT_EQ(Checked(window_, id), id == c.id) << id;
        EXPECT_EQ(Enabled(window_, Menu_Reticle_Custom_Config), c.type == 5);
        // The offsets of 40 and -12 must both be back at 1.0, the value that a new choice of type
        // sets.
        EXPECT_EQ(window_->capture_state.reticle_offset.x.load(), 1.0f);
        EXPECT_EQ(window_->capture_state.reticle_offset.y.load(), 1.0f);
    }
    // Choosing the ticked type again keeps it ticked.
    Click_Menu(window_, Menu_Reticle_Concentric);
    // Click_Menu has just taken the tick away, as the toolkit does for a check item, so it is here
    // only because the handler put it back.
    EXPECT_TRUE(Checked(window_, Menu_Reticle_Concentric));
}

TEST_F(Markers_Menu, ShowSwitches) {
    Capture_State& s = window_->capture_state;
    EXPECT_FALSE(Checked(window_, Menu_Show_Reticle));
    Click_Menu(window_, Menu_Show_Reticle);
    EXPECT_TRUE(s.show_reticle.load());
    Click_Menu(window_, Menu_Show_Reticle);
    EXPECT_FALSE(s.show_reticle.load());

    s.markers_changed.exchange(false);
    Click_Menu(window_, Menu_Show_Saturation);
    // The field has three values: the menu sets 1 for on and 2 to ask the preview to let go, and
    // the preview answers with 0. No preview draws this state here, so 2 stays.
    EXPECT_EQ(s.saturation_markers.load(), 1);
    // Read and cleared in one step, so the next click has to raise the flag by itself.
    EXPECT_TRUE(s.markers_changed.exchange(false));
    Click_Menu(window_, Menu_Show_Saturation);
    EXPECT_EQ(s.saturation_markers.load(), 2);  // the preview lets go of its overlay
    EXPECT_TRUE(s.markers_changed.load());
}

TEST_F(Markers_Menu, SaturationDialogSetsTheShowCheck) {
    Let_Dialogs_Open();
    using D = UI_Options_Saturatiton;
    struct Case {
        const char* what;
        bool tick;
        int button;
        bool shown;
    };
    window_->GetMenuBar()->Check(Menu_Show_Saturation, false);
    // The rows build on each other. The second starts with the markers on from the first, and the
    // third starts with them off, so a Cancel that kept the tick would show.
    const Case cases[] = {
        {"switched on in the dialog", true, D::Id_Ok, true},
        {"switched off in the dialog", false, D::Id_Ok, false},
        {"switched on, then Cancel", true, D::Id_Cancel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wxString title;
        int slider_max = 0;
        // Two steps run in turn on the open dialog. The title and range are read there, since
        // Click_Menu comes back only after the dialog has closed.
        dialog_test::Modal_Answerer answer({[&](wxDialog* d) {
                                                title = d->GetTitle();
                                                slider_max = dynamic_cast<wxSlider*>(d->FindWindow(D::Id_Slider))->GetMax();
                                                Tick(dynamic_cast<wxCheckBox*>(d->FindWindow(D::Id_Markers)), c.tick);
                                            },
                                            [&](wxDialog* d) { Press(d, c.button); }});
        Click_Menu(window_, Menu_Saturation_Sensitivity);
        EXPECT_EQ(answer.Steps_Run(), 2u);
        EXPECT_EQ(title, "Saturation Sensitivity");
        EXPECT_EQ(slider_max, 255);  // no camera: 8-bit range
        EXPECT_EQ(Checked(window_, Menu_Show_Saturation), c.shown);
        // The menu mark and the state are checked separately: Saturation_Markers_On reduces the
        // state's several values to shown or not shown.
        EXPECT_EQ(Saturation_Markers_On(window_->capture_state.saturation_markers.load()), c.shown);
    }
}

// The slider's range follows the connected camera's sample depth.
TEST_F(Markers_Menu, SaturationSliderFollowsTheCameraFormat) {
    Let_Dialogs_Open();
    using D = UI_Options_Saturatiton;
    for (const auto& [sixteen_bit, maximum] : {std::pair<bool, int>{true, 3000}, {false, 255}}) {
        SCOPED_TRACE(sixteen_bit);
        Korvinex::Stub_Processor camera;
        camera.Set_16_Bit_Format(sixteen_bit);
        // The window only borrows this camera, which lives for one round of the loop.
        window_->Camera_Processor = &camera;
        int slider_max = 0;
        dialog_test::Modal_Answerer answer({[&](wxDialog* d) {
            slider_max = dynamic_cast<wxSlider*>(d->FindWindow(D::Id_Slider))->GetMax();
            Press(d, D::Id_Cancel);
        }});
        Click_Menu(window_, Menu_Saturation_Sensitivity);
        // Taken back before the camera goes out of scope; the window would otherwise keep a
        // pointer to a destroyed object into the next round and the shutdown.
        window_->Camera_Processor = nullptr;
        EXPECT_EQ(answer.Steps_Run(), 1u);
        EXPECT_EQ(slider_max, maximum);
    }
}

TEST_F(Markers_Menu, CustomReticleReachesThePreviewAndTheSettingsFile) {
    Let_Dialogs_Open();
    using D = UI_Options_Reticle;
    wxString title;
    dialog_test::Modal_Answerer answer(
        {[&](wxDialog* d) {
             title = d->GetTitle();
             // The choice counts from 0, so entry 2 means three circles. The perimeter choice
             // below is stored as its plain index, 1.
             Choose(dynamic_cast<wxChoice*>(d->FindWindow(D::Id_Circle_Count)), 2);
             Type(d->FindWindow(D::Id_Radius), "33");
             Choose(dynamic_cast<wxChoice*>(d->FindWindow(D::Id_Perimeter)), 1);
         },
         [](wxDialog* d) { d->Close(); }});
    Click_Menu(window_, Menu_Reticle_Custom_Config);
    EXPECT_EQ(answer.Steps_Run(), 2u);
    EXPECT_EQ(title, "Custom Reticle Configuration");

    // The record the preview draws the custom reticle from.
    const Korvinex::Reticle_Shapes shapes =
        Korvinex::Reticle_Sdl(5, 800, 600, 1.0f, 1.0f, window_->capture_settings.reticle);
    ASSERT_EQ(shapes.circles.size(), 3u);
    EXPECT_EQ(shapes.circles[0].radius, 33.0f);
    // Only the first radius was typed; 50 and 100 are the values the other circles already had,
    // and the dialog must leave them alone.
    EXPECT_EQ(shapes.circles[1].radius, 50.0f);
    EXPECT_EQ(shapes.circles[2].radius, 100.0f);

    // Stored at once, not only at shutdown.
    const std::string file = Read_Text(Settings_File("korvinex_settings"));
    EXPECT_TRUE(Contains(file, "circle_count=3")) << file;
    EXPECT_TRUE(Contains(file, "circle_1_radius=33")) << file;
    EXPECT_TRUE(Contains(file, "perimeter=1")) << file;
}

TEST_F(Markers_Menu, CustomReticleSaveFailureIsLoggedAndShown) {
    // A folder where the settings file belongs cannot be replaced by a file.
    const std::string path = Settings_File("korvinex_settings");
    boost::filesystem::remove(path);
    // The folder is given an entry of its own, because an empty one could simply be removed to
    // make room for the file.
    boost::filesystem::create_directories(path + "/in_the_way");
    Start_Log();
    Click_Menu(window_, Menu_Reticle_Custom_Config);  // the recorder closes the dialog at once
    const std::string log = Stop_Log();
    EXPECT_TRUE(Contains(log, "[MAIN] Unable to save configuration")) << log;
    // The failure is reported in a box as well as in the log, and exactly once.
    EXPECT_EQ(Count_Shown("Warning"), 1);
    EXPECT_EQ(Count_Shown("Custom Reticle Configuration"), 1);
    // Cleared away before TearDown, so that the window's shutdown does not meet the folder in
    // place of its settings file.
    boost::filesystem::remove_all(path);
}

// A preview drawing the window's own Capture_State: the overlay it draws
// follows the menu and the saturation dialog without a new frame arriving.
TEST_F(Markers_Menu, ThePreviewRedrawsTheMarkersAtOnce) {
    Let_Dialogs_Open();
    using D = UI_Options_Saturatiton;
    Capture_State& s = window_->capture_state;
    s.stream_confirmed.exchange(true);
    // The record, the tables and the mode are declared before the screen, which is given pointers
    // or references to them. Locals are destroyed in reverse order, so they outlive it.
    Backend_Record record;
    Lookup_Tables tables;
    std::atomic<int32_t> preview_mode{0};
    Korvinex::Preview_Setup setup;
    setup.state = &s;
    setup.lookup_tables = &tables.tables;
    // A frame of two pixels side by side: the bright one at (0, 0) and the dark one at (1, 0),
    // which the Marker checks below look up.
    setup.width = 2;
    setup.height = 1;
    setup.bit_depth = 8;
    Korvinex::Preview_Display display;
    display.reticle = &window_->capture_settings.reticle;
    display.preview_mode = &preview_mode;
    display.window_id = 0x400001;
    display.make_backend = Recording_Backends(record);
    Korvinex::Preview_Screen screen(setup, std::move(display));

    // One frame: a pixel just below full scale and a dark one.
    const std::vector<uint8_t> frame = {200, 0};
    // The only frame handed over. Each later change in the overlay must therefore come from the
    // preview drawing again by itself.
    screen.Take_Frame_8(frame.data(), 1, 8, 0, 0);
    // The screen draws on a thread of its own, so each look at the record comes after a wait for
    // new presents.
    ASSERT_TRUE(record.Wait_Presents(2));

    Click_Menu(window_, Menu_Show_Saturation);
    Click_Menu(window_, Menu_Saturation_Green);
    ASSERT_TRUE(record.Wait_Presents(2));
    EXPECT_EQ(record.Marker(0, 0)[3], 0);  // 200 is not saturated at threshold 0

    // Sliding the threshold to 60 marks everything from 195 up, at once.
    std::array<int, 4> while_open{};
    dialog_test::Modal_Answerer answer(
        {[&](wxDialog* d) {
             auto* slider = dynamic_cast<wxSlider*>(d->FindWindow(D::Id_Slider));
             slider->SetValue(60);
             // SetValue moves the slider without sending an event, so the event a user's drag
             // would cause is sent by hand.
             wxCommandEvent moved(wxEVT_SLIDER, D::Id_Slider);
             moved.SetEventObject(slider);
             moved.SetInt(60);
             slider->GetEventHandler()->ProcessEvent(moved);
             // On failure this leaves only the step, not the test; while_open then stays all zero
             // and the comparison further down fails.
             ASSERT_TRUE(record.Wait_Presents(2));
             // Read while the dialog is still open, which proves that the slider acts at once and
             // not only on OK.
             while_open = record.Marker(0, 0);
         },
         [](wxDialog* d) { Press(d, D::Id_Ok); }});
    Click_Menu(window_, Menu_Saturation_Sensitivity);
    EXPECT_EQ(answer.Steps_Run(), 2u);
    // The limit is 255 - 60 = 195, so 200 is marked: opaque, in the green chosen from the menu.
    // The dark pixel's 0 is below it and stays clear.
    EXPECT_EQ(while_open, (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(record.Marker(1, 0)[3], 0);

    // Switched off from the menu: the preview lets go of its overlay.
    Click_Menu(window_, Menu_Show_Saturation);
    ASSERT_TRUE(record.Wait_Presents(2));
    // The menu click alone leaves 2 here, so 0 shows that the preview saw the request and has let
    // go of its overlay.
    EXPECT_EQ(s.saturation_markers.load(), 0);
    // Stopped before the locals it uses are destroyed and before TearDown deletes the window whose
    // state it draws.
    screen.Stop_Thread();
}

}  // namespace
}  // namespace kvx_test
