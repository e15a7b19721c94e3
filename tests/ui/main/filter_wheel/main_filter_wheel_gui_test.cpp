// The main window's filter wheel menu with the stand-in ZWO camera streaming
// and the stand-in EFW wheel: connecting through the connection dialog, the
// position items, moves, the exposure ratios, renaming, disconnecting, and
// the capture window kept in step with the wheel.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include "EFW_filter.h"
#include "cameras/makers/filterwheel/filter_names_panel.h"
#include "cameras/makers/filterwheel/filterwheel_config_dialog.h"
#include "cameras/makers/filterwheel/filterwheel_connect_dialog.h"
#include "cameras/makers/filterwheel/filterwheel_engine.h"
#include "core/dialog_test_support.h"
#include "core/yq_widgets.h"
#include "kvx_sim_control.h"
#include "ui/capture/capture_window.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/stream_test_support.h"

namespace kvx_test {
namespace {

using Connect_Dialog = UI__FilterWheel_Connect;
using namespace std::chrono_literals;
// Menu id of the first position. Ids count from zero while labels count from one, so Position_Item
// + 2 is the item labelled "Position: 3".
constexpr int Position_Item = UI__Korvinex_Capture::First_Filter_Position_Item;
constexpr int64_t Ms = 1000;  // the ZWO camera counts microseconds

// Plays a user action on the wheel list. Setting a selection from code sends no event in
// wxWidgets, so the event is built here and given to the handler directly. A negative entry leaves
// the selection as it is, which suits the dropdown event. The ASSERT leaves only this helper, and
// the caller carries on.
void Send_Combo(wxWindow* dialog, wxEventType type, int entry) {
    auto* box = dynamic_cast<wxComboBox*>(dialog->FindWindow(Connect_Dialog::Id_Wheel));
    ASSERT_NE(box, nullptr);
    if (entry >= 0) box->SetSelection(entry);
    wxCommandEvent event(type, Connect_Dialog::Id_Wheel);
    event.SetEventObject(box);
    event.SetInt(entry);
    box->GetEventHandler()->ProcessEvent(event);
}

// The user connects the first wheel listed and confirms.
void Connect_First_Wheel(wxDialog* d) {
    // The list is dropped down before an entry is picked, the order in which a user would do it.
    Send_Combo(d, wxEVT_COMBOBOX_DROPDOWN, -1);
    Send_Combo(d, wxEVT_COMBOBOX, 0);
    dialog_test::Click(d, Connect_Dialog::Id_Ok);
}

// The window, with the two wheel dialogs worked by the test: they are made
// as the window makes them, and the test's steps act on them in place of the
// user (no modal loop).
class Wheel_Window : public Stream_Window {
public:
    using Stream_Window::Stream_Window;
    using UI__Korvinex_Capture::filter_position_items;

    // Called without a check, so it must hold a function; a test that wants other steps replaces
    // it before connecting.
    std::function<void(wxDialog*)> in_connect = Connect_First_Wheel;
    // May stay empty: the configuration dialog is then made and destroyed with no steps taken in
    // it.
    std::function<void(wxDialog*)> in_config;
    // Lets a test tell that a second connect really went through the dialog again.
    int connect_dialogs = 0;

protected:
    // The dialog is given the addresses of the window's own wheel pointer and connected flag, so
    // what it does to them is seen by the window as soon as this returns.
    void Run_Filter_Wheel_Connect_Dialog() override {
        ++connect_dialogs;
        Connect_Dialog dialog("Filter Wheel Connect", &filter_wheel, &filter_wheel_connected);
        in_connect(&dialog);
    }
    void Run_Filter_Wheel_Config_Dialog() override {
        UI__FilterWheel_Config dialog("Filter Wheel Configuration", filter_wheel);
        if (in_config) in_config(&dialog);
    }
};

// Each test opens a window, sends it the commands a user's clicks would send, then compares three
// views of the result: the menu labels, the exposure held for the camera, and the simulated wheel
// itself. The window pointer returned by Open_Streaming and the fixture's window_ are the same
// window; the former gives access to the members added by Wheel_Window.
class Main_Filter_Wheel_Test : public Main_Stream_Test {
protected:
    // The simulated wheel and the settings file must be in place before a test opens its window.
    // The file holds five names followed by five ratios, matched by position: L 1, R 2, G 3, B
    // 0.5, Ha 0.00001.
    void SetUp() override {
        Main_Stream_Test::SetUp();
        kvx_sim::Reset();
        kvx_sim::Wheel_Model wheel;
        // Gives a move a real duration, so the tests also cover waiting for the wheel to arrive.
        wheel.move_per_slot = 50ms;
        kvx_sim::Set_Wheels({wheel});
        // Names and ratios kept from an earlier night.
        std::ofstream(Settings_Dir() + "/filter_wheel")
            << "Do not manually edit this file\nL\nR\nG\nB\nHa\n1\n2\n3\n0.5\n0.00001\n";
    }
    // The base class cleans up first, while the simulated wheel still exists; only then is the
    // simulation cleared for the next test.
    void TearDown() override {
        Main_Stream_Test::TearDown();
        kvx_sim::Reset();
    }

