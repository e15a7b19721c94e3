/*
 * Lets the user switch the saturation markers and move their threshold while the preview runs. The
 * constructor remembers the threshold and the on/off state, builds the controls and fills them
 * from the shared `Capture_State`. From then on the checkbox and slider handlers write straight
 * into that state and raise `markers_changed`, so OK has little left to store, while Cancel and
 * the close box must write the remembered values back. Every ending goes through `Close_Dialog`,
 * which also destroys the window.
 */
#include "ui/options/saturation_markers_dialog.h"

#include <algorithm>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "capture/capture_state.h"
#include "core/control_sizes.h"
#include "core/paths.h"
#include "ui/options/dialog_parts.h"

bool Saturation_Markers_On(int32_t value) { return value == 1; }

// Switching off depends on the current value: 1 becomes 2, so the preview is asked to let go,
// while 0 stays 0 and 2 stays 2. A second "off" therefore yields the current value again, which
// `Set_Markers` takes as nothing to do.
int32_t Saturation_Markers_Value(bool on, int32_t current) {
    if (on) return 1;
    return current == 0 ? 0 : 2;
}

int Saturation_Slider_Max(bool sixteen_bit) { return sixteen_bit ? 3000 : 255; }

namespace {

// The explanation texts wrap wider as the user's font grows.
int Wrap_Width(int font_addition) {
    // Additions of 0, above 3 or below 0 all take the default of 300.
    switch (font_addition) {
        case 1: return 400;
        case 2: return 420;
        case 3: return 450;
        default: return 300;
    }
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(UI_Options_Saturatiton, wxDialog)
    EVT_CLOSE(UI_Options_Saturatiton::On_Close)
    EVT_BUTTON(UI_Options_Saturatiton::Id_Cancel, UI_Options_Saturatiton::On_Cancel)
    EVT_BUTTON(UI_Options_Saturatiton::Id_Ok, UI_Options_Saturatiton::Accept)
    EVT_CHECKBOX(UI_Options_Saturatiton::Id_Markers, UI_Options_Saturatiton::On_Markers_Check)
    EVT_SLIDER(UI_Options_Saturatiton::Id_Slider, UI_Options_Saturatiton::On_Slider)
wxEND_EVENT_TABLE()
// clang-format on

UI_Options_Saturatiton::UI_Options_Saturatiton(const wxString& title, Capture_State& state,
                                               bool sixteen_bit)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxDIALOG_NO_PARENT),
      state(state),
      saved_threshold(state.saturation_threshold.load()),
      saved_markers(Saturation_Markers_On(state.saturation_markers.load())),
      sixteen_bit(sixteen_bit) {
    // The order matters: `Build_Layout` uses both fonts and the wrap width, and `Load_Fields` uses
    // the controls that `Build_Layout` creates.
    Set_App_Font(font, 8, Font_Family_Default, false);
    Set_App_Font(text_font, 8, Font_Family_Default, true);
    wrap_width = Wrap_Width(Font_Size_Addition);
    Build_Layout();
    Load_Fields();
}

void UI_Options_Saturatiton::Build_Layout() {
    auto* main_sizer = new wxBoxSizer(wxVERTICAL);
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* rows = new wxBoxSizer(wxVERTICAL);

    for (const char* text :
         {"If the saturation markers are not working correctly then use this function to "
          "calibrate the feature.",
          "Drastically over exposure the camera so that the entire image is white and then move "
          "the slider until the display changes to your chosen saturation colour."}) {
        auto* label = new wxStaticText(panel, wxID_ANY, text);
        label->SetFont(text_font);
        // Wrapping measures the text in the label's current font, so the font has to be set first.
        label->Wrap(wrap_width);
        rows->Add(label, 0, wxEXPAND | wxALL, 5);
    }

    markers_check = new wxCheckBox(panel, Id_Markers, "Activate Saturation Markers");
    markers_check->SetFont(font);
    rows->Add(markers_check, 0, wxEXPAND | wxALL, 5);

    auto* slider_row = new wxBoxSizer(wxHORIZONTAL);
    // Starts at 0 only as a placeholder; `Load_Fields` sets the real position and enables or
    // disables the slider.
    threshold_slider = new wxSlider(panel, Id_Slider, 0, 0, Saturation_Slider_Max(sixteen_bit));
    threshold_slider->SetFont(font);
    slider_row->Add(threshold_slider, 1, wxEXPAND | wxRIGHT, 5);
    value_field = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxTE_READONLY, wxDefaultValidator, Value_Name);
    value_field->SetFont(font);
    value_field->SetMinSize(wxSize(-1, Standard_Row_Height()));
    value_field->SetMaxSize(wxSize(75, Standard_Row_Height()));
    slider_row->Add(value_field, 0, wxALIGN_CENTER_VERTICAL);
    rows->Add(slider_row, 0, wxEXPAND | wxALL, 5);

