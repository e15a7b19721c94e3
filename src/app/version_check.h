#pragma once
// The check for a newer release: fetches the release's version number from
// the version-check server, compares it part by part with the running version
// and, when the release is newer, shows both numbers with a download link and
// the "Auto check at startup" box. The start-up check is silent unless there
// is a newer release; a check the user asked for reports every outcome.

#include <cstddef>
#include <string>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/hyperlink.h>

#include "app/version_check_settings.h"

// The largest reply accepted, in bytes.
constexpr std::size_t Version_Reply_Limit = 20;

enum class Version_Outcome { Newer_Release, Same_Version, Running_Higher };

// A reply is a version number only when it is digits in groups joined by
// ".", ending there or in one line break.
bool Is_Dotted_Version(const std::string& reply);

// Compares the parts of the two dotted numbers (the first differing part
// decides, then the count of parts). Throws std::invalid_argument or
// std::out_of_range when the reply is not a dotted number of parts within
// 32 bits.
Version_Outcome Compare_Version_Parts(const std::string& reply, const std::string& running);

// The result of one request for the release version.
struct Version_Fetch {
    bool handle_failed = false;  // the library could not make a handle
    bool ok = false;
    std::string reply;           // the body, at most Version_Reply_Limit bytes
    std::string error;           // the library's text for a failed transfer
};

// Fetches "version_check_linux.html" from the server: https only (plain http
// for the loopback address alone), certificates checked, no redirects, the
// settings' time limits, and a transfer that fails as soon as the body grows
// beyond Version_Reply_Limit bytes.
Version_Fetch Fetch_Release_Version(const Version_Check_Settings& settings);

// The library's write callback: appends size x count bytes to the text (a
// std::string) and returns that count, or 0, which fails the transfer, when
// the text would grow beyond Version_Reply_Limit bytes.
std::size_t Curl_Write_To_String(char* data, std::size_t size, std::size_t count, void* text);

class Version_Check : public wxDialog {
public:
    // Runs the check at once (unless the start-up check is switched off) and
    // shows the dialog modally when a newer release exists. The caller
    // deletes the dialog afterwards.
    Version_Check(const wxString& title, bool* setting, bool* exit_flag, bool manual);

    // True only when a newer release was found; the dialog's texts are then set.
    bool Check_For_Update(bool manual);
    bool Compare_Versions(const std::string& reply, bool manual);
    void Build_UI();

    const std::string& Running_Version() const { return running_version_; }
    const std::string& New_Version() const { return new_version_; }

private:
    void On_Close(wxCloseEvent& event);
    void On_Ok(wxCommandEvent& event);
    void On_Download_Link(wxHyperlinkEvent& event);
    void Show_Result(const wxString& message, bool manual);

    bool* setting_;
    bool* exit_flag_;
    bool manual_;
    std::string running_version_;
    std::string new_version_;
    wxFont font_8_;
    wxFont font_9_;
    wxFont font_12_;
    wxFont font_fixed_;
    wxCheckBox* auto_check_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};
