/*
 * Builds the motion detection dialog and ties its controls to the shared Motion_Settings record,
 * which the live handlers write as soon as a control changes. The constructor lays out the
 * controls, fills them from the record and then takes the snapshot that On_Cancel compares with
 * and restores. Two flags track a test: test_active holds from the start until End_Test_Display,
 * test_started only until the stop is pressed, so active without started means stopping.
 * Detections and the test's end arrive as text events, with stop_timer covering an end that fails
 * to arrive. Accept and On_Cancel both leave through Close_Dialog.
 */
#include "ui/options/motion_detection_dialog.h"

#include <algorithm>
#include <vector>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/valtext.h>

#include "capture/cam_processor.h"
#include "core/notify.h"
#include "capture/capture_state.h"
#include "capture/video_engine.h"
#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/yq_widgets.h"
#include "ui/options/dialog_parts.h"
#include "ui/options/name_checks.h"

namespace {

// One sensitivity scale: the slider's two ends and the text shown when the user picks the scale.
// The value is a pixel count, so a smaller number is more sensitive, which is why 0 reads "Max".
struct Scale_Row {
    int minimum;
    int maximum;
    const char* shown;  // the sensitivity box as the scale is chosen
};

// One row for each item of scale_choice, in the same order. Each row starts where the one before
// it ends, so the scales cover 0 to 10000000 without a gap.
const Scale_Row Scales[] = {
    {0, 5000, "Max"},
    {5000, 10000, "5000"},
    {10000, 50000, "10000"},
    {50000, 1000000, "50000"},
    {1000000, 10000000, "1000000"},
};

// Brings a scale into the table's index range: -1, which wxChoice gives for no selection, becomes
// 0, and 9 becomes 4.
int Scale_Index(int scale) { return std::clamp(scale, 0, 4); }

// A stored value outside the list selects the first item instead of the nearest one: 7 with 5
// items gives 0, not 4.
int Choice_Index(int32_t value, int items) { return value >= 0 && value < items ? int(value) : 0; }

// Kept as a constant because it is set twice: in Build_Layout, and again in Load_Fields, where it
// may have to replace the capturing notice.
const char* const Auto_Tip =
    "This button will attempt to automatically set the sensitivity for the connected camera while taking sensor "
    "noise into account. \n\nMake sure there's no motion before invoking this option and that you have the gain "
    "set at the required position.\n\nDepending upon sensor noise, You may have to press this button several "
    "times.";

}  // namespace

int UI_Options_MotionDetect::Scale_Minimum(int scale) { return Scales[Scale_Index(scale)].minimum; }

int UI_Options_MotionDetect::Scale_Maximum(int scale) { return Scales[Scale_Index(scale)].maximum; }

// A shared boundary belongs to the upper scale: 4999 gives 0, 5000 gives 1 and 12000 gives 2.
// Negative values fall in scale 0, and values past 10000000 stay in scale 4.
int UI_Options_MotionDetect::Scale_Of(int32_t sensitivity) {
    if (sensitivity < 5000) return 0;
    if (sensitivity < 10000) return 1;
    if (sensitivity < 50000) return 2;
    if (sensitivity < 1000000) return 3;
    return 4;
}

// clang-format off
wxBEGIN_EVENT_TABLE(UI_Options_MotionDetect, wxDialog)
    EVT_CLOSE(UI_Options_MotionDetect::On_Close)
    EVT_BUTTON(UI_Options_MotionDetect::Id_Ok, UI_Options_MotionDetect::Accept)
    EVT_BUTTON(UI_Options_MotionDetect::Id_Cancel, UI_Options_MotionDetect::On_Cancel)
    EVT_BUTTON(UI_Options_MotionDetect::Id_Test, UI_Options_MotionDetect::On_Start_Stop_Test)
    EVT_BUTTON(UI_Options_MotionDetect::Id_Reset_Counter, UI_Options_MotionDetect::On_Reset_Counter)
    EVT_BUTTON(UI_Options_MotionDetect::Id_Auto, UI_Options_MotionDetect::On_Auto_Sensitivity)
    EVT_BUTTON(UI_Options_MotionDetect::Id_Reset_Auto, UI_Options_MotionDetect::On_Reset_Auto)
    EVT_COMMAND_SCROLL(wxID_ANY, UI_Options_MotionDetect::On_Slider)
    EVT_CHOICE(UI_Options_MotionDetect::Id_Scale, UI_Options_MotionDetect::On_Scale_Choice)
    EVT_CHOICE(UI_Options_MotionDetect::Id_Background, UI_Options_MotionDetect::On_Background_Choice)
    EVT_CHOICE(UI_Options_MotionDetect::Id_Noise, UI_Options_MotionDetect::On_Noise_Choice)
    EVT_CHOICE(UI_Options_MotionDetect::Id_Performance, UI_Options_MotionDetect::On_Performance_Choice)
    EVT_TEXT(UI_Options_MotionDetect::Id_Frames_After, UI_Options_MotionDetect::On_Frames_After_Text)
    EVT_TEXT(UI_Options_MotionDetect::Id_Test_Ended, UI_Options_MotionDetect::On_Test_Ended)
    EVT_TEXT(UI_Options_MotionDetect::Id_Motion_Detected, UI_Options_MotionDetect::Run_Test)
    EVT_TIMER(wxID_ANY, UI_Options_MotionDetect::On_Stop_Timeout)
