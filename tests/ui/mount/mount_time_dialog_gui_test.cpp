// The mount clock dialog without a mount and the date and time picker: the
// stored pick converted as a new pick is, the refusals of daylight-saving
// input, the failure paths that a missing mount takes, and the picker's
// presets and results.
#include "ui/mount/mount_time_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/dialog_test_support.h"
#include "support/gui_support.h"
#include "support/message_box_recorder.h"

namespace kvx_test {
namespace {

// Runs the clock dialog with a null mount client, and the picker on its own, by working their
// controls as a user would. Choose sends the choice event that SetSelection does not raise, and
// Run_Dialog turns steps written for one dialog type into the steps of the modal answerer. The
// clock tests start from Manual_Config and give the dialog a pointer to that record, so controls
// are checked inside the steps and the record once the dialog has ended. The message recorder is
// made before the dialog because a box can appear before the first step runs.
void Choose(wxChoice* choice, int selection) {
    choice->SetSelection(selection);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetInt(selection);
    event.SetEventObject(choice);
    choice->GetEventHandler()->ProcessEvent(event);
}

// Copies the dialog's log from top to bottom as UTF-8. The callers take front() or back() of the
// result, which needs at least one line in the log.
std::vector<std::string> Log_Lines(UI_MountTime* d) {
    std::vector<std::string> lines;
    for (unsigned i = 0; i < d->log_list->GetCount(); ++i) lines.push_back(std::string(d->log_list->GetString(i).ToUTF8()));
    return lines;
}

// Wraps steps that take a D into steps that take a wxDialog. The cast is unchecked, so the modal
// dialog a step meets has to be a D. Each step is captured by value, since the loop variable
// refers into the parameter. The value returned is the modal result, which the picker test
// compares.
template <class D>
int Run_Dialog(D* dialog, std::vector<std::function<void(D*)>> steps) {
    std::vector<dialog_test::Modal_Answerer::Step> wrapped;
    for (auto& step : steps) wrapped.push_back([step](wxDialog* d) { step(static_cast<D*>(d)); });
    return dialog_test::Run_Self_Closing(dialog, wrapped);
}

// Manual time source, daylight saving YES (1 hour), offset 2: the stored
// local 22:05:07 is 19:05:07 UTC.
Adv_Config Manual_Config() {
    Adv_Config config;
    config.utc_mode = 1;
    config.dst_mode = 1;
    config.dst_offset_manual = 1.0;
    // This is the zone alone. The daylight saving hour is added on top, so local time runs 2 + 1 =
    // 3 hours ahead of UTC.
    config.utc_offset_manual = 2.0;
    config.dt_last_set_year = 2025;
    config.dt_last_set_month = 3;
    config.dt_last_set_day = 9;
    config.dt_last_set_hour = 22;
    config.dt_last_set_min = 5;
    config.dt_last_set_sec = 7;
    return config;
}

// Shows the stored pick first in UTC and then in local time. Both polls expect the same minutes
// and seconds, 05:07, so the test relies on a picked time that stands still while the dialog is
// open.
TEST(Mount_Time_Dialog, TheStoredPickIsTheSameInstantAsWhenItWasPicked) {
    Message_Box_Recorder boxes({}, true);
    Adv_Config config = Manual_Config();
    // The first step only switches the zone. The result is looked for in the next step, by
    // polling, because the dialog's refresh fills the row.
    Run_Dialog<UI_MountTime>(new UI_MountTime(nullptr, &config),
                             {[&](UI_MountTime* d) { Choose(d->zone_choice, 1); },
                              [&](UI_MountTime* d) {
                                  // The refresh shows the UTC instant the mount would get.
                                  EXPECT_TRUE(Pump_Until([&] { return d->current_time->GetValue() == "19:05:07"; },
                                                         std::chrono::seconds(3)))
                                      << d->current_time->GetValue();
                                  EXPECT_EQ(d->current_date->GetValue(), "2025-03-09");
                                  // A time shown in UTC has no offset to give, so the field holds
                                  // a dash; in local time it shows 3.0 further down.
                                  EXPECT_EQ(d->current_offset->GetValue(), "-");
                                  // With no mount client the mount's row reads "Error" and raises
                                  // no message box, as the check after the run confirms.
                                  EXPECT_EQ(d->mount_date->GetValue(), "Error");
                                  Choose(d->zone_choice, 0);
                              },
                              [&](UI_MountTime* d) {
                                  EXPECT_TRUE(Pump_Until([&] { return d->current_time->GetValue() == "22:05:07"; },
                                                         std::chrono::seconds(3)));
                                  // 2 hours of zone plus 1 hour of daylight saving.
                                  EXPECT_EQ(d->current_offset->GetValue(), "3.0");
                                  dialog_test::Click(d, UI_MountTime::Id_OK);
                              }});
    EXPECT_TRUE(boxes.Shown().empty());
    // Manual_Config does not set these two; the dialog fills them. Zone and daylight saving stay
    // apart here, although the dialog shows their sum.
    EXPECT_DOUBLE_EQ(config.Utc_Offset, 2.0);
    EXPECT_DOUBLE_EQ(config.Dst_Hours, 1.0);
}

// Takes one dialog through a refused mode, a refused value on both ways of closing, and at last a
// value that is accepted. The boxes are counted at each stage, so an extra or a missing message
// shows where it happened.
TEST(Mount_Time_Dialog, RefusesAutomaticDaylightSavingWithAManualTimeAndAnEmptyValue) {
    Message_Box_Recorder boxes({}, true);
    Adv_Config config = Manual_Config();
    config.dst_mode = 2;  // not kept with a manual time
    Run_Dialog<UI_MountTime>(new UI_MountTime(nullptr, &config), {[&](UI_MountTime* d) {
                                 // This is the first step and nothing has been pressed yet: the
                                 // refusal comes while the dialog opens with the stored mode 2.
                                 ASSERT_EQ(boxes.Shown().size(), 1u);
                                 EXPECT_EQ(boxes.Shown()[0].caption, "Invalid Option");
                                 // The refused mode falls back to selection 0, no daylight saving,
                                 // and not to the manual value.
                                 EXPECT_EQ(d->dst_choice->GetSelection(), 0);
                                 EXPECT_EQ(d->dst_state->GetValue(), "INACTIVE");
                                 Choose(d->dst_choice, 1);
                                 // The value offered is dst_offset_manual from the record.
                                 EXPECT_EQ(d->dst_value->GetValue(), "1.0");
                                 // SetValue raises the text event, unlike ChangeValue, so the
                                 // state line follows the typed value. Its wording here, "1.5h",
                                 // differs from the "1.5 hour" that choosing the mode gives below.
                                 d->dst_value->SetValue("1.5");
                                 EXPECT_EQ(d->dst_state->GetValue(), "In Effect ( 1.5h )");
                                 d->dst_value->SetValue("");
                                 dialog_test::Click(d, UI_MountTime::Id_OK);
                                 ASSERT_EQ(boxes.Shown().size(), 2u);
                                 EXPECT_EQ(boxes.Shown()[1].caption, "Data Error");
                                 EXPECT_EQ(boxes.Shown()[1].text,
                                           "Please enter a valid value for your daylight saving.");
                                 // The close box acts as OK: the value is still
                                 // wrong, and the dialog stays open and says so.
                                 d->Close();
                                 // The close was vetoed. Had it gone through, the steps after this
                                 // would have no open dialog to work on.
                                 EXPECT_TRUE(d->IsModal());
                                 ASSERT_EQ(boxes.Shown().size(), 3u);
                                 EXPECT_EQ(boxes.Shown()[2].caption, "Data Error");
                                 d->dst_value->SetValue("1.5");
                                 // Switching daylight saving off and on again must bring back the
                                 // 1.5 just typed, not the 1.0 the record started with.
                                 Choose(d->dst_choice, 0);
                                 Choose(d->dst_choice, 1);
                                 EXPECT_EQ(d->dst_state->GetValue(), "In Effect ( 1.5 hour )");
                                 // Closed by the window manager, as OK keeps them.
                                 d->Close();
                             }});
    // The record went in with mode 2 and 1.0 hours; it comes out with the corrected mode and
    // value, because the final close is handled as OK.
    EXPECT_EQ(config.dst_mode, 1);
    EXPECT_DOUBLE_EQ(config.dst_offset_manual, 1.5);
    EXPECT_DOUBLE_EQ(config.Dst_Hours, 1.5);
}

TEST(Mount_Time_Dialog, WithoutAMountSettingTheClockFailsAndSaysSo) {
    Message_Box_Recorder boxes({}, true);
    Adv_Config config = Manual_Config();
    Run_Dialog<UI_MountTime>(new UI_MountTime(nullptr, &config), {[&](UI_MountTime* d) {
                                 // The dialog holds a null client, so the button has to end in a
                                 // reported error, both in a box and in the log.
                                 dialog_test::Click(d, UI_MountTime::Id_Set_Mount_Clock);
                                 ASSERT_EQ(boxes.Shown().size(), 1u);
                                 EXPECT_EQ(boxes.Shown()[0].caption, "Error");
                                 EXPECT_EQ(boxes.Shown()[0].text,
                                           "Unable to set the mount time. The exact error is detailed below:No mount "
                                           "is connected.");
                                 EXPECT_EQ(Log_Lines(d).front(),
                                           "[ERROR] Unable to set the date and time: No mount is connected.");
                                 // Switching the source empties the log and clears the automatic setting.
                                 Choose(d->source_choice, 0);
                                 EXPECT_EQ(Log_Lines(d).back(), "[DATE/TIME] Mode is: AUTOMATIC");
                                 // The automatic setting is offered with the automatic time source
                                 // alone: the box is enabled at source 0 and disabled again at
                                 // source 1.
                                 EXPECT_TRUE(d->auto_set_box->IsEnabled());
                                 Choose(d->source_choice, 1);
                                 EXPECT_FALSE(d->auto_set_box->IsEnabled());
                                 EXPECT_FALSE(config.utc_auto_set_mount);
                                 dialog_test::Click(d, UI_MountTime::Id_OK);
                             }});
}

// Each row opens a picker on its own copy of a record, types an offset where one is given, and
// leaves through the button or the close box. The expected record holds all seven fields, so a
// field changed by mistake is found too.
TEST(Date_Time_Picker, PresetsFromTheRecordAndWritesItOnlyOnUse) {
    Message_Box_Recorder boxes({}, true);
    // The texts "-", "" and "1.2.3" are not numbers and give an offset of 0.0, not the preset 1.0.
    // The row typing "9" is closed without use, so its record keeps 1.0. A new row with a valid
    // offset needs a value other than the preset to show that the typed text was read.
    const struct Case {
        Picked_Date_Time record;
        const char* typed_offset;  // null: left as preset
        bool use;
        Picked_Date_Time expected;
    } cases[] = {
        {{2025, 3, 9, 22, 5, 7, 1.0}, nullptr, true, {2025, 3, 9, 22, 5, 7, 1.0}},
        {{2025, 12, 24, 23, 59, 58, 0.0}, "-3.5", true, {2025, 12, 24, 23, 59, 58, -3.5}},
        // Month 0 opens December.
        {{2024, 0, 31, 1, 2, 3, 0.0}, "5.75", true, {2024, 12, 31, 1, 2, 3, 5.75}},
        {{2025, 3, 9, 22, 5, 7, 1.0}, "-", true, {2025, 3, 9, 22, 5, 7, 0.0}},
        {{2025, 3, 9, 22, 5, 7, 1.0}, "", true, {2025, 3, 9, 22, 5, 7, 0.0}},
        {{2025, 3, 9, 22, 5, 7, 1.0}, "1.2.3", true, {2025, 3, 9, 22, 5, 7, 0.0}},
        {{2025, 3, 9, 22, 5, 7, 1.0}, "9", false, {2025, 3, 9, 22, 5, 7, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed_offset == nullptr ? "preset" : c.typed_offset);
        // The picker writes through the pointer, so it gets a copy and the table row stays as it
        // was.
        Picked_Date_Time record = c.record;
        const int result = Run_Dialog<UI_MountTime_Selector>(
            new UI_MountTime_Selector(&record), {[&](UI_MountTime_Selector* d) {
                if (c.typed_offset != nullptr) d->offset_entry->ChangeValue(c.typed_offset);
                if (c.use)
                    dialog_test::Click(d, UI_MountTime_Selector::Id_Use);
                else
                    d->Close();
            }});
        // 0 means the pick was used and 1 that the picker was closed, the result a caller goes by.
        EXPECT_EQ(result, c.use ? 0 : 1);
        EXPECT_EQ(record.year, c.expected.year);
        EXPECT_EQ(record.month, c.expected.month);
        EXPECT_EQ(record.day, c.expected.day);
        EXPECT_EQ(record.hour, c.expected.hour);
        EXPECT_EQ(record.minute, c.expected.minute);
        EXPECT_EQ(record.second, c.expected.second);
        EXPECT_DOUBLE_EQ(record.utc_offset, c.expected.utc_offset);
    }
}

}  // namespace
}  // namespace kvx_test
