#pragma once
// UI_Options_FITS: "FITS Metadata", what goes into the header of the FITS
// files the program writes: fourteen standard rows (observer, site,
// instrument, pixel size, telescope, optics, object and its position,
// filter, comment) on the Main page and 32 rows of the user's own keywords
// on four Custom pages, with the FITS file extension and whether a colour
// frame becomes one file or three. OK rebuilds the settings' FITS rows from
// the fields (an empty field is stored as "Not Set"); Cancel and the close
// box store nothing. The dialog writes no file: its opener or the program's
// exit writes the metadata files. Keywords are kept as typed; the FITS
// writer leaves out, and logs, a keyword that FITS does not allow.
//
// The opener makes the dialog on the heap and runs it modally; every closing
// path ends the modal run with 0 and destroys the dialog, so the opener never
// deletes it. User-interface thread only.

#include <array>
#include <vector>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

struct Capture_Settings;

class UI_Options_FITS : public wxDialog {
public:
    UI_Options_FITS(const wxString& title, Capture_Settings* settings);
    ~UI_Options_FITS() override = default;

    enum {
        Id_Ok = 10000,
        Id_Cancel = 10001,
        Id_Page_Main = 10002,  // then Custom 1 to Custom 4: 10003 to 10006
    };

    static constexpr int Main_Rows = 14;
    static constexpr int Custom_Rows = 32;
    static constexpr int Pages = 5;
    static constexpr const char* Not_Set = "Not Set";

    // Window names: the extension and colour choices; the fields carry their
    // row number after the prefix (main rows from 0, custom rows from 1).
    static constexpr const char* Extension_Name = "fits_extension";
    static constexpr const char* Colour_Name = "fits_colour";
    static constexpr const char* Value_Prefix = "fits_value_";
    static constexpr const char* Custom_Keyword_Prefix = "fits_keyword_";
    static constexpr const char* Custom_Value_Prefix = "fits_custom_value_";

    // Copies the fields into the settings; false, with the dialog left open,
    // when something could not be stored (the user has been told).
    bool Accept();

    // The page shown (0 Main, 1 to 4 the custom pages).
    int Shown_Page() const { return shown_page; }

private:
    void Build();
    void Build_Output_Options(wxSizer* sizer);
    wxPanel* Build_Main_Page();
    wxPanel* Build_Custom_Page();
    void Load_Values();
    void Show_Page(int page);
    void Close_Dialog();

    void On_Close(wxCloseEvent& event);
    void On_Cancel(wxCommandEvent& event);
    void On_Ok(wxCommandEvent& event);
    void On_Page_Select(wxCommandEvent& event);

    Capture_Settings* settings;
    wxFont font;
    int field_width = 220;
    int next_main_row = 0;
    int custom_rows_made = 0;
    int shown_page = 0;
    wxBoxSizer* main_sizer = nullptr;
    wxChoice* extension_choice = nullptr;
    wxChoice* colour_choice = nullptr;
    wxCheckBox* auto_filter_check = nullptr;
    std::array<wxPanel*, Pages> pages{};
    std::vector<wxTextCtrl*> main_fields;
    std::vector<wxTextCtrl*> custom_keyword_fields;
    std::vector<wxTextCtrl*> custom_value_fields;
    std::vector<wxString> main_labels;  // for messages, by row
    wxButton* ok_button = nullptr;
    wxButton* cancel_button = nullptr;

    wxDECLARE_EVENT_TABLE();
};
