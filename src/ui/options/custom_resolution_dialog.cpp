/*
 * Fits a typed capture size to the limits of a camera and returns it through pointers supplied by
 * the opener. Text goes from the two fields through Clamp_And_Align to Fit_Custom_Size, and the
 * fitted pair is kept in members, shown in the status list and written back to the fields. The
 * validated flag ties these steps together: Validate sets it, every text change clears it, and
 * Accept refuses to go on without it. Run_Custom_Resolution wraps the whole exchange, holding the
 * cancelled flag and waiting for the modal run to end.
 */
#include "ui/options/custom_resolution_dialog.h"

#include <algorithm>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include "capture/cam_processor.h"
#include "core/control_sizes.h"
#include "core/paths.h"
#include "core/yq_widgets.h"
#include "ui/options/dialog_parts.h"
#include "ui/options/name_checks.h"

// Clamping comes first, so the alignment works on sides that already respect the maximum. Negative
// sides pass through the arithmetic and come back as 0.
Fitted_Size Fit_Custom_Size(int width, int height, int max_width, int max_height,
                            int camera_mode, bool usb3) {
    // 64-bit: two 16-bit sides multiply beyond an int.
    int64_t w = width;
    int64_t h = height;
    bool clamped = false;
    if (w > max_width) {
        w = max_width;
        clamped = true;
    }
    if (h > max_height) {
        h = max_height;
        clamped = true;
    }
    // Clamping counts as a correction for every family. The ToupTek branch adds nothing to it, so
    // 1001 becoming 1002 under a maximum of 1920 is still reported as valid.
    bool corrected = clamped;
    if (camera_mode == Korvinex::Camera_Mode_Touptek) {
        // Even sides, rounded up; an odd maximum rounds down instead, since
        // the camera refuses a size above its sensor.
        if (w % 2 != 0) w = (w + 1 > max_width) ? w - 1 : w + 1;
        // With a maximum height of 1081, an asked 1081 becomes 1080, because 1082 would exceed it;
        // an asked 1079 becomes 1080 by rounding up.
        if (h % 2 != 0) h = (h + 1 > max_height) ? h - 1 : h + 1;
    } else if (camera_mode == Korvinex::Camera_Mode_Zwo && !usb3) {
        // USB 2 cameras stream only pixel counts that are a multiple of 1024,
        // and like every ZWO camera only widths that are a multiple of 8 and
        // even heights.
        if (Korvinex::Fit_Zwo_Video_Size(w, h)) corrected = true;
    } else {
        // Both sides only shrink here, so the clamped maximum still holds: 1923 x 1081 becomes
        // 1920 x 1080. A width below 8 ends as 0, which Accept later refuses.
        if (w % 8 != 0) {
            corrected = true;
            w -= w % 8;
        }
        if (h % 2 != 0) {
            corrected = true;
            h -= 1;
        }
    }
    return {static_cast<int>(std::max<int64_t>(w, 0)), static_cast<int>(std::max<int64_t>(h, 0)),
            corrected};
}

// The fields and the validate button sit on a child panel, yet their events arrive here because
// command events propagate up through the parents. One text entry serves both fields, since they
// share an id.
wxBEGIN_EVENT_TABLE(UI__CustomResolution, wxDialog)
    EVT_CLOSE(UI__CustomResolution::On_Close)
    EVT_BUTTON(UI__CustomResolution::Id_Cancel, UI__CustomResolution::Cancel)
    EVT_BUTTON(UI__CustomResolution::Id_Ok, UI__CustomResolution::Accept)
    EVT_BUTTON(UI__CustomResolution::Id_Validate, UI__CustomResolution::Validate)
    EVT_TEXT(UI__CustomResolution::Id_Size_Field, UI__CustomResolution::Text_Changed)
wxEND_EVENT_TABLE()