    // The stand-in ZWO camera streaming, its exposure slider at 400 ms.
    Wheel_Window* Open_Streaming() {
        Wheel_Window* w = Open_Stream<Wheel_Window>();
        w->dialog = [](auto* slot) { return Open_Zwo(slot, 0); };
        Connect();
        // An EXPECT because gtest's ASSERT macros can't be used in a function that returns a
        // value.
        EXPECT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
        // The range is set before the value so that 400 ms lies inside it. The 400 ms is the base
        // for the ratio results in these tests.
        w->exposure_slider->Set_Range64(w->exposure_min, 1000 * Ms);
        w->exposure_slider->Set_Value64(400 * Ms);
        return w;
    }
    // Delivers the command straight to the window and returns once its handler has run, so results
    // can be checked on the next line. It doesn't look at whether the item is enabled.
    void Menu(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(window_);
        window_->ProcessWindowEvent(event);
    }
    // Check() changes the mark without sending an event, and the event sent here carries no
    // checked state. The mark therefore has to be set first, then the command sent.
    void Tick_Ratios(bool on) {
        window_->GetMenuBar()->Check(Main_Id::Menu_Wheel_Ratios, on);
        Menu(Main_Id::Menu_Wheel_Ratios);
    }
    // Returns the labels of the items that exist, in id order. It looks at 20 ids although the
    // wheel has five positions, so items left behind by an earlier connection would show up as
    // extra labels.
    std::vector<wxString> Position_Labels() const {
        std::vector<wxString> labels;
        for (int id = Position_Item; id < Position_Item + 20; ++id)
            if (wxMenuItem* item = window_->GetMenuBar()->FindItem(id)) labels.push_back(item->GetItemLabelText());
        return labels;
    }
    bool Enabled(int id) const { return window_->GetMenuBar()->IsEnabled(id); }
    wxString Bar() const { return window_->progress_bar->Get_Text(); }
    // Reads the exposure in the capture state, in microseconds, not the slider's value; the two
    // differ while a ratio is applied.
    int64_t Exposure() const { return window_->capture_state.exposure.load(); }
};

TEST_F(Main_Filter_Wheel_Test, ConnectListsThePositionsAndMovesMarkTheCurrentOne) {
    Wheel_Window* w = Open_Streaming();
    Start_Log();
    Menu(Main_Id::Menu_Wheel_Connect);
    ASSERT_NE(w->filter_wheel, nullptr);
    EXPECT_EQ(w->filter_wheel_connected, 1);
    EXPECT_TRUE(kvx_sim::Wheel_Open(0));
    EXPECT_FALSE(Enabled(Main_Id::Menu_Wheel_Connect));
    for (int id : {Main_Id::Menu_Wheel_Disconnect, Main_Id::Menu_Wheel_Config, Main_Id::Menu_Wheel_Ratios})
        EXPECT_TRUE(Enabled(id)) << id;
    // Ratios start switched off even though the settings file supplies them.
    EXPECT_FALSE(w->GetMenuBar()->IsChecked(Main_Id::Menu_Wheel_Ratios));
    EXPECT_EQ(Position_Labels(), (std::vector<wxString>{"Position: 1 : L - Current", "Position: 2 : R",
                                                        "Position: 3 : G", "Position: 4 : B", "Position: 5 : Ha"}));
    // Without ratios the exposure is the slider's.
    EXPECT_EQ(Exposure(), 400 * Ms);
    EXPECT_EQ(Bar(), "Short Exposure Mode");

    // The third item: the simulated wheel counts it as slot 2, while the label and the log call it
    // position 3.
    Menu(Position_Item + 2);
    EXPECT_EQ(kvx_sim::Wheel_Slot(0), 2);
    EXPECT_EQ(Position_Labels(), (std::vector<wxString>{"Position: 1 : L", "Position: 2 : R",
                                                        "Position: 3 : G - Current", "Position: 4 : B",
                                                        "Position: 5 : Ha"}));
    const std::string log = Stop_Log();
    EXPECT_TRUE(Contains(log, "[EVENTS]  FW Connected\n"));
    EXPECT_TRUE(Contains(log, "[MAIN] FW Moving filter to position: 3\n"));
    EXPECT_TRUE(Contains(log, "[MAIN] FW Current position: 3\n"));

    // Closing the program lets go of the wheel.
    wxWeakRef<Stream_Window> ref(window_);
    window_->Shutdown_Main(false);
    // Destruction may wait for the event loop, so events are pumped until the weak reference goes
    // null, which marks the window as gone.
    Pump_Until([&] { return !ref; });
    // The window no longer exists, so the fixture must not keep a pointer to it.
    window_ = nullptr;
    EXPECT_FALSE(kvx_sim::Wheel_Open(0));
}

TEST_F(Main_Filter_Wheel_Test, ExposureFollowsTheRatioOfTheCurrentFilter) {
    Wheel_Window* w = Open_Streaming();
    Menu(Main_Id::Menu_Wheel_Connect);
    ASSERT_NE(w->filter_wheel, nullptr);

    Tick_Ratios(true);
    EXPECT_EQ(w->filter_wheel->Get_Use_Ratios(), 1);
    EXPECT_EQ(w->feature_flags[87], 1);
    EXPECT_EQ(Position_Labels()[0], "Position: 1 : L ( Ratio: 1 ) - Current");
    EXPECT_EQ(Position_Labels()[4], "Position: 5 : Ha ( Ratio: 1e-05 )");
    // L has ratio 1, so switching ratios on leaves 400 ms as it was.
    EXPECT_EQ(Exposure(), 400 * Ms);

    struct Move {
        int slot;
        int64_t exposure;
    };
    // R doubles; G would triple past one second in short mode; Ha would fall
    // below the camera's shortest exposure.
    const Move moves[] = {{1, 800 * Ms}, {2, 1000 * Ms}, {4, w->exposure_min}, {0, 400 * Ms}};
    // Each result starts from the slider's 400 ms, not from the previous exposure: R gives 800 ms,
    // G gives 1200 ms cut to 1000 ms, Ha gives 4 us raised to the camera's minimum. The return to
    // L must give 400 ms again, which it would not if ratios built up from move to move.
    for (const Move& m : moves) {
        SCOPED_TRACE(m.slot);
        Menu(Position_Item + m.slot);
        EXPECT_EQ(Exposure(), m.exposure);
    }
    EXPECT_EQ(Bar(), "Filter Ratio: 1.0 = 400 ms");
    Menu(Position_Item + 1);
    EXPECT_EQ(Bar(), "Filter Ratio: 2.0 = 800 ms");

    // Moved from the capture window (its notification): the same follows.
    ASSERT_EQ(w->filter_wheel->Move_To_Slot(3), 4);
    // The move above went directly to the wheel object, which takes slot 3 and returns position 4.
    // This notice stands for the one that tells the main window to bring its labels and exposure
    // up to date.
    wxCommandEvent moved(wxEVT_TEXT, Capture_Window_Notice::Filter_Changed);
    window_->ProcessWindowEvent(moved);
    EXPECT_EQ(Exposure(), 200 * Ms);
    EXPECT_EQ(Position_Labels()[3], "Position: 4 : B ( Ratio: 0.5 ) - Current");

    // Off: the slider's exposure again.
    Tick_Ratios(false);
    EXPECT_EQ(w->filter_wheel->Get_Use_Ratios(), 0);
    // B's ratio had halved the exposure to 200 ms; without ratios the 400 ms comes back although
    // the wheel stays on B.
    EXPECT_EQ(Exposure(), 400 * Ms);
    EXPECT_EQ(Bar(), "Short Exposure Mode");
    EXPECT_EQ(Position_Labels()[3], "Position: 4 : B - Current");
}

TEST_F(Main_Filter_Wheel_Test, RenamingFailedMovesAndDisconnecting) {
    Wheel_Window* w = Open_Streaming();
    Start_Log();
    Menu(Main_Id::Menu_Wheel_Connect);
    ASSERT_NE(w->filter_wheel, nullptr);
    Tick_Ratios(true);

    // Renamed with a new ratio for the filter in place.
    w->in_config = [](wxDialog* d) {
        auto* slots = dynamic_cast<wxChoice*>(d->FindWindow(yqPanel_Filter_Names::Id_Slot));
        slots->SetSelection(0);
        // Selecting from code sends no event, so the panel is told of the choice before its fields
        // are filled in.
        wxCommandEvent choose(wxEVT_CHOICE, yqPanel_Filter_Names::Id_Slot);
        slots->GetEventHandler()->ProcessEvent(choose);
        // The search by name is limited to this dialog by passing it as the parent.
        dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName(yqPanel_Filter_Names::Name_Field_Name, d))->SetValue("Lum");
        dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName(yqPanel_Filter_Names::Ratio_Field_Name, d))->SetValue("1.5");
        // The edit is saved in the panel first, then the dialog is confirmed.
        dialog_test::Click(d, yqPanel_Filter_Names::Id_Save);
        dialog_test::Click(d, UI__FilterWheel_Config::Id_Ok);
    };
    Menu(Main_Id::Menu_Wheel_Config);
    EXPECT_EQ(Position_Labels()[0], "Position: 1 : Lum ( Ratio: 1.5 ) - Current");
    // 400 ms times the new 1.5. The exposure follows the edit at once, with no move of the wheel.
    EXPECT_EQ(Exposure(), 600 * Ms);

