// The connection parameters dialog over a client of the test's own: the
// sections follow the device's mode, "Apply" sends what was typed and
// closes, a refused send keeps the dialog with the typed values, a mode
// change sends the mode alone (and only that once), a refused one puts the
// choice back on the mode the device has, and the reload notice reads the
// device again; each mode's sections whole in the client area (also under a
// window manager's frame).
#include "indi/ui/connection_parameters_dialog.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <wx/weakref.h>

#include "core/dialog_test_support.h"
#include "core/paths.h"
#include "support/framed_windows.h"
#include "support/layout_checks.h"
#include "support/gui_support.h"
#include "support/message_box_recorder.h"

namespace kvx_test {
namespace {

using dialog_test::Click;
using dialog_test::Modal_Answerer;
using dialog_test::Text_Field;
using Dialog = Connection_Parameters_Dialog;

// Stands for the mount, camera, focuser or filter wheel client.
struct Fake_Client {
    // Takes the record by value and moves it in, so the client owns its copy: a test can change
    // `device` later without touching the record it was built from.
    explicit Fake_Client(Connection_Parameters on_device) : device(std::move(on_device)) {}

    // What the next read hands out. A test replaces it to play a device that has changed its mode;
    // a write does not alter it.
    Connection_Parameters device;
    // Each record offered for writing, oldest first, refused ones included.
    std::vector<Connection_Parameters> sent;
    // When not empty, a write throws this text as a `std::runtime_error`; empty means writes are
    // accepted.
    std::string refuse_write;
    // The same for reads. Set before the dialog is built it makes the constructor fail; set
    // afterwards it makes only a later reload fail.
    std::string refuse_read;

