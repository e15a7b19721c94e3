// The INDI control panel against Debian's CCD and telescope simulators and
// the scripted driver on a loopback server: the pages and widgets the
// devices' properties give, edits that reach the device (read back with
// indi_getprop), reports of another client (indi_setprop) shown live,
// properties that come and go while their pages are open, typed numbers
// the panel must refuse, and the figures of a large device.
#include "indi/ui/indi_control_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/scrolwin.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "core/dialog_test_support.h"
#include "core/widget_test_support.h"
#include "core/records.h"
#include "indi/scripted_driver.h"
#include "indi/ui/indi_server_login_dialog.h"
#include "support/gui_support.h"
#include "support/indi_server.h"
#include "support/message_box_recorder.h"
#include "support/process.h"

namespace kvx_test {
namespace {

using dialog_test::Click;
using dialog_test::Modal_Answerer;
using dialog_test::Text_Field;
using Korvinex_INDI::INDI_Property_Snapshot;

constexpr int Number = INDI_Property_Snapshot::Number;
constexpr int Switch = INDI_Property_Snapshot::Switch;
constexpr int Text = INDI_Property_Snapshot::Text;

class Control_Panel_Test : public ::testing::Test {
protected:
    // The panel goes before its server, which would otherwise be lost
    // under it.
    void TearDown() override {
        if (panel_) panel_->Destroy();
        Pump_Until([this] { return !panel_; });
        if (server_ && HasFailure()) std::printf("%s\n", server_->Log_Text().c_str());
        server_.reset();
    }

    const Indi_Test_Server& Start(const std::vector<std::string>& drivers) {
        server_ = std::make_unique<Indi_Test_Server>(drivers);
        return *server_;
    }

    // Opens the panel on the server through its login, as the user does.
    UI_Indi_Gui* Open(const Indi_Test_Server& server) {
        port_ = server.Port();
        Modal_Answerer answer({[&](wxDialog* d) {
                                   Text_Field(d, UI_Indi_Connect::Host_Name)->ChangeValue(server.Host());
                                   Text_Field(d, UI_Indi_Connect::Port_Name)
                                       ->ChangeValue(std::to_string(server.Port()));
                               },
                               [this](wxDialog* d) {
                                   connect_time_ = std::chrono::steady_clock::now();
                                   Click(d, UI_Indi_Connect::Id_Connect);
                               }});
        auto* panel = new UI_Indi_Gui(&config_, nullptr, &open_);
        panel_ = panel;
        if (!panel->Logged_In()) return nullptr;
        panel->Show();
        return panel;
    }

    // The entry of an element once the panel shows it; null when it does
    // not come.
    const Widget_Entry* Wait_Entry(int kind, const std::string& key,
                                   std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
        Pump_Until([&] { return panel_ && panel_->Find_Entry(kind, key) != nullptr; }, limit);
        return panel_ ? panel_->Find_Entry(kind, key) : nullptr;
    }

    bool Wait_Gone(int kind, const std::string& key) {
        return Pump_Until([&] { return panel_ && panel_->Find_Entry(kind, key) == nullptr; }, std::chrono::seconds(10));
    }

    // "device.property.element" as the server has it now.
    std::string Get_Prop(const std::string& name) {
        const Process_Result run =
            Run_Process({"indi_getprop", "-h", "127.0.0.1", "-p", std::to_string(port_), "-t", "2", name}, {}, 10000);
        const size_t equals = run.output.find('=');
        if (equals == std::string::npos) return "(none: " + run.output + ")";
        const size_t end = run.output.find('\n', equals);
        return run.output.substr(equals + 1, end == std::string::npos ? std::string::npos : end - equals - 1);
    }
    bool Wait_Prop(const std::string& name, const std::string& value) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            if (Get_Prop(name) == value) return true;
            Pump_For(std::chrono::milliseconds(50));
        }
        return false;
    }
    void Set_Prop(const std::string& assignment) {
        const Process_Result run =
            Run_Process({"indi_setprop", "-h", "127.0.0.1", "-p", std::to_string(port_), assignment}, {}, 10000);
        EXPECT_EQ(run.exit_code, 0) << run.output;
    }