UI__CustomResolution::UI__CustomResolution(const wxString& title, Korvinex::Cam_Processor* processor,
                                           uint16_t* out_width, uint16_t* out_height,
                                           bool* cancelled)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP | wxRESIZE_BORDER | wxDIALOG_NO_PARENT),
      processor(processor),
      out_width(out_width),
      out_height(out_height),
      cancelled(cancelled) {
    Set_App_Font(font, 8, Font_Family_Default, false);
    Build();
    // The maximum and the current size are fetched once, before Init_Values needs them. Later
    // validations reuse this maximum.
    processor->Get_Max_Frame_Size(maximum_width, maximum_height);
    processor->Get_Frame_Size(current_width, current_height);
    Init_Values();
}

void UI__CustomResolution::Build() {
    using Option_Dialog::Row_Max;
    auto* main_sizer = new wxBoxSizer(wxVERTICAL);

    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    const auto field = [&](const char* name) {
        auto* text = new wxTextCtrl(panel, Id_Size_Field, wxEmptyString, wxDefaultPosition,
                                    wxDefaultSize, 0, Numeric_Entry_Validator(false), name);
        text->SetFont(font);
        text->SetMinSize(wxSize(-1, Standard_Row_Height()));
        text->SetMaxSize(Row_Max());
        return text;
    };
    row->Add(Option_Dialog::Label(panel, "Width:", font), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    width_field = field(Width_Name);
    row->Add(width_field, 1, wxEXPAND);
    row->Add(Option_Dialog::Label(panel, "Height:", font), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
    height_field = field(Height_Name);
    row->Add(height_field, 1, wxEXPAND | wxLEFT, 3);
    panel_sizer->Add(row, 0, wxEXPAND);

    validate_button = new wxButton(panel, Id_Validate, "Validate Resolution");
    validate_button->SetFont(font);
    validate_button->SetMinSize(wxSize(-1, Standard_Row_Height()));
    validate_button->SetMaxSize(Row_Max());
    panel_sizer->Add(validate_button, 0, wxEXPAND | wxTOP, 5);
    panel->SetSizer(panel_sizer);
    main_sizer->Add(panel, 0, wxEXPAND | wxALL, 5);

    status_list = new wxListBox(this, wxID_ANY);
    status_list->SetFont(font);
    status_list->SetMinSize(wxSize(-1, 70));
    // The list has the only non-zero proportion in the main sizer, so it takes the extra height
    // when the dialog is enlarged.
    main_sizer->Add(status_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    ok_button = new wxButton(this, Id_Ok, "OK");
    cancel_button = new wxButton(this, Id_Cancel, "Cancel");
    for (wxButton* button : {ok_button, cancel_button}) {
        button->SetFont(font);
        button->SetMinSize(wxSize(-1, Standard_Row_Height()));
        button->SetMaxSize(Row_Max());
    }
    buttons->Add(ok_button, 1, wxEXPAND | wxRIGHT, 5);
    buttons->Add(cancel_button, 1, wxEXPAND);
    ok_button->SetDefault();
    main_sizer->Add(buttons, 0, wxEXPAND | wxALL, 5);

    SetSizer(main_sizer);
    Update_Control_Sizes(this);
    main_sizer->Fit(this);
    Layout();
    Centre(wxBOTH);
}

// Leaves its result in fitted_width, fitted_height and corrected, which Show_Status and Accept
// read afterwards. The camera mode and the USB 3 state are asked for again on each call.
void UI__CustomResolution::Clamp_And_Align(int width, int height) {
    const bool usb3 = processor->Is_Usb3_Camera();
    const Fitted_Size fitted = Fit_Custom_Size(width, height, maximum_width, maximum_height,
                                               processor->Get_Camera_Mode(), usb3);
    fitted_width = static_cast<uint16_t>(fitted.width);
    fitted_height = static_cast<uint16_t>(fitted.height);
    corrected = fitted.corrected;
}

// Reports the outcome of the last Clamp_And_Align, so it must run after that call. Clearing first
// keeps the list at two lines however often the user validates.
void UI__CustomResolution::Show_Status() {
    status_list->Clear();
    status_list->Append(wxString::Format("Max Resolution: %u x %u", unsigned(maximum_width),
                                         unsigned(maximum_height)));
    status_list->Append(corrected ? Text_Corrected : Text_Valid);
}

void UI__CustomResolution::Init_Values() {
    // This fit takes the camera's maximum, not the size put in the fields below, so the opening
    // status line describes the maximum.
    Clamp_And_Align(maximum_width, maximum_height);
    // One non-zero side is enough to use the current pair as it is; 0 x 0 falls back to the
    // maximum.
    const bool sized = current_width != 0 || current_height != 0;
    const unsigned width = sized ? current_width : maximum_width;
    const unsigned height = sized ? current_height : maximum_height;
    width_field->SetValue(wxString::Format("%u", width));
    height_field->SetValue(wxString::Format("%u", height));
    Show_Status();
    // The size shown at opening has not been through a fit of its own, so OK asks for a validation
    // even when nothing was edited.
    validated = false;
}

void UI__CustomResolution::Validate(wxCommandEvent&) {
    // The fitted pair replaces the typed text below, so what the user sees is exactly what Accept
    // hands out.
    Clamp_And_Align(Leading_Number(width_field->GetValue()), Leading_Number(height_field->GetValue()));
    Show_Status();
    width_field->SetValue(wxString::Format("%u", unsigned(fitted_width)));
    height_field->SetValue(wxString::Format("%u", unsigned(fitted_height)));
    // After the writes: their own change events must not leave it false.
    validated = true;
}

// Any edit withdraws the validation, even one that restores the same digits, because Accept
// returns the stored fitted pair and does not read the fields again.
void UI__CustomResolution::Text_Changed(wxCommandEvent&) { validated = false; }

void UI__CustomResolution::Accept(wxCommandEvent&) {
    if (!validated) {
        wxMessageBox(Text_Not_Validated, "Warning", wxOK | wxICON_WARNING, this);
        return;
    }
    // A validated size can still be zero: a width of 5 under the multiple-of-8 rule is lowered to
    // 0. Both refusals return with the dialog open and the outputs untouched.
    if (fitted_width == 0 || fitted_height == 0) {
        wxMessageBox(Text_Zero, "Warning", wxOK | wxICON_WARNING, this);
        return;
    }
    *out_width = fitted_width;
    *out_height = fitted_height;
    *cancelled = false;
    Close_Dialog();
}

void UI__CustomResolution::Cancel(wxCommandEvent&) {
    *cancelled = true;
    Close_Dialog();
}

void UI__CustomResolution::On_Close(wxCloseEvent&) {
    *cancelled = true;
    Close_Dialog();
}

void UI__CustomResolution::Close_Dialog() {
    if (IsModal()) EndModal(0);
    // Deferred by the toolkit until the modal run has returned to the opener.
    Destroy();
}

bool Run_Custom_Resolution(wxWindow*, const wxString& title, Korvinex::Cam_Processor& processor,
                           uint16_t& width, uint16_t& height) {
    // Starts as true so that a modal run ending without Accept counts as cancelled. The dialog
    // holds pointers to this local and to the caller's width and height, which all stay alive
    // while ShowModal blocks.
    bool cancelled = true;
    // The dialog destroys itself as it closes; the weak reference only
    // covers a modal run that ended without passing through the dialog.
    auto* dialog = new UI__CustomResolution(title, &processor, &width, &height, &cancelled);
    wxWeakRef<UI__CustomResolution> ref(dialog);
    dialog->ShowModal();
    // The reference turns null once the window is deleted, and a window already being deleted is
    // left alone, so Destroy is not requested a second time.
    if (ref && !ref->IsBeingDeleted()) ref->Destroy();
    return !cancelled;
}
