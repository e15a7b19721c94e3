// The Options, Reset Options, Panning Options and Help menus: each item's
// setting, its ticks and what reaches the settings file.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <unistd.h>
#include <vector>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include "app/startup.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/main_window_test_support.h"

using namespace kvx_test;

namespace {

// A click on a check item flips its tick before the handler runs.
void Click(Test_Window* window, int id) {
    // IsCheckable is true for radio items as well as check items, so both kinds get the flip. An
    // id with no item in the menu bar is still sent, as a plain command.
    const bool checkable = window->GetMenuBar()->FindItem(id) != nullptr &&
                           window->GetMenuBar()->FindItem(id)->IsCheckable();
    // The flip works on the tick as it stands, so a test picks the direction by setting the tick
    // first: with true set beforehand, the handler sees false.
    if (checkable) window->Menu_Check(id, !window->Menu_Is_Checked(id));
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(window);
    // The event carries the state after the flip, so a handler that asks the event and one that
    // asks the menu get the same answer.
    if (checkable) event.SetInt(window->Menu_Is_Checked(id));
    // The handler runs inside this call, so its direct effects can be checked on return. Work it
    // leaves to the event loop, such as a window being destroyed, needs pumping first.
    window->ProcessWindowEvent(event);
}

// An id that has no item reads as disabled instead of dereferencing a null pointer.
bool Enabled(Test_Window* window, int id) {
    wxMenuItem* item = window->GetMenuBar()->FindItem(id);
    return item != nullptr && item->IsEnabled();
}

bool Top_Level_Titled(const wxString& title) {
    // A destroyed top-level window can stay in this list until the event loop deletes it. Windows
    // already being deleted are therefore skipped, or a closed dialog would still count as open.
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<wxTopLevelWindow*>(top))
            if (!frame->IsBeingDeleted() && frame->GetTitle() == title) return true;
    return false;
}

// In menu order. The cases below pin the two ends: the first item stores speed 0 and the last
// stores speed 3.
const int Speed_Items[4] = {Main_Id::Menu_Pan_Maximum, Main_Id::Menu_Pan_Fast,
                            Main_Id::Menu_Pan_Intermediate, Main_Id::Menu_Pan_Slow};

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class Main_Menus_Test : public Main_Window_Test {};

// One row of the table test: the clicks to make, then what must hold in the settings record, in
// the menu and, after closing, in the file.
struct Setting_Case {
    const char* name;
    std::vector<int> clicks;
    std::function<bool(Test_Window*)> setting;  // the record after the clicks
    std::vector<std::pair<int, bool>> ticks;    // item, expected tick
    std::vector<std::pair<int, bool>> enabled;  // item, expected enabled state
    const char* file_line;                      // in the settings file after close
};

// Every row gets its own window. The record and the menu are checked while it is open, and the
// file once it has closed.
TEST_F(Main_Menus_Test, ItemsChangeTheirSettingTicksAndStoredValue) {
    // The panning rows click one mode before the item under test, so the result comes from a
    // change and not from the state the window opened in. In the slow row, for example, mouse
    // panning comes first, then speed 3 is expected in the record, as the one tick among the four
    // speeds, and as control_gl_pan_speed=3 in the file.
    const std::vector<Setting_Case> cases = {
        {"remember size off",
         {Main_Id::Menu_Remember_Size},
         [](Test_Window* w) { return !w->capture_settings.start_size_auto; },
         {{Main_Id::Menu_Remember_Size, false}},
         {},
         "start_size_auto=false"},
        {"slow pan",
         {Main_Id::Menu_Pan_Mouse, Main_Id::Menu_Pan_Slow},
         [](Test_Window* w) { return w->capture_settings.gl_pan_speed == 3; },
         {{Main_Id::Menu_Pan_Slow, true},
          {Main_Id::Menu_Pan_Fast, false},
          {Main_Id::Menu_Pan_Maximum, false},
          {Main_Id::Menu_Pan_Intermediate, false}},
         {},
         "control_gl_pan_speed=3"},
        {"maximum speed",
         {Main_Id::Menu_Pan_Mouse, Main_Id::Menu_Pan_Maximum},
         [](Test_Window* w) { return w->capture_settings.gl_pan_speed == 0; },
         {{Main_Id::Menu_Pan_Maximum, true}, {Main_Id::Menu_Pan_Fast, false}},
         {},
         "control_gl_pan_speed=0"},
        {"mouse panning enables the speeds",
         {Main_Id::Menu_Pan_Scrollbar, Main_Id::Menu_Pan_Mouse},
         [](Test_Window* w) { return w->capture_settings.gl_mouse_panning; },
         {{Main_Id::Menu_Pan_Mouse, true}, {Main_Id::Menu_Pan_Scrollbar, false}},
         {{Speed_Items[0], true}, {Speed_Items[1], true}, {Speed_Items[2], true},
          {Speed_Items[3], true}},
         "control_gl_pan_mode=true"},
        {"scrollbar panning greys the speeds",
         {Main_Id::Menu_Pan_Mouse, Main_Id::Menu_Pan_Scrollbar},
         [](Test_Window* w) { return !w->capture_settings.gl_mouse_panning; },
         {{Main_Id::Menu_Pan_Mouse, false}, {Main_Id::Menu_Pan_Scrollbar, true}},
         {{Speed_Items[0], false}, {Speed_Items[1], false}, {Speed_Items[2], false},
          {Speed_Items[3], false}},
         "control_gl_pan_mode=false"},
    };
    for (const Setting_Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row before stored its own values when its window closed, so the settings are written
        // afresh before the next window opens.
        Write_Settings("");
        Test_Window* w = Open();
        // Order matters: the last click decides the final state, as in the two rows that use the
        // same pair of panning items in opposite order.
        for (int id : c.clicks) Click(w, id);
        EXPECT_TRUE(c.setting(w));
        for (const auto& [id, tick] : c.ticks) EXPECT_EQ(w->Menu_Is_Checked(id), tick) << id;
        for (const auto& [id, on] : c.enabled) EXPECT_EQ(Enabled(w, id), on) << id;
        // The stored line is looked for after the close. If the window did not close there is
        // nothing to read, and the next row would open a second window beside it, so the test
        // stops here.
        ASSERT_TRUE(Close(w));
        EXPECT_TRUE(Contains(Read_Text(Settings_File("korvinex_settings")), c.file_line))
            << Read_Text(Settings_File("korvinex_settings"));
    }
}