    panel->SetSizer(rows);
    main_sizer->Add(panel, 1, wxEXPAND | wxALL, 5);
    main_sizer->Add(Option_Dialog::Ok_Cancel_Row(this, font, Id_Ok, "OK", ok_button, Id_Cancel,
                                                 "Cancel", cancel_button),
                    0, wxEXPAND | wxALL, 5);

    SetSizer(main_sizer);
    Update_Control_Sizes(this);
    main_sizer->Fit(this);
    Layout();
    Centre(wxBOTH);
}

void UI_Options_Saturatiton::Load_Fields() {
    const bool on = Saturation_Markers_On(state.saturation_markers.load());
    markers_check->SetValue(on);
    threshold_slider->Enable(on);
    threshold_slider->SetRange(0, Saturation_Slider_Max(sixteen_bit));
    // A threshold set while a 16-bit format was active may lie above the
    // range: the slider stands at its end, the box shows the stored number.
    threshold_slider->SetValue(std::clamp<int32_t>(state.saturation_threshold.load(), 0,
                                                   Saturation_Slider_Max(sixteen_bit)));
    // Shows the number the dialog opened with, not the slider position: a stored 3000 with an
    // 8-bit format puts the slider at 255 and 3000 in the box. `ChangeValue` sets the text without
    // raising a text event.
    value_field->ChangeValue(wxString::Format("%d", saved_threshold));
}

void UI_Options_Saturatiton::Set_Markers(bool on) {
    const int32_t current = state.saturation_markers.load();
    const int32_t value = Saturation_Markers_Value(on, current);
    // Without a change the flag stays as it is, so confirming an unchanged checkbox asks for no
    // rebuild.
    if (value == current) return;
    // The new value is stored before the flag is raised, so that whoever sees the flag finds the
    // value that belongs to it.
    state.saturation_markers.exchange(value);
    state.markers_changed.exchange(true);
}

void UI_Options_Saturatiton::On_Markers_Check(wxCommandEvent&) {
    const bool on = markers_check->GetValue();
    // The threshold can be moved only while the markers are on.
    threshold_slider->Enable(on);
    Set_Markers(on);
}

void UI_Options_Saturatiton::On_Slider(wxCommandEvent&) {
    const int value = threshold_slider->GetValue();
    // Takes effect during the drag, before OK; the threshold is written ahead of the flag for the
    // same reason as in `Set_Markers`.
    state.saturation_threshold.exchange(value);
    state.markers_changed.exchange(true);
    value_field->ChangeValue(wxString::Format("%d", value));
}

void UI_Options_Saturatiton::Accept(wxCommandEvent&) {
    // Read from the slider, so the stored threshold lies between 0 and the maximum of the current
    // format.
    state.saturation_threshold.exchange(threshold_slider->GetValue());
    Set_Markers(markers_check->GetValue());
    Close_Dialog();
}

void UI_Options_Saturatiton::On_Cancel(wxCommandEvent&) {
    state.saturation_threshold.exchange(saved_threshold);
    // Goes through the same rule as the checkbox: if the dialog opened with 0 and the user ticked
    // the box, the value is now 1 and Cancel makes it 2, not 0, so the preview still drops its
    // markers.
    Set_Markers(saved_markers);
    Close_Dialog();
}

void UI_Options_Saturatiton::On_Close(wxCloseEvent&) {
    state.saturation_threshold.exchange(saved_threshold);
    Set_Markers(saved_markers);
    Close_Dialog();
}

void UI_Options_Saturatiton::Close_Dialog() {
    // `EndModal` is valid only during a modal run. The result is 0 for OK and Cancel alike, so the
    // opener cannot tell them apart by it.
    if (IsModal()) EndModal(0);
    // Deferred by the toolkit until the modal run has returned to the opener.
    Destroy();
}
