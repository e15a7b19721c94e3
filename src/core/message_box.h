#pragma once
// The program's own modal message box, for one question at a time: plain
// notices, notices with a "Don't show again" check box, OK and Cancel, Yes and
// No, a one-line text question and the COLOUR / MONO / AUTO question. Notices
// that the user may switch off are guarded by Show_Again_Flags. User-interface
// thread only.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "core/records.h"  // Show_Again_Flags

enum YQ_MessageBox_Mode {
    YQ_MB_Notice = 0,               // OK
    YQ_MB_Notice_Dont_Show = 1,     // OK, "Don't show again"
    YQ_MB_Notice_Until_Restart = 2, // OK, "Don't show again (until restart)"
    YQ_MB_Ok_Cancel_Dont_Show = 3,  // OK, Cancel, "Don't show again"
    YQ_MB_Yes_No_Dont_Show = 4,     // Yes, No, "Don't show again"
    YQ_MB_Yes_No = 5,               // Yes, No
    YQ_MB_Text = 6,                 // a text entry, OK
    YQ_MB_Colour_Mode = 7,          // AUTO, COLOUR, MONO
};

// Button ids; the modal result is -1 after Cancel and 0 after any other.
enum {
    YQ_MB_Id_Ok = 10000,
    YQ_MB_Id_Cancel = 10001,
    YQ_MB_Id_Yes = 10002,
    YQ_MB_Id_No = 10003,
    YQ_MB_Id_Colour = 10004,
    YQ_MB_Id_Mono = 10005,
    YQ_MB_Id_Auto = 10006,
};

// Answers of YQ_MessageBox::Ask_Colour_Mode.
enum { YQ_Colour_Auto = 0, YQ_Colour_Mono = 1, YQ_Colour_Colour = 2 };

// The notices that Show_Again_Flags guard, by index.
enum Show_Again_Notice {
    Show_Again_Capture_Report = 0,  // end of a capture run (not stored)
    Show_Again_Zwo_Usb2 = 1,
    Show_Again_Qhy = 2,
    Show_Again_Dfk = 3,
    Show_Again_Roi_Nudge = 4,
    Show_Again_Save_Root = 5,
    Show_Again_High_Megapixel = 6,
    Show_Again_Rgb24 = 7,
    Show_Again_Undebayered = 8,
    Show_Again_Dslr_Manual = 9,
    Show_Again_Uvc_Monitor = 10,
    Show_Again_Pi_Camera = 11,
    Show_Again_Deprecated = 12,
    Show_Again_Cpu_Extensions = 13,
};

class YQ_MessageBox : public wxDialog {
public:
    // Builds the dialog and its fonts; nothing is laid out until a show
    // function runs. Construct, call one show function once, read, destroy:
    // the box never destroys itself, so keep it as a local object (or delete
    // it) once the answer has been read.
    explicit YQ_MessageBox(wxWindow* parent);
    ~YQ_MessageBox() override = default;

    // Modes 0 to 3 (mode 3 needs a cancel flag, which Cancel sets). Returns
    // the state of the check box when the dialog ended; false without one.
    bool Show_Message(const wxString& caption, const wxString& message, YQ_MessageBox_Mode mode,
                      bool* cancel_flag = nullptr);
    // Modes 4 and 5: writes true after Yes, false after No. Returns the check
    // box state in mode 4, false otherwise.
    bool Ask_Question(const wxString& caption, const wxString& message, YQ_MessageBox_Mode mode,
                      bool* answer);
    // Writes YQ_Colour_Auto, YQ_Colour_Mono or YQ_Colour_Colour.
    void Ask_Colour_Mode(const wxString& caption, const wxString& message, int* choice);
    // Writes the text of the entry.
    void Ask_Text(const wxString& caption, const wxString& message, wxString& text);

private:
    void Build_Layout(const wxString& message, YQ_MessageBox_Mode mode);
    void Add_Text_Entry_Panel(wxBoxSizer* sizer, const wxString& message);
    void Add_Message_Panel(wxBoxSizer* sizer, const wxString& message);
    void Add_Dont_Show_Check(wxBoxSizer* sizer, YQ_MessageBox_Mode mode);
    void Add_Buttons(wxBoxSizer* sizer, YQ_MessageBox_Mode mode);
    void Finish(int result);
    void Answer_Cancel();

    void On_Close(wxCloseEvent& event);
    void On_Ok(wxCommandEvent& event);
    void On_Cancel(wxCommandEvent& event);
    void On_Yes(wxCommandEvent& event);
    void On_No(wxCommandEvent& event);
    void On_Colour(wxCommandEvent& event);
    void On_Mono(wxCommandEvent& event);
    void On_Auto(wxCommandEvent& event);

    wxButton* ok_button = nullptr;
    wxButton* cancel_button = nullptr;
    wxButton* yes_button = nullptr;
    wxButton* no_button = nullptr;
    wxButton* colour_button = nullptr;
    wxButton* mono_button = nullptr;
    wxButton* auto_button = nullptr;
    wxCheckBox* dont_show_check = nullptr;
    wxTextCtrl* text_entry = nullptr;
    wxFont button_font;
    wxFont text_font;
    bool* cancel_flag = nullptr;
    YQ_MessageBox_Mode mode = YQ_MB_Notice;
    bool answer = false;
    int colour_choice = YQ_Colour_Auto;

    wxDECLARE_EVENT_TABLE();
};

// Shows a notice of modes 1 to 3 while its flag is set, and clears the flag
// when the user ticks "Don't show again". In mode 3 a Cancel leaves the flag
// as it was and the result is false; otherwise the result is true (also when
// the notice was not shown).
bool Show_Notice_Once(wxWindow* parent, Show_Again_Notice notice, const wxString& caption,
                      const wxString& message, YQ_MessageBox_Mode mode);

// Asks the mode-4 question while its flag is set and clears the flag when the
// user ticks "Don't show again". Returns false without asking, leaving the
// answer untouched, when the flag is clear.
bool Ask_Question_Once(wxWindow* parent, Show_Again_Notice notice, const wxString& caption,
                       const wxString& message, bool* answer);

// The show-all command: every stored notice comes back (flags 1 to 13); the
// capture report keeps its state until the next restart.
void Show_All_Notices_Again();

// A close that nobody may refuse (SIGINT, SIGTERM) has begun: from now on no
// box waits for an answer. A box about to open is not shown and answers as
// its Cancel would (No where it has no Cancel, else OK; AUTO for the colour
// question, an empty text for the text question); a box already open ends so
// when asked to close. Any thread may ask; only the close path sets it.
void Begin_Unattended_Close();
bool Unattended_Close();
