/*
 * Shows the donation appeal and hands its link to the desktop's opener program. A click runs
 * On_Link, which passes the current address to Open_Web_Page; that checks the address, looks for
 * xdg-open in PATH and starts it without waiting. Failures up to the start come back as a reason
 * and are shown by the dialog, while a failure of the running opener is reported later by the
 * request object, which may outlive the dialog. The address and the count of running requests are
 * shared by the whole program.
 */
#include "ui/options/donation_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/process.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "core/control_sizes.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/screen_fit.h"
#include "core/yq_widgets.h"

namespace {

// A function-local static is built on first use, so the address is ready even for a caller that
// runs during static initialisation.
std::string& Address() {
    static std::string address = "https://www.korvinex.example/donate";
    return address;
}

// The first executable regular file of that name in a folder of PATH.
std::string Find_Program(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::string();
    std::string folders = path;
    std::size_t start = 0;
    // For "/usr/bin::/bin" the passes give "/usr/bin", then an empty entry that is skipped, then
    // "/bin". The last find returns npos, which min turns into the length 14; start becomes 15 and
    // the loop ends.
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/') continue;  // only absolute folders
        const std::string candidate = folder + "/" + name;
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

wxString No_Browser_Text(const std::string& address, const std::string& reason) {
    return "No web browser could be opened for the donation page (" + wxString::FromUTF8(reason) +
           ").\n\nTo visit it, right click the link, choose copy and paste the address into your browser:\n\n" +
           wxString::FromUTF8(address);
}

int requests_running = 0;  // user-interface thread only

// Waits for the desktop's opener and reports when it could not show the page.
class Browser_Request : public wxProcess {
public:
    // The count follows the object's lifetime, so it is right both when the opener ends and when
    // it never started.
    explicit Browser_Request(std::string address) : address_(std::move(address)) { ++requests_running; }
    ~Browser_Request() override { --requests_running; }
    void OnTerminate(int, int status) override {
        if (status != 0) {
            Log_Line_Value("[DONATE] The web browser could not be opened, status ", status, 31);
            // The box has no parent because the dialog may be gone by the time the opener ends.
            wxMessageDialog box(nullptr, No_Browser_Text(address_, "the desktop could not start one"), "Warning",
                                wxOK | wxICON_WARNING);
            box.ShowModal();
        }
        // Overriding OnTerminate makes the object responsible for its own deletion. As this comes
        // after the box, a failed request still counts as running while its message is open.
        delete this;
    }

private:
    std::string address_;
};

}  // namespace

const std::string& Donation_Page_Address() { return Address(); }

int Web_Page_Requests_Running() { return requests_running; }

// The address is stored unchecked; Open_Web_Page refuses one without the https prefix when it is
// asked to open it.
void Set_Donation_Page_Address(const std::string& address) { Address() = address; }

bool Open_Web_Page(const std::string& address, std::string& problem) {
    if (address.rfind("https://", 0) != 0) {
        problem = "the address is not a secure web address";
        return false;
    }
    const std::string opener = Find_Program("xdg-open");
    if (opener.empty()) {
        problem = "the program \"xdg-open\" was not found";
        return false;
    }
    // The address is the one argument: no shell sees it.
    const char* const argv[] = {opener.c_str(), address.c_str(), nullptr};
    auto* request = new Browser_Request(address);
    // The array borrows its pointers from opener and address, which both outlive this call. An
    // asynchronous start returns the process id, so zero or less means that no process will report
    // back; the request is then deleted here, which also lowers the count.
    if (wxExecute(argv, wxEXEC_ASYNC, request) <= 0) {
        delete request;
        problem = "\"xdg-open\" could not be started";
        return false;
    }
    return true;
}

// clang-format off
wxBEGIN_EVENT_TABLE(UI__Options_Donation, wxDialog)
    EVT_CLOSE(UI__Options_Donation::Close)
    EVT_BUTTON(UI__Options_Donation::Id_Ok, UI__Options_Donation::On_Ok)
    EVT_HYPERLINK(UI__Options_Donation::Id_Link, UI__Options_Donation::On_Link)
wxEND_EVENT_TABLE()
// clang-format on

UI__Options_Donation::UI__Options_Donation(const wxString& title)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxDIALOG_NO_PARENT) {
    // The fonts must be set before Build_Layout, which gives them to the controls.
    Set_App_Font(body_font, 9, Font_Family_Default, false);
    Set_App_Font(text_font, 9, Font_Family_Default, true);
    Build_Layout();
}

