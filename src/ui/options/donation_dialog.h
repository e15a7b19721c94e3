#pragma once
// UI__Options_Donation: "Donate", a short appeal for donations with a link to
// the donation page. Clicking the link asks the desktop to open the page in
// the user's web browser ("xdg-open" with the address as its one argument);
// the program itself fetches nothing. When no browser can be started the
// user is told, with the address to copy (the link's context menu copies
// it). The dialog reads and writes no record and posts no event.
//
// The opener makes the dialog on the heap and runs it modally; every closing
// path ends the modal run with 0 and destroys the dialog, so the opener never
// deletes it. User-interface thread only.

#include <string>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/hyperlink.h>

// The donation page the link opens: an https address. A placeholder until
// the project has a page of its own.
const std::string& Donation_Page_Address();
void Set_Donation_Page_Address(const std::string& address);

// Asks the desktop to show the page in the web browser, without waiting for
// it. False, with the reason in problem, when no browser could be asked;
// a browser that fails later is reported by a message box of its own.
bool Open_Web_Page(const std::string& address, std::string& problem);
// Requests handed to the desktop whose opener has not ended yet.
int Web_Page_Requests_Running();

class UI__Options_Donation : public wxDialog {
public:
    explicit UI__Options_Donation(const wxString& title);
    ~UI__Options_Donation() override = default;

    enum { Id_Ok = 10000, Id_Link = 10002 };

    static constexpr const char* Link_Text = "Click to Donate with Paypal or Debit / Credit Card";

private:
    void Build_Layout();
    void Close(wxCloseEvent& event);
    void On_Ok(wxCommandEvent& event);
    void On_Link(wxHyperlinkEvent& event);
    void Close_Dialog();

    wxButton* ok_button = nullptr;
    wxFont body_font;
    wxFont text_font;

    wxDECLARE_EVENT_TABLE();

public:
    using wxDialog::Close;
};
