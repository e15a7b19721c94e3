// The main window from construction to close: the first run, the status bar,
// the debug log file, the window's size kept between runs, a preview mode it
// cannot set up, the log panel, the on-screen log lines, the General panel,
// the observatory panels within the column and the advanced configuration.
#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <wx/display.h>
#include <wx/statusbr.h>

#include "core/column_wheel.h"
#include "core/paths.h"
#include "core/widget_test_support.h"
#include "support/process.h"
#include "ui/main/window/cpu_extensions.h"
#include "support/layout_checks.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/main_window_test_support.h"

namespace kvx_test {
namespace {

std::vector<std::string> Rows(wxListBox* list) {
    std::vector<std::string> rows;
    for (unsigned i = 0; i < list->GetCount(); ++i) rows.push_back(list->GetString(i).ToStdString());
    return rows;
}

const wxString First_Run_Text =
    "Main configuration has not been loaded.\n\nThis is normal for the first run of the "
    "software. A reasonable set of defaults have been applied, please check the main options to "
    "make sure that they are appropriate.\n\nIf you continue to receive this message then run "
    "the software in debugging mode for diagnostic information.";

TEST_F(Main_Window_Test, FirstRunShowsTheNoticeAndWritesTheSettingsFiles) {
    Test_Window* window = Open();

    // The first-run notice comes first, then the CPU notice, which only a
    // processor without SSE3, SSSE3, AVX and AVX2 gets.
    const bool cpu_notice = Cpu_Notice_Due(Detect_Cpu_Extensions());
    ASSERT_EQ(Shown().size(), cpu_notice ? 2u : 1u);
    EXPECT_EQ(Shown()[0].caption, "Information");
    EXPECT_EQ(Shown()[0].text, First_Run_Text);
    if (cpu_notice) {
        EXPECT_EQ(Shown()[1].caption, "Information");
    }
    EXPECT_TRUE(window->First_Run);

    // Written after the version check: the main settings, first-run marks cleared.
    const std::string settings = Read_Text(Settings_File("korvinex_settings"));
    EXPECT_TRUE(Contains(settings, "fix_timeouts=false")) << settings;
    EXPECT_TRUE(Contains(settings, "path=" + Data_Dir())) << settings;
    // The save folder exists, owner-only.
    EXPECT_EQ(Mode_Of(Data_Dir()), 0700u);

    // The on-screen log, newest line first: the time zone (four lines) and
    // the observing site come between the settings and the ready line.
    const std::vector<std::string> rows = Rows(window->Kvx_Log_List);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], "[SYSTEM] Korvinex Vuvadur is Ready - Connect Device!");
    EXPECT_EQ(rows[1], "[SYSTEM] Geographical Location NOT Set");
    EXPECT_TRUE(Contains(rows[2], "Current time in zone ")) << rows[2];
    EXPECT_TRUE(Contains(rows[3], "UTC Offset including daylight saving is: ")) << rows[3];
    EXPECT_TRUE(Contains(rows[5], "Time zone is: ")) << rows[5];
    EXPECT_EQ(rows[6], "[SYSTEM] First time run, using install defaults");
    EXPECT_TRUE(Contains(rows[7], "[SYSTEM] Korvinex Vuvadur Linux (x86-64) ( ")) << rows[7];

    ASSERT_TRUE(Close(window));
    // The advanced configuration and the FITS rows are written on the way out.
    EXPECT_TRUE(Exists(Settings_File("adv_config")));
    EXPECT_TRUE(Exists(Settings_File("korvinex_fits_metadata")));
    EXPECT_TRUE(Exists(Settings_File("korvinex_fits_metadata_custom")));
}

TEST_F(Main_Window_Test, SecondRunShowsNoFirstRunNotice) {
    Write_Settings("");
    Test_Window* window = Open();
    for (const Shown_Message& m : Shown()) EXPECT_NE(m.text, First_Run_Text);
    EXPECT_FALSE(window->First_Run);
    // Without an advanced configuration file the reason is shown.
    const std::vector<std::string> rows = Rows(window->Kvx_Log_List);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_TRUE(Contains(rows[6], "[SYSTEM] Unable to read config, default values will be used. "
                                  "Error: "))
        << rows[6];
}

