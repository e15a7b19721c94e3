#pragma once
// The sky-object browser: searches the object catalogue and the user's own
// objects, shows where the chosen object stands for an observing site, and
// either slews the mount to it (GOTO) or hands its position back (USE).
// User-interface thread only; the dialog destroys itself when it ends.
//
// The mount and the site and clock dialogs belong to the layers above the
// catalogue: the window that opens the browser hands them in as links.

#include <functional>
#include <memory>
#include <string>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/srchctrl.h>
#include <wx/textctrl.h>

#include "astro/maths.h"

class Kvx_Database;
struct Adv_Config;
struct Site_Location;
struct Sky_Target;

// What the browser asks of the window that opens it; any of them may be
// empty (no slew is made; the Setup button does nothing).
struct Object_Browser_Links {
    // Sends the mount to the chosen object: its name, whether to slew even
    // with the Sun up, and its position in J2000 degrees. Throws
    // Korvinex_INDI::Sun_Exception (astro/sun_exception.h) when the Sun is up
    // and force is false, std::exception when the slew is refused otherwise.
    std::function<void(const std::string& object, bool force, double ra, double dec)> slew;
    // Open the site and the clock set-up dialogs modally and return when they
    // end; the site dialog may change the primary site.
    std::function<void()> open_site_setup;
    std::function<void()> open_time_setup;
};

class UI_Objects : public wxDialog {
public:
    enum : int {
        Id_Search = 1000,
        Id_Cancel = 1001,
        Id_Goto = 1002,
        Id_Add_Custom = 1003,
        Id_Site_Setup = 1004,
        Id_Time_Setup = 1005,
        Id_Results = 1006,
        Id_Site = 1007,
        Id_Filter = 1008,
        Id_Stars = 1009,
    };
    enum : int { Mode_Use = 0, Mode_Goto = 1 };

    // Every record is the caller's and kept by address.
    UI_Objects(Sky_Target* target, Object_Browser_Links links, Site_Location* site, Adv_Config* config, int mode);
    ~UI_Objects() override;

    wxSearchCtrl* search_field = nullptr;
    wxChoice* site_choice = nullptr;
    wxTextCtrl* latitude_text = nullptr;
    wxTextCtrl* longitude_text = nullptr;
    wxTextCtrl* zone_text = nullptr;
    wxChoice* filter_choice = nullptr;
    wxCheckBox* stars_check = nullptr;
    wxListCtrl* result_list = nullptr;
    wxListBox* details = nullptr;
    wxListBox* search_log = nullptr;
    wxButton* goto_button = nullptr;

private:
    void Build_UI();
    void Bind_Events();
    void Open_Databases();
    void Show_Site_Header();
    void Load_Locations();
    void Show_Site_Position();
    void Refresh_Results(bool new_text);
    void Reset_List();
    void Search();
    void Show_Object(long row);
    void Add_Log_Line(const wxString& line);
    void On_Search_Text(wxCommandEvent& event);
    void On_Row_Selected(wxListEvent& event);
    void On_Choice(wxCommandEvent& event);
    void Goto_Object(wxCommandEvent& event);
    bool Hand_Back(bool force);
    void On_Button(wxCommandEvent& event);
    void On_Cancel(wxCommandEvent& event);
    void On_Close(wxCloseEvent& event);
    void End(int result);
    // Position of a row: a solar-system body now, else the texts as numbers.
    void Position_Of(const std::string& catalogue, const std::string& id, const std::string& ra_text,
                     const std::string& dec_text, double& ra, double& dec);

    Sky_Target* target_;
    Object_Browser_Links links_;
    Site_Location* site_;
    Adv_Config* config_;
    int mode_;
    std::unique_ptr<Kvx_Database> catalogue_;
    std::unique_ptr<Kvx_Database> locations_;
    Korvinex_INDI::maths maths_;
    double latitude_;
    double longitude_;
    std::string selected_catalogue_;
    std::string selected_id_;
    bool show_all_ = true;
    long remembered_row_ = 0;
    wxFont font_;
    wxFont fixed_font_;
};