    // A move the wheel refuses changes nothing.
    kvx_sim::Set_Result(kvx_sim::Maker::Zwo_Efw, "EFWSetPosition", EFW_ERROR_GENERAL_ERROR, 1);
    // Taken before the refused move, so the comparison below shows that the "Current" mark stayed
    // on the first filter.
    const std::vector<wxString> before = Position_Labels();
    Menu(Position_Item + 2);
    const Shown_Message* error = Box("Error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text,
              "The system was unable to change the position of your filter wheel. The exact error is detailed below."
              "\n\nUnable to move the filter wheel: General Error\n\nPlease check your connection and if necessary "
              "restart the software or reboot your computer.");
    EXPECT_EQ(Position_Labels(), before);
    EXPECT_EQ(Exposure(), 600 * Ms);

    // Connect again while connected (the item came back with the other
    // controls): the wheel held is closed first, one set of items remains.
    w->Menu_Enable(Main_Id::Menu_Wheel_Connect, true);
    Menu(Main_Id::Menu_Wheel_Connect);
    EXPECT_EQ(w->connect_dialogs, 2);
    ASSERT_NE(w->filter_wheel, nullptr);
    // The window's own count and the items found in the menu must both be five; items added on top
    // of the old ones would make ten.
    EXPECT_EQ(w->filter_position_items, 5);
    EXPECT_EQ(Position_Labels().size(), 5u);
    // Ratios were on before this second connection; a new connection starts with them off.
    EXPECT_FALSE(w->GetMenuBar()->IsChecked(Main_Id::Menu_Wheel_Ratios));