TEST_F(Main_Window_Test, StatusBarStartsWithItsSixTexts) {
    Write_Settings("");
    Test_Window* window = Open();
    wxStatusBar* bar = window->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetFieldsCount(), 6);
    const std::string cores = "CORES: " + std::to_string(std::thread::hardware_concurrency());
    const std::vector<std::string> expected = {"CAMERA: Not Connected", cores,
                                               "FPS: N/A",              "DEPTH: N/A",
                                               "CALIBRATION: NONE",     "STATUS: Not Connected"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bar->GetStatusText(i).ToStdString(), expected[i]) << i;
    const int widths[5] = {160, 60, 70, 160, 130};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bar->GetStatusWidth(i), widths[i]) << i;
    EXPECT_EQ(bar->GetStatusWidth(5), wxGetDisplaySize().GetWidth() - 580);
}

TEST_F(Main_Window_Test, DebugLogIsOpenedInTheNewSaveFolderWithTheSystemBlock) {
    Log_To_File = true;
    ASSERT_FALSE(Exists(Data_Dir()));
    Test_Window* window = Open();

    std::string box;
    for (const Shown_Message& m : Shown())
        if (m.caption == "Debugging Mode") box = m.text.ToStdString();
    ASSERT_FALSE(box.empty());
    const std::regex name_pattern(Data_Dir() +
                                  "/kvx_log_[0-9]{4}-[1-9][0-9]?-[1-9][0-9]?__[0-9]{1,2}-[0-9]{1,2}"
                                  "-[0-9]{1,2}\\.log");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(box, found, name_pattern)) << box;
    const std::string name = found.str();

    // The save folder was made before the file was opened.
    EXPECT_EQ(Mode_Of(Data_Dir()), 0700u);
    EXPECT_EQ(Mode_Of(name), 0600u);
    std::istringstream lines(Read_Text(name));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, std::string(61, '-'));
    std::getline(lines, line);
    EXPECT_EQ(line, "Korvinex Vuvadur Platform   : Linux (x86-64)");
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("Version                     : ", 0), 0u) << line;
    ASSERT_TRUE(Close(window));
    // Later lines follow the block.
    EXPECT_TRUE(Contains(Read_Text(name), "[MAIN] Constructed Main Application\n"));
}

TEST(Debug_Log_Name, NumbersAreWrittenWithoutPadding) {
    struct Case {
        int year, month, day, hour, minute, second;
        const char* name;
    };
    for (const Case& c : {Case{2023, 4, 7, 9, 5, 3, "/d/kvx_log_2023-4-7__9-5-3.log"},
                          Case{2024, 12, 31, 23, 59, 59, "/d/kvx_log_2024-12-31__23-59-59.log"},
                          Case{2025, 1, 10, 0, 0, 0, "/d/kvx_log_2025-1-10__0-0-0.log"}}) {
        std::tm t{};
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        EXPECT_EQ(UI__Korvinex_Capture::Debug_Log_Name("/d", t), c.name);
    }
}

TEST_F(Main_Window_Test, CloseAndReopenKeepsTheWindowSize) {
    Write_Settings("start_size_auto=true\nstart_maximised=false\nstart_size_x=900\n"
                   "start_size_y=600");
    Test_Window* first = Open();
    // Sizes are of the client area, which a window manager frames.
    EXPECT_EQ(first->GetClientSize(), wxSize(900, 600));
    first->SetClientSize(1000, 700);
    Pump_Events();
    ASSERT_TRUE(Close(first));
    const std::string settings = Read_Text(Settings_File("korvinex_settings"));
    EXPECT_TRUE(Contains(settings, "start_size_x=1000")) << settings;
    EXPECT_TRUE(Contains(settings, "start_size_y=700")) << settings;
    EXPECT_TRUE(Contains(settings, "start_maximised=false")) << settings;

    Test_Window* second = Open();
    EXPECT_EQ(second->GetClientSize(), wxSize(1000, 700));
}

