// The INDI filter naming dialog worked as the user works it, on Debian's
// filter wheel simulator: what it shows, editing one slot at a time, sending
// all names at once, cancelling, and what stops it from opening.
#include "cameras/makers/filterwheel/indi_filter_naming_dialog.h"

#include <gtest/gtest.h>

#include <wx/log.h>

#include "core/dialog_test_support.h"
#include "indi/indi_fw.h"
#include "indi/indi_test_clients.h"
#include "support/gui_support.h"
#include "ui/dialog_recorder.h"

namespace {

using Korvinex_INDI::indi_fw;
using kvx_test::Dialog_Recorder;
using kvx_test::Failure_Of;
using kvx_test::Following;
using kvx_test::Indi_Test_Server;
using Naming = UI__FIlterNaming;
using namespace std::chrono_literals;

// Finds a text field of the dialog by its window name. The cast gives null when the name is not
// found or belongs to another kind of control, and the tests use the result at once, so the names
// must match those the dialog gives its fields.
wxTextCtrl* Field(wxWindow* dialog, const char* name) {
    return dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName(name, dialog));
}

wxChoice* Slots(wxWindow* dialog) { return dynamic_cast<wxChoice*>(dialog->FindWindow(Naming::Id_Slot)); }

// Picks a slot as the user does. SetSelection by itself sends no wxEVT_CHOICE, so the event is
// built by hand and processed at once; without it the dialog would not react to the new slot. The
// index counts from 0, so 4 is the slot listed as "5".
void Choose_Slot(wxWindow* dialog, int index) {
    wxChoice* choice = Slots(dialog);
    ASSERT_NE(choice, nullptr);
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, Naming::Id_Slot);
    event.SetEventObject(choice);
    event.SetInt(index);
    choice->GetEventHandler()->ProcessEvent(event);
}

// The simulator's wheel named L, R, G, B, Ha and then its own names, at the
// third slot.
class Naming_Dialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Logged messages go to stderr, so none of them opens a window that would hold up a modal
        // test. The former target is returned here and kept for TearDown.
        old_log_ = wxLog::SetActiveTarget(new wxLogStderr);
        server = std::make_unique<Indi_Test_Server>(std::vector<std::string>{"indi_simulator_wheel"});
        ASSERT_TRUE(server->Started()) << server->Error();
        wheel = std::make_unique<Following<indi_fw>>(*server, "Filter Simulator");
        ASSERT_TRUE(wheel->ready);
        // The slots and their names are two properties, and the names may
        // come a moment after the slots.
        ASSERT_TRUE(kvx_test::Wait_Until_Works([&] {
            // Both calls throw while their property is missing, and running through without an
            // exception is what ends the wait.
            Client().Get_Slot_Count();
            Names();
        }));
        // Five names for eight slots: slots 0 to 4 are renamed and the last three keep the
        // simulator's OIII, LPR and Luminance, which gives Start_Names.
        Client().Rename_All_Filters({"L", "R", "G", "B", "Ha"});
        Client().Change_Filter(2);
        // Renaming and turning are both answered later by the server. A test that began before all
        // three conditions hold could open the dialog on the old names or on a turning wheel.
        ASSERT_TRUE(kvx_test::Wait_Until([&] {
            return Names() == Start_Names && Client().Read_Wheel().slot == 2 && !Client().Read_Wheel().turning;
        }));
        // Drops the events caused by the set-up itself. Otherwise its renaming could pass for the
        // one that a test waits for, or spoil the count of 0 after a cancel.
        wheel->window.Clear();
    }
    // Events still pending are handled while the test's log target is in place. SetActiveTarget
    // then hands that target back, and it is deleted here, as the fixture made it.
    void TearDown() override {
        kvx_test::Pump_Events();
        delete wxLog::SetActiveTarget(old_log_);
    }
    indi_fw& Client() { return *wheel->client; }
    // Get_Filter_Details throws when the wheel has no names, and so does this; the wait in SetUp
    // relies on that.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        Client().Get_Filter_Details(names);
        return names;
    }
    // Opens the dialog, works it with the steps and gives its end code.
    int Run(std::vector<dialog_test::Modal_Answerer::Step> steps) {
        auto* dialog = new Naming(&Client());
        // The steps must be in place before ShowModal, which does not return until the dialog has
        // ended. Events left over from closing are pumped before the caller looks at the results.
        dialog_test::Modal_Answerer answer(std::move(steps));
        const int code = dialog->ShowModal();
        kvx_test::Pump_Events();
        return code;
    }

    const std::vector<std::string> Start_Names = {"L", "R", "G", "B", "Ha", "OIII", "LPR", "Luminance"};
    std::unique_ptr<Indi_Test_Server> server;
    std::unique_ptr<Following<indi_fw>> wheel;
    // A member, so it records from before SetUp on, and boxes that the dialog's constructor opens
    // are counted too.
    Dialog_Recorder boxes{{}, true};
    wxLog* old_log_ = nullptr;
};