    Menu(Main_Id::Menu_Wheel_Disconnect);
    EXPECT_EQ(w->filter_wheel, nullptr);
    EXPECT_EQ(w->filter_wheel_connected, 0);
    EXPECT_FALSE(kvx_sim::Wheel_Open(0));
    EXPECT_TRUE(Position_Labels().empty());
    EXPECT_TRUE(Enabled(Main_Id::Menu_Wheel_Connect));
    for (int id : {Main_Id::Menu_Wheel_Disconnect, Main_Id::Menu_Wheel_Config, Main_Id::Menu_Wheel_Ratios})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_EQ(Exposure(), 400 * Ms);
    EXPECT_EQ(Bar(), "Short Exposure Mode");
    const std::string log = Stop_Log();
    EXPECT_TRUE(Contains(log, "[MAIN] FW Unable to move the filter wheel\n"));
    EXPECT_TRUE(Contains(log, "EVENTS: FW Disconnected\n"));
}

TEST_F(Main_Filter_Wheel_Test, WheelStaysUsableWhenTheCameraIsDisconnected) {
    Wheel_Window* w = Open_Streaming();
    Menu(Main_Id::Menu_Wheel_Connect);
    ASSERT_NE(w->filter_wheel, nullptr);
    Tick_Ratios(true);

    // The user answers Yes to the disconnect question.
    recorder_ = std::make_unique<Message_Box_Recorder>(std::deque<int>{wxID_YES});
    // The handler is called directly, and the question it asks gets its answer from the recorder
    // set up above.
    wxCommandEvent disconnect(wxEVT_MENU, Main_Id::Menu_Disconnect_Camera);
    w->On_Disconnect_Camera(disconnect);
    ASSERT_FALSE(w->camera_connected.load());
    ASSERT_NE(w->filter_wheel, nullptr);
    EXPECT_TRUE(Enabled(Main_Id::Menu_Wheel_Disconnect));
    EXPECT_TRUE(Enabled(Main_Id::Menu_Wheel_Config));
    EXPECT_FALSE(Enabled(Main_Id::Menu_Wheel_Connect));
    // Losing the camera takes away neither the wheel, its items nor the choice to use ratios.
    EXPECT_TRUE(w->GetMenuBar()->IsChecked(Main_Id::Menu_Wheel_Ratios));
    EXPECT_EQ(Position_Labels().size(), 5u);

    Menu(Main_Id::Menu_Wheel_Disconnect);
    EXPECT_EQ(w->filter_wheel, nullptr);
    EXPECT_FALSE(kvx_sim::Wheel_Open(0));
}

