#pragma once
// A modal dialog that asks the user to do something outside the program,
// typically to run a command in a terminal, while a worker thread waits for
// the result. It ends when the user presses Cancel (result 1) or when the
// worker queues a button event with id YQ_Instructions_Done_Id (result 0).
// The caller owns it: show it with ShowModal, stop the worker, then destroy
// it (a local object does). A worker learns of a Cancel through a flag its
// caller sets, and must not queue to the dialog after it has been destroyed.

#include <cstdint>
#include <string>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

// A command for the user to copy into a terminal. It is built only from
// words written into the program and from values checked for their kind, so
// nothing a device or another process reports can put text of its own into
// what the user is asked to run. Anything else is refused with
// std::runtime_error.
class Instructions_Command {
public:
    // A word of the program's own ("sudo", "fuser", "-k"): letters, digits and
    // - _ . / = : only.
    Instructions_Command& Word(const std::string& word);
    // A process id: a positive number.
    Instructions_Command& Process_Id(int64_t pid);
    // A device node of a camera: "/dev/video" followed by digits, or
    // "/dev/bus/usb/" followed by two groups of three digits.
    Instructions_Command& Device_Path(const std::string& path);

    const std::string& Text() const { return text_; }

private:
    void Append(const std::string& part);

    std::string text_;
};

// Result of ShowModal.
enum { YQ_Instructions_Done = 0, YQ_Instructions_Cancelled = 1 };
// Id of the button event the waiting worker queues to end the wait, and of the
// Cancel button.
enum { YQ_Instructions_Done_Id = 10000, YQ_Instructions_Cancel_Id = 10001 };

class YQ_Instructions : public wxDialog {
public:
    // Builds and lays out the dialog; the caller shows it with ShowModal.
    YQ_Instructions(wxWindow* parent, const wxString& title, const wxString& explanation,
                    const wxString& command_label, const Instructions_Command& command);
    ~YQ_Instructions() override = default;

private:
    void Build_UI(const wxString& explanation, const wxString& command_label,
                  const wxString& command);
    void Add_Explanation_Panel(wxBoxSizer* sizer, const wxString& explanation);
    void Add_Command_Panel(wxBoxSizer* sizer, const wxString& command_label,
                           const wxString& command);
    void Add_Buttons(wxBoxSizer* sizer);
    void Finish(int result);

    void On_Close(wxCloseEvent& event);
    void On_Done(wxCommandEvent& event);
    void On_Cancel(wxCommandEvent& event);

    wxFont font;
    wxTextCtrl* command_entry = nullptr;
    wxButton* cancel_button = nullptr;

    wxDECLARE_EVENT_TABLE();
};