    // Operates a widget as the user does: its own event, travelling up to
    // the panel.
    static void Press(wxWindow* widget, wxEventType type, int id) {
        ASSERT_NE(widget, nullptr);
        wxCommandEvent event(type, id);
        event.SetEventObject(widget);
        if (auto* check = dynamic_cast<wxCheckBox*>(widget)) event.SetInt(check->IsChecked() ? 1 : 0);
        if (auto* choice = dynamic_cast<wxChoice*>(widget)) event.SetInt(choice->GetSelection());
        widget->GetEventHandler()->ProcessEvent(event);
    }
    void Press_Button(int kind, const std::string& key) {
        const Widget_Entry* entry = Wait_Entry(kind, key);
        ASSERT_NE(entry, nullptr) << key;
        ASSERT_NE(entry->button, nullptr) << key;
        Press(entry->button, wxEVT_BUTTON, entry->button->GetId());
    }

    // The panel on a server of the telescope simulator alone, the telescope
    // connected through it; null when the panel does not open.
    UI_Indi_Gui* Open_Connected_Telescope() {
        const Indi_Test_Server& server = Start({"indi_simulator_telescope"});
        if (!server.Started()) {
            ADD_FAILURE() << server.Error();
            return nullptr;
        }
        UI_Indi_Gui* panel = Open(server);
        if (panel == nullptr) return nullptr;
        Press_Button(Switch, "Telescope Simulator:CONNECTION:CONNECT");
        return HasFatalFailure() ? nullptr : panel;
    }

    // Waits for more reports of the number vector, counted as they reach the
    // panel (before its own handler, which runs next): the waiter returns
    // once the panel has handled `more` whole reports after the call.
    static std::function<bool(int)> Report_Waiter(UI_Indi_Gui* panel, const std::string& vector) {
        auto reports = std::make_shared<int>(0);
        panel->Bind(Kvx_INDI_Event_Type,
                    [reports, vector](Kvx_INDI_Event& event) {
                        if (event.Property != nullptr && event.Property->name == vector) ++*reports;
                        event.Skip();
                    },
                    UI_Indi_Gui::Notice_Number_Update);
        return [reports](int more) {
            const int target = *reports + more + 1;
            return Pump_Until([&] { return *reports >= target; }, std::chrono::seconds(20));
        };
    }

    // The titles of the device's group pages.
    std::vector<std::string> Group_Titles(const std::string& device) const {
        std::vector<std::string> titles;
        wxNotebook* devices = panel_->Devices();
        for (size_t i = 0; i < devices->GetPageCount(); ++i) {
            if (devices->GetPageText(i) != wxString::FromUTF8(device)) continue;
            wxWindowList& children = devices->GetPage(i)->GetChildren();
            auto* book = children.empty() ? nullptr : dynamic_cast<wxNotebook*>(children.front());
            if (book == nullptr) continue;
            for (size_t g = 0; g < book->GetPageCount(); ++g) titles.emplace_back(book->GetPageText(g).utf8_str());
        }
        return titles;
    }
    static bool Has(const std::vector<std::string>& list, const std::string& item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    }

    // The lines of the message list that begin with the text.
    int Log_Lines(const wxString& start) const {
        int n = 0;
        for (unsigned i = 0; i < panel_->Messages()->GetCount(); ++i)
            n += panel_->Messages()->GetString(i).StartsWith(start);
        return n;
    }

    Adv_Config config_;
    bool open_ = false;
    int port_ = 0;
    wxWeakRef<UI_Indi_Gui> panel_;
    std::chrono::steady_clock::time_point connect_time_;  // when the login's "Connect" was pressed
    std::unique_ptr<Indi_Test_Server> server_;
};

// ---- Pages and widgets.

