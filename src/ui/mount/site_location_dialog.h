#pragma once
// The observing site dialog: named site profiles (latitude, longitude,
// elevation and its unit) kept in the settings database, the active site
// copied into the caller's Site_Location, and the site read from or sent to
// the INDI mount. The caller allocates it and shows it modally; it ends its
// own loop and destroys itself. User-interface thread only.

#include <memory>
#include <string>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "core/site_location.h"

namespace Korvinex_INDI {
class indi_mnt;
}
class Kvx_Database;

class UI_GeographicalLocation : public wxDialog {
public:
    enum : int {
        Id_Get_Mount = 1000,
        Id_Set_Mount = 1001,
        Id_Set_Location = 1002,
        Id_Close = 1003,
        Id_Add_Profile = 1004,
        Id_Delete_Profile = 1005,
        Id_Rename_Profile = 1006,
        Id_Apply_Add = 1007,
        Id_Apply_Rename = 1008,
        Id_Cancel_Name = 1009,
        Id_Profile_Choice = 1010,
        Id_North_South = 1011,
        Id_East_West = 1012,
        Id_Units = 1013,
        Id_Latitude_Degrees = 1014,
        Id_Longitude_Degrees = 1015,
    };
    // Elevations above this many metres (or the same height in feet) are
    // refused; the highest summit is below it.
    static constexpr int Max_Elevation_Metres = 10000;
    static constexpr double Feet_Per_Metre = 3.28;

    // Neither is owned; the mount client may be null.
    UI_GeographicalLocation(Site_Location* site, Korvinex_INDI::indi_mnt* mount);
    ~UI_GeographicalLocation() override;

    wxChoice* profile_choice = nullptr;
    wxTextCtrl* name_entry = nullptr;
    wxButton* apply_button = nullptr;
    wxChoice* north_south = nullptr;
    wxChoice* east_west = nullptr;
    wxChoice* unit_choice = nullptr;
    // Degrees, minutes, seconds.
    wxTextCtrl* latitude_text[3] = {};
    wxTextCtrl* longitude_text[3] = {};
    wxTextCtrl* elevation_text = nullptr;

private:
    void Build_Layout();
    void Load_Defaults();
    void Enable_Controls(bool on);
    void Show_Coordinates(double latitude, double longitude, double elevation);
    void Show_Profile();
    void Enter_Name_Mode(int apply_id);
    void Reset_Name_Row();
    void Apply_Name(bool rename);
    void Manage_Profiles();
    void Apply_Location();
    void Mount_Location(bool set);
    void Clear_Fields();
    void Sign_From_Text(wxTextCtrl* degrees, wxChoice* hemisphere);
    void Sign_From_Choice(wxTextCtrl* degrees, wxChoice* hemisphere);
    // Parses the six coordinate texts; false (with the message shown) when
    // an elevation or coordinate is out of range.
    bool Read_Fields(double& latitude, double& longitude, int& elevation, const wxString& coordinate_error);
    void Message(const wxString& text, const wxString& caption = "Geographic Coordinates",
                 long icon = wxICON_INFORMATION);
    void End(int result);
    void On_Event(wxCommandEvent& event);
    void On_Close(wxCloseEvent& event);

    Site_Location* site_;
    Korvinex_INDI::indi_mnt* mount_;
    std::unique_ptr<Kvx_Database> database_;
    wxFont font_;
    wxBoxSizer* top_sizer_ = nullptr;
    wxBoxSizer* name_row_ = nullptr;
    wxBoxSizer* coordinate_rows_ = nullptr;
    wxBoxSizer* mount_row_ = nullptr;
    wxBoxSizer* end_row_ = nullptr;
    wxButton* add_button_ = nullptr;
    wxButton* rename_button_ = nullptr;
    wxButton* delete_button_ = nullptr;
    wxButton* set_location_button_ = nullptr;
    wxButton* get_mount_button_ = nullptr;
    wxButton* set_mount_button_ = nullptr;
    bool ended_ = false;
};
