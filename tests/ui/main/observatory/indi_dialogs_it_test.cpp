// The INDI control panel opened from the main window's General panel with
// Debian's CCD simulator on a loopback server: one panel at a time (a
// second press brings the open one forward), the main window's record of it
// cleared when the user closes it, and the panel gone with the main window.
#include <gtest/gtest.h>

#include <wx/weakref.h>

#include "indi/ui/indi_control_panel.h"
#include "indi/ui/indi_server_login_dialog.h"
#include "support/indi_server.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/main_window_test_support.h"

namespace kvx_test {
namespace {

using dialog_test::Click;
using dialog_test::Modal_Answerer;

int Open_Panels() {
    int n = 0;
    for (wxWindow* top : wxTopLevelWindows) {
        auto* panel = dynamic_cast<UI_Indi_Gui*>(top);
        n += panel != nullptr && !panel->IsBeingDeleted();
    }
    return n;
}

void Press_Control_Panel(Test_Window* window) {
    wxCommandEvent press(wxEVT_BUTTON, Main_Id::Obs_INDI_Control_Panel);
    window->ProcessWindowEvent(press);
}

TEST_F(Main_Window_Test, TheControlPanelOpensOnceAndGoesWithTheWindow) {
    Indi_Test_Server server({"indi_simulator_ccd"});
    ASSERT_TRUE(server.Started()) << server.Error();
    Write_Settings("");
    Test_Window* window = Open();
    window->Advanced_Config.ip_gui = server.Host();
    window->Advanced_Config.port_gui = server.Port();
    Let_Dialogs_Open();

    {
        Modal_Answerer login({[](wxDialog* d) { Click(d, UI_Indi_Connect::Id_Connect); }});
        Press_Control_Panel(window);
        EXPECT_EQ(login.Steps_Run(), 1u);
    }
    ASSERT_TRUE(window->INDI_Control_Panel_Open);
    wxWeakRef<wxDialog> first(window->INDI_Control_Panel);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->IsShown());

    // A second press logs in no second time and makes no second panel.
    {
        Modal_Answerer no_login({[](wxDialog* d) { Click(d, UI_Indi_Connect::Id_Cancel); }});
        Press_Control_Panel(window);
        Pump_Events();
        EXPECT_EQ(no_login.Steps_Run(), 0u);
    }
    EXPECT_EQ(window->INDI_Control_Panel, first.get());
    EXPECT_EQ(Open_Panels(), 1);

    // The user closes it: the main window knows.
    first->Close();
    EXPECT_TRUE(Pump_Until([&] { return !first; }));
    EXPECT_FALSE(window->INDI_Control_Panel_Open);

    // Opened again, it goes when the main window goes.
    {
        Modal_Answerer login({[](wxDialog* d) { Click(d, UI_Indi_Connect::Id_Connect); }});
        Press_Control_Panel(window);
    }
    ASSERT_TRUE(window->INDI_Control_Panel_Open);
    wxWeakRef<wxDialog> second(window->INDI_Control_Panel);
    ASSERT_TRUE(second);
    Answer({});
    EXPECT_TRUE(Close(window));
    EXPECT_TRUE(Pump_Until([&] { return !second; }));
}

TEST_F(Main_Window_Test, AControlPanelLoginGivenUpLeavesNoPanel) {
    Write_Settings("");
    Test_Window* window = Open();
    Let_Dialogs_Open();
    {
        Modal_Answerer login({[](wxDialog* d) { Click(d, UI_Indi_Connect::Id_Cancel); }});
        Press_Control_Panel(window);
        EXPECT_EQ(login.Steps_Run(), 1u);
    }
    EXPECT_FALSE(window->INDI_Control_Panel_Open);
    EXPECT_TRUE(Pump_Until([] { return Open_Panels() == 0; }));
}

}  // namespace
}  // namespace kvx_test
