#pragma once
// The About dialog: the program's picture, title, copyright, version, maker
// and build texts with an OK button, and a disclaimer below. Modal; it
// destroys itself when it is closed.

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/sizer.h>

class UI__AboutDialog : public wxDialog {
public:
    explicit UI__AboutDialog(const wxString& title);
    ~UI__AboutDialog() override;

private:
    void Build_Version_Panel(wxBoxSizer* main_sizer);
    void Build_Disclaimer_Panel(wxBoxSizer* main_sizer);
    void On_Close(wxCloseEvent& event);
    void On_OK(wxCommandEvent& event);
    void Finish();

    wxFont title_font_;
    wxFont copyright_font_;
    wxFont text_font_;
    wxFont disclaimer_font_;
    wxButton* ok_button_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// The fixed texts of the dialog.
extern const char About_Copyright_Text[];
extern const char About_Maker_Text[];
extern const char About_Disclaimer_Text_1[];
extern const char About_Disclaimer_Text_2[];