TEST_F(Control_Panel_Test, EachDeviceGetsAPageAndEachPropertyItsWidgets) {
    const Indi_Test_Server& server = Start({"indi_simulator_ccd", "indi_simulator_telescope"});
    ASSERT_TRUE(server.Started()) << server.Error();
    UI_Indi_Gui* panel = Open(server);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(open_);
    EXPECT_EQ(panel->GetTitle(), "INDI Control Panel");

    enum Widget { Button, Choice, Spin, Field };
    const struct {
        int kind;
        const char* key;
        Widget widget;
        bool enabled;  // buttons: pressable; fields: editable
        const char* shown;
        int min_width;
    } cases[] = {
        // One of many, two switches: two buttons side by side, the one on
        // cannot be pressed again.
        {Switch, "Telescope Simulator:CONNECTION:CONNECT", Button, true, "Connect", 150},
        {Switch, "Telescope Simulator:CONNECTION:DISCONNECT", Button, false, "Disconnect", 150},
        // At most one of four: four buttons of a quarter each.
        {Switch, "CCD Simulator:CONFIG_PROCESS:CONFIG_LOAD", Button, true, "Load", 75},
        // One of many, more than two: a choice.
        {Switch, "Telescope Simulator:DEVICE_BAUD_RATE:9600", Choice, true, "", 300},
        // A writable number with a step: a spin field in its range.
        {Number, "CCD Simulator:POLLING_PERIOD:PERIOD_MS", Spin, true, "1000", 300},
        // A read-only text, a writable one.
        {Text, "CCD Simulator:DRIVER_INFO:DRIVER_EXEC", Field, false, "indi_simulator_ccd", 300},
        {Text, "CCD Simulator:ACTIVE_DEVICES:ACTIVE_TELESCOPE", Field, true, "Telescope Simulator", 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const Widget_Entry* entry = Wait_Entry(c.kind, c.key);
        ASSERT_NE(entry, nullptr);
        switch (c.widget) {
            case Button:
                ASSERT_NE(entry->button, nullptr);
                EXPECT_EQ(entry->button->IsEnabled(), c.enabled);
                EXPECT_EQ(entry->button->GetLabel(), c.shown);
                EXPECT_GE(entry->button->GetMinSize().GetWidth(), c.min_width);
                EXPECT_EQ(entry->button->GetClientData(), entry);
                break;
            case Choice:
                ASSERT_NE(entry->choice, nullptr);
                EXPECT_GE(entry->choice->GetCount(), 3u);
                EXPECT_NE(entry->choice->GetSelection(), wxNOT_FOUND);
                EXPECT_EQ(entry->button, nullptr);
                break;
            case Spin:
                ASSERT_NE(entry->spin_field, nullptr);
                EXPECT_EQ(entry->spin_field->GetValue(), std::stod(c.shown));
                EXPECT_EQ(entry->spin_field->GetMin(), 10);
                EXPECT_EQ(entry->spin_field->GetMax(), 600000);
                EXPECT_EQ(entry->spin_field->GetDigits(), 0u);
                EXPECT_EQ(entry->spin_field->GetToolTipText(), "Range is 10 to 600000 ( Default 1000 )");
                // The vector's "Set" is in its first element's entry.
                ASSERT_NE(entry->button, nullptr);
                EXPECT_EQ(entry->button->GetLabel(), "Set");
                break;
            case Field:
                ASSERT_NE(entry->text_field, nullptr);
                EXPECT_EQ(entry->text_field->GetValue(), c.shown);
                EXPECT_EQ(entry->text_field->IsEditable(), c.enabled);
                EXPECT_EQ(entry->button != nullptr, c.enabled);
                break;
        }
    }
    // A page per device, a page per group of each; two devices with a group
    // of the same name get a page each.
    ASSERT_TRUE(Pump_Until([&] { return panel->Devices()->GetPageCount() == 2; }));
    const std::vector<std::string> ccd = Group_Titles("CCD Simulator");
    const std::vector<std::string> scope = Group_Titles("Telescope Simulator");
    for (const char* group : {"Main Control", "General Info", "Options", "Simulator Config"})
        EXPECT_TRUE(Has(ccd, group)) << group;
    for (const char* group : {"Main Control", "Connection", "Options", "Simulation"})
        EXPECT_TRUE(Has(scope, group)) << group;
}

// ---- Edits.

TEST_F(Control_Panel_Test, EditsReachTheDevice) {
    const Indi_Test_Server& server = Start({"indi_simulator_ccd", "indi_simulator_telescope"});
    ASSERT_TRUE(server.Started()) << server.Error();
    ASSERT_NE(Open(server), nullptr);

    // A number in a spin field.
    const Widget_Entry* polling = Wait_Entry(Number, "CCD Simulator:POLLING_PERIOD:PERIOD_MS");
    ASSERT_NE(polling, nullptr);
    polling->spin_field->SetValue(3000);
    Press_Button(Number, "CCD Simulator:POLLING_PERIOD:PERIOD_MS");
    EXPECT_TRUE(Wait_Prop("CCD Simulator.POLLING_PERIOD.PERIOD_MS", "3000"));

    // A text vector: every element is sent, the edited one changed.
    const Widget_Entry* scope = Wait_Entry(Text, "CCD Simulator:ACTIVE_DEVICES:ACTIVE_TELESCOPE");
    ASSERT_NE(scope, nullptr);
    scope->text_field->ChangeValue("Other Scope");
    Press_Button(Text, "CCD Simulator:ACTIVE_DEVICES:ACTIVE_TELESCOPE");
    EXPECT_TRUE(Wait_Prop("CCD Simulator.ACTIVE_DEVICES.ACTIVE_TELESCOPE", "Other Scope"));
    EXPECT_EQ(Get_Prop("CCD Simulator.ACTIVE_DEVICES.ACTIVE_FOCUSER"), "Focuser Simulator");

    // A switch button connects the telescope; its coordinates appear and
    // are shown as d:mm:ss.ss.
    Press_Button(Switch, "Telescope Simulator:CONNECTION:CONNECT");
    EXPECT_TRUE(Wait_Prop("Telescope Simulator.CONNECTION.CONNECT", "On"));
    const Widget_Entry* connect = Wait_Entry(Switch, "Telescope Simulator:CONNECTION:CONNECT");
    ASSERT_NE(connect, nullptr);
    EXPECT_TRUE(Pump_Until([&] { return !connect->button->IsEnabled(); }));
    const Widget_Entry* ra = Wait_Entry(Number, "Telescope Simulator:EQUATORIAL_EOD_COORD:RA");
    ASSERT_NE(ra, nullptr);
    ASSERT_NE(ra->text_field, nullptr);
    EXPECT_TRUE(ra->text_field->GetValue().Matches("*:??:??.??")) << ra->text_field->GetValue();

    // A latitude typed as d:mm is sent in degrees; the longitude and the
    // elevation the user did not touch go back unchanged.
    const Widget_Entry* lat = Wait_Entry(Number, "Telescope Simulator:GEOGRAPHIC_COORD:LAT");
    ASSERT_NE(lat, nullptr);
    const std::string longitude = Get_Prop("Telescope Simulator.GEOGRAPHIC_COORD.LONG");
    const std::string elevation = Get_Prop("Telescope Simulator.GEOGRAPHIC_COORD.ELEV");
    lat->text_field->ChangeValue("10:30");
    Press_Button(Number, "Telescope Simulator:GEOGRAPHIC_COORD:LAT");
    EXPECT_TRUE(Wait_Prop("Telescope Simulator.GEOGRAPHIC_COORD.LAT", "10.5"));
    EXPECT_EQ(Get_Prop("Telescope Simulator.GEOGRAPHIC_COORD.LONG"), longitude);
    EXPECT_EQ(Get_Prop("Telescope Simulator.GEOGRAPHIC_COORD.ELEV"), elevation);
    EXPECT_TRUE(Pump_Until([&] { return lat->text_field->GetValue() == "10:30:00.00"; }))
        << lat->text_field->GetValue();
}

// ---- Updates.

// Brings the page holding the field to the front and scrolls it into view.
void Show_Field(wxWindow* field) {
    auto* page = dynamic_cast<wxScrolledWindow*>(field->GetParent());
    ASSERT_NE(page, nullptr);
    for (wxWindow* child = page; child->GetParent() != nullptr; child = child->GetParent())
        if (auto* book = dynamic_cast<wxNotebook*>(child->GetParent())) book->SetSelection(book->FindPage(child));
    int unit_x = 1;
    int unit_y = 1;
    page->GetScrollPixelsPerUnit(&unit_x, &unit_y);
    const wxPoint at = page->CalcUnscrolledPosition(field->GetPosition());
    page->Scroll(-1, unit_y > 0 ? std::max(0, at.y - 40) / unit_y : 0);
    Pump_For(std::chrono::milliseconds(100));
}

// Clicks the widget with the real pointer until it holds the keyboard focus.
bool Click_To_Focus(wxWindow* widget) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!widget_test::Point_At(widget, true)) continue;
        wxUIActionSimulator().MouseClick();
        if (Pump_Until([&] { return widget->HasFocus(); }, std::chrono::seconds(5))) return true;
    }
    return false;
}