TEST_F(Main_Window_Test, StartSizeFollowsTheSettingsAndTheScreen) {
    const wxSize screen = wxGetDisplaySize();
    struct Case {
        const char* name;
        std::string lines;
        wxSize size;  // wxDefaultSize: maximised
        bool maximised_after;
    };
    const std::vector<Case> cases = {
        {"Fixed", "start_size_auto=false\nstart_maximised=true\nstart_size_x=800\nstart_size_y=500",
         wxSize(1150, 690), true},
        {"Saved", "start_size_auto=true\nstart_maximised=false\nstart_size_x=900\nstart_size_y=560",
         wxSize(900, 560), false},
        // Narrower than the panes need: the window grows to hold them.
        {"Smallest", "start_size_auto=true\nstart_maximised=false\nstart_size_x=760\nstart_size_y=300",
         wxSize(-1, -1), false},
        {"TooWide",
         "start_size_auto=true\nstart_maximised=false\nstart_size_x=" +
             std::to_string(screen.GetWidth() - 50) + "\nstart_size_y=500",
         wxDefaultSize, true},
    };
    for (const Case& c : cases) {
        Write_Settings(c.lines);
        Test_Window* window = Open();
        if (c.size == wxSize(-1, -1)) {
            EXPECT_GT(window->GetClientSize().GetWidth(), 760) << c.name;
            EXPECT_GE(window->GetClientSize().GetHeight(), 300) << c.name;
        } else if (c.size != wxDefaultSize) {
            EXPECT_EQ(window->GetClientSize(), c.size) << c.name;
        }
        EXPECT_EQ(window->capture_settings.start_maximised, c.maximised_after) << c.name;
        Close_All();
    }
}

TEST_F(Main_Window_Test, MinimisedPanesStayHiddenFromTheLastRun) {
    Write_Settings("ctrl_left_minimised=true\nctrl_right_minimised=true\n"
                   "ctrl_bottom_minimised=false");
    Test_Window* window = Open();
    EXPECT_FALSE(window->splitter_left->IsSplit());
    EXPECT_FALSE(window->splitter_right->IsSplit());
    EXPECT_TRUE(window->splitter_bottom->IsSplit());
    EXPECT_EQ(window->column_left_button->GetLabel(), wxString::FromUTF8(" \xE2\x96\xB6"));
    EXPECT_EQ(window->column_right_button->GetLabel(), wxString::FromUTF8(" \xE2\x97\x80"));
    EXPECT_EQ(window->column_bottom_button->GetLabel(), wxString::FromUTF8("\xE2\x96\xBC"));
}

TEST_F(Main_Window_Test, ColumnButtonsHideAndShowTheirPanes) {
    Write_Settings("start_size_auto=false\nctrl_bottom_size=-180");
    Test_Window* window = Open();
    window->Layout();
    Pump_Events();
    const auto press = [window](int id) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        window->ProcessWindowEvent(event);
    };
    struct Case {
        int id;
        wxSplitterWindow* splitter;
        bool Capture_Settings::*flag;
    };
    for (const Case& c : {Case{Main_Id::Column_Left, window->splitter_left,
                               &Capture_Settings::ctrl_left_minimised},
                          Case{Main_Id::Column_Right, window->splitter_right,
                               &Capture_Settings::ctrl_right_minimised},
                          Case{Main_Id::Column_Bottom, window->splitter_bottom,
                               &Capture_Settings::ctrl_bottom_minimised}}) {
        wxWindow* button = window->FindWindow(c.id);
        ASSERT_NE(button, nullptr);
        press(c.id);
        EXPECT_FALSE(c.splitter->IsSplit()) << c.id;
        EXPECT_TRUE(window->capture_settings.*c.flag) << c.id;
        EXPECT_EQ(button->GetToolTipText(), "Click to show controls") << c.id;
        press(c.id);
        EXPECT_TRUE(c.splitter->IsSplit()) << c.id;
        EXPECT_FALSE(window->capture_settings.*c.flag) << c.id;
        EXPECT_EQ(button->GetToolTipText(), "Click to hide controls") << c.id;
    }
    // The log panel comes back at its stored height, counted from the bottom.
    Pump_Events();
    EXPECT_EQ(window->splitter_bottom->GetSashPosition(),
              window->splitter_bottom->GetClientSize().GetHeight() - 180);
}

