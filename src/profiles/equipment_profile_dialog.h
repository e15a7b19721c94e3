#pragma once
// The equipment profiles dialog: telescope profiles (name, focal length,
// aperture, reducer and Barlow factors) kept in the settings database, the
// active equipment, an optics summary of the selected profile, and the
// ".kvx" export file. User-interface thread only.

#include <memory>
#include <string>
#include <vector>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "astro/maths.h"
#include "profiles/equipment_rules.h"

namespace Korvinex {
class Cam_Processor;
}
class Kvx_Database;

class UI_Equipment_Profile : public wxDialog {
public:
    enum : int {
        Id_OK = 10000,
        Id_Add_New = 10002,
        Id_Edit_Selected = 10003,
        Id_Delete_Selected = 10004,
        Id_Add = 10005,
        Id_Update = 10006,
        Id_Cancel = 10007,
        Id_Export = 10008,
        Id_Import = 10009,
        Id_Set = 10010,
        Id_Reducer_Choice = 10011,
        Id_Barlow_Choice = 10012,
        Id_List = 10013,
    };
    // An import file larger than this is refused before it is read.
    static constexpr size_t Import_Limit = Equipment_Import_Limit;

    // The processor is the connected camera's, or null; it is not owned.
    explicit UI_Equipment_Profile(Korvinex::Cam_Processor* processor);
    ~UI_Equipment_Profile() override;

    // The ".kvx" bytes of the profiles (five texts each, each followed by ",").
    static std::string Export_Text(const std::vector<std::string>& fields);
    // The fields of an export file: each "," ends one, text after the last
    // "," is one more.
    static std::vector<std::string> Import_Fields(const std::string& text);
    // The export path with ".kvx" appended unless it ends in exactly "kvx"
    // after its last ".".
    static std::string Export_Path(const std::string& chosen);

    wxListCtrl* equipment_list = nullptr;
    wxListBox* summary_box = nullptr;
    wxTextCtrl* name_entry = nullptr;
    wxTextCtrl* focal_length_entry = nullptr;
    wxTextCtrl* aperture_entry = nullptr;
    wxTextCtrl* reducer_entry = nullptr;
    wxTextCtrl* barlow_entry = nullptr;
    wxChoice* reducer_choice = nullptr;
    wxChoice* barlow_choice = nullptr;
    wxButton* confirm_button = nullptr;

protected:
    // The file dialogs; empty when the user cancelled.
    virtual wxString Ask_Export_Path();
    virtual wxString Ask_Import_Path();

private:
    void Build_List_Page();
    void Build_Edit_Page();
    void Open_Database();
    void Set_List_Columns();
    void Load_Equipment_List();
    void Show_Optics_Summary(wxListEvent& event);
    void On_Button(wxCommandEvent& event);
    void On_Page_Control(wxCommandEvent& event);
    void On_Close(wxCloseEvent& event);
    bool Validate_Entry();
    void Add_Equipment();
    void Edit_Equipment(int id);
    void Export_Equipment();
    void Import_Equipment();
    void Show_Edit_Page();
    void Show_List_Page();
    void Set_List_Buttons(bool enabled);
    void End(int result);
    void Error_Box(const wxString& caption, const wxString& text);

    Korvinex::Cam_Processor* processor_;
    std::unique_ptr<Kvx_Database> database_;
    Korvinex_INDI::maths maths_;
    wxFont dialog_font_;
    wxFont summary_font_;
    std::string selected_name_;
    wxBoxSizer* top_sizer_ = nullptr;
    wxPanel* list_page_ = nullptr;
    wxPanel* edit_page_ = nullptr;
};
