/*
 * Runs a try-then-keep cycle for the V4L2 transfer buffer count. The slider holds the working
 * value and the two read-only fields follow it. Applying writes the count to the shared capture
 * state and asks the main window for a camera restart; OK copies it into the stored settings only
 * if it is the count last applied. The applied flag links these steps: applying sets it, and
 * moving the slider or pressing Default clears it. Each way out ends in Close_Dialog, which
 * destroys the dialog.
 */
#include "ui/options/frame_lag_dialog.h"

#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "capture/capture_state.h"
#include "core/control_sizes.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/records.h"
#include "core/yq_widgets.h"
#include "ui/options/dialog_parts.h"

// Each test relies on the ones before it, so the bands are 1 and below, 2 to 13, 14 to 27, 28 to
// 41, and 42 and above. The default of 32 fails the first three tests and reads as "Favour Frame
// Rate".
const char* UI__V4L2Buffers_Options::Preset_Text(int count) {
    if (count <= 1) return "Maximum Lag Reduction";
    if (count <= 13) return "Favour Lag Reduction";
    if (count <= 27) return "Balanced";
    if (count <= 41) return "Favour Frame Rate";
    return "Maximum Frame Rate";
}

// clang-format off
wxBEGIN_EVENT_TABLE(UI__V4L2Buffers_Options, wxDialog)
    EVT_CLOSE(UI__V4L2Buffers_Options::Close)
    EVT_BUTTON(UI__V4L2Buffers_Options::Id_Ok, UI__V4L2Buffers_Options::Accept)
    EVT_BUTTON(UI__V4L2Buffers_Options::Id_Apply, UI__V4L2Buffers_Options::V4L2_Optimise)
    EVT_BUTTON(UI__V4L2Buffers_Options::Id_Default, UI__V4L2Buffers_Options::Restore_Default)
    EVT_COMMAND_SCROLL(wxID_ANY, UI__V4L2Buffers_Options::Slider_Moved)
wxEND_EVENT_TABLE()
// clang-format on

UI__V4L2Buffers_Options::UI__V4L2Buffers_Options(const wxString& title, int camera_mode, Capture_State* state,
                                                 V4L2_Buffer_Settings* buffers, wxEvtHandler* main_window)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxDIALOG_NO_PARENT),
      camera_mode(camera_mode),
      state(state),
      buffers(buffers),
      main_window(main_window) {
    // The fonts and the wrap width must be set before Build_Layout, which wraps and measures text
    // with them. Init_Values comes last because it writes to the controls made there.
    Set_App_Font(font, 8, Font_Family_Default, false);
    Set_App_Font(text_font, 8, Font_Family_Default, true);
    wrap_width = Option_Dialog::Explanation_Wrap_Width();
    Build_Layout();
    Init_Values();
}

void UI__V4L2Buffers_Options::Build_Layout() {
    auto* main_sizer = new wxBoxSizer(wxVERTICAL);

    auto* text = new wxBoxSizer(wxVERTICAL);
    bool first = true;
    for (const char* line :
         {"This UI is for optimising Video4Linux cameras.",
          "Cameras in this class are webcams, general USB cameras and Imaging Source cameras. It has no effect on "
          "other camera classes.",
          "If you notice a significant lag between frames then use the following function to optimise Video4Linux.",
          "Note: Reducing the number displayed below may reduce the frame rate of the connected camera but will "
          "decrease the observed lag.",
          "Note: Your exposure should be as short as possible when using this function."}) {
        auto* label = new yqStaticText(this, wxID_ANY, line, 1);
        label->Set_Label_Font(text_font);
        label->Wrap(wrap_width);
        text->Add(label, 0, first ? 0 : wxTOP, 8);
        first = false;
    }
    main_sizer->Add(text, 0, wxEXPAND | wxALL, 10);

    // Fixes the height at one standard row. A maximum width of -1 sets no limit, so the slider can
    // take the spare width while the count field stops at 50.
    const auto sized = [](wxWindow* w, int max_width = -1) {
        w->SetMinSize(wxSize(-1, Standard_Row_Height()));
        w->SetMaxSize(wxSize(max_width, Standard_Row_Height()));
    };
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* rows = new wxBoxSizer(wxVERTICAL);
    auto* slider_row = new wxBoxSizer(wxHORIZONTAL);
    slider = new wxSlider(panel, Id_Slider, Default_Buffers, Minimum_Buffers, Maximum_Buffers);
    count_field = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, Count_Name);
    default_button = new wxButton(panel, Id_Default, "Default");
    sized(slider);
    sized(count_field, 50);
    sized(default_button);
    slider_row->Add(slider, 1, wxEXPAND | wxRIGHT, 3);
    slider_row->Add(count_field, 0, wxRIGHT, 3);
    slider_row->Add(default_button, 0);
    rows->Add(slider_row, 0, wxEXPAND | wxBOTTOM, 3);

    preset_field = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_CENTRE,
                                  wxDefaultValidator, Preset_Field_Name);
    sized(preset_field);
    rows->Add(preset_field, 0, wxEXPAND | wxBOTTOM, 3);

    apply_button = new wxButton(panel, Id_Apply, "Apply Configuration");
    apply_button->SetToolTip(
        "Reinitialises the camera with the new value.\n\nOnce the initialisation has completed check that you are "
        "happy with the frame rate and test for frame lag.\n\nFor slower computers, the buffer value should be as "
        "low as possible.");
    sized(apply_button);
    rows->Add(apply_button, 0, wxEXPAND | wxBOTTOM, 3);

    save_check = new wxCheckBox(panel, wxID_ANY, "Save Settings", wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, Save_Name);
    rows->Add(save_check, 0, wxEXPAND);
    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    panel_sizer->Add(rows, 1, wxEXPAND | wxALL, 8);
    panel->SetSizer(panel_sizer);
    main_sizer->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

    ok_button = new wxButton(this, Id_Ok, "OK");
    sized(ok_button);
    ok_button->SetDefault();
    main_sizer->Add(ok_button, 0, wxEXPAND | wxALL, 5);

    for (wxWindow* w : std::initializer_list<wxWindow*>{slider, count_field, default_button, preset_field,
                                                        apply_button, save_check, ok_button})
        w->SetFont(font);

    SetSizer(main_sizer);
    Update_Control_Sizes(this);
    main_sizer->Fit(this);
    Layout();
    Centre(wxBOTH);
}