TEST_F(Main_Window_Test, PreviewModeItCannotSetUpEndsTheWindow) {
    Write_Settings("preview_screen_mode=2");
    Start_Log();
    wxWeakRef<Test_Window> window(Open());
    const std::string log = Stop_Log();
    ASSERT_FALSE(Shown().empty());
    EXPECT_EQ(Shown().back().caption, "Critical Error");
    EXPECT_TRUE(Shown().back().text.StartsWith(
        "Critical Error\n\nThe application has not been able to determine the correct preview "
        "mode."));
    EXPECT_TRUE(Contains(log, "[UI] Unable to determine the correct preview mode, application "
                              "closing\n"))
        << log;
    EXPECT_FALSE(Contains(log, "[MAIN] Constructed Main Application"));
    EXPECT_TRUE(Pump_Until([&] { return !window; }));
}

TEST_F(Main_Window_Test, LogPanelShowsClearsAndSwitchesEachList) {
    Write_Settings("");
    Test_Window* window = Open();
    const auto choose = [window](int selection) {
        window->log_type_choice->SetSelection(selection);
        wxCommandEvent event(wxEVT_CHOICE, Main_Id::Log_Type_Choice);
        event.SetInt(selection);
        window->ProcessWindowEvent(event);
    };
    const auto active = [window](bool on) {
        window->log_active_check->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, Main_Id::Log_Active_Check);
        window->ProcessWindowEvent(event);
    };
    const auto clear = [window] {
        wxCommandEvent event(wxEVT_BUTTON, Main_Id::Log_Clear_Button);
        window->ProcessWindowEvent(event);
    };

    choose(1);
    EXPECT_EQ(window->Log_Type, 1);
    EXPECT_TRUE(window->INDI_Log_List->IsShown());
    EXPECT_FALSE(window->Kvx_Log_List->IsShown());
    EXPECT_FALSE(window->Combined_Log_List->IsShown());
    window->INDI_Log_Active = false;
    choose(1);
    EXPECT_FALSE(window->log_active_check->GetValue());
    window->INDI_Log_Active = true;
    choose(1);
    EXPECT_TRUE(window->log_active_check->GetValue());

    // Lines of both writers; with the INDI log shown, the program's lines
    // still reach the Kvx list.
    window->Write_INDI_Log("Telescope Simulator is online.");
    window->Tagged_Log(Log_Source_Mount, "Connected", false);
    EXPECT_EQ(Rows(window->INDI_Log_List),
              std::vector<std::string>{"Telescope Simulator is online."});
    EXPECT_EQ(Rows(window->Kvx_Log_List)[0], "[INDI-MNT] Connected");
    const size_t kvx_rows = window->Kvx_Log_List->GetCount();
    clear();
    EXPECT_EQ(window->INDI_Log_List->GetCount(), 0u);
    EXPECT_EQ(window->Kvx_Log_List->GetCount(), kvx_rows);

    // Combined log: both writers go there; once it is not active, the others
    // still take lines.
    choose(2);
    window->Write_INDI_Log("second message");
    window->Tagged_Log(Log_Source_Camera, "Streaming", false);
    EXPECT_EQ(Rows(window->Combined_Log_List),
              (std::vector<std::string>{"[INDI-CAM] Streaming", "[INDI-LOG] second message"}));
    active(false);
    EXPECT_FALSE(window->Combined_Log_Active);
    EXPECT_TRUE(window->Kvx_Log_Active);
    EXPECT_TRUE(window->INDI_Log_Active);
    window->Write_INDI_Log("third message");
    window->Tagged_Log(Log_Source_Focuser, "Moving", false);
    EXPECT_EQ(window->Combined_Log_List->GetCount(), 2u);
    EXPECT_EQ(Rows(window->INDI_Log_List)[0], "third message");
    EXPECT_EQ(Rows(window->Kvx_Log_List)[0], "[INDI-FOCUSER] Moving");
    clear();
    EXPECT_EQ(window->Combined_Log_List->GetCount(), 0u);
    EXPECT_EQ(window->INDI_Log_List->GetCount(), 1u);
}