// Brings the field into view, clicks into it and selects its whole text, as
// the user does to type over it.
bool Select_Field_Text(wxTextCtrl* field) {
    Show_Field(field);
    if (::testing::Test::HasFatalFailure() || !Click_To_Focus(field)) return false;
    field->SelectAll();
    return true;
}

// The user types into a number field while the telescope reports its
// coordinates every second: the typed text stays through the reports until
// "Set" sends it, while the block's other field follows the device; after
// "Set" the field follows the device again. Typing into a field and then
// going to another control of the panel gives it back the device's value.
TEST_F(Control_Panel_Test, TypedNumbersOutlastTheDevicesReports) {
    UI_Indi_Gui* panel = Open_Connected_Telescope();
    ASSERT_NE(panel, nullptr);
    const Widget_Entry* ra = Wait_Entry(Number, "Telescope Simulator:EQUATORIAL_EOD_COORD:RA");
    const Widget_Entry* dec = Wait_Entry(Number, "Telescope Simulator:EQUATORIAL_EOD_COORD:DEC");
    ASSERT_TRUE(ra != nullptr && dec != nullptr);
    ASSERT_TRUE(ra->text_field != nullptr && dec->text_field != nullptr);

    const auto wait_reports = Report_Waiter(panel, "EQUATORIAL_EOD_COORD");
    ASSERT_TRUE(wait_reports(1));

    widget_test::Input_Lock input;
    ASSERT_TRUE(Select_Field_Text(dec->text_field));
    wxUIActionSimulator().Text("45:30:00");
    ASSERT_TRUE(Pump_Until([&] { return dec->text_field->GetValue() == "45:30:00"; }, std::chrono::seconds(20)));
    const wxString ra_before = ra->text_field->GetValue();
    ASSERT_TRUE(wait_reports(3));
    EXPECT_EQ(dec->text_field->GetValue(), "45:30:00") << "the reports took the typed text";
    EXPECT_NE(ra->text_field->GetValue(), ra_before) << "the field not typed in follows the device";

    // "Set" with the real pointer: the typed declination reaches the device.
    ASSERT_NE(ra->button, nullptr);
    ASSERT_TRUE(widget_test::Point_At(ra->button));
    wxUIActionSimulator().MouseClick();
    EXPECT_TRUE(Wait_Prop("Telescope Simulator.TARGET_EOD_COORD.DEC", "45.5"));
    EXPECT_TRUE(Pump_Until([&] { return dec->text_field->GetValue().Matches("*:??:??.??"); },
                           std::chrono::seconds(20)))
        << "after Set the field shows the device again: " << dec->text_field->GetValue();

    // Typed, then left for the message list: the device's value comes back.
    ASSERT_TRUE(Select_Field_Text(ra->text_field));
    wxUIActionSimulator().Text("1:00:00");
    ASSERT_TRUE(Pump_Until([&] { return ra->text_field->GetValue() == "1:00:00"; }, std::chrono::seconds(20)));
    ASSERT_TRUE(Click_To_Focus(panel->Messages()));
    EXPECT_TRUE(Pump_Until([&] { return ra->text_field->GetValue().Matches("*:??:??.??"); }, std::chrono::seconds(20)))
        << ra->text_field->GetValue();
    ASSERT_TRUE(wait_reports(2));
    EXPECT_TRUE(ra->text_field->GetValue().Matches("*:??:??.??")) << ra->text_field->GetValue();
    EXPECT_EQ(Get_Prop("Telescope Simulator.TARGET_EOD_COORD.DEC"), "45.5") << "nothing was sent";
}

