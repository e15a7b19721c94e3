// The INDI server login dialog as a new user first meets it (the stored host
// and port the settings start with), at the default font size and at
// "Largest": every control and its text inside the client area, the client
// area the size the content needs whatever frame a window manager adds, and
// no warning of the toolkit's of a widget squeezed. Each case is the first
// window of its process (ctest runs each alone), as the toolkit knows no
// frame size yet at a user's first opening.
#include "indi/ui/indi_server_login_dialog.h"

#include <gtest/gtest.h>

#include <libindi/baseclient.h>
#include <string>
#include <wx/textctrl.h>

#include "core/paths.h"
#include "core/records.h"
#include "support/framed_windows.h"
#include "support/gui_support.h"
#include "support/layout_checks.h"

namespace kvx_test {
namespace {

// Never connected: the dialog only shows here.
class Idle_Client : public INDI::BaseClient {};

class Server_Login_Fit : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override { Font_Size_Addition = 0; }

    Idle_Client client;
    Adv_Config config;
};

TEST_P(Server_Login_Fit, ContentFitsTheClientArea) {
    ASSERT_TRUE(Window_Manager_As_Asked()) << "no window manager runs on the display";
    Font_Size_Addition = GetParam();
    Toolkit_Warnings warnings;
    auto* dialog = new UI_Indi_Connect(&client, &config);
    EXPECT_EQ(Show_At_Rest(dialog), "");
    // Both rows show, with what the settings hold.
    auto* host = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName(UI_Indi_Connect::Host_Name, dialog));
    auto* port = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName(UI_Indi_Connect::Port_Name, dialog));
    ASSERT_NE(host, nullptr);
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(host->IsShownOnScreen());
    EXPECT_TRUE(port->IsShownOnScreen());
    EXPECT_EQ(host->GetValue(), "127.0.0.1");
    EXPECT_EQ(port->GetValue(), "7624");
    Expect_Fitted_Then_Destroy(dialog, warnings);
}

INSTANTIATE_TEST_SUITE_P(Font_Sizes, Server_Login_Fit, ::testing::Values(0, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 0 ? "Default" : "Largest");
                         });

}  // namespace
}  // namespace kvx_test
