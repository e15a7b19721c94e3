#pragma once
// Where things live (settings folder, default save folder, installed fonts),
// the application font at the user's chosen size, the validators of number
// and exposure entries, and the connection-monitor advice boxes. The path
// functions only build names: they create no folders and write no files.

#include <string>
#include <wx/font.h>
#include <wx/string.h>
#include <wx/valtext.h>

// Added to the point size of every font made by Set_App_Font; read once at
// start-up from "General.font_size" (0 Small, 1 Medium, 2 Large, 3 Largest).
extern int Font_Size_Addition;

// The user's home folder as the toolkit reports it (its user configuration
// folder), without a trailing "/".
std::string Home_Folder();

// The folder of the running executable: its path up to, not including, the
// last "/".
std::string Executable_Folder();

// Makes Executable_Folder answer the given folder instead of the running
// executable's (for tests and tools that run outside the installed tree);
// an empty text goes back to the executable's own folder.
void Override_Executable_Folder(const std::string& folder);

// Home folder followed by "/.Korvinex/".
std::string Config_Dir();

// Home folder, "/.Korvinex/", the name and ".conf" when asked. Logs the home folder.
wxString Config_File_Path(const wxString& name, bool with_extension);

// Home folder followed by "/Korvinex_DATA": the save folder of a first run. Logs it.
std::string Default_Data_Dir();

// The font of the text drawn on the preview: executable folder followed by
// "/../share/Ubuntu-R.ttf".
std::string App_Font_Path();

// The application face's file: executable folder followed by
// "/../share/NotoSans-Regular.ttf".
std::string App_Face_File_Path();

// Font families as the callers pass them.
constexpr int Font_Family_Default = 70;
constexpr int Font_Family_Teletype = 75;

// Replaces the font with one of size + Font_Size_Addition points: teletype
// for family 75, else the default family, with the installed application face
// when asked (registered once per process; one warning per process when the
// face cannot be used).
void Set_App_Font(wxFont& font, int size, int family, bool app_face);

// The height of a row of controls (buttons, choices, fields, check boxes):
// 28 pixels at the default font size, and taller by as much as the chosen
// font size makes a line of text taller, so that every text shows whole.
int Standard_Row_Height();

// Applies a private font face to default-family fonts. Registers its file the
// first time it is asked for the face and warns once when the face cannot be
// set. Set_App_Font uses one for the whole process.
class App_Font_Face {
public:
    App_Font_Face(std::string file, wxString face_name);

    // Steps after the plain font was made: registers the file (once), sets
    // the face, and falls back to the plain default-family font of the given
    // point size when the face cannot be set.
    void Apply(wxFont& font, int point_size);

    bool Registration_Tried() const { return registration_tried_; }
    bool Registered() const { return registered_; }
    bool Warning_Shown() const { return warning_shown_; }

private:
    std::string file_;
    wxString face_name_;
    bool registration_tried_ = false;
    bool registered_ = false;
    bool warning_shown_ = false;
};

// A field that takes only the given characters as they are typed.
wxTextValidator Include_List_Validator(const wxString& chars);

// A field that takes every character but the given ones as they are typed.
wxTextValidator Exclude_List_Validator(const wxString& chars);

// Typed exposure times (30ms, 10s, 2m, 500us): digits and the letters s, m and u.
wxTextValidator Time_Entry_Validator();

// Digits, and the point and the minus sign when decimals are allowed.
wxTextValidator Numeric_Entry_Validator(bool decimals_allowed);

// Advises about the connection monitor for the connected camera's monitor
// class (3 not supported, 4 not recommended by the camera's library, 5 slow
// processor). Returns true to keep the monitor.
bool Connection_Monitor_Advice(int monitor_class);