// The user clicks into the right ascension, which the telescope reports
// anew every second, and selects its text to type over it. The reports that
// come before the first key keep showing the device's value and keep the
// whole text selected, so what is typed replaces the value and is not mixed
// into it.
TEST_F(Control_Panel_Test, ASelectionToTypeOverOutlastsTheDevicesReports) {
    UI_Indi_Gui* panel = Open_Connected_Telescope();
    ASSERT_NE(panel, nullptr);
    const Widget_Entry* ra = Wait_Entry(Number, "Telescope Simulator:EQUATORIAL_EOD_COORD:RA");
    ASSERT_TRUE(ra != nullptr && ra->text_field != nullptr);
    const auto wait_reports = Report_Waiter(panel, "EQUATORIAL_EOD_COORD");
    ASSERT_TRUE(wait_reports(1));

    widget_test::Input_Lock input;
    ASSERT_TRUE(Select_Field_Text(ra->text_field));
    const wxString selected = ra->text_field->GetValue();
    ASSERT_TRUE(Pump_Until([&] { return ra->text_field->GetValue() != selected; }, std::chrono::seconds(20)))
        << "the telescope's right ascension did not move";
    long from = -1;
    long to = -1;
    ra->text_field->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, ra->text_field->GetLastPosition()) << "the report took the selection";

    wxUIActionSimulator().Text("1:00:00");
    EXPECT_TRUE(Pump_Until([&] { return ra->text_field->GetValue() == "1:00:00"; }, std::chrono::seconds(20)))
        << ra->text_field->GetValue();
    ASSERT_TRUE(wait_reports(2));
    EXPECT_EQ(ra->text_field->GetValue(), "1:00:00") << "the reports took the typed text";
}

