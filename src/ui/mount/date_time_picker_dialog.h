#pragma once
// The date and time picker of the mount clock's manual time source: a local
// date, a local time of day and the zone's UTC offset (without daylight
// saving). It edits the opener's record: the record presets the controls and
// "Use Date and Time" writes the picked values back. The result is 0 when
// the record holds a pick, 1 when it was left unchanged; the dialog destroys
// itself either way. User-interface thread only.

#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>

struct Picked_Date_Time {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    double utc_offset = 0.0;  // hours, without daylight saving
};

class UI_MountTime_Selector : public wxDialog {
public:
    enum : int { Id_Use = 1000, Id_Cancel = 1001 };

    // The record is not owned and must outlive the dialog.
    explicit UI_MountTime_Selector(Picked_Date_Time* picked);

    // The text as a decimal number over its whole length; 0 when it is not one.
    static double Offset_From_Text(const wxString& text);

    wxCalendarCtrl* calendar = nullptr;
    wxTimePickerCtrl* time_picker = nullptr;
    wxTextCtrl* offset_entry = nullptr;

private:
    void Preset();
    void On_Button(wxCommandEvent& event);
    void On_Close(wxCloseEvent& event);
    void End(int result);

    Picked_Date_Time* picked_;
    wxFont small_font_;
    wxFont large_font_;
    bool ended_ = false;
};