TEST_F(Main_Filter_Wheel_Test, CancelledConnectionLeavesNoWheelAndNoCameraMeansNoRatios) {
    Wheel_Window* w = Open_Stream<Wheel_Window>();
    Start_Log();
    // A wheel is picked before Cancel is clicked, so the test covers backing out after a choice,
    // not just closing an untouched dialog.
    w->in_connect = [](wxDialog* d) {
        Send_Combo(d, wxEVT_COMBOBOX_DROPDOWN, -1);
        Send_Combo(d, wxEVT_COMBOBOX, 0);
        dialog_test::Click(d, Connect_Dialog::Id_Cancel);
    };
    Menu(Main_Id::Menu_Wheel_Connect);
    EXPECT_EQ(w->filter_wheel, nullptr);
    EXPECT_EQ(w->filter_wheel_connected, 0);
    EXPECT_FALSE(kvx_sim::Wheel_Open(0));
    EXPECT_FALSE(Enabled(Main_Id::Menu_Wheel_Disconnect));
    EXPECT_TRUE(Position_Labels().empty());

    // Without a camera the wheel connects, but its ratios have nothing to set.
    w->in_connect = Connect_First_Wheel;
    // Uses the same window as the cancelled attempt, which shows that cancelling doesn't prevent a
    // later connection.
    Menu(Main_Id::Menu_Wheel_Connect);
    ASSERT_NE(w->filter_wheel, nullptr);
    EXPECT_EQ(Position_Labels().size(), 5u);
    EXPECT_TRUE(Contains(
        Stop_Log(), "[MAIN] Filter wheel offsets are not available for cameras which don't have an exposure control\n"));
}

TEST_F(Main_Filter_Wheel_Test, CaptureWindowListsTheWheelsFiltersAsTheyChange) {
    Wheel_Window* w = Open_Streaming();
    wxCommandEvent open(wxEVT_BUTTON, Main_Id::Button_Capture);
    window_->ProcessWindowEvent(open);
    ASSERT_NE(w->capture_dialog, nullptr);
    auto* filters = dynamic_cast<wxChoice*>(w->capture_dialog->FindWindow(UI__Capture_Dialog::Id_Filter));
    ASSERT_NE(filters, nullptr);
    // With no wheel connected the filter list exists but stays hidden.
    EXPECT_FALSE(filters->IsShown());

    Menu(Main_Id::Menu_Wheel_Connect);
    // The capture window was already open when the wheel connected, so the same control must be
    // filled and shown in place; the pointer taken above is used to the end of the test.
    EXPECT_TRUE(filters->IsShown());
    EXPECT_EQ(filters->GetCount(), 5u);
    EXPECT_EQ(filters->GetStringSelection(), "L");

    // Moved from the menu: the capture window names its files after the new filter.
    Menu(Position_Item + 4);
    EXPECT_EQ(filters->GetStringSelection(), "Ha");

    // Its "Name Filters" opens the configuration dialog on the wheel.
    wxCommandEvent name_filters(wxEVT_BUTTON, UI__Capture_Dialog::Id_Name_Filters);
    // Sent to the capture window, not the main one, so the request has to find its own way to the
    // main window's dialog. No steps are set in in_config, so nothing is renamed.
    w->capture_dialog->ProcessWindowEvent(name_filters);
    EXPECT_EQ(Count_Shown("Filter Wheel Configuration"), 1);

    Menu(Main_Id::Menu_Wheel_Disconnect);
    EXPECT_FALSE(filters->IsShown());
}

}  // namespace
}  // namespace kvx_test