TEST_F(Control_Panel_Test, ReportsOfAnotherClientAreShownLive) {
    const Indi_Test_Server& server = Start({"indi_simulator_ccd"});
    ASSERT_TRUE(server.Started()) << server.Error();
    ASSERT_NE(Open(server), nullptr);

    const Widget_Entry* polling = Wait_Entry(Number, "CCD Simulator:POLLING_PERIOD:PERIOD_MS");
    ASSERT_NE(polling, nullptr);
    Set_Prop("CCD Simulator.POLLING_PERIOD.PERIOD_MS=2500");
    EXPECT_TRUE(Pump_Until([&] { return polling->spin_field->GetValue() == 2500; }, std::chrono::seconds(10)));

    const Widget_Entry* bayer_on = Wait_Entry(Switch, "CCD Simulator:SIMULATE_BAYER:INDI_ENABLED");
    const Widget_Entry* bayer_off = Wait_Entry(Switch, "CCD Simulator:SIMULATE_BAYER:INDI_DISABLED");
    ASSERT_NE(bayer_on, nullptr);
    ASSERT_NE(bayer_off, nullptr);
    Set_Prop("CCD Simulator.SIMULATE_BAYER.INDI_ENABLED=On");
    EXPECT_TRUE(Pump_Until([&] { return !bayer_on->button->IsEnabled() && bayer_off->button->IsEnabled(); },
                           std::chrono::seconds(10)));

    // Connecting defines the camera's properties, disconnecting deletes
    // them: their blocks come and go.
    Set_Prop("CCD Simulator.CONNECTION.CONNECT=On");
    ASSERT_NE(Wait_Entry(Number, "CCD Simulator:CCD_EXPOSURE:CCD_EXPOSURE_VALUE"), nullptr);
    Set_Prop("CCD Simulator.CONNECTION.DISCONNECT=On");
    EXPECT_TRUE(Wait_Gone(Number, "CCD Simulator:CCD_EXPOSURE:CCD_EXPOSURE_VALUE"));
    // What stays is still live.
    Set_Prop("CCD Simulator.POLLING_PERIOD.PERIOD_MS=1500");
    EXPECT_TRUE(Pump_Until([&] { return polling->spin_field->GetValue() == 1500; }, std::chrono::seconds(10)));
}

TEST_F(Control_Panel_Test, ADeviceThatGoesTakesItsPagesAndEntries) {
    Start({"indi_simulator_ccd", "indi_simulator_telescope"});
    ASSERT_TRUE(server_->Started()) << server_->Error();
    UI_Indi_Gui* panel = Open(*server_);
    ASSERT_NE(panel, nullptr);
    const std::string key = "Telescope Simulator:POLLING_PERIOD:PERIOD_MS";
    const Widget_Entry* gone = Wait_Entry(Number, key);
    ASSERT_NE(gone, nullptr);
    ASSERT_NE(Wait_Entry(Number, "CCD Simulator:POLLING_PERIOD:PERIOD_MS"), nullptr);
    ASSERT_TRUE(Pump_Until([&] { return panel->Devices()->GetPageCount() == 2; }));

    ASSERT_TRUE(server_->Send("stop indi_simulator_telescope\n"));
    ASSERT_TRUE(Wait_Gone(Number, key));
    EXPECT_TRUE(Pump_Until([&] { return panel->Devices()->GetPageCount() == 1; }));
    EXPECT_EQ(panel->Devices()->GetPageText(0), "CCD Simulator");
    EXPECT_EQ(gone->spin_field, nullptr);
    EXPECT_EQ(gone->number_vector, nullptr);
    EXPECT_EQ(Wait_Entry(Switch, "Telescope Simulator:CONNECTION:CONNECT", std::chrono::milliseconds(100)), nullptr);

    // The other device still works both ways. The client library announces
    // it again with all its properties when the telescope goes: it keeps
    // one page, and only one block per property.
    Pump_For(std::chrono::milliseconds(500));
    EXPECT_EQ(panel->Devices()->GetPageCount(), 1u);
    const std::vector<std::string> groups = Group_Titles("CCD Simulator");
    EXPECT_EQ(std::count(groups.begin(), groups.end(), "Options"), 1);
    const std::string ccd = "CCD Simulator:POLLING_PERIOD:PERIOD_MS";
    const auto spin = [&]() -> wxSpinCtrlDouble* {
        const Widget_Entry* entry = Wait_Entry(Number, ccd);
        return entry != nullptr ? entry->spin_field : nullptr;
    };
    ASSERT_NE(spin(), nullptr);
    spin()->SetValue(750);
    Press_Button(Number, ccd);
    EXPECT_TRUE(Wait_Prop("CCD Simulator.POLLING_PERIOD.PERIOD_MS", "750"));
    Set_Prop("CCD Simulator.POLLING_PERIOD.PERIOD_MS=1250");
    EXPECT_TRUE(Pump_Until([&] { return spin() != nullptr && spin()->GetValue() == 1250; }, std::chrono::seconds(10)));
}

