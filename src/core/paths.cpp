/*
 * Works out the program's folders and files, and supplies fonts, row heights, entry filters and
 * the connection monitor prompts. Paths start from the home folder or the executable's folder, and
 * an override of the latter also moves the font paths. Font_Size_Addition feeds both the fonts and
 * the row height, so it has to be set before either is requested. The application face is set up
 * on first use and keeps the file path it was given then, so a folder override must come earlier
 * to affect it.
 */
#include "core/paths.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <wx/dcscreen.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include "core/log.h"

// Points added to each size passed to Set_App_Font. A negative value shrinks those fonts but
// leaves the standard row height at its default.
int Font_Size_Addition = 0;

namespace {

// Toolkit and byte strings convert with the locale's multibyte conversion;
// a text the locale cannot take falls back to UTF-8 rather than vanishing.
std::string To_Bytes(const wxString& text) {
    const wxScopedCharBuffer bytes = text.mb_str(wxConvLibc);
    // Zero bytes count as success only for an empty text; from any other text they mean that the
    // conversion failed.
    if (bytes.data() != nullptr && (bytes.length() > 0 || text.empty())) {
        return std::string(bytes.data(), bytes.length());
    }
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

wxString From_Bytes(const std::string& bytes) {
    wxString text(bytes.c_str(), wxConvLibc);
    if (text.empty() && !bytes.empty()) text = wxString::FromUTF8(bytes.c_str());
    return text;
}

std::mutex& Override_Mutex() {
    static std::mutex m;
    return m;
}

// Returns a reference to the shared string, so callers hold Override_Mutex for as long as they use
// it.
std::string& Executable_Folder_Override() {
    static std::string folder;
    return folder;
}

}  // namespace

// Trailing slashes are removed because callers append parts that begin with one: "/home/u/"
// becomes "/home/u", and the data folder "/home/u/Korvinex_DATA".
std::string Home_Folder() {
    std::string home = To_Bytes(wxStandardPaths::Get().GetUserConfigDir());
    while (!home.empty() && home.back() == '/') home.pop_back();
    return home;
}

std::string Executable_Folder() {
    {
        std::lock_guard<std::mutex> hold(Override_Mutex());
        // An empty override counts as none. The string is copied while the lock is held, so a
        // later override cannot change what the caller received.
        if (!Executable_Folder_Override().empty()) return Executable_Folder_Override();
    }
    const std::string path = To_Bytes(wxStandardPaths::Get().GetExecutablePath());
    const std::string::size_type slash = path.rfind('/');
    // "/opt/k/bin/app" gives "/opt/k/bin", without a trailing slash; a path with no slash is
    // returned whole.
    return slash == std::string::npos ? path : path.substr(0, slash);
}

void Override_Executable_Folder(const std::string& folder) {
    std::lock_guard<std::mutex> hold(Override_Mutex());
    Executable_Folder_Override() = folder;
}

std::string Config_Dir() { return Home_Folder() + "/.Korvinex/"; }

// With the extension, the name "main" gives "/.Korvinex/main.conf" after the home folder. The name
// stays a wxString throughout, so only the home part passes through bytes.
wxString Config_File_Path(const wxString& name, bool with_extension) {
    wxString tail = "/.Korvinex/" + name;
    if (with_extension) tail += ".conf";
    const std::string home = Home_Folder();
    Log_Line("[HELPER] System config path is: " + home, 37);
    return From_Bytes(home) + tail;
}

// Only composes the name; the folder is not created here.
std::string Default_Data_Dir() {
    const std::string dir = Home_Folder() + "/Korvinex_DATA";
    Log_Line("[HELPER] By default, data will be saved to: " + dir, 37);
    return dir;
}

std::string App_Font_Path() { return Executable_Folder() + "/../share/Ubuntu-R.ttf"; }

std::string App_Face_File_Path() {
    return Executable_Folder() + "/../share/NotoSans-Regular.ttf";
}

App_Font_Face::App_Font_Face(std::string file, wxString face_name)
    : file_(std::move(file)), face_name_(std::move(face_name)) {}

void App_Font_Face::Apply(wxFont& font, int point_size) {
    Log_Line("[HELPER] Font path is " + file_, 37);
    if (!registration_tried_) {
        // Marked before the attempt, so a failed registration is not repeated for each font made
        // later.
        registration_tried_ = true;
        registered_ = wxFont::AddPrivateFont(From_Bytes(file_));
        Log_Line(registered_ ? "[FONT] Application font loaded"
                             : "FONT: Error, unable to load the application font",
                 31);
    }
    // Tried even when registration failed, since the face may be installed on the system. It must
    // follow registration, which is what makes the private file's face selectable.
    if (font.SetFaceName(face_name_)) {
        Log_Line("[HELPER] Font face loaded: " + To_Bytes(font.GetFaceName()), 37);
        return;
    }
    if (!warning_shown_) {
        warning_shown_ = true;
        wxMessageBox(
            "The application has been unable to automatically load the default application "
            "font. This might happen if your Pango dependency is too old.\n\nTo fix this "
            "problem, copy the font from " +
                From_Bytes(file_) + " into $HOME/.local/share/fonts",
            "Warning", wxOK | wxICON_WARNING, nullptr);
    }
    // A failed SetFaceName leaves the font invalid, so it is rebuilt from the default family at
    // the same size. This happens on each failing call, while the warning appears once.
    font = wxFont(point_size, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL,
                  false, wxEmptyString, wxFONTENCODING_DEFAULT);
    Log_Line("[HELPER] Font face not loaded, UI might not render correctly.", 37);
}

// A size of 8 with an addition of 2 makes a 10-point font. Teletype fonts return early and never
// take the application face, whatever app_face says.
void Set_App_Font(wxFont& font, int size, int family, bool app_face) {
    const int point_size = size + Font_Size_Addition;
    if (family == Font_Family_Teletype) {
        font = wxFont(point_size, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL,
                      false, wxEmptyString, wxFONTENCODING_DEFAULT);
        return;
    }
    font = wxFont(point_size, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL,
                  false, wxEmptyString, wxFONTENCODING_DEFAULT);
    if (!app_face) return;
    // Fonts are made on the user-interface thread only.
    static App_Font_Face face(App_Face_File_Path(), "Noto Sans");
    face.Apply(font, point_size);
}

int Standard_Row_Height() {
    constexpr int Default_Row_Height = 28;
    if (Font_Size_Addition <= 0) return Default_Row_Height;
    // Measured once per font size, on the user-interface thread.
    static int measured_for = 0;
    static int height = Default_Row_Height;
    // The addition is positive here, so the initial 0 never matches and the first call measures.
    // If "Ag" is 15 pixels high at 8 points and 21 at the enlarged size, the row becomes 28 + 6 =
    // 34.
    if (measured_for != Font_Size_Addition) {
        const auto line_height = [](int points) {
            wxScreenDC dc;
            dc.SetFont(wxFont(points, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
            return dc.GetTextExtent("Ag").GetHeight();
        };
        // The rows' fonts are 8 points before the addition.
        height = Default_Row_Height + std::max(0, line_height(8 + Font_Size_Addition) - line_height(8));
        measured_for = Font_Size_Addition;
    }
    return height;
}

wxTextValidator Include_List_Validator(const wxString& chars) {
    wxTextValidator validator(wxFILTER_INCLUDE_CHAR_LIST);
    validator.SetCharIncludes(chars);
    return validator;
}

wxTextValidator Exclude_List_Validator(const wxString& chars) {
    wxTextValidator validator(wxFILTER_EXCLUDE_CHAR_LIST);
    validator.SetCharExcludes(chars);
    return validator;
}

// Filters single characters, not their order: "5ms" passes but so does "m5s", so whoever reads the
// entry must still parse it.
wxTextValidator Time_Entry_Validator() { return Include_List_Validator("0123456789smSMuU"); }

// The minus sign comes with the decimals, so the plain form admits unsigned whole numbers only.
wxTextValidator Numeric_Entry_Validator(bool decimals_allowed) {
    return Include_List_Validator(decimals_allowed ? "0123456789.-" : "0123456789");
}

// Returns whether the monitor may be used. Class 3 is refused after a notice, 4 and 5 depend on
// the user, where anything but Yes counts as a refusal, and other classes pass without a box.
bool Connection_Monitor_Advice(int monitor_class) {
    switch (monitor_class) {
        case 3:
            wxMessageBox("The connection monitor is not supported for this class of camera.",
                         "Information", wxOK | wxICON_INFORMATION, nullptr);
            return false;
        case 4:
            return wxMessageBox(
                       "Due to an issue with the camera SDK, the connection monitor is not "
                       "currently recommended for the connected camera.\n\nThe connection "
                       "monitor can be used but it could cause a crash if Korvinex needs to "
                       "automatically reconnect the camera for any reason.\n\nDo you want to "
                       "use the Connection Monitor?",
                       "Information", wxYES_NO | wxICON_QUESTION, nullptr) == wxYES;
        case 5:
            return wxMessageBox(
                       "Due to the relatively slow CPU on the some ARM computers it is not "
                       "recommended to use the connection monitor for high megapixel cameras. "
                       "Any camera with a resolution greater than 3000 x 2000 can be considered "
                       "a high megapixel camera.\n\nIf you wish to use the connection monitor "
                       "then you should increase the timeouts. Timeouts can be changed in the "
                       "'Options' drop-down menus.\n\nDo you want to use the Connection "
                       "Monitor?",
                       "Information", wxYES_NO | wxICON_QUESTION, nullptr) == wxYES;
        default:
            return true;
    }
}
