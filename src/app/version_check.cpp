/*
 * Runs the whole update check from the dialog's constructor: a blocking libcurl request fills a
 * short string, the string is validated and compared with the running version, and the controls
 * are built only when the release is newer. Results travel up as return values and exceptions to
 * Compare_Versions, which turns them into a message that a start-up check then drops. The
 * constructor returns only after the modal loop has ended. The caller's two flags are reached
 * through stored pointers and carry the user's choices back, so both must outlive the dialog.
 */
#include "app/version_check.h"

#include <cctype>
#include <curl/curl.h>
#include <memory>
#include <stdexcept>
#include <vector>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "app/app_images.h"
#include "app/app_message.h"
#include "app/system_info.h"
#include "core/control_sizes.h"
#include "core/log.h"
#include "core/paths.h"

namespace {

// The event table and Build_UI share these ids; a control built with a different id would no
// longer reach its handler.
constexpr int Id_Ok = 10000;
constexpr int Id_Download_Link = 10001;
const char Message_Caption[] = "Version Check";

// Yields one part more than there are dots, empty parts included: "1.31.0" gives "1", "31" and
// "0", while "1." gives "1" and an empty part. An empty part makes std::stoi throw in
// Compare_Version_Parts.
std::vector<std::string> Split_Parts(const std::string& text) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) return parts;
        start = dot + 1;
    }
}

// An accepted reply may still end in a line break, which would otherwise split the log line and
// the dialog's label.
std::string Without_Line_Breaks(std::string text) {
    std::string kept;
    for (char c : text) {
        if (c != '\n' && c != '\r') kept += c;
    }
    return kept;
}

// True when the address asks for plain http on this computer's loopback
// address, the only place an unencrypted answer is taken from.
bool Is_Loopback_Http(const std::string& address) {
    // The library's URL parser picks out the host, so a loopback name elsewhere in the address,
    // such as before an "@", does not count. An address that cannot be parsed gives false, which
    // leaves https only.
    CURLU* url = curl_url();
    if (url == nullptr) return false;
    bool loopback = false;
    if (curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            const std::string h = host;
            loopback = std::string(scheme) == "http" &&
                       (h == "127.0.0.1" || h == "localhost" || h == "[::1]");
        }
        // Both pointers start as null and curl_free accepts null, so this also covers a failure
        // after only the scheme was obtained.
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(url);
    return loopback;
}

struct Curl_Handle_Deleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

wxBitmap Logo_Bitmap() {
    // wxImage decodes PNG only when a handler for it is registered, and the test avoids adding a
    // second one. wxImage owns the handler afterwards, so it is not deleted here.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    // Holds back wxWidgets' log messages until the function returns; a logo that fails to decode
    // just gives an empty bitmap.
    wxLogNull quiet;
    wxMemoryInputStream stream(Version_Logo_Png, Version_Logo_Png_Size);
    wxImage image(stream, wxBITMAP_TYPE_PNG);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

}  // namespace

bool Is_Dotted_Version(const std::string& reply) {
    std::string body = reply;
    // The order matters: "\n" goes first, then "\r", so "1.31\r\n" becomes "1.31". A second line
    // break stays and fails the digit test below.
    if (!body.empty() && body.back() == '\n') body.pop_back();
    if (!body.empty() && body.back() == '\r') body.pop_back();
    if (body.empty()) return false;
    // True while the last character was a digit. A dot needs it and clears it, which turns away
    // ".5", "1..2" and, through the final return, "1.".
    bool digit_before = false;
    for (char c : body) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digit_before = true;
        } else if (c == '.' && digit_before) {
            digit_before = false;
        } else {
            return false;
        }
    }
    return digit_before;
}

Version_Outcome Compare_Version_Parts(const std::string& reply, const std::string& running) {
    // Checked up front because std::stoi alone would read "12abc" as 12. The exception has the
    // type std::stoi itself throws, so one handler in Compare_Versions covers both.
    if (!Is_Dotted_Version(reply)) throw std::invalid_argument("stoi");
    const std::vector<std::string> release_parts = Split_Parts(reply);
    const std::vector<std::string> running_parts = Split_Parts(running);
    for (std::size_t i = 0; i < release_parts.size() && i < running_parts.size(); ++i) {
        // Parts compare as numbers, not text: running 1.9 against release 1.10 comes to 9 < 10, a
        // newer release. std::stoi stops at a line break left in the last part, and throws
        // std::out_of_range for a part too large for int.
        const int r = std::stoi(release_parts[i]);
        const int v = std::stoi(running_parts[i]);
        if (v > r) return Version_Outcome::Running_Higher;
        if (v < r) return Version_Outcome::Newer_Release;
    }
    // The shared parts are equal here, so the longer number counts as higher: release 1.31.0 is
    // newer than running 1.31.
    if (release_parts.size() > running_parts.size()) return Version_Outcome::Newer_Release;
    if (release_parts.size() < running_parts.size()) return Version_Outcome::Running_Higher;
    return Version_Outcome::Same_Version;
}

