#pragma once
// The focuser limits wizard: four pages that sync the fully retracted end to
// position 0, make the fully extended end the focuser's maximum (FOCUS_MAX)
// and store that maximum under a name as the active focus limit. The opener
// forwards the focuser's position (Kvx_INDI_Event id 0, the position in the
// integer) and stop reports (id 1) while the wizard runs, and deletes it when
// its modal loop returns. A focuser without sync, stop or reverse is told
// on the first page, and those steps are left out. User-interface thread
// only.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "core/yq_widgets.h"
#include "indi/kvx_indi_event.h"

namespace Korvinex_INDI {
class indi_focuser;
}

class UI_Focuser_Limits : public wxDialog {
public:
    enum : int {
        Id_Close = 1000,
        Id_Next = 1001,
        Id_Back = 1002,
        Id_Set_Min = 1003,
        Id_Set_Max = 1004,
        Id_Stop_Min = 1005,
        Id_Stop_Max = 1006,
        Id_Default = 1007,
        Id_Add = 1008,
        Id_Min_Spin = 1009,
        Id_Max_Spin = 1010,
        Id_Reverse = 1011,
    };
    enum Page : int { Page_Intro = 0, Page_Retracted, Page_Extended, Page_Store, Page_Count };

    // Throws std::runtime_error when there is no focuser client.
    UI_Focuser_Limits(wxWindow* parent, Korvinex_INDI::indi_focuser* focuser);

    int Shown_Page() const { return page_; }
    int Chosen_Max() const { return chosen_max_; }
    // What the first page says of the steps this focuser cannot do; empty
    // when it can do them all.
    wxString Missing_Steps_Text() const;

    wxSpinCtrl* min_spin = nullptr;
    wxSpinCtrl* max_spin = nullptr;
    wxCheckBox* reverse_box = nullptr;
    wxTextCtrl* name_entry = nullptr;
    yqStaticText* min_current = nullptr;
    yqStaticText* max_current = nullptr;
    yqStaticText* min_steps = nullptr;
    yqStaticText* max_steps = nullptr;

private:
    wxPanel* Build_Intro();
    wxPanel* Build_Retracted();
    wxPanel* Build_Extended();
    wxPanel* Build_Store();
    // A line of explanation in the small font, wrapped at the width.
    void Note(wxPanel* page, wxSizer* sizer, const wxString& text, int wrap, int border);
    yqStaticText* Readout(wxPanel* page, wxSizer* sizer, const wxString& label, const wxString& value);
    void Init_From_Focuser();
    // Reads which optional steps the focuser offers and sets the controls
    // of those it does not.
    void Read_Focuser_Steps();
    void Move_Focuser(wxSpinEvent& event);
    void Stop_Focuser();
    bool Set_Reverse(bool reverse);
    void Set_Limit(int id);
    void Reset_Default_Max();
    void On_Navigate(int id);
    void Store_Limit();
    void Show_Position_Everywhere(int position);
    void Enable_Stop(bool on);
    void Enable_Set(bool on);
    void Error_Box(const wxString& text);
    void On_Button(wxCommandEvent& event);
    void On_Focuser_Event(Kvx_INDI_Event& event);
    void On_Close(wxCloseEvent& event);

    Korvinex_INDI::indi_focuser* focuser_;
    int chosen_max_ = 0;
    bool can_sync_ = true;
    bool can_stop_ = true;
    bool can_reverse_ = true;
    wxStaticText* missing_note_ = nullptr;
    int wrap_width_ = 370;
    int page_ = Page_Intro;
    wxFont small_font_;
    wxFont large_font_;
    wxPanel* pages_[Page_Count] = {};
    wxBoxSizer* page_sizer_ = nullptr;
    wxButton* set_min_button_ = nullptr;
    wxButton* set_max_button_ = nullptr;
    wxButton* stop_min_button_ = nullptr;
    wxButton* stop_max_button_ = nullptr;
    wxButton* default_button_ = nullptr;
    wxButton* add_button_ = nullptr;
    wxButton* back_button_ = nullptr;
    wxButton* next_button_ = nullptr;
};