    void Get_Connection_Parameters(Connection_Parameters& record) {
        if (!refuse_read.empty()) throw std::runtime_error(refuse_read);
        record = device;
    }
    // The record is stored before the throw, so a refused send still counts in `sent`. `device`
    // stays as it was, so after an accepted mode change the dialog would still read the old mode
    // until the test assigns a new one.
    void Set_Connection_Parameters(const Connection_Parameters& record) {
        sent.push_back(record);
        if (!refuse_write.empty()) throw std::runtime_error(refuse_write);
    }
};

// The base record of the tests. The two indexes point into the lists beside them: baud index 1 is
// "19200", mode index 0 is "Serial". Tests compare against these values, so changing one here
// means changing the expectations too.
Connection_Parameters Serial_Mount() {
    Connection_Parameters p;
    p.Driver_Name = "Telescope Simulator";
    p.Driver_Exec = "indi_simulator_telescope";
    p.Driver_Version = "1.0";
    p.Interface = "Mount Device";
    p.Baud_Rates = {"9600", "19200", "38400"};
    p.Baud_Index = 1;
    p.Serial_Port = "/dev/ttyUSB0";
    p.Connection_Modes = {"Serial", "Network"};
    p.Connection_Mode_Index = 0;
    p.Mode = Connection_Serial;
    return p;
}

// Starts from the serial record, so the serial fields stay filled and only `Mode` can tell the
// dialog which section to show. Protocol 0 is expected to show as "TCP" and 1 as "UDP".
Connection_Parameters Network_Mount(int protocol) {
    Connection_Parameters p = Serial_Mount();
    p.Mode = Connection_Network;
    p.Connection_Mode_Index = 1;
    p.Address = "192.168.1.20";
    p.Port = "9999";
    p.Protocol = protocol;
    return p;
}

using Fake_Dialog = UI_Connection_Parameters<Fake_Client*>;

// False both for a hidden window and for a name that is not found below the dialog. `IsShown`
// reads the window's own flag and not that of its parents, so it gives an answer for a dialog that
// has not been put on the screen.
bool Shown(wxDialog* d, const char* name) {
    wxWindow* window = d->FindWindowByName(name, d);
    return window != nullptr && window->IsShown();
}

// Null when the name is not found or belongs to another kind of control.
wxChoice* Choice(wxDialog* d, const char* name) { return dynamic_cast<wxChoice*>(d->FindWindowByName(name, d)); }

// Picks a mode as a user would. `SetSelection` sends no event of its own, so the choice event is
// built by hand with the id, the sender and the index. `ProcessEvent` runs the handler before it
// returns, so the caller can check the outcome on its next line.
void Choose(wxDialog* d, int index) {
    wxChoice* mode = Choice(d, Dialog::Mode_Name);
    ASSERT_NE(mode, nullptr);
    mode->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, Dialog::Id_Mode);
    event.SetEventObject(mode);
    event.SetInt(index);
    mode->GetEventHandler()->ProcessEvent(event);
}

class Connection_Dialog_Test : public ::testing::Test {
protected:
    // Destroying a top-level window only queues its deletion, so the events are pumped afterwards
    // to let it take place before the next test.
    void TearDown() override {
        if (dialog_) dialog_->Destroy();
        Pump_Events();
    }
    // Remembers just the latest dialog for TearDown, so a test that builds several in a loop has
    // to destroy each one before it makes the next.
    Fake_Dialog* Make(Fake_Client* client) {
        auto* d = new Fake_Dialog(client);
        dialog_ = d;
        return d;
    }
    // Becomes null by itself when the dialog is deleted, so TearDown does not touch one that a
    // test has already destroyed.
    wxWeakRef<wxDialog> dialog_;
};

TEST_F(Connection_Dialog_Test, TheSectionsFollowTheDevicesMode) {
    // Only `Mode` changes here. The mode index still points at "Serial", so this case shows that
    // the sections go by `Mode` and not by the chosen list entry.
    Connection_Parameters usb = Serial_Mount();
    usb.Mode = Connection_Usb;
    Connection_Parameters no_modes = Serial_Mount();
    // Without modes there is nothing to select, hence the index of -1. `Mode` is still serial, so
    // the serial section is expected without the mode choice above it.
    no_modes.Connection_Modes.clear();
    no_modes.Connection_Mode_Index = -1;
    const struct {
        const char* name;
        Connection_Parameters device;
        bool serial, network, none, modes;
    } cases[] = {
        {"serial", Serial_Mount(), true, false, false, true},
        {"tcp", Network_Mount(0), false, true, false, true},
        {"udp", Network_Mount(1), false, true, false, true},
        {"usb", usb, false, false, true, true},
        {"no connection mode", no_modes, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fake_Client client(c.device);
        Fake_Dialog* d = Make(&client);
        EXPECT_EQ(d->GetTitle(), "Connection Parameters");
        EXPECT_EQ(Shown(d, Dialog::Serial_Section), c.serial);
        EXPECT_EQ(Shown(d, Dialog::Network_Section), c.network);
        EXPECT_EQ(Shown(d, Dialog::No_Parameters_Section), c.none);
        EXPECT_EQ(Shown(d, Dialog::Mode_Section), c.modes);
        EXPECT_EQ(Text_Field(d, Dialog::Driver_Name)->GetValue(), "Telescope Simulator");
        EXPECT_EQ(Text_Field(d, Dialog::Exec_Name)->GetValue(), "indi_simulator_telescope");
        EXPECT_FALSE(Text_Field(d, Dialog::Driver_Name)->IsEditable());
        if (c.serial) {
            EXPECT_EQ(Text_Field(d, Dialog::Serial_Port_Name)->GetValue(), "/dev/ttyUSB0");
            EXPECT_EQ(Choice(d, Dialog::Baud_Name)->GetCount(), 3u);
            // Index 1 of "9600", "19200", "38400".
            EXPECT_EQ(Choice(d, Dialog::Baud_Name)->GetStringSelection(), "19200");
        }
        if (c.network) {
            EXPECT_EQ(Text_Field(d, Dialog::Address_Name)->GetValue(), "192.168.1.20");
            EXPECT_EQ(Text_Field(d, Dialog::Port_Name)->GetValue(), "9999");
            EXPECT_EQ(Choice(d, Dialog::Protocol_Name)->GetStringSelection(), c.device.Protocol == 0 ? "TCP" : "UDP");
        }
        if (c.modes) {
            EXPECT_EQ(Choice(d, Dialog::Mode_Name)->GetSelection(), c.device.Connection_Mode_Index);
        }
        // The client is a local of this pass and the dialog holds a pointer to it, so the dialog
        // is destroyed here while the client still exists.
        d->Destroy();
        Pump_Events();
    }
    // Without a client every text says "Error" and no parameters are shown.
    Fake_Dialog* d = Make(nullptr);
    EXPECT_EQ(Text_Field(d, Dialog::Driver_Name)->GetValue(), "Error");
    EXPECT_TRUE(Shown(d, Dialog::No_Parameters_Section));
    EXPECT_FALSE(Shown(d, Dialog::Mode_Section));
}

TEST_F(Connection_Dialog_Test, ADeviceThatCannotBeReadLeavesTheConstructor) {
    Fake_Client client(Serial_Mount());
    client.refuse_read = "ER-01: ( Unable to get connection parameters ) BaseDevice is null";
    // Built on the stack and not through `Make`, since no dialog should come into being; `dialog_`
    // stays empty and TearDown has nothing to destroy.
    EXPECT_THROW(Fake_Dialog dialog(&client), std::runtime_error);
}

TEST_F(Connection_Dialog_Test, ApplySendsWhatWasTypedAndCloses) {
    const struct {
        const char* name;
        Connection_Parameters device;
    } cases[] = {{"serial", Serial_Mount()}, {"network", Network_Mount(0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fake_Client client(c.device);
        Fake_Dialog* d = Make(&client);
        // The steps are handed over before `ShowModal`, which does not return until the dialog has
        // ended. The first step fills the fields of both sections, whichever one is shown; the
        // checks below look only at those of the device's own mode.
        Modal_Answerer answer({[](wxDialog* d) {
                                   Text_Field(d, Dialog::Serial_Port_Name)->ChangeValue("/dev/ttyACM1");
                                   Choice(d, Dialog::Baud_Name)->SetSelection(2);
                                   Text_Field(d, Dialog::Address_Name)->ChangeValue("astro-pi.local");
                                   Text_Field(d, Dialog::Port_Name)->ChangeValue("");
                                   Choice(d, Dialog::Protocol_Name)->SetSelection(1);
                               },
                               [](wxDialog* d) { Click(d, Dialog::Id_Apply); }});
        EXPECT_EQ(d->ShowModal(), 0);
        // Must stop the test when it fails, as the next line reads the first element.
        ASSERT_EQ(client.sent.size(), 1u);
        const Connection_Parameters& sent = client.sent[0];
        EXPECT_FALSE(sent.Mode_Only);
        EXPECT_EQ(sent.Mode, c.device.Mode);
        if (c.device.Mode == Connection_Serial) {
            EXPECT_EQ(sent.Serial_Port, "/dev/ttyACM1");
            // Index 2 is "38400"; the device started at index 1.
            EXPECT_EQ(sent.Baud_Index, 2);
        } else {
            EXPECT_EQ(sent.Address, "astro-pi.local");
            EXPECT_EQ(sent.Port, "");  // the texts go unchecked
            EXPECT_EQ(sent.Protocol, 1);
        }
        d->Destroy();
        Pump_Events();
    }
}

TEST_F(Connection_Dialog_Test, ARefusedApplyIsToldAndKeepsWhatWasTyped) {
    Fake_Client client(Serial_Mount());
    client.refuse_write = "ESS-02: no DEVICE_PORT";
    Fake_Dialog* d = Make(&client);
    // In place before the modal run, so that the message raised by the Apply click is recorded.
    Message_Box_Recorder boxes({}, true);
    wxString kept;
    Modal_Answerer answer({[](wxDialog* d) { Text_Field(d, Dialog::Serial_Port_Name)->ChangeValue("/dev/ttyS3"); },
                           [](wxDialog* d) { Click(d, Dialog::Id_Apply); },
                           [&](wxDialog* d) {
                               // This step needs the dialog to be still open after the refused
                               // Apply. It copies the field's text out first, because Close then
                               // ends the dialog.
                               kept = Text_Field(d, Dialog::Serial_Port_Name)->GetValue();
                               Click(d, Dialog::Id_Close);
                           }});
    // Closing gives 0 just as a successful Apply does, so the result alone does not tell the two
    // apart; the kept text and the recorded message do.
    EXPECT_EQ(d->ShowModal(), 0);
    EXPECT_EQ(kept, "/dev/ttyS3");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "Device Error");
    EXPECT_EQ(boxes.Shown()[0].text, "It was not possible to set the connection parameters for this device. The "
                                     "exact error is detailed below:\n\nESS-02: no DEVICE_PORT");
}

TEST_F(Connection_Dialog_Test, AModeChangeSendsTheModeAloneOnce) {
    Fake_Client client(Serial_Mount());
    Fake_Dialog* d = Make(&client);
    // The dialog is not shown in this test: the handlers are called directly, so no modal loop is
    // needed.
    Choose(d, 1);
    ASSERT_EQ(client.sent.size(), 1u);
    EXPECT_TRUE(client.sent[0].Mode_Only);
    EXPECT_EQ(client.sent[0].Connection_Mode_Index, 1);
    // An Apply before the device reports its new mode still sends the
    // fields the user typed.
    Text_Field(d, Dialog::Serial_Port_Name)->ChangeValue("/dev/ttyUSB7");
    Click(d, Dialog::Id_Apply);
    ASSERT_EQ(client.sent.size(), 2u);
    // The flag set for the mode change must not linger in the dialog's record. The fake device
    // still reports serial, and the typed port has to arrive in a full record.
    EXPECT_FALSE(client.sent[1].Mode_Only);
    EXPECT_EQ(client.sent[1].Serial_Port, "/dev/ttyUSB7");
}

TEST_F(Connection_Dialog_Test, ARefusedModeChangePutsTheChoiceBackOnTheDevicesMode) {
    // The device stands on index 2, so neither the first entry nor the refused choice of 0 can
    // pass for the restored one: the choice goes from 2 to 0, the write throws, and it must be 2
    // again.
    Connection_Parameters device = Network_Mount(0);
    device.Connection_Modes = {"Serial", "Network", "Bluetooth"};
    device.Connection_Mode_Index = 2;
    Fake_Client client(device);
    client.refuse_write = "ENS-03: index out of range";
    Fake_Dialog* d = Make(&client);
    Message_Box_Recorder boxes({}, true);
    Choose(d, 0);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "Device Error");
    EXPECT_TRUE(boxes.Shown()[0].text.StartsWith("It was not possible to change the connection mode for this device."));
    EXPECT_EQ(Choice(d, Dialog::Mode_Name)->GetSelection(), 2);
    // The dialog's own record has to go back along with the visible choice, or a later send would
    // carry the refused index or still be marked as a mode change alone.
    EXPECT_EQ(d->Parameters().Connection_Mode_Index, 2);
    EXPECT_FALSE(d->Parameters().Mode_Only);
}

TEST_F(Connection_Dialog_Test, TheReloadNoticeShowsTheDevicesNewMode) {
    Fake_Client client(Serial_Mount());
    Fake_Dialog* d = Make(&client);
    ASSERT_TRUE(Shown(d, Dialog::Serial_Section));
    // The device changes behind the dialog's back; nothing on screen may move until the notice
    // comes.
    client.device = Network_Mount(0);
    // An event of the same type with another id must not cause a read: the serial section stays
    // although the device is already on network.
    Kvx_INDI_Event other(Kvx_INDI_Event_Type, 8);
    d->GetEventHandler()->ProcessEvent(other);
    EXPECT_TRUE(Shown(d, Dialog::Serial_Section));
    Kvx_INDI_Event reload(Kvx_INDI_Event_Type, Dialog::Reload_Id);
    d->GetEventHandler()->ProcessEvent(reload);
    EXPECT_TRUE(Shown(d, Dialog::Network_Section));
    EXPECT_FALSE(Shown(d, Dialog::Serial_Section));
    EXPECT_EQ(Text_Field(d, Dialog::Address_Name)->GetValue(), "192.168.1.20");
    // A device gone meanwhile is told, and the dialog stays.
    client.refuse_read = "ER-01: ( Unable to get connection parameters ) BaseDevice is null";
    Message_Box_Recorder boxes({}, true);
    // The failed read must leave the sections as the last good read set them.
    d->GetEventHandler()->ProcessEvent(reload);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "Connection Error");
    EXPECT_TRUE(Shown(d, Dialog::Network_Section));
}

// The dialog opened on a serial and on a network device, at the default
// font size and at "Largest": every control and its text inside the client
// area, the client area the size the content needs whatever frame a window
// manager adds, and no warning of the toolkit's of a widget squeezed. Each
// case is the first window of its process (ctest runs each alone), as the
// toolkit knows no frame size yet at a user's first opening.
struct Fit_Case {
    bool network;
    // Added to the default font size: 0 is the default, 3 the "Largest" setting.
    int font_size;
};

// GoogleTest finds this by the argument's namespace and uses it in its messages, for example
// "network at +3", in place of the raw bytes of the struct.
void PrintTo(const Fit_Case& c, std::ostream* os) {
    *os << (c.network ? "network" : "serial") << " at +" << c.font_size;
}

class Connection_Dialog_Fit : public Connection_Dialog_Test, public ::testing::WithParamInterface<Fit_Case> {
protected:
    // The font size addition is global and would carry over into the next test in the same
    // process. It is reset here and not at the end of the test body, as a failed ASSERT leaves the
    // body early.
    void TearDown() override {
        Font_Size_Addition = 0;
        Connection_Dialog_Test::TearDown();
    }
};

TEST_P(Connection_Dialog_Fit, ContentFitsTheClientArea) {
    ASSERT_TRUE(Window_Manager_As_Asked()) << "no window manager runs on the display";
    // Set before the dialog is made, so that the controls are built and measured at this size.
    Font_Size_Addition = GetParam().font_size;
    Fake_Client client(GetParam().network ? Network_Mount(0) : Serial_Mount());
    // Created ahead of the dialog, so that warnings given while it is being built can be caught
    // too.
    Toolkit_Warnings warnings;
    Fake_Dialog* dialog = Make(&client);
    EXPECT_EQ(Show_At_Rest(dialog), "");
    EXPECT_TRUE(Shown(dialog, GetParam().network ? Dialog::Address_Name : Dialog::Serial_Port_Name));
    // TearDown still runs after this. With the dialog destroyed, the weak reference is null and it
    // is not destroyed twice.
    Expect_Fitted_Then_Destroy(dialog, warnings);
}

INSTANTIATE_TEST_SUITE_P(Font_Sizes, Connection_Dialog_Fit,
                         ::testing::Values(Fit_Case{false, 0}, Fit_Case{true, 0}, Fit_Case{false, 3},
                                           Fit_Case{true, 3}),
                         [](const ::testing::TestParamInfo<Fit_Case>& info) {
                             // The name becomes part of the test's name, so it must differ for
                             // each case and hold only letters, digits and underscores.
                             return Font_Case_Name(info.param.network ? "Network" : "Serial", info.param.font_size);
                         });

}  // namespace
}  // namespace kvx_test