std::size_t Curl_Write_To_String(char* data, std::size_t size, std::size_t count, void* text) {
    auto* reply = static_cast<std::string*>(text);
    const std::size_t bytes = size * count;
    // The body may arrive in several pieces, so the limit applies to the total: with 15 bytes
    // held, 5 more fit, but 6 return 0 and libcurl stops with a write error.
    if (reply->size() + bytes > Version_Reply_Limit) return 0;
    reply->append(data, bytes);
    return bytes;
}

Version_Fetch Fetch_Release_Version(const Version_Check_Settings& settings) {
    Version_Fetch result;
    std::unique_ptr<CURL, Curl_Handle_Deleter> curl(curl_easy_init());
    if (!curl) {
        result.handle_failed = true;
        return result;
    }
    const std::string address = Version_File_Address(settings.server);
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    // An http address for any other host fails as an unsupported protocol instead of being
    // requested unencrypted.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, Is_Loopback_Http(address) ? "http,https" : "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
    // Keeps libcurl from using signals for its timeouts, which could disturb other threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Makes a status of 400 or above fail the transfer; others, such as an unfollowed 301, are
    // caught by the status test after it.
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    // Turns down a body whose announced length is too large; Curl_Write_To_String keeps the limit
    // when no length is announced.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE, static_cast<long>(Version_Reply_Limit));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, settings.connect_timeout_ms);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, settings.total_timeout_ms);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Curl_Write_To_String);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &result.reply);
    CURLcode code = curl_easy_perform(h);
    long status = 0;
    if (code == CURLE_OK && curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
        status != 200) {
        // Only the file itself counts, not the body of a redirect or other answer.
        code = CURLE_HTTP_RETURNED_ERROR;
    }
    if (code == CURLE_OK) {
        result.ok = true;
    } else {
        result.error = curl_easy_strerror(code);
        // Drops any part that arrived before the failure, so reply holds text only when ok is
        // true.
        result.reply.clear();
    }
    return result;
}

wxBEGIN_EVENT_TABLE(Version_Check, wxDialog)
    EVT_CLOSE(Version_Check::On_Close)
    EVT_BUTTON(Id_Ok, Version_Check::On_Ok)
    EVT_HYPERLINK(Id_Download_Link, Version_Check::On_Download_Link)
wxEND_EVENT_TABLE()

Version_Check::Version_Check(const wxString& title, bool* setting, bool* exit_flag, bool manual)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      setting_(setting),
      exit_flag_(exit_flag),
      manual_(manual) {
    // A check the user asked for runs even with the setting off. Returning here leaves the dialog
    // without controls and auto_check_ null.
    if (!*setting_ && !manual_) {
        Log_Line("[VERSION_CHECK] Disabled", 37);
        return;
    }
    if (Check_For_Update(manual_)) {
        // Build_UI uses these fonts, and auto_check_ exists only once it has run, so fonts,
        // controls, box value and ShowModal must keep this order.
        Set_App_Font(font_8_, 8, Font_Family_Default, false);
        Set_App_Font(font_9_, 9, Font_Family_Default, false);
        Set_App_Font(font_12_, 12, Font_Family_Default, false);
        Set_App_Font(font_fixed_, 8, Font_Family_Teletype, false);
        Build_UI();
        auto_check_->SetValue(*setting_);
        ShowModal();
    }
}

void Version_Check::Show_Result(const wxString& message, bool manual) {
    if (manual) Show_Plain_Message(this, Message_Caption, message);
}

bool Version_Check::Check_For_Update(bool manual) {
    // This text remains when libcurl gave no handle, since there is then no transfer error to
    // quote.
    wxString message = "Unknown Error";
    const Version_Fetch fetch = Fetch_Release_Version(Current_Version_Check_Settings());
    if (fetch.ok) return Compare_Versions(fetch.reply, manual);
    if (!fetch.handle_failed) {
        message = "ERROR: " + fetch.error +
                  "\n\nMake sure that you are connected to the Internet before running this "
                  "function.";
        Log_Line("[VERSION_CHECK] Error " + fetch.error, 31);
    }
    Show_Result(message, manual);
    return false;
}