void UI__Options_Donation::Build_Layout() {
    auto* main_sizer = new wxBoxSizer(wxVERTICAL);
    // The text scrolls on a screen too small for it; OK stays in view.
    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    wxWindow* panel = Make_Scroll_Panel(this, panel_sizer);
    auto* rows = new wxBoxSizer(wxVERTICAL);
    const char* const lines[] = {
        "If you find this software to be useful to you, please consider making a donation according to your means "
        "to help me continue to put in long hours, supporting and developing the software.",
        "Some software developers call this coffee money in that, a donation of about 5 GBP is about the same as "
        "buying me a couple of cups of coffee. I think that this method is much better than requiring a user to buy "
        "a licence in order to have all of the features of the software.",
        "Whatever you decide to do, I hope that you enjoy using the software under whatever operating system you "
        "prefer.",
        "If you would like to donate, please click on the following link. If your web browser does not open then "
        "right click the link and then choose copy. Note, if your browser is currently open then this link will "
        "open in the active browser session."};
    for (int i = 0; i < 4; ++i) {
        auto* label = new yqStaticText(panel, wxID_ANY, lines[i], 1);
        label->Set_Label_Font(text_font);
        label->Wrap(350);
        rows->Add(label, 0, i < 3 ? wxBOTTOM : 0, 10);
    }
    // The control takes its copy of the address now, and its context menu copies that one, while
    // On_Link asks for the address again at the click. Set the address before making the dialog to
    // keep the two the same.
    auto* link = new wxHyperlinkCtrl(panel, Id_Link, Link_Text, wxString::FromUTF8(Donation_Page_Address()),
                                     wxDefaultPosition, wxDefaultSize,
                                     wxHL_CONTEXTMENU | wxHL_ALIGN_LEFT | wxNO_BORDER);
    link->SetFont(body_font);
    rows->Add(link, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 10);
    panel_sizer->Add(rows, 1, wxEXPAND | wxALL, 8);
    main_sizer->Add(panel, 1, wxEXPAND | wxALL, 5);

    ok_button = new wxButton(this, Id_Ok, "OK");
    ok_button->SetFont(body_font);
    ok_button->SetMinSize(wxSize(-1, Standard_Row_Height()));
    ok_button->SetMaxSize(wxSize(-1, Standard_Row_Height()));
    ok_button->SetDefault();
    main_sizer->Add(ok_button, 0, wxEXPAND | wxALL, 8);

    SetSizer(main_sizer);
    // The size depends on the sizer and its contents, and centring depends on the final size, so
    // these steps come last and in this order.
    Fit_Client_Area(this);
    Centre(wxBOTH);
}

void UI__Options_Donation::On_Link(wxHyperlinkEvent&) {
    // Only a click opens the page, and only through the desktop.
    std::string problem;
    // The event is handled without Skip, which keeps the link control from launching a browser by
    // its own default.
    if (Open_Web_Page(Donation_Page_Address(), problem)) return;
    Log_Line("[DONATE] The web browser could not be opened: " + problem, 31);
    wxMessageDialog box(this, No_Browser_Text(Donation_Page_Address(), problem), "Warning", wxOK | wxICON_WARNING);
    box.ShowModal();
}

void UI__Options_Donation::On_Ok(wxCommandEvent&) { Close_Dialog(); }

void UI__Options_Donation::Close(wxCloseEvent&) { Close_Dialog(); }

void UI__Options_Donation::Close_Dialog() {
    // EndModal is valid only during a modal run, hence the test. Destroy delays the deletion to
    // idle time, so this handler can still return through the living object.
    if (IsModal()) EndModal(0);
    Destroy();
}