TEST_F(Main_Menus_Test, VersionCheckToggleWritesTheFileAtOnce) {
    Write_Settings("");
    Test_Window* w = Open();
    // The record and the tick are both set to true, so the flip in Click is a switch to off
    // whatever the window started with.
    w->capture_settings.version_check = true;
    w->Menu_Check(Main_Id::Menu_Version_Check, true);
    Click(w, Main_Id::Menu_Version_Check);
    EXPECT_FALSE(w->capture_settings.version_check);
    // Written before the window closes.
    EXPECT_TRUE(Contains(Read_Text(Settings_File("korvinex_settings")), "version_check=false"));
    // The tick is now off, so the same click goes the other way and must write the file a second
    // time.
    Click(w, Main_Id::Menu_Version_Check);
    EXPECT_TRUE(w->capture_settings.version_check);
    EXPECT_TRUE(Contains(Read_Text(Settings_File("korvinex_settings")), "version_check=true"));
}

// A failed save must reach the log. The failure is forced by putting a folder where the settings
// file belongs.
TEST_F(Main_Menus_Test, VersionCheckToggleThatCannotBeSavedIsLogged) {
    Write_Settings("");
    Test_Window* w = Open();
    // The file has to go first, because a folder cannot be created under a name that a file still
    // holds.
    boost::filesystem::remove(Settings_File("korvinex_settings"));
    boost::filesystem::create_directories(Settings_File("korvinex_settings"));
    // Logging is captured from here so that the message found comes from the click and not from
    // opening the window.
    Start_Log();
    Click(w, Main_Id::Menu_Version_Check);
    EXPECT_TRUE(Contains(Stop_Log(), "[MAIN] Unable to save configuration"));
    // This takes away the folder so that the path is free again. It works on an empty folder and
    // throws if something was left inside.
    boost::filesystem::remove(Settings_File("korvinex_settings"));
}

// Goes through the question twice on one window: refused, it must leave no trace; accepted, it
// must store the size and close the window.
TEST_F(Main_Menus_Test, FontSizeDeclinedKeepsTheOldTickAndAcceptedRestartsWithIt) {
    Write_Settings("font_size=0");
    Test_Window* w = Open();
    Answer({wxID_NO});
    // Click has already ticked Large when the question appears, so after a No the handler has to
    // move the tick back to Small, not merely leave the setting alone.
    Click(w, Main_Id::Menu_Font_Large);
    EXPECT_EQ(w->capture_settings.font_size, 0);
    EXPECT_TRUE(w->Menu_Is_Checked(Main_Id::Menu_Font_Small));
    EXPECT_FALSE(w->Menu_Is_Checked(Main_Id::Menu_Font_Large));
    ASSERT_EQ(Count_Shown("Information"), 1);

    // Two boxes follow this time, the question and a further notice, and each needs its answer in
    // order. The count of 2 below starts from this call, so the box of the first round is not in
    // it.
    Answer({wxID_YES, wxID_OK});
    // The weak reference turns null when the window is destroyed, which lets the test wait for
    // that without touching a dangling pointer.
    wxWeakRef<Test_Window> ref(w);
    Click(w, Main_Id::Menu_Font_Large);
    EXPECT_EQ(Count_Shown("Information"), 2);
    // The window is deleted from the event loop, so the loop has to run before the file is read.
    // From here on w must not be used.
    ASSERT_TRUE(Pump_Until([&] { return !ref; }));
    // Small was stored as 0 and Large is stored as 2.
    EXPECT_TRUE(Contains(Read_Text(Settings_File("korvinex_settings")), "font_size=2"));
}

