// The focuser limits wizard against the project's test focuser driver (sync,
// stop, reverse and the maximum read back with indi_getprop, the limit stored
// in the settings database) and against Debian's focuser simulator, which
// lacks sync, stop and reverse: those steps are told first and left out.
#include "ui/mount/focuser_limits_wizard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "indi/indi_focuser.h"
#include "indi/indi_test_clients.h"
#include "profiles/kvx_database.h"
#include "support/process.h"
#include "ui/mount/settings_home.h"

namespace kvx_test {
namespace {

using Korvinex_INDI::indi_focuser;
using W = UI_Focuser_Limits;
using Strings = std::vector<std::string>;

std::string Device_Value(const Indi_Test_Server& server, const std::string& element) {
    const auto read = Run_Process({"indi_getprop", "-1", "-p", std::to_string(server.Port()), element}, {}, 10000);
    if (read.exit_code != 0) return std::string();
    std::string value = read.output;
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    return value;
}

// Turns a spin as the user does: its value, then its change event.
void Turn(wxSpinCtrl* spin, int value) {
    spin->SetValue(value);
    wxSpinEvent event(wxEVT_SPINCTRL, spin->GetId());
    event.SetPosition(value);
    event.SetEventObject(spin);
    spin->GetEventHandler()->ProcessEvent(event);
}

void Tick(wxCheckBox* box, bool on) {
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetInt(on ? 1 : 0);
    event.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(event);
}

bool Enabled(W* w, int id) { return w->FindWindow(id)->IsEnabled(); }

class Limits_Wizard_Test : public Mount_Dialog_Home {
protected:
    void Start(const std::string& driver, const std::string& device) {
        device_ = device;
        server = std::make_unique<Indi_Test_Server>(std::vector<std::string>{driver});
        ASSERT_TRUE(server->Started()) << server->Error();
        focuser = std::make_unique<Following<indi_focuser>>(*server, device);
        ASSERT_TRUE(focuser->ready);
        ASSERT_TRUE(Wait_Until_Works([&] {
            focuser->client->Get_Max_Position(false);
            focuser->client->Get_Position();
        }));
    }
    std::string Value(const std::string& element) { return Device_Value(*server, device_ + "." + element); }
    bool Reaches(const std::string& element, const std::string& value) {
        return Pump_Until([&] { return Value(element) == value; }, std::chrono::seconds(10));
    }
    // Runs the wizard modally with the steps, and deletes it as its opener does.
    int Run_Wizard(std::vector<std::function<void(W*)>> steps) {
        auto* wizard = new W(nullptr, focuser->client.get());
        std::vector<dialog_test::Modal_Answerer::Step> wrapped;
        for (auto& step : steps) wrapped.push_back([step](wxDialog* d) { step(static_cast<W*>(d)); });
        dialog_test::Modal_Answerer answer(wrapped);
        const int result = wizard->ShowModal();
        EXPECT_EQ(answer.Steps_Run(), wrapped.size());
        delete wizard;
        return result;
    }

