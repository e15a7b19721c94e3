/*
 * Carries a date, a time and a UTC offset between the opener's record and three controls. The
 * constructor builds the controls, binds the events and then lets Preset copy the record in.
 * On_Button copies the controls back, but only for Id_Use, and does so before End, so the opener
 * finds the record filled when the modal call returns. Cancel, the window's close box and the use
 * button all finish in End.
 */
#include "ui/mount/date_time_picker_dialog.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/valtext.h>

#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/paths.h"

// The record is read during construction by Preset, so the pointer must already be valid here and
// not null.
UI_MountTime_Selector::UI_MountTime_Selector(Picked_Date_Time* picked)
    : wxDialog(nullptr, wxID_ANY, "Date / Time Picker", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      picked_(picked) {
    Set_App_Font(small_font_, 8, Font_Family_Default, false);
    Set_App_Font(large_font_, 12, Font_Family_Default, false);
    auto* top = new wxBoxSizer(wxVERTICAL);
    for (const char* note : {"Enter your date, time and time zone's UTC offset.",
                             "When entering your UTC Offset, do not add daylight saving. Daylight Saving will be "
                             "configurable in the next Window."}) {
        auto* label = new wxStaticText(this, wxID_ANY, note);
        label->SetFont(small_font_);
        label->Wrap(500);
        top->Add(label, 0, wxALL, 5);
    }
    calendar = new wxCalendarCtrl(this, wxID_ANY);
    calendar->SetFont(large_font_);
    calendar->SetMinSize(wxSize(400, -1));
    top->Add(calendar, 1, wxEXPAND | wxALL, 5);
    time_picker = new wxTimePickerCtrl(this, wxID_ANY);
    time_picker->SetFont(large_font_);
    top->Add(time_picker, 0, wxALL, 5);

    auto* offset_row = new wxBoxSizer(wxHORIZONTAL);
    offset_row->Add(Make_Static_Text(this, "UTC Offset:", small_font_), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    // The validator filters single characters as they are typed, not the form of the number: "1-2"
    // can still be entered, and Offset_From_Text deals with it.
    wxTextValidator validator(wxFILTER_INCLUDE_CHAR_LIST);
    validator.SetCharIncludes("0123456789.-");
    offset_entry = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, validator);
    offset_entry->SetFont(small_font_);
    offset_entry->SetToolTip("Enter your timezone's UTC offset.\n\nDo NOT include daylight saving.");
    offset_row->Add(offset_entry, 1, wxEXPAND | wxALL, 3);
    offset_row->Add(Make_Static_Text(this, "Hours", small_font_), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    top->Add(offset_row, 0, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(Make_Button(this, Id_Use, "Use Date and Time", small_font_, 0), 1, wxEXPAND | wxALL, 3);
    buttons->Add(Make_Button(this, Id_Cancel, "Cancel", small_font_, 0), 0, wxALL, 3);
    top->Add(buttons, 0, wxEXPAND);
    SetSizer(top);

    Bind(wxEVT_CLOSE_WINDOW, &UI_MountTime_Selector::On_Close, this);
    Bind(wxEVT_BUTTON, &UI_MountTime_Selector::On_Button, this, Id_Use);
    Bind(wxEVT_BUTTON, &UI_MountTime_Selector::On_Button, this, Id_Cancel);
    // Preset writes to the calendar, the time picker and the offset field, so it can run only once
    // all three exist.
    Preset();
    Fit_Client_Area(this);
    Centre(wxBOTH);
}

// The number must use up the whole text: "-3.5" gives -3.5, but for "1-2" strtod stops at the
// second character and the result is 0. Text too large for a double becomes infinite and also
// gives 0.
double UI_MountTime_Selector::Offset_From_Text(const wxString& text) {
    const std::string narrow(text.ToUTF8());
    if (narrow.empty()) return 0.0;
    char* end = nullptr;
    const double value = std::strtod(narrow.c_str(), &end);
    if (end != narrow.c_str() + narrow.size() || !std::isfinite(value)) return 0.0;
    return value;
}

void UI_MountTime_Selector::Preset() {
    offset_entry->ChangeValue(wxString::Format("%.1f", picked_->utc_offset));
    // Months 1 to 11 are January to November; anything else December.
    const auto month = (picked_->month >= 1 && picked_->month <= 11) ? static_cast<wxDateTime::Month>(picked_->month - 1)
                                                                     : wxDateTime::Dec;
    // A day that the month does not have (as before the first pick) leaves
    // the calendar on today.
    if (picked_->year >= 1 && picked_->day >= 1 && picked_->day <= wxDateTime::GetNumberOfDays(month, picked_->year))
        calendar->SetDate(wxDateTime(static_cast<wxDateTime::wxDateTime_t>(picked_->day), month, picked_->year));
    // The time is preset independently of the date: a fresh record has day 0, which leaves the
    // calendar alone, yet its 0:00:00 is valid and is shown. The date of 1 January 2012 is only a
    // carrier, as On_Button takes just hour, minute and second from this control.
    if (picked_->hour >= 0 && picked_->hour <= 23 && picked_->minute >= 0 && picked_->minute <= 59 &&
        picked_->second >= 0 && picked_->second <= 59)
        time_picker->SetValue(wxDateTime(1, wxDateTime::Jan, 2012, static_cast<wxDateTime::wxDateTime_t>(picked_->hour),
                                         static_cast<wxDateTime::wxDateTime_t>(picked_->minute),
                                         static_cast<wxDateTime::wxDateTime_t>(picked_->second)));
}

void UI_MountTime_Selector::On_Button(wxCommandEvent& event) {
    // Both buttons arrive here, and any id but Id_Use ends the dialog with the record untouched.
    if (event.GetId() != Id_Use) {
        End(1);
        return;
    }
    const wxDateTime time = time_picker->GetValue();
    const wxDateTime date = calendar->GetDate();
    // Date and time are checked separately; an invalid one leaves its part of the record as it
    // was.
    if (time.IsValid()) {
        picked_->hour = time.GetHour();
        picked_->minute = time.GetMinute();
        picked_->second = time.GetSecond();
    }
    if (date.IsValid()) {
        picked_->year = date.GetYear();
        // wxDateTime counts months from 0, so March is read as 2 and stored as 3, the reverse of
        // the step in Preset.
        picked_->month = static_cast<int>(date.GetMonth()) + 1;
        picked_->day = date.GetDay();
    }
    picked_->utc_offset = Offset_From_Text(offset_entry->GetValue());
    End(0);
}

void UI_MountTime_Selector::On_Close(wxCloseEvent&) { End(1); }

// The flag lets only the first call through, so the dialog is ended and destroyed once even if
// another close event follows.
void UI_MountTime_Selector::End(int result) {
    if (ended_) return;
    ended_ = true;
    // EndModal is valid only while the dialog runs modally; shown in any other way, it is just
    // destroyed.
    if (IsModal()) EndModal(result);
    // Destroy deletes the dialog, so it must have been allocated with new.
    Destroy();
}