bool Version_Check::Compare_Versions(const std::string& reply, bool manual) {
    system_info info;
    // Kept in the member because Build_UI shows it later.
    running_version_ = info.Get_Version();
    wxString message;
    try {
        switch (Compare_Version_Parts(reply, running_version_)) {
        case Version_Outcome::Newer_Release:
            new_version_ = Without_Line_Breaks(reply);
            Log_Line("[VERSION_CONTROL] New Version available, new version is " + new_version_, 37);
            return true;
        case Version_Outcome::Running_Higher:
            message =
                "This version of Korvinex Vuvadur has a higher version number than the current "
                "release.\n\nThis usually means that you have been sent a debugging, test or a "
                "pre-release version of Korvinex.";
            Log_Line("[VERSION_CONTROL] Current version is higher then the release, release "
                     "version is " + Without_Line_Breaks(reply),
                     37);
            break;
        case Version_Outcome::Same_Version:
            message = "You are using the latest version of Korvinex Vuvadur.";
            Log_Line("[VERSION_CONTROL] No new version available", 37);
            break;
        }
    } catch (const std::invalid_argument&) {
        message = "ERROR: Version Parse Error";
    } catch (const std::out_of_range&) {
        message = "ERROR: Version Parse Error";
    } catch (const std::exception& e) {
        message = wxString("ERROR: ") + e.what();
    } catch (...) {
        message = "ERROR: Version Parse Error";
    }
    // The "ERROR: " prefix alone separates failures from the normal outcomes, so a new error
    // message must begin with it to get this hint.
    if (message.StartsWith("ERROR: ")) {
        message += "\n\nAn error occurred while checking for a new version of Korvinex. Run in "
                   "debugging mode for further information.";
    }
    Show_Result(message, manual);
    return false;
}

void Version_Check::Build_UI() {
    // The controls have the dialog as parent and are deleted with it; SetSizerAndFit hands it the
    // sizers too.
    auto* main_sizer = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY, Logo_Bitmap()), 0, wxALL, 5);

    auto* texts = new wxBoxSizer(wxVERTICAL);
    auto* heading = new wxStaticText(this, wxID_ANY, "New Version Available");
    heading->SetFont(font_12_);
    texts->Add(heading, 0, wxALL, 5);
    // The padded labels and the fixed-width font line up the two version numbers.
    auto* current = new wxStaticText(this, wxID_ANY, "Current Version : " + running_version_);
    current->SetFont(font_fixed_);
    texts->Add(current, 0, wxLEFT | wxRIGHT | wxTOP, 5);
    auto* release = new wxStaticText(this, wxID_ANY, "New Version     : " + new_version_);
    release->SetFont(font_fixed_);
    texts->Add(release, 0, wxLEFT | wxRIGHT | wxTOP, 5);
    texts->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 5);
    auto* link = new wxHyperlinkCtrl(this, Id_Download_Link, "Download Link",
                                     Current_Version_Check_Settings().download_page);
    link->SetFont(font_9_);
    texts->Add(link, 0, wxALL, 5);
    texts->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 5);
    auto_check_ = new wxCheckBox(this, wxID_ANY, "Auto check at startup");
    auto_check_->SetFont(font_8_);
    texts->Add(auto_check_, 0, wxALL, 5);
    row->Add(texts, 1, wxEXPAND | wxALL, 5);

    main_sizer->Add(row, 1, wxEXPAND);
    auto* ok = new wxButton(this, Id_Ok, "OK");
    ok->SetFont(font_9_);
    main_sizer->Add(ok, 0, wxEXPAND | wxALL, 5);
    Update_Control_Sizes(this);
    SetSizerAndFit(main_sizer);
}

// Ends the modal loop without writing *setting_, so a change to the box is discarded. EndModal is
// valid only while the dialog is modal, hence the test.
void Version_Check::On_Close(wxCloseEvent&) {
    if (IsModal()) EndModal(0);
}

// The only place where the box is written back to the caller's setting.
void Version_Check::On_Ok(wxCommandEvent&) {
    if (auto_check_ != nullptr) *setting_ = auto_check_->GetValue();
    if (IsModal()) EndModal(0);
}

// From a start-up check, the link raises the caller's exit flag and closes the dialog; from a
// manual check, it clears the flag and leaves the dialog open.
void Version_Check::On_Download_Link(wxHyperlinkEvent& event) {
    if (!manual_) {
        *exit_flag_ = true;
        if (IsModal()) EndModal(0);
    } else {
        *exit_flag_ = false;
    }
    // The link's own handling opens the page in the web browser.
    event.Skip();
}