void UI__V4L2Buffers_Options::Init_Values() {
    count_field->SetEditable(false);
    preset_field->SetEditable(false);
    slider->SetRange(Minimum_Buffers, Maximum_Buffers);
    // A saved count wins; with nothing saved the dialog starts from whatever count the capture
    // state holds now.
    const int32_t start = buffers->buffer_save ? buffers->buffer_count : state->transfer_buffers.load();
    // A hand-edited count outside the range shows as stored; the slider
    // stands at the nearest end.
    count_field->ChangeValue(wxString::Format("%d", int(start)));
    slider->SetValue(start);
    save_check->SetValue(buffers->buffer_save);
    // The name comes from the slider, not from the stored number: a stored 60 shows as 60, while
    // the slider stands at 42 and gives "Maximum Frame Rate".
    Preset_Name();
}

void UI__V4L2Buffers_Options::Preset_Name() { preset_field->ChangeValue(Preset_Text(slider->GetValue())); }

void UI__V4L2Buffers_Options::Slider_Moved(wxScrollEvent&) {
    count_field->ChangeValue(wxString::Format("%d", slider->GetValue()));
    Preset_Name();
    // The count shown may no longer be the one the camera was restarted with, so OK must ask again
    // and Apply becomes available.
    applied = false;
    apply_button->Enable(true);
}

void UI__V4L2Buffers_Options::Restore_Default(wxCommandEvent&) {
    count_field->ChangeValue(wxString::Format("%d", Default_Buffers));
    // Setting a slider from code sends no scroll event, so Slider_Moved does not run and its work
    // is repeated here. The restart itself still waits for Apply.
    slider->SetValue(Default_Buffers);
    save_check->SetValue(false);
    applied = false;
    Preset_Name();
    apply_button->Enable(true);
}

void UI__V4L2Buffers_Options::V4L2_Optimise(wxCommandEvent&) {
    // Leaving before the flag is set keeps applied false in other camera modes, which is why
    // Accept tests the mode first and closes without its question.
    if (camera_mode != 0) return;
    applied = true;
    // The count must be in the shared state before the event goes out, because the restart uses
    // the count in force.
    state->transfer_buffers.exchange(slider->GetValue());
    Log_Line_Value("[V4L2_Optimise] Buffers are set to: ", state->transfer_buffers.load(), 37);
    Log_Line("[V4L2_Optimise]: Sending reinitialisation event", 37);
    Kvx_SendEvent_Value(main_window, 1, Event_V4L2_Reinitialise);
    apply_button->Enable(false);
}

void UI__V4L2Buffers_Options::Accept(wxCommandEvent&) {
    if (camera_mode != 0) {
        Close_Dialog();
        return;
    }
    if (applied) {
        // While applied is true the slider has not moved since the last apply, so this is the
        // count that was tested.
        const int count = slider->GetValue();
        state->transfer_buffers.exchange(count);
        if (save_check->GetValue()) {
            buffers->buffer_count = count;
            buffers->buffer_save = true;
        } else {
            // With the save flag off, Init_Values passes over the stored count and reads the
            // capture state instead.
            buffers->buffer_save = false;
            buffers->buffer_count = 1;
        }
        Close_Dialog();
        return;
    }
    // Reached when nothing was applied or the slider moved afterwards. Yes leaves the stored
    // settings and the count in force alone: after applying 10 and moving to 20, the capture state
    // keeps 10. Any other answer leaves the dialog open.
    wxMessageDialog box(nullptr, "You have not applied the configuration.\n\nDo you want to exit without testing?",
                        "Warning", wxYES_NO | wxICON_QUESTION);
    if (box.ShowModal() == wxID_YES) Close_Dialog();
}

// The close box skips the question and saves nothing, but a count already applied stays in the
// capture state.
void UI__V4L2Buffers_Options::Close(wxCloseEvent&) { Close_Dialog(); }

void UI__V4L2Buffers_Options::Close_Dialog() {
    // EndModal is valid only during a modal run, hence the test. Destroy puts off the deletion
    // until pending events are handled, so the calling handler can still return normally.
    if (IsModal()) EndModal(0);
    Destroy();
}