TEST_F(Main_Window_Test, TaggedLogPrefixesDropRepeatsAndCopiesToTheLog) {
    Write_Settings("");
    Test_Window* window = Open();
    window->Kvx_Log_List->Clear();
    struct Case {
        int source;
        const char* text;
        const char* row;
        const char* log_line;  // nullptr: not copied
    };
    const std::vector<Case> cases = {
        {0, "m", "[INDI-MNT] m", "[UI-02] INDI-MOUNT: m"},
        {1, "c", "[INDI-CAM] c", "[UI-02] INDI-CAMERA: c"},
        {2, "w", "[INDI-FW ] w", "[UI-02] INDI-FW: w"},
        {3, "f", "[INDI-FOCUSER] f", "[UI-02] INDI-FOCUSER: f"},
        {4, "o", "[Kvx-OBJECT] o", "[UI-02] OBJECT: o"},
        {65530, "s", "[SYSTEM] s", "[UI-02] s"},
        {65533, "e", "[ERROR] e", "[UI-02] e"},
        {65534, "t", "[STREAMING] t", nullptr},
        {65535, "p", "[CAPTURE] p", nullptr},
        {7, "x", "x", "[UI-02] x"},
    };
    Start_Log();
    for (const Case& c : cases) window->Tagged_Log(c.source, c.text, c.log_line != nullptr);
    const std::string log = Stop_Log();
    const std::vector<std::string> rows = Rows(window->Kvx_Log_List);
    ASSERT_EQ(rows.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(rows[cases.size() - 1 - i], cases[i].row);
        if (cases[i].log_line != nullptr) {
            EXPECT_TRUE(Contains(log, std::string(cases[i].log_line) + "\n")) << cases[i].row;
        }
    }

    // A repeat is dropped whatever its source; with a line between, it is shown.
    window->Tagged_Log(0, "same", false);
    window->Tagged_Log(1, "same", false);
    EXPECT_EQ(window->Kvx_Log_List->GetCount(), cases.size() + 1);
    window->Tagged_Log(1, "other", false);
    window->Tagged_Log(1, "same", false);
    EXPECT_EQ(window->Kvx_Log_List->GetCount(), cases.size() + 3);
}

TEST_F(Main_Window_Test, GeneralPanelOpensAndCloses) {
    Write_Settings("");
    Test_Window* window = Open();
    wxSizerItem* first = window->General_Sizer->GetItem(static_cast<size_t>(0));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->IsShown());
    const auto press = [window] {
        wxCommandEvent event(wxEVT_BUTTON, Main_Id::Obs_General_Minimise);
        window->ProcessWindowEvent(event);
    };
    press();
    EXPECT_FALSE(first->IsShown());
    EXPECT_EQ(window->General_Minimise_Button->GetLabel(), window->Closed_Glyph);
    press();
    EXPECT_TRUE(first->IsShown());
    EXPECT_EQ(window->General_Minimise_Button->GetLabel(), window->Open_Glyph);
    // The General panel's buttons are those of the observatory column.
    for (int id : {Main_Id::Obs_INDI_Control_Panel, Main_Id::Obs_INDI_Configurator,
                   Main_Id::Obs_Equipment, Main_Id::Obs_Site_Location}) {
        auto* button = dynamic_cast<wxButton*>(window->FindWindow(id));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_EQ(button->GetParent()->GetParent(), window->Scroll_Window) << id;
    }
}

// Every control of every observatory panel, on both pages of the device
// panels, lies inside the column's visible width at the fixed start size
// with the column at its default width: nothing is cut off at the right.
TEST_F(Main_Window_Test, ObservatoryPanelsFitTheColumnsWidth) {
    Write_Settings("start_size_auto=false");
    Test_Window* window = Open();
    window->Show();
    ASSERT_TRUE(Pump_Until([&] { return window->IsShownOnScreen(); }));
    ASSERT_EQ(window->GetClientSize(), wxSize(1150, 690));
    // Both pages at once: each must fit, so their union must.
    for (Device_Panel* panel :
         {&window->Mount_Panel, &window->Camera_Panel, &window->Focuser_Panel, &window->Filter_Wheel_Panel}) {
        panel->connect_page_sizer->ShowItems(true);
        panel->device_page_sizer->ShowItems(true);
    }
    window->Relayout_Panels();
    Pump_Events();
    ASSERT_EQ(window->splitter_left->GetSashPosition(), 340) << "the column's default width";
    // The column's scroll bar comes with the taller pages, and the panels are
    // fitted to the narrower width once the toolkit has told the window so.
    std::vector<std::string> cut_off;
    Pump_Until([&] {
        cut_off = Cut_Off_Horizontally(window->Scroll_Window);
        return cut_off.empty();
    });
    for (const std::string& cut : cut_off) ADD_FAILURE() << cut;
}