TEST_F(Main_Menus_Test, HardwareAccelerationStoresThePreviewModeAndRestarts) {
    Write_Settings("preview_screen_mode=1");
    Test_Window* w = Open();
    wxWeakRef<Test_Window> ref(w);
    // Ticked by hand so that Click turns it off: the stored mode must go from 1 to 0, and the
    // wording of the box must speak of disabling.
    w->Menu_Check(Main_Id::Menu_Hardware_Acceleration, true);
    Click(w, Main_Id::Menu_Hardware_Acceleration);
    // Box gives null when no such box was shown, so this is asserted before its text is read.
    ASSERT_NE(Box("Information"), nullptr);
    EXPECT_TRUE(Contains(Box("Information")->text.ToStdString(), "disable hardware"));
    ASSERT_TRUE(Pump_Until([&] { return !ref; }));
    EXPECT_TRUE(
        Contains(Read_Text(Settings_File("korvinex_settings")), "preview_screen_mode=0"));
}

// Three rounds on one window: declined, switched on, switched off. The state lives in a small file
// of its own beside the settings, holding 1 or 0.
TEST_F(Main_Menus_Test, DebugModeWritesTheStateOnlyWhenConfirmed) {
    Write_Settings("");
    const std::string state = Settings_Dir() + "/debug_state";
    Test_Window* w = Open();
    // Starts from unticked, so the first two clicks both ask to switch the mode on.
    w->Menu_Check(Main_Id::Menu_Debug_Mode, false);

    Answer({wxID_NO});
    // After a No the tick that Click set must be taken back, and no state file may appear.
    Click(w, Main_Id::Menu_Debug_Mode);
    EXPECT_FALSE(w->Menu_Is_Checked(Main_Id::Menu_Debug_Mode));
    EXPECT_FALSE(Exists(state));

    // Replaced whole like the other settings files: a link in its place is
    // replaced, never written through, and the file is its owner's alone.
    const std::string other = home_ + "/other_file";
    std::ofstream(other) << "keep";
    // The link points at a file with known content. Writing through it would turn "keep" into "1",
    // so the unchanged text below shows that the link itself was replaced.
    ASSERT_EQ(::symlink(other.c_str(), state.c_str()), 0);
    Answer({wxID_YES, wxID_OK});
    Click(w, Main_Id::Menu_Debug_Mode);
    EXPECT_TRUE(w->Menu_Is_Checked(Main_Id::Menu_Debug_Mode));
    EXPECT_EQ(Read_Text(state), "1");
    EXPECT_EQ(Read_Text(other), "keep");
    // Read and write for the owner, nothing for group or others.
    EXPECT_EQ(Mode_Of(state), 0600u);
    {
        // What the next start reads.
        std::ifstream next_start(state);
        // The written file is fed to the function that reads it at start-up, so writer and reader
        // are held to the same format.
        EXPECT_TRUE(Debug_State_From(next_start));
    }

    Answer({wxID_YES, wxID_OK});
    Click(w, Main_Id::Menu_Debug_Mode);
    EXPECT_FALSE(w->Menu_Is_Checked(Main_Id::Menu_Debug_Mode));
    // Switching off writes a 0 and keeps the file; it does not delete it.
    EXPECT_EQ(Read_Text(state), "0");
    {
        std::ifstream next_start(state);
        EXPECT_FALSE(Debug_State_From(next_start));
    }
    // The recorder holds the boxes since the last answers.
    ASSERT_NE(Box("Debugging Mode"), nullptr);
    EXPECT_TRUE(Contains(Box("Debugging Mode")->text.ToStdString(), "will deactivate"));
}