wxEND_EVENT_TABLE()
// clang-format on

UI_Options_MotionDetect::UI_Options_MotionDetect(const wxString& title, Capture_State& state,
                                                 Korvinex::Cam_Processor* processor, bool capture_running,
                                                 Korvinex::Video_Engine* engine)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxDIALOG_NO_PARENT),
      state(state),
      settings(state.Make_Motion_Settings()),
      processor(processor),
      engine(engine),
      stop_timer(this) {
    // The font comes first because the controls made in Build_Layout are given it as they are
    // created.
    Set_App_Font(font, 8, Font_Family_Default, false);
    Build_Layout();
    Load_Fields(capture_running);
    // Taken after Load_Fields, because filling the frames box already writes that setting back;
    // taken earlier, the snapshot could differ from the record before the user has touched
    // anything.
    saved_settings = settings.Load();
    // Must follow Load_Fields, which enables these same controls when no capture is running.
    if (processor == nullptr) Disable_Test_Controls();
}

UI_Options_MotionDetect::~UI_Options_MotionDetect() {
    // The capture thread posts the test's detections here.
    Kvx_Window_Gone(this);
    // The timer sends its events to this dialog, so it must not outlive it in a running state.
    stop_timer.Stop();
    // Without "Activate" no capture is gated by motion.
    if (activate_check != nullptr && !activate_check->GetValue()) settings.active.store(false);
}

