// The INDI server login dialog with Debian's indiserver: the fields open
// with the stored host and port, a connection stores what was typed (the
// port read as its leading digits), a failed one says so and keeps the
// dialog open, and giving up leaves the settings alone.
#include "indi/ui/indi_server_login_dialog.h"

#include <gtest/gtest.h>

#include <libindi/baseclient.h>
#include <libindi/basedevice.h>
#include <wx/textctrl.h>

#include "core/dialog_test_support.h"
#include "core/records.h"
#include "support/gui_support.h"
#include "support/indi_server.h"
#include "support/message_box_recorder.h"

namespace kvx_test {
namespace {

using dialog_test::Click;
using dialog_test::Modal_Answerer;
using dialog_test::Text_Field;


// The library's devices and their properties hold each other. This client
// needs no device, so each property lets go of its device as it arrives.
class Test_Client : public INDI::BaseClient {
public:
    ~Test_Client() override { disconnectServer(); }

protected:
    void newProperty(INDI::Property property) override { property.setBaseDevice(INDI::BaseDevice()); }
};

class Server_Login_Test : public ::testing::Test {
protected:

    int Run(const std::vector<Modal_Answerer::Step>& steps) {
        return dialog_test::Run_Self_Closing(new UI_Indi_Connect(&client, &config), steps);
    }

    Test_Client client;
    Adv_Config config;
};

TEST_F(Server_Login_Test, AConnectionStoresTheHostAndTheLeadingDigitsOfThePort) {
    Indi_Test_Server server({"indi_simulator_focus"});
    ASSERT_TRUE(server.Started()) << server.Error();
    config.ip_gui = "192.0.2.1";
    config.port_gui = 7777;
    wxString opened_host, opened_port;
    const int result = Run({[&](wxDialog* d) {
                                EXPECT_EQ(d->GetTitle(), "INDI Server Login");
                                opened_host = Text_Field(d, UI_Indi_Connect::Host_Name)->GetValue();
                                opened_port = Text_Field(d, UI_Indi_Connect::Port_Name)->GetValue();
                                Text_Field(d, UI_Indi_Connect::Host_Name)->ChangeValue("localhost");
                                Text_Field(d, UI_Indi_Connect::Port_Name)->ChangeValue(std::to_string(server.Port()) + "abc");
                            },
                            [](wxDialog* d) { Click(d, UI_Indi_Connect::Id_Connect); }});
    EXPECT_EQ(opened_host, "192.0.2.1");
    EXPECT_EQ(opened_port, "7777");
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(client.isServerConnected());
    EXPECT_EQ(config.ip_gui, "localhost");
    EXPECT_EQ(config.port_gui, server.Port());
}

TEST_F(Server_Login_Test, AFailedConnectionIsToldAndTheDialogStaysForAnotherTry) {
    const int nobody = Indi_Test_Server::Free_Port();
    Message_Box_Recorder boxes({}, true);
    bool open_after_failure = false;
    const int result = Run({[&](wxDialog* d) {
                                Text_Field(d, UI_Indi_Connect::Host_Name)->ChangeValue("127.0.0.1");
                                Text_Field(d, UI_Indi_Connect::Port_Name)->ChangeValue(std::to_string(nobody));
                            },
                            [](wxDialog* d) { Click(d, UI_Indi_Connect::Id_Connect); },
                            [&](wxDialog* d) {
                                open_after_failure = d->IsShown();
                                Click(d, UI_Indi_Connect::Id_Cancel);
                            }});
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(open_after_failure);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "Error");
    EXPECT_EQ(boxes.Shown()[0].text, "Unable to connect to the INDI server at the following address:\n\nHost = "
                                     "127.0.0.1\nPort = " +
                                         std::to_string(nobody) + "\n\nCheck INDI Server and try the request again.");
    EXPECT_TRUE(boxes.Shown()[0].style & wxICON_ERROR);
    EXPECT_FALSE(client.isServerConnected());
    EXPECT_EQ(config.ip_gui, "127.0.0.1");
    EXPECT_EQ(config.port_gui, 7624);
}

TEST_F(Server_Login_Test, TheCloseBoxGivesUpLikeCancel) {
    EXPECT_EQ(Run({[](wxDialog* d) { d->Close(); }}), 1);
    EXPECT_FALSE(client.isServerConnected());
}

}  // namespace
}  // namespace kvx_test