    std::unique_ptr<Indi_Test_Server> server;
    std::unique_ptr<Following<indi_focuser>> focuser;
    std::string device_;
};

TEST_F(Limits_Wizard_Test, WithoutAFocuserThereIsNoWizard) {
    try {
        W wizard(nullptr, nullptr);
        ADD_FAILURE() << "a wizard was made";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "INDI server for the focuser device is not connected.");
    }
}

TEST_F(Limits_Wizard_Test, SetsBothEndsOfTheTestFocuserAndStoresTheLimit) {
    Start(KVX_TEST_FOCUSER, "Test Focuser");
    if (HasFatalFailure()) return;
    const int result = Run_Wizard({
        [&](W* w) {
            // Read from the focuser: position 1000 within FOCUS_MAX 5000.
            EXPECT_EQ(w->Missing_Steps_Text(), "") << "it offers every step";
            EXPECT_EQ(w->min_spin->GetMax(), 5000);
            EXPECT_EQ(w->max_spin->GetValue(), 1000);
            EXPECT_EQ(w->max_steps->GetLabel(), "5000");
            EXPECT_EQ(w->min_steps->GetLabel(), "0");
            EXPECT_EQ(w->min_current->GetLabel(), "1000");
            EXPECT_FALSE(Enabled(w, W::Id_Stop_Min));
            EXPECT_FALSE(Enabled(w, W::Id_Back));
            dialog_test::Click(w, W::Id_Next);
            EXPECT_EQ(w->Shown_Page(), W::Page_Retracted);
            dialog_test::Click(w, W::Id_Back);
            EXPECT_EQ(w->Shown_Page(), W::Page_Intro);
            EXPECT_FALSE(Enabled(w, W::Id_Back));
            dialog_test::Click(w, W::Id_Next);
            // A move enables STOP; STOP stops the focuser where it stands.
            kvx_test::Send_Number(*focuser->client, "Test Focuser", "TEST_SPEED", "STEPS_PER_TICK", 20);
            Turn(w->min_spin, 3000);
            EXPECT_TRUE(Enabled(w, W::Id_Stop_Min));
            EXPECT_TRUE(Pump_Until([&] { return Value("ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION") != "1000"; },
                                   std::chrono::seconds(5)));
            dialog_test::Click(w, W::Id_Stop_Min);
            EXPECT_FALSE(Enabled(w, W::Id_Stop_Max));
        },
        [&](W* w) {
            Pump_For(std::chrono::milliseconds(300));
            EXPECT_LT(std::stoi(Value("ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION")), 3000);
            // The retracted end becomes 0.
            dialog_test::Click(w, W::Id_Set_Min);
            EXPECT_TRUE(Reaches("ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION", "0"));
            EXPECT_FALSE(Enabled(w, W::Id_Set_Min));
            EXPECT_FALSE(Enabled(w, W::Id_Set_Max));
            Tick(w->reverse_box, true);
            EXPECT_TRUE(Reaches("FOCUS_REVERSE_MOTION.INDI_ENABLED", "On"));
            // The reports the main window forwards.
            auto* position = new Kvx_INDI_Event(Kvx_INDI_Event_Type, 0);
            position->SetInt(1234);
            w->GetEventHandler()->QueueEvent(position);
            Turn(w->min_spin, 10);
            EXPECT_TRUE(Enabled(w, W::Id_Stop_Min));
            w->GetEventHandler()->QueueEvent(new Kvx_INDI_Event(Kvx_INDI_Event_Type, 1));
            EXPECT_TRUE(Pump_Until([&] { return w->max_current->GetLabel() == "1234"; }, std::chrono::seconds(2)))
                << w->max_current->GetLabel();
            EXPECT_FALSE(Enabled(w, W::Id_Stop_Min));
            dialog_test::Click(w, W::Id_Next);
        },
        [&](W* w) {
            kvx_test::Send_Number(*focuser->client, "Test Focuser", "TEST_SPEED", "STEPS_PER_TICK", 100000);
            // With "Reverse" ticked each move asks; No (OK here) still moves.
            const size_t shown = boxes.Shown().size();
            Turn(w->max_spin, 4200);
            ASSERT_EQ(boxes.Shown().size(), shown + 1);
            EXPECT_EQ(boxes.Shown().back().caption, "Focuser Direction");
            EXPECT_TRUE(w->reverse_box->GetValue());
            EXPECT_TRUE(Reaches("ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION", "4200"));
            // Going back and forth puts the client's last known position into the spins.
            EXPECT_TRUE(Pump_Until([&] { return focuser->client->Get_Position() == 4200; }, std::chrono::seconds(10)));
            // Nothing to store before a maximum was chosen.
            dialog_test::Click(w, W::Id_Next);
            EXPECT_FALSE(Enabled(w, W::Id_Next));
            w->name_entry->ChangeValue("Newtonian");
            dialog_test::Click(w, W::Id_Add);
            EXPECT_EQ(boxes.Shown().back().caption, "Focus Limits");
            EXPECT_EQ(Messages().back().rfind("The maximum focus limit has not been set.", 0), 0u);
            dialog_test::Click(w, W::Id_Back);
            dialog_test::Click(w, W::Id_Set_Max);
            EXPECT_EQ(w->Chosen_Max(), 4200);
            EXPECT_EQ(w->min_spin->GetMax(), 4200);
            EXPECT_EQ(w->max_steps->GetLabel(), "4200");
            EXPECT_TRUE(Reaches("FOCUS_MAX.FOCUS_MAX_VALUE", "4200"));
            dialog_test::Click(w, W::Id_Next);
            dialog_test::Click(w, W::Id_Add);
            EXPECT_FALSE(Enabled(w, W::Id_Add));
            dialog_test::Click(w, W::Id_Close);
        },
    });
    EXPECT_EQ(result, 1);
    // Closing leaves the focuser in its normal direction.
    EXPECT_TRUE(Reaches("FOCUS_REVERSE_MOTION.INDI_DISABLED", "On"));
    EXPECT_EQ(Query("SELECT Profile_Name || '|' || Focus_Value FROM Focus_Limits"), Strings{"Newtonian|4200"});
    EXPECT_EQ(Query("SELECT Profile_Current FROM Active_Focus_Limit"), Strings{"Newtonian"});
    for (const Shown_Message& m : boxes.Shown()) EXPECT_FALSE(m.style & wxICON_ERROR) << m.text;
}

// Debian's simulator has no FOCUS_SYNC, FOCUS_ABORT_MOTION or
// FOCUS_REVERSE_MOTION: the first page says so, closing there (by "Close" or
// by the close box) says nothing more, those steps are not offered and the
// rest works.
TEST_F(Limits_Wizard_Test, AFocuserWithoutSyncStopOrReverseIsToldFirstAndClosesQuietly) {
    Start("indi_simulator_focus", "Focuser Simulator");
    if (HasFatalFailure()) return;
    for (const bool by_close_box : {false, true}) {
        SCOPED_TRACE(by_close_box ? "the close box" : "Close");
        const size_t boxes_before = boxes.Shown().size();
        const int result = Run_Wizard({
            [&](W* w) {
                EXPECT_EQ(w->Shown_Page(), W::Page_Intro);
                const std::string missing(w->Missing_Steps_Text().ToUTF8());
                EXPECT_NE(missing.find("cannot be synced"), std::string::npos) << missing;
                EXPECT_NE(missing.find("cannot be stopped"), std::string::npos) << missing;
                EXPECT_NE(missing.find("no reverse direction"), std::string::npos) << missing;
                if (by_close_box)
                    w->Close();
                else
                    dialog_test::Click(w, W::Id_Close);
            },
        });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(boxes.Shown().size(), boxes_before) << "closing raised: " << Messages().back();
    }

    const int result = Run_Wizard({
        [&](W* w) {
            EXPECT_EQ(w->max_steps->GetLabel(), "100000");
            EXPECT_EQ(w->min_current->GetLabel(), "50000");
            dialog_test::Click(w, W::Id_Next);
            EXPECT_FALSE(Enabled(w, W::Id_Set_Min));
            EXPECT_FALSE(Enabled(w, W::Id_Reverse));
            // A move works, and offers no STOP the focuser cannot do.
            Turn(w->min_spin, 50100);
            EXPECT_TRUE(Reaches("ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION", "50100"));
            EXPECT_FALSE(Enabled(w, W::Id_Stop_Min));
            EXPECT_FALSE(Enabled(w, W::Id_Set_Min));
            dialog_test::Click(w, W::Id_Next);
            EXPECT_FALSE(Enabled(w, W::Id_Stop_Max));
            // A value above the maximum the focuser knows is refused.
            w->max_spin->SetRange(0, 200000);
            Turn(w->max_spin, 150000);
            ASSERT_EQ(boxes.Shown().size(), 1u);
            EXPECT_EQ(Messages().back().rfind("An error occurred while setting the focus value.\n\n", 0), 0u)
                << Messages().back();
            // The maximum is a step it can do.
            w->max_spin->SetRange(0, 100000);
            Turn(w->max_spin, 60000);
            dialog_test::Click(w, W::Id_Set_Max);
            EXPECT_EQ(w->Chosen_Max(), 60000);
            EXPECT_TRUE(Reaches("FOCUS_MAX.FOCUS_MAX_VALUE", "60000"));
            dialog_test::Click(w, W::Id_Close);
        },
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(boxes.Shown().size(), 1u) << "closing raised: " << Messages().back();
}

}  // namespace
}  // namespace kvx_test