TEST_F(Naming_Dialog, ShowsTheWheelAndTheNameOfEachSlot) {
    std::vector<wxString> seen;
    const int code = Run({
        [&](wxDialog* d) {
            EXPECT_EQ(d->GetTitle(), "Filter Rename");
            EXPECT_EQ(Slots(d)->GetCount(), 8u);
            EXPECT_EQ(Slots(d)->GetString(0), "1");
            // The set-up turned the wheel to slot 2, so the dialog opens on it and shows "G", the
            // first entry of seen.
            EXPECT_EQ(Slots(d)->GetSelection(), 2);
            seen.push_back(Field(d, Naming::Current_Name_Field)->GetValue());
            EXPECT_EQ(Field(d, Naming::Wheel_Name_Field)->GetValue(), "Filter Simulator");
            EXPECT_EQ(Field(d, Naming::Slot_Count_Field)->GetValue(), "8");
            // A name typed for one slot must not be carried to the next: choosing slot 4 shows
            // "Ha" and empties this field. The empty field is also what makes the following "Save"
            // fail.
            Field(d, Naming::New_Name_Field)->SetValue("typed");
            Choose_Slot(d, 4);
            seen.push_back(Field(d, Naming::Current_Name_Field)->GetValue());
            seen.push_back(Field(d, Naming::New_Name_Field)->GetValue());
        },
        // "Save" with no new name is refused.
        [](wxDialog* d) { dialog_test::Click(d, Naming::Id_Save); },
        [](wxDialog* d) { dialog_test::Click(d, Naming::Id_Cancel); },
    });
    // The refusal left the dialog open for the third step. The end code is 1 after a cancel and 0
    // once the names were sent.
    EXPECT_EQ(code, 1);
    EXPECT_EQ(seen, (std::vector<wxString>{"G", "Ha", ""}));
    ASSERT_EQ(boxes.Message_Boxes(), 1);
    const kvx_test::Shown_Dialog* refusal = boxes.Find("Data Input Error");
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->text, "You must specify an name for the filter.");
}

TEST_F(Naming_Dialog, SendsAllNamesOnceConfirmed) {
    const int code = Run({
        [](wxDialog* d) {
            Choose_Slot(d, 0);
            Field(d, Naming::New_Name_Field)->SetValue("Lum");
            // Id_Save changes the name inside the dialog, as the current name shows at once. The
            // wheel gets the names with Id_Save_Names in the next step.
            dialog_test::Click(d, Naming::Id_Save);
            EXPECT_EQ(Field(d, Naming::Current_Name_Field)->GetValue(), "Lum");
        },
        [](wxDialog* d) { dialog_test::Click(d, Naming::Id_Save_Names); },
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(boxes.Message_Boxes(), 0);
    // The new names come back through the server, so they are compared after their event has
    // arrived.
    ASSERT_TRUE(wheel->window.Wait_For_Match(
        [](const Kvx_INDI_Event& e) { return e.GetId() == INDI_Filter_Names && e.Flag; }));
    std::vector<std::string> expected = Start_Names;
    expected[0] = "Lum";
    EXPECT_EQ(Names(), expected);
}

TEST_F(Naming_Dialog, CancelOrTheCloseBoxSendNothing) {
    // Both rounds can share one wheel, because the first must leave its names untouched.
    for (const bool close_box : {false, true}) {
        SCOPED_TRACE(close_box);
        const int code = Run({
            [](wxDialog* d) {
                Field(d, Naming::New_Name_Field)->SetValue("Lum");
                // The edit is saved in the dialog first, so there is a changed name that leaving
                // could wrongly send.
                dialog_test::Click(d, Naming::Id_Save);
            },
            [close_box](wxDialog* d) {
                if (close_box)
                    d->Close();
                else
                    dialog_test::Click(d, Naming::Id_Cancel);
            },
        });
        EXPECT_EQ(code, 1);
    }
    // Something that must not happen cannot be waited for, so a names event gets 300 ms to turn up
    // before the count is taken.
    kvx_test::Pump_For(300ms);
    EXPECT_EQ(wheel->window.Count(INDI_Filter_Names), 0u);
    EXPECT_EQ(Names(), Start_Names);
}

TEST_F(Naming_Dialog, DoesNotOpenWithoutAConnectedWheel) {
    // A null client is refused before any message box: the single box counted at the end belongs
    // to the second attempt.
    EXPECT_EQ(Failure_Of([] { delete new Naming(nullptr); }),
              "INDI Filter wheel device is null. Make sure that the INDI server and device are connected.");
    Client().Disconnect_Device("Filter Simulator");
    ASSERT_TRUE(kvx_test::Wait_Until([&] { return !Client().Is_Device_Connected("Filter Simulator"); }));
    // The wheel's names go with its properties, which may follow a moment later.
    ASSERT_TRUE(kvx_test::Wait_Until([&] {
        // The sense is turned round here: reading the names means they are still there and the
        // wait goes on, while the exception ends it. Opening the dialog earlier could find the old
        // names and show no error box.
        try {
            std::vector<std::string> names;
            Client().Get_Filter_Details(names);
            return false;
        } catch (const std::exception&) {
            return true;
        }
    }));
    EXPECT_EQ(Failure_Of([&] { delete new Naming(&Client()); }), "E4 ( Unable to get device name ) - Not connected");
    // Its names were gone already: that was shown on the way.
    ASSERT_EQ(boxes.Message_Boxes(), 1);
    const kvx_test::Shown_Dialog* error = boxes.Find("Filter Wheel Error");
    ASSERT_NE(error, nullptr);
    // The beginning is enough to tell the cause; the rest of the client's text is left open.
    EXPECT_TRUE(error->text.StartsWith("An error occurred while discovering the filters.\n\nE1 ( Unable"));
}

}  // namespace