// Creates the controls group by group, leaving their values to Load_Fields. Windows belong to
// their parent and sizers to the window or sizer they are added to, so nothing here is deleted by
// hand.
void UI_Options_MotionDetect::Build_Layout() {
    auto* main_sizer = new wxBoxSizer(wxVERTICAL);
    // The position of an item in the list is the number stored in the settings, so reordering
    // items changes what a stored value means.
    const auto choice = [&](wxWindow* parent, int id, std::initializer_list<const char*> items) {
        auto* c = new wxChoice(parent, id);
        c->SetFont(font);
        c->SetMinSize(wxSize(-1, Standard_Row_Height()));
        c->SetMaxSize(Option_Dialog::Row_Max());
        for (const char* item : items) c->Append(item);
        return c;
    };
    const auto button = [&](wxWindow* parent, int id, const char* label) {
        auto* b = new wxButton(parent, id, label);
        b->SetFont(font);
        b->SetMinSize(wxSize(-1, Standard_Row_Height()));
        b->SetMaxSize(Option_Dialog::Row_Max());
        return b;
    };
    const auto box = [&](wxWindow* parent, int id, long style, const wxValidator& validator, const char* name) {
        auto* t = new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, style, validator,
                                 name);
        t->SetFont(font);
        t->SetMinSize(wxSize(-1, Standard_Row_Height()));
        t->SetMaxSize(Option_Dialog::Row_Max());
        return t;
    };
    // Filters typed characters only. Text set by the program is not checked, so readers of these
    // boxes still go through Leading_Number.
    const wxTextValidator digits(wxFILTER_DIGITS);

    // Options.
    wxPanel* options = Option_Dialog::Group_Panel(this);
    auto* option_rows = new wxBoxSizer(wxVERTICAL);
    std::vector<yqStaticText*> labels;
    // Collects each label as it adds a row, so that Equalise_Label_Sizes can afterwards line up
    // the three choices.
    const auto option_row = [&](const char* text, wxChoice* c) {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        yqStaticText* label = Option_Dialog::Label(options, text, font);
        labels.push_back(label);
        line->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        line->Add(c, 1, wxEXPAND);
        option_rows->Add(line, 0, wxEXPAND | wxALL, 3);
    };
    noise_choice = choice(options, Id_Noise, {"Off", "Low", "Intermediate", "High", "Maximum"});
    background_choice = choice(options, Id_Background, {"Dynamic", "Static"});
    performance_choice = choice(options, Id_Performance, {"Full Frame", "Scaled Frame"});
    option_row("Noise Compensation:", noise_choice);
    option_row("Background Mode:", background_choice);
    option_row("Performance Options:", performance_choice);
    Equalise_Label_Sizes(labels);
    {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        frames_after_text = box(options, Id_Frames_After, 0, digits, "frames_after");
        line->Add(Option_Dialog::Label(options, "After motion stops, save:", font), 0,
                  wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        line->Add(frames_after_text, 1, wxEXPAND | wxRIGHT, 5);
        line->Add(Option_Dialog::Label(options, "Frames", font), 0, wxALIGN_CENTER_VERTICAL);
        option_rows->Add(line, 0, wxEXPAND | wxALL, 3);
    }
    options->SetSizer(option_rows);
    main_sizer->Add(options, 0, wxEXPAND | wxALL, 5);

    // Sensitivity.
    wxPanel* sensitivity = Option_Dialog::Group_Panel(this);
    auto* sensitivity_rows = new wxBoxSizer(wxVERTICAL);
    {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        scale_choice = choice(sensitivity, Id_Scale, {"Normal", "Scale 1", "Scale 2", "Scale 3", "Scale 4"});
        scale_choice->SetToolTip(
            "If the sensitivity slider hits maximum and there are still detections, then change the slider scale "
            "with this control.\n\nThe automatic button should set this value to the required position.");
        line->Add(Option_Dialog::Label(sensitivity, "Sensitivity Scale:", font), 0,
                  wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        line->Add(scale_choice, 1, wxEXPAND);
        sensitivity_rows->Add(line, 0, wxEXPAND | wxALL, 3);
    }
    {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        // Starts with the range of scale 0; Load_Fields sets the range of the stored scale before
        // it sets a position.
        sensitivity_slider = new wxSlider(sensitivity, Id_Slider, 0, 0, 5000);
        sensitivity_slider->SetFont(font);
        sensitivity_slider->SetMinSize(wxSize(100, Standard_Row_Height()));
        sensitivity_slider->SetMaxSize(Option_Dialog::Row_Max());
        sensitivity_box = box(sensitivity, Id_Sensitivity_Box, wxTE_READONLY, wxDefaultValidator, "sensitivity");
        sensitivity_box->SetMinSize(wxSize(60, Standard_Row_Height()));
        sensitivity_box->SetMaxSize(wxSize(60, Standard_Row_Height()));
        line->Add(Option_Dialog::Label(sensitivity, "Sensitivity:", font), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        line->Add(sensitivity_slider, 1, wxEXPAND | wxRIGHT, 5);
        line->Add(sensitivity_box, 0, wxALIGN_CENTER_VERTICAL);
        sensitivity_rows->Add(line, 0, wxEXPAND | wxALL, 3);
    }
    {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        auto_button = button(sensitivity, Id_Auto, "Auto Sensitivity");
        auto_button->SetToolTip(Auto_Tip);
        value_text = box(sensitivity, wxID_ANY, 0, digits, Value_Name);
        reset_auto_button = button(sensitivity, Id_Reset_Auto, "Reset Auto");
        line->Add(auto_button, 1, wxEXPAND | wxRIGHT, 5);
        line->Add(Option_Dialog::Label(sensitivity, "Value", font), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        line->Add(value_text, 1, wxEXPAND | wxRIGHT, 5);
        line->Add(reset_auto_button, 1, wxEXPAND);
        sensitivity_rows->Add(line, 0, wxEXPAND | wxALL, 3);
    }
    sensitivity->SetSizer(sensitivity_rows);
    main_sizer->Add(sensitivity, 0, wxEXPAND | wxALL, 5);

    // Test.
    wxPanel* test = Option_Dialog::Group_Panel(this);
    auto* test_rows = new wxBoxSizer(wxVERTICAL);
    test_button = button(test, Id_Test, "Start Test");
    test_rows->Add(test_button, 0, wxEXPAND | wxALL, 3);
    {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        detections_box = box(test, wxID_ANY, wxTE_READONLY, wxDefaultValidator, Detections_Name);
        reset_counter_button = button(test, Id_Reset_Counter, "Reset Counter");
        line->Add(Option_Dialog::Label(test, "Current Detections:", font), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        line->Add(detections_box, 2, wxEXPAND | wxRIGHT, 5);
        line->Add(reset_counter_button, 1, wxEXPAND);
        test_rows->Add(line, 0, wxEXPAND | wxALL, 3);
    }
    test->SetSizer(test_rows);
    main_sizer->Add(test, 0, wxEXPAND | wxALL, 5);

    // Bottom.
    activate_check = new wxCheckBox(this, Id_Activate, "Activate", wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT);
    activate_check->SetFont(font);
    main_sizer->Add(activate_check, 0, wxALL, 8);
    main_sizer->Add(Option_Dialog::Ok_Cancel_Row(this, font, Id_Ok, "&OK", ok_button, Id_Cancel, "Cance&l",
                                                 cancel_button),
                    0, wxEXPAND | wxALL, 5);

    SetSizer(main_sizer);
    // Sizes are updated before Fit, which makes the dialog as large as its contents ask for at
    // that moment; centring comes last because it depends on the final size.
    Update_Control_Sizes(this);
    main_sizer->Fit(this);
    Layout();
    Centre(wxBOTH);
}

// Shows the record in the controls, then enables or blocks the test controls and "Activate"
// according to whether a capture is running.
void UI_Options_MotionDetect::Load_Fields(bool capture_running) {
    const Motion_Values v = settings.Load();
    noise_choice->SetSelection(Choice_Index(v.noise_compensation, 5));
    background_choice->SetSelection(Choice_Index(v.background_mode, 2));
    performance_choice->SetSelection(Choice_Index(v.performance, 2));
    scale_choice->SetSelection(Scale_Index(v.sensitivity_scale));
    // The range has to be in place before the position is set. A stored 20000 on scale 2 needs
    // 10000 to 50000 and would not fit the initial 0 to 5000.
    Apply_Scale_Range(Scale_Index(v.sensitivity_scale));
    // SetValue, unlike ChangeValue, raises a text event, so On_Frames_After_Text stores the shown
    // number straight away; a negative count in the record becomes 0 that way.
    frames_after_text->SetValue(wxString::Format("%d", int(v.frames_after)));
    sensitivity_slider->SetValue(v.sensitivity);
    value_text->ChangeValue("0");
    detections_box->ChangeValue("0");
    // The slider's actual position, read back after the range was applied, decides between "Min",
    // "Max" and a number; the number shown is the stored one.
    const int position = sensitivity_slider->GetValue();
    sensitivity_box->ChangeValue(position == 10000000 ? wxString("Min")
                                 : position == 0      ? wxString("Max")
                                                      : wxString::Format("%d", int(v.sensitivity)));
    activate_check->SetValue(v.enabled);

    for (wxWindow* control : std::initializer_list<wxWindow*>{test_button, reset_auto_button, auto_button,
                                                              reset_counter_button, detections_box, value_text,
                                                              activate_check}) {
        control->Enable(!capture_running);
        if (capture_running)
            control->SetToolTip(Text_Capturing);
        else if (control == auto_button)
            control->SetToolTip(Auto_Tip);
        else
            control->UnsetToolTip();
    }
}

// Used when there is no camera processor. It covers the same controls that a running capture
// blocks, while the noise, background, performance, frames and slider controls stay usable.
void UI_Options_MotionDetect::Disable_Test_Controls() {
    for (wxWindow* control : std::initializer_list<wxWindow*>{reset_auto_button, auto_button, reset_counter_button,
                                                              test_button, activate_check, value_text,
                                                              detections_box})
        control->Enable(false);
}

void UI_Options_MotionDetect::Apply_Scale_Range(int scale) {
    sensitivity_slider->SetRange(Scale_Minimum(scale), Scale_Maximum(scale));
}

// The box text for a slider position: 10000000, the end of scale 4, reads "Min", 0 reads "Max",
// and 7500 reads "7500". ChangeValue is used so that no text event follows.
void UI_Options_MotionDetect::Show_Sensitivity(int value) {
    sensitivity_box->ChangeValue(value > 9999999 ? wxString("Min")
                                 : value == 0    ? wxString("Max")
                                                 : wxString::Format("%d", value));
}

// ---- Live changes.

void UI_Options_MotionDetect::On_Noise_Choice(wxCommandEvent&) {
    settings.noise_compensation.store(noise_choice->GetSelection());
}

void UI_Options_MotionDetect::On_Background_Choice(wxCommandEvent&) {
    settings.background_mode.store(background_choice->GetSelection());
}

void UI_Options_MotionDetect::On_Performance_Choice(wxCommandEvent&) {
    settings.performance.store(performance_choice->GetSelection());
}

// Runs on every edit, so clearing the box to type a new number stores 0 for the moment in between.
void UI_Options_MotionDetect::On_Frames_After_Text(wxCommandEvent&) {
    settings.frames_after.store(Leading_Number(frames_after_text->GetValue()));
}

// Bound to all scroll events of the dialog, so the setting follows the thumb while it is still
// being dragged.
void UI_Options_MotionDetect::On_Slider(wxScrollEvent&) {
    const int value = sensitivity_slider->GetValue();
    Show_Sensitivity(value);
    settings.sensitivity.store(value);
}

// Puts the sensitivity at the start of the chosen scale. Picking "Scale 2" sets the range 10000 to
// 50000, moves the slider to 10000, shows "10000" and stores 10000. The scale number itself is
// stored by Accept.
void UI_Options_MotionDetect::On_Scale_Choice(wxCommandEvent&) {
    const int scale = Scale_Index(scale_choice->GetSelection());
    Apply_Scale_Range(scale);
    sensitivity_slider->SetValue(Scale_Minimum(scale));
    sensitivity_box->ChangeValue(Scales[scale].shown);
    settings.sensitivity.store(Scale_Minimum(scale));
}

// Sets a sensitivity from code and picks the scale to suit it: 60000 selects scale 3 and the range
// 50000 to 1000000. Setting the choice and the slider from code raises no events, so
// On_Scale_Choice does not run and replace the value with the scale's minimum.
void UI_Options_MotionDetect::Set_Sensitivity(int32_t value) {
    const int scale = Scale_Of(value);
    scale_choice->SetSelection(scale);
    Apply_Scale_Range(scale);
    sensitivity_slider->SetValue(value);
    // The number itself, also 0 and counts past the slider's end.
    sensitivity_box->ChangeValue(wxString::Format("%d", int(value)));
    settings.sensitivity.store(value);
}

// Only leaves a request; the next detection to reach Run_Test supplies the value and clears it.
// Without a running test the request waits.
void UI_Options_MotionDetect::On_Auto_Sensitivity(wxCommandEvent&) { auto_requested = true; }

// Returns to sensitivity 0 on scale 0 and drops a request still waiting, so that the next
// detection does not overwrite the reset.
void UI_Options_MotionDetect::On_Reset_Auto(wxCommandEvent&) {
    Set_Sensitivity(0);
    auto_requested = false;
}

// ---- The test run.

void UI_Options_MotionDetect::On_Start_Stop_Test(wxCommandEvent&) {
    if (!test_started) {
        test_button->SetLabel("<<< STOP >>>");
        test_started = true;
        settings.test_running.store(true);
        state.motion_test.store(true);
        // Raised after the two test flags, so that whatever acts on capturing finds the test
        // already marked.
        state.capturing.store(true);
        test_active = true;
        return;
    }
    test_button->SetLabel("Stopping, please wait");
    // No second test starts until the engine has ended this one.
    test_button->Enable(false);
    settings.test_running.store(false);
    test_started = false;
    if (processor != nullptr) processor->Cancel_Exposure(false);
    // A single shot: after stop_grace_ms, 5000 by default, On_Stop_Timeout ends the test if no end
    // event has come. test_active stays true meanwhile, which keeps the dialog open.
    stop_timer.StartOnce(stop_grace_ms);
}

// Handles one detection, whose changed pixel count is the event's integer. If the third detection
// has 7200 changed pixels, the box shows "3 | DIFF: 7200"; with an automatic request waiting, the
// sensitivity also becomes 7200 on scale 1, and the request is used up.
void UI_Options_MotionDetect::Run_Test(wxCommandEvent& event) {
    last_diff = event.GetInt();
    ++detection_count;
    detections_box->ChangeValue(wxString::Format("%d | DIFF: %d", int(detection_count), int(last_diff)));
    if (auto_requested) {
        Set_Sensitivity(last_diff);
        auto_requested = false;
    }
}

// The common finish of both ways a test can end. It stops the grace timer, gives the button back
// for a new test and clears test_active, which allows the dialog to close.
void UI_Options_MotionDetect::End_Test_Display() {
    stop_timer.Stop();
    test_button->SetLabel("Start Test");
    test_button->Enable(true);
    detections_box->ChangeValue("0");
    detection_count = 0;
    test_active = false;
}

void UI_Options_MotionDetect::On_Test_Ended(wxCommandEvent&) {
    // Only a test this dialog started; a test the dialog already gave up on
    // has nothing left to end.
    if (!test_active) return;
    End_Test_Display();
}

void UI_Options_MotionDetect::On_Stop_Timeout(wxTimerEvent&) {
    // Acts only on a test that is stopping. A late timer event finds test_active false if the test
    // has ended, or test_started true if another is running, and must not end that one.
    if (!test_active || test_started) return;
    // No frame came to end the test: end it here, and have the engine finish
    // the test's file before its next capture.
    Log_Line("[MOTION] The motion test did not end with a frame; ended without one", 35);
    state.motion_test.store(false);
    state.capturing.store(false);
    if (engine != nullptr) engine->End_Motion_Test();
    End_Test_Display();
}

void UI_Options_MotionDetect::On_Reset_Counter(wxCommandEvent&) {
    detections_box->ChangeValue("0");
    detection_count = 0;
}

// ---- Closing.

bool UI_Options_MotionDetect::Refuse_While_Testing() {
    if (!test_active) return false;
    wxMessageDialog box(this, Text_Stop_Test, "Information", wxOK | wxICON_INFORMATION);
    box.ShowModal();
    return true;
}

// Writes all fields again from the controls, although most are already live; "Activate" and the
// scale reach the record only here. The max with 0 turns a missing selection, -1, into the first
// item.
void UI_Options_MotionDetect::Accept(wxCommandEvent&) {
    if (Refuse_While_Testing()) return;
    const int frames_after = Leading_Number(frames_after_text->GetValue());
    settings.noise_compensation.store(std::max(0, noise_choice->GetSelection()));
    settings.background_mode.store(std::max(0, background_choice->GetSelection()));
    settings.performance.store(std::max(0, performance_choice->GetSelection()));
    settings.enabled.store(activate_check->GetValue());
    settings.frames_after.store(frames_after);
    settings.sensitivity.store(sensitivity_slider->GetValue());
    settings.sensitivity_scale.store(std::max(0, scale_choice->GetSelection()));
    Close_Dialog();
}

// Asks for confirmation only if the live record differs from the snapshot. A ticked "Activate" is
// not in the record yet, so it raises no question by itself. Answering anything but yes keeps the
// dialog and its changes.
void UI_Options_MotionDetect::On_Cancel(wxCommandEvent&) {
    if (Refuse_While_Testing()) return;
    const Motion_Values now = settings.Load();
    const Motion_Values& was = saved_settings;
    const bool changed = now.enabled != was.enabled || now.background_mode != was.background_mode ||
                         now.frames_after != was.frames_after || now.noise_compensation != was.noise_compensation ||
                         now.performance != was.performance || now.sensitivity != was.sensitivity ||
                         now.sensitivity_scale != was.sensitivity_scale;
    if (changed) {
        wxMessageDialog box(this,
                            "Changes have been made, cancelling will revert back to the previous values.\n\nDo "
                            "you want to cancel?",
                            "Information", wxYES_NO | wxICON_QUESTION);
        if (box.ShowModal() != wxID_YES) return;
    }
    settings.Store(saved_settings);
    Close_Dialog();
}

// The close box follows the same path as Cancel. The event is not skipped, so the dialog simply
// stays open when On_Cancel returns without closing.
void UI_Options_MotionDetect::On_Close(wxCloseEvent&) {
    wxCommandEvent cancel;
    On_Cancel(cancel);
}

// The modal loop is ended before the dialog is destroyed, and only if there is one. Destroy defers
// the deletion of a top-level window, so the calling handler can still return through this object.
void UI_Options_MotionDetect::Close_Dialog() {
    stop_timer.Stop();
    if (IsModal()) EndModal(0);
    Destroy();
}

// Needs a non-null state, which is dereferenced at once. The engine gets the window before the
// dialog is shown and loses it afterwards, so it holds the pointer only around the run. The dialog
// destroys itself, so the pointer is not used after Show_Self_Closing.
void Run_Motion_Detection_Dialog(Capture_State* state, Korvinex::Cam_Processor* processor, bool capture_running,
                                 Korvinex::Video_Engine* engine) {
    auto* dialog = new UI_Options_MotionDetect("Motion Detection", *state, processor, capture_running, engine);
    if (engine != nullptr) engine->Set_Motion_Window(dialog);
    Option_Dialog::Show_Self_Closing(dialog);
    if (engine != nullptr) engine->Set_Motion_Window(nullptr);
}
