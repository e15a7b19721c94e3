#pragma once
// The System Information dialog: the build and the system the program runs
// on, the versions of the libraries built into the program and those the
// camera makers' libraries report, as label and value rows in three framed
// panels. Every value is read afresh when the dialog is built. Modal; it
// destroys itself when it is closed.

#include <string>
#include <vector>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/sizer.h>

#include "app/system_info.h"

// The minimum width of the labels for a font size addition: 110, or
// 135 + 5 x the addition for 1, 2 and 3.
int About_System_Label_Width(int font_size_addition);

class UI__AboutSystem_Dialog : public wxDialog {
public:
    explicit UI__AboutSystem_Dialog(const wxString& title);
    ~UI__AboutSystem_Dialog() override;

    wxFont text_font;

private:
    struct Row {
        std::string label;
        std::string value;
    };
    void Build_UI();
    void Build_System_Panel(wxBoxSizer* column, system_info& info);
    void Build_Library_Panel(wxBoxSizer* column, system_info& info);
    void Build_Camera_Library_Panel(wxBoxSizer* column, system_info& info);
    void Add_Panel(wxBoxSizer* column, const std::vector<Row>& rows, int top_gap);
    void Add_OK_Button(wxBoxSizer* main_sizer);
    void On_Close(wxCloseEvent& event);
    void On_OK(wxCommandEvent& event);
    void Finish();

    int label_width_ = 110;
    wxButton* ok_button_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};