constexpr const char* Extra_Device = R"({"devices": [{"name": "Extra Camera", "camera": false,
    "extra_numbers": 3, "extra_group_size": 1, "burst": 50}]})";

TEST_F(Control_Panel_Test, APropertyDeletedWhileItsPageIsOpenLeavesNothingBehind) {
    Scripted_Driver driver(Extra_Device);
    const Indi_Test_Server& server = Start({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    UI_Indi_Gui* panel = Open(server);
    ASSERT_NE(panel, nullptr);
    const Widget_Entry* extra_0 = Wait_Entry(Number, "Extra Camera:EXTRA_0:VALUE");
    ASSERT_NE(extra_0, nullptr);
    ASSERT_NE(Wait_Entry(Switch, "Extra Camera:EXTRA_ACTION:DELETE_EXTRA"), nullptr);
    ASSERT_TRUE(Has(Group_Titles("Extra Camera"), "Extra 0"));

    // The user is looking at the property's page when it goes.
    wxNotebook* book = nullptr;
    for (wxWindow* child : panel->Devices()->GetPage(0)->GetChildren())
        if ((book = dynamic_cast<wxNotebook*>(child)) != nullptr) break;
    ASSERT_NE(book, nullptr);
    for (size_t g = 0; g < book->GetPageCount(); ++g)
        if (book->GetPageText(g) == "Extra 0") book->SetSelection(g);
    wxTextCtrl* field = extra_0->text_field;
    ASSERT_NE(field, nullptr);
    wxWeakRef<wxTextCtrl> field_ref(field);

    Press_Button(Switch, "Extra Camera:EXTRA_ACTION:DELETE_EXTRA");
    ASSERT_TRUE(Wait_Gone(Number, "Extra Camera:EXTRA_0:VALUE"));
    EXPECT_TRUE(Pump_Until([&] { return !Has(Group_Titles("Extra Camera"), "Extra 0"); }));
    EXPECT_TRUE(Pump_Until([&] { return !field_ref; })) << "the deleted property's field stays";
    // The entry the widgets pointed at no longer leads to its vector.
    EXPECT_EQ(extra_0->number_vector, nullptr);
    EXPECT_EQ(extra_0->text_field, nullptr);

    // The other properties still work both ways.
    const Widget_Entry* extra_1 = Wait_Entry(Number, "Extra Camera:EXTRA_1:VALUE");
    ASSERT_NE(extra_1, nullptr);
    extra_1->text_field->ChangeValue("42");
    Press_Button(Number, "Extra Camera:EXTRA_1:VALUE");
    EXPECT_TRUE(Wait_Prop("Extra Camera.EXTRA_1.VALUE", "42"));
    Press_Button(Switch, "Extra Camera:EXTRA_ACTION:BURST");
    EXPECT_TRUE(Pump_Until([&] { return extra_1->text_field->GetValue() == "49"; }, std::chrono::seconds(10)))
        << extra_1->text_field->GetValue();
}

// ---- Typed numbers.

TEST_F(Control_Panel_Test, TypedNumbersThatDoNotReadSendNothing) {
    Scripted_Driver driver(Extra_Device);
    const Indi_Test_Server& server = Start({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    ASSERT_NE(Open(server), nullptr);
    const std::string key = "Extra Camera:EXTRA_2:VALUE";
    const Widget_Entry* entry = Wait_Entry(Number, key);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->text_field, nullptr);  // step 0: typed as text

    Message_Box_Recorder boxes;
    const struct {
        const char* typed;
        bool out_of_range;  // the "Out of Range" box, else a "Error setting control: " line
    } refused[] = {
        {"abc", false}, {"", false}, {" 5", false}, {"5 ", false}, {"1,5", false},
        {"nan", false}, {"inf", false}, {"1e999", false},
        {"2000000", true}, {"-1", true},
    };
    int lines = 0;
    size_t shown = 0;
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        entry->text_field->ChangeValue(c.typed);
        Press_Button(Number, key);
        if (c.out_of_range) {
            ASSERT_EQ(boxes.Shown().size(), ++shown);
            EXPECT_EQ(boxes.Shown().back().caption, "Out of Range");
        } else {
            EXPECT_EQ(Log_Lines("Error setting control: "), ++lines);
            EXPECT_EQ(boxes.Shown().size(), shown);
        }
    }
    Pump_For(std::chrono::milliseconds(300));
    EXPECT_EQ(Get_Prop("Extra Camera.EXTRA_2.VALUE"), "2");

    // A number the conversion takes whole is sent.
    entry->text_field->ChangeValue("1e3");
    Press_Button(Number, key);
    EXPECT_TRUE(Wait_Prop("Extra Camera.EXTRA_2.VALUE", "1000"));
    EXPECT_EQ(Log_Lines("Error setting control: "), lines);
}

// ---- Figures.

// Reports (does not judge) how long a device of 200 properties takes to
// build its pages, and how the window keeps up with a burst of 1,000
// reports: the time until the last is shown and the longest gap between
// ticks of a 10 ms timer meanwhile.
TEST_F(Control_Panel_Test, LargeDeviceFigures) {
    Scripted_Driver driver(R"({"devices": [{"name": "Large Camera", "camera": false,
        "extra_numbers": 200, "extra_group_size": 10, "burst": 1000}]})");
    const Indi_Test_Server& server = Start({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    ASSERT_NE(Open(server), nullptr);
    ASSERT_NE(Wait_Entry(Number, "Large Camera:EXTRA_199:VALUE", std::chrono::seconds(60)), nullptr);
    ASSERT_NE(Wait_Entry(Switch, "Large Camera:EXTRA_ACTION:BURST"), nullptr);
    Pump_Events();
    const double build_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - connect_time_).count();
    // 20 pages of extras, "Main Control", "General Info" and "Extra Control".
    EXPECT_EQ(Group_Titles("Large Camera").size(), 20u + 3u);

    const Widget_Entry* first = Wait_Entry(Number, "Large Camera:EXTRA_0:VALUE");
    ASSERT_NE(first, nullptr);
    struct Ticker : wxEvtHandler {
        std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
        double longest_ms = 0;
        wxTimer timer{this};
        Ticker() {
            Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
                const auto now = std::chrono::steady_clock::now();
                longest_ms = std::max(longest_ms, std::chrono::duration<double, std::milli>(now - last).count());
                last = now;
            });
            timer.Start(10);
        }
    } ticker;
    const auto burst_start = std::chrono::steady_clock::now();
    Press_Button(Switch, "Large Camera:EXTRA_ACTION:BURST");
    ASSERT_TRUE(Pump_Until([&] { return first->text_field->GetValue() == "1000"; }, std::chrono::seconds(60)));
    const double burst_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - burst_start).count();
    ticker.timer.Stop();

    std::printf("[ FIGURES  ] 200 properties built in %.0f ms from the connection; 1000 reports shown in %.0f ms, "
                "longest stall %.0f ms\n",
                build_ms, burst_ms, ticker.longest_ms);
    RecordProperty("build_ms", static_cast<int>(build_ms));
    RecordProperty("burst_ms", static_cast<int>(burst_ms));
    RecordProperty("longest_stall_ms", static_cast<int>(ticker.longest_ms));
}