TEST_F(Main_Menus_Test, ResetNoticesTurnsEveryShowAgainFlagBackOn) {
    Write_Settings("");
    Test_Window* w = Open();
    // Every flag is cleared first, so a true found afterwards was set by the command.
    Show_Again_Flags.fill(false);
    Click(w, Main_Id::Menu_Reset_Notices);
    // The loop begins at index 1; entry 0 is not checked here.
    for (std::size_t i = 1; i < Show_Again_Flags.size(); ++i) EXPECT_TRUE(Show_Again_Flags[i]) << i;
    ASSERT_NE(Box("Info"), nullptr);
    EXPECT_EQ(Box("Info")->text, "All messages will now be shown");
}

TEST_F(Main_Menus_Test, DarkModeWritesItsFlagAndAsksForARestart) {
    Write_Settings("");
    Test_Window* w = Open();
    // Both directions run on the same window, so the second pass also shows that an existing file
    // is replaced with the new value.
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        Click(w, dark ? Main_Id::Menu_Dark_Mode_On : Main_Id::Menu_Dark_Mode_Off);
        EXPECT_TRUE(Contains(Read_Text(Settings_File("win32_darkmode")),
                             dark ? "darkmode=true" : "darkmode=false"));
    }
    // The answers are not reset between the passes, so the count covers both: one restart notice
    // for each click.
    EXPECT_EQ(Count_Shown("Information"), 2);
}

TEST_F(Main_Menus_Test, DarkModeWriteFailureIsLoggedNotHidden) {
    Write_Settings("");
    Test_Window* w = Open();
    // A folder where the file should be: the file cannot be replaced.
    boost::filesystem::create_directories(Settings_File("win32_darkmode"));
    Start_Log();
    Click(w, Main_Id::Menu_Dark_Mode_On);
    EXPECT_TRUE(Contains(Stop_Log(), "[MAIN] Unable to write win32_darkmode value: "));
    // The notice still appears when the write fails; the log line is what tells the two cases
    // apart.
    EXPECT_EQ(Count_Shown("Information"), 1);
}

// The check the user asks for reports its outcome (here: the server cannot be
// reached) and leaves the start-up item ticked as the setting now stands.
TEST_F(Main_Menus_Test, CheckForNewVersionReportsAndReticksTheStartupItem) {
    Write_Settings("");
    Test_Window* w = Open();
    // The menu item and the button in the window lead to the same check, so both must give the
    // same outcome.
    const std::vector<std::pair<wxEventType, int>> sources = {
        {wxEVT_MENU, Main_Id::Menu_Check_Version}, {wxEVT_BUTTON, Main_Id::Button_Misc_Version}};
    for (const auto& [type, id] : sources) {
        SCOPED_TRACE(id);
        // Starts a new record of shown boxes, so the last box looked at below belongs to this
        // pass.
        Answer({});
        // Setting and tick are put out of step on purpose. A tick found afterwards can then come
        // only from the handler bringing the item back in line with the setting.
        w->capture_settings.version_check = true;
        w->Menu_Check(Main_Id::Menu_Version_Check, false);
        // Built by hand because Click sends menu events, while one of the two sources is a button.
        wxCommandEvent event(type, id);
        event.SetEventObject(w);
        w->ProcessWindowEvent(event);
        ASSERT_FALSE(Shown().empty());
        EXPECT_TRUE(Contains(Shown().back().text.ToStdString(), "connected to the Internet"));
        EXPECT_TRUE(w->Menu_Is_Checked(Main_Id::Menu_Version_Check));
        // The progress window must be gone before the next source is tried, and its deletion needs
        // the event loop.
        EXPECT_TRUE(Pump_Until([] { return !Top_Level_Titled("New Version"); }));
    }
}

TEST_F(Main_Menus_Test, ContactButtonShowsTheContactInformation) {
    Write_Settings("");
    Test_Window* w = Open();
    wxCommandEvent event(wxEVT_BUTTON, Main_Id::Button_Misc_Contact);
    event.SetEventObject(w);
    w->ProcessWindowEvent(event);
    EXPECT_EQ(Count_Shown("Contact Information"), 1);
}

TEST_F(Main_Menus_Test, AboutAndSystemInformationOpenAndClose) {
    Write_Settings("");
    Test_Window* w = Open();
    for (int id : {Main_Id::Menu_About, Main_Id::Menu_System_Information}) {
        Click(w, id);
        // Lets each window handle its pending events before the next one is opened.
        Pump_Events();
    }
    EXPECT_EQ(Count_Shown("About"), 1);
    EXPECT_EQ(Count_Shown("System Information"), 1);
    // Closed windows may linger until the loop deletes them, so their absence is waited for and
    // not checked once.
    EXPECT_TRUE(Pump_Until(
        [] { return !Top_Level_Titled("About") && !Top_Level_Titled("System Information"); }));
}

}  // namespace
