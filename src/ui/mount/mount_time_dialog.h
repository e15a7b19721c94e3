#pragma once
// The mount's date and time: where the mount clock is set from (the
// computer's clock or a picked date and time), the UTC offset and daylight
// saving, the computer's (or the picked) time beside the mount's, refreshed
// every 500 ms, and "Set Mount Clock", which writes TIME_UTC through the
// mount client. Its choices live in the caller's Adv_Config. The caller
// allocates it and shows it modally; OK is the only way out (a close by the
// window manager acts as OK), after which it destroys itself.
// User-interface thread only.

#include <string>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "astro/maths.h"
#include "astro/maths_pds.h"
#include "core/kvx_timer.h"
#include "core/records.h"
#include "core/yq_widgets.h"
#include "ui/mount/date_time_picker_dialog.h"

namespace Korvinex_INDI {
class indi_mnt;
}

class UI_MountTime : public wxDialog {
public:
    enum : int {
        Id_Zone_Choice = 10000,
        Id_DST_Choice = 10001,
        Id_Source_Choice = 10002,
        Id_Set_Mount_Clock = 10003,
        Id_OK = 10004,
        Id_Set_Date_Time = 10005,
        Id_Auto_Set = 10006,
        Id_Timer = 10007,
        Id_DST_Value = 10008,
    };

    // Neither is owned; the mount client may be null, the record must
    // outlive the dialog.
    UI_MountTime(Korvinex_INDI::indi_mnt* mount, Adv_Config* config);
    ~UI_MountTime() override;

    // The date and time texts of the rows: 2025-03-09 and 21:05:07.
    static std::string Date_Text(const Korvinex::Date_Time& t);
    static std::string Time_Text(const Korvinex::Date_Time& t);
    // The mount's "YYYY-MM-DDTHH:MM:SS" and offset texts; throws
    // std::runtime_error when a part is missing or is not a number.
    static Korvinex::Date_Time Parse_Mount_Time(const std::string& utc, const std::string& offset,
                                                double& offset_hours);

    wxChoice* source_choice = nullptr;
    wxChoice* zone_choice = nullptr;
    wxChoice* dst_choice = nullptr;
    wxTextCtrl* mount_date = nullptr;
    wxTextCtrl* mount_time = nullptr;
    wxTextCtrl* mount_offset = nullptr;
    wxTextCtrl* current_date = nullptr;
    wxTextCtrl* current_time = nullptr;
    wxTextCtrl* current_offset = nullptr;
    wxTextCtrl* dst_value = nullptr;
    wxTextCtrl* dst_state = nullptr;
    wxCheckBox* auto_set_box = nullptr;
    wxListBox* log_list = nullptr;

protected:
    // Opens the picker on the record; its modal result (0 when picked).
    virtual int Pick_Date_Time(Picked_Date_Time& picked);

private:
    void Build_Layout();
    void Init_Controls();
    void Log(const wxString& text, int kind);
    void Fill_Zone_Choice();
    void Show_DST_State();
    void Check_DST_Mode();
    void Show_Time_Zone();
    void Show_Current_Time();
    void Read_Mount_Time();
    bool Save_Settings();
    void Set_Mount_Clock();
    void Pick();
    void Choose_Source(int selection);
    Korvinex::Date_Time System_UTC() const;
    bool Showing_UTC() const { return zone_choice->GetSelection() == 1; }

    void On_Command(wxCommandEvent& event);
    void On_Timer(Kvx_TimerEvent& event);
    void On_Close(wxCloseEvent& event);
    void On_Size(wxSizeEvent& event);

    Korvinex_INDI::indi_mnt* mount_;
    Adv_Config* config_;
    Korvinex::Maths_PDS pds_;
    Korvinex_INDI::maths maths_;
    int dst_mode_ = 0;
    int time_source_ = 0;
    double dst_hours_manual_ = 0.0;
    double manual_utc_offset_ = 0.0;
    double auto_utc_offset_ = 0.0;
    double dst_hours_ = 0.0;
    Korvinex::Date_Time manual_utc_;
    wxString last_log_text_;
    KvxTimer* timer_ = nullptr;
    wxFont font_;
    wxFont log_font_;
    wxButton* set_date_time_button_ = nullptr;
    yqStaticText* dst_value_label_ = nullptr;
    bool ended_ = false;
};