// ---- The panel's life.

TEST_F(Control_Panel_Test, AGivenUpLoginLeavesNoPanelAndClosingClearsTheFlag) {
    {
        Modal_Answerer answer({[](wxDialog* d) { Click(d, UI_Indi_Connect::Id_Cancel); }});
        auto* panel = new UI_Indi_Gui(&config_, nullptr, &open_);
        wxWeakRef<UI_Indi_Gui> ref(panel);
        EXPECT_FALSE(panel->Logged_In());
        EXPECT_TRUE(Pump_Until([&] { return !ref; }));
        EXPECT_FALSE(open_);
    }
    const Indi_Test_Server& server = Start({"indi_simulator_ccd"});
    ASSERT_TRUE(server.Started()) << server.Error();
    UI_Indi_Gui* panel = Open(server);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(open_);
    panel->Close();
    EXPECT_TRUE(Pump_Until([this] { return !panel_; }));
    EXPECT_FALSE(open_);
}

TEST_F(Control_Panel_Test, TheServerGoingAwayIsToldAndClosesThePanel) {
    const Indi_Test_Server& server = Start({"indi_simulator_ccd"});
    ASSERT_TRUE(server.Started()) << server.Error();
    ASSERT_NE(Open(server), nullptr);
    ASSERT_NE(Wait_Entry(Switch, "CCD Simulator:CONNECTION:CONNECT"), nullptr);
    Message_Box_Recorder boxes;
    server_->Stop();
    EXPECT_TRUE(Pump_Until([this] { return !panel_; }, std::chrono::seconds(10)));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "INDI Server");
    EXPECT_TRUE(boxes.Shown()[0].text.StartsWith("INDI Server has disconnected with exit code: "))
        << boxes.Shown()[0].text;
    EXPECT_FALSE(open_);
}

}  // namespace
}  // namespace kvx_test
