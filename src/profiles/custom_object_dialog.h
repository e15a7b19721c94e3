#pragma once
// The dialog in which the user adds objects of their own (name, type,
// magnitude and J2000 position) to the custom-object table of the object
// catalogue. It stays open for the next object until it is closed.
// User-interface thread only.

#include <wx/dialog.h>
#include <wx/textctrl.h>

class Kvx_Database;

class UI_ObjectCustom : public wxDialog {
public:
    enum : int { Id_Add_Object = 1000, Id_Close = 1001 };

    // Throws std::runtime_error "Database object is null" without a
    // catalogue connection; the connection stays the caller's.
    explicit UI_ObjectCustom(Kvx_Database* database);

    wxTextCtrl* id_field = nullptr;
    wxTextCtrl* name_field = nullptr;
    wxTextCtrl* magnitude_field = nullptr;
    wxTextCtrl* type_field = nullptr;
    wxTextCtrl* ra_field = nullptr;
    wxTextCtrl* dec_field = nullptr;

private:
    void Build_UI();
    void Bind_Events();
    // Sizes the dialog from its content, no smaller than its minimum width
    // and no shorter than its content.
    void Fit_To_Content();
    void Add_Object(wxCommandEvent& event);
    void On_Cancel(wxCommandEvent& event);
    void On_Close(wxCloseEvent& event);
    void End();

    Kvx_Database* database_;
    wxFont font_;
};