// The mount's "Update Every" takes the wheel as its own (it has no handler
// that refuses it), so it shows whether the column or the choice gets a
// wheel turned over it.
TEST_F(Main_Window_Test, WheelOverAChoiceScrollsTheObservatoryColumnUntilTheUserClicksIntoIt) {
    Write_Settings("start_size_auto=false");
    Test_Window* window = Open();
    window->Show();
    ASSERT_TRUE(Pump_Until([&] { return window->IsShownOnScreen(); }));
    // The device panels' pages as connected devices show them, so that the
    // column is taller than the window.
    for (Device_Panel* panel :
         {&window->Mount_Panel, &window->Camera_Panel, &window->Focuser_Panel, &window->Filter_Wheel_Panel}) {
        panel->connect_page_sizer->ShowItems(false);
        panel->notice_sizer->ShowItems(false);
        panel->device_page_sizer->ShowItems(true);
    }
    window->Relayout_Panels();
    wxChoice* every = window->Mount_Update_Every_Choice;
    // As the connected mount leaves it.
    every->Enable();
    wxScrolledWindow* column = window->Scroll_Window;
    ASSERT_TRUE(Pump_Until([&] { return Showing(every); }));
    ASSERT_EQ(every->GetStringSelection(), "5M");
    const auto top = [&] {
        int x = 0, y = 0, unit_x = 0, unit_y = 0;
        column->GetViewStart(&x, &y);
        column->GetScrollPixelsPerUnit(&unit_x, &unit_y);
        return y * unit_y;
    };
    // The choice near the column's top, with more of the column below.
    column->Scroll(0, std::max(0, Rect_In_Scrolled_Area(column, column, every).GetTop() - 40) / Standard_Row_Height());
    ASSERT_TRUE(Pump_Until([&] { return Visible_Rect(every) == every->GetScreenRect(); }));
    const int before = top();
    ASSERT_LT(before + column->GetClientSize().GetHeight(), column->GetVirtualSize().GetHeight())
        << "the column has nothing below to scroll to";

    const auto click = [](const char* button) {
        const auto r = Run_Process({"xdotool", "click", button});
        ASSERT_EQ(r.exit_code, 0) << r.output;
    };
    ASSERT_TRUE(widget_test::Point_At(every));
    click("5");
    // The notch has been handled once the column has moved: by then a choice
    // that took it would have changed as well.
    EXPECT_TRUE(Pump_Until([&] { return top() > before; }, std::chrono::seconds(10))) << "the column did not move";
    EXPECT_EQ(every->GetStringSelection(), "5M") << "scrolling past the choice changed it";

    // Clicked into (its list opened and closed again), the choice takes the wheel.
    column->Scroll(0, before / Standard_Row_Height());
    ASSERT_TRUE(Pump_Until([&] { return top() == before; }));
    ASSERT_TRUE(widget_test::Point_At(every));
    const auto list_open = widget_test::Popup_List_Open;
    click("1");
    ASSERT_TRUE(Pump_Until(list_open, std::chrono::seconds(5))) << "the click opened no list";
    ASSERT_EQ(Run_Process({"xdotool", "key", "Escape"}).exit_code, 0);
    ASSERT_TRUE(Pump_Until([&] { return !list_open(); }, std::chrono::seconds(5)));
    // The closed list hands the focus back to the choice: from then on the
    // column leaves the wheel to it.
    ASSERT_TRUE(Pump_Until([&] { return Column_Wheel::Keeps_Wheel(every, column); }, std::chrono::seconds(5)))
        << "the choice did not get the focus back";
    ASSERT_EQ(every->GetStringSelection(), "5M");
    click("5");
    EXPECT_TRUE(Pump_Until([&] { return every->GetStringSelection() == "10M"; }, std::chrono::seconds(10)))
        << "the choice clicked into did not take the wheel: " << every->GetStringSelection();
    EXPECT_EQ(top(), before);
}

TEST_F(Main_Window_Test, AdvancedConfigurationIsReadAtStartAndWrittenAtExit) {
    Write_Settings("");
    std::ofstream(Settings_File("adv_config"))
        << "[host]\nip_mount=10.1.2.3\nport_cam=7625\n[ssh]\nuser=observer\n";
    Test_Window* window = Open();
    EXPECT_EQ(window->Advanced_Config.ip_mount, "10.1.2.3");
    EXPECT_EQ(window->Advanced_Config.port_cam, 7625);
    EXPECT_EQ(window->Advanced_Config.ssh_user, "observer");
    // Untouched keys keep their defaults.
    EXPECT_EQ(window->Advanced_Config.port_mount, 7624);

    window->Advanced_Config.port_focuser = 7700;
    ASSERT_TRUE(Close(window));
    const std::string written = Read_Text(Settings_File("adv_config"));
    EXPECT_TRUE(Contains(written, "port_focuser=7700")) << written;
    EXPECT_TRUE(Contains(written, "ip_mount=10.1.2.3")) << written;
}

TEST_F(Main_Window_Test, UnwritableSettingsAreReportedAndTheWindowStillCloses) {
    Write_Settings("");
    Test_Window* window = Open();
    // A file where the settings folder should be: no settings file can be written.
    boost::filesystem::remove_all(Settings_Dir());
    std::ofstream(Settings_Dir()) << "not a folder";
    EXPECT_TRUE(Close(window));
    EXPECT_EQ(Count_Shown("Warning"), 1);
    ASSERT_EQ(Count_Shown("Error"), 1);
    for (const Shown_Message& m : Shown()) {
        if (m.caption == "Error") {
            EXPECT_TRUE(m.text.StartsWith("Unable to write config settings. The exact error is "
                                          "detailed below:\n\n"))
                << m.text;
        }
        if (m.caption == "Warning") {
            EXPECT_TRUE(m.text.StartsWith("The application has been unable to save your user "
                                          "options.\n\n"))
                << m.text;
        }
    }
    boost::filesystem::remove(Settings_Dir());
}

TEST(Observatory_Validators, AcceptOnlyTheirCharacters) {
    struct Case {
        wxTextValidator validator;
        const char* text;
        bool valid;
    };
    const std::vector<Case> cases = {
        {Korvinex_Primary_UI_02::Make_Host_Validator(), "astro-pi.local", true},
        {Korvinex_Primary_UI_02::Make_Host_Validator(), "Observatory", true},
        {Korvinex_Primary_UI_02::Make_Host_Validator(), "192.168.1.20", true},
        {Korvinex_Primary_UI_02::Make_Host_Validator(), "fe80::1", true},
        {Korvinex_Primary_UI_02::Make_Host_Validator(), "a host", false},
        {Korvinex_Primary_UI_02::Make_Host_Validator(), "host;rm", false},
        {Korvinex_Primary_UI_02::Make_Text_Validator(0), "abc.12:3", true},
        {Korvinex_Primary_UI_02::Make_Text_Validator(0), "ABC", false},
        {Korvinex_Primary_UI_02::Make_Text_Validator(1), "7624", true},
        {Korvinex_Primary_UI_02::Make_Text_Validator(1), "76.2", false},
        {Korvinex_Primary_UI_02::Make_Text_Validator(2), "12.5", true},
        {Korvinex_Primary_UI_02::Make_Text_Validator(2), "-12", false},
        {Korvinex_Primary_UI_02::Make_Text_Validator(3), "-12", true},
        {Korvinex_Primary_UI_02::Make_Text_Validator(3), "1.2", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.validator.IsValid(c.text).empty(), c.valid) << c.text;
}

}  // namespace
}  // namespace kvx_test
