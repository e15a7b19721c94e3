/*
 * Builds a command line from checked parts and shows it in a modal dialog until the user cancels
 * or a worker reports that the wait is over. The command is complete before the dialog is
 * constructed, and the dialog takes its text once. The constructor creates the panels and button,
 * then measures and fits them. Button and close events go through the event table to Finish, whose
 * result becomes the return value of ShowModal.
 */
#include "core/control_sizes.h"
#include "core/instructions_dialog.h"

#include <cctype>
#include <stdexcept>
#include <wx/panel.h>

#include "core/paths.h"
#include "core/yq_widgets.h"

// ---------------------------------------------------------------------------
// Instructions_Command

namespace {

// The length is tested first, so the loop stays inside the text. A count of zero passes, so
// callers must rule it out themselves where digits are required.
bool All_Digits(const std::string& text, size_t from, size_t count) {
    if (text.size() < from + count) return false;
    for (size_t i = from; i < from + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

bool Is_Device_Path(const std::string& path) {
    const std::string video = "/dev/video";
    if (path.compare(0, video.size(), video) == 0) {
        // Cannot wrap below zero, since the prefix has just matched. "/dev/video12" leaves 2
        // digits and is accepted; "/dev/video" leaves 0 and "/dev/video1234" leaves 4, and both
        // are refused.
        const size_t digits = path.size() - video.size();
        return digits >= 1 && digits <= 3 && All_Digits(path, video.size(), digits);
    }
    // /dev/bus/usb/BBB/DDD
    const std::string usb = "/dev/bus/usb/";
    // The prefix has 13 characters, so a valid path such as "/dev/bus/usb/001/004" has exactly 20:
    // digits at 13 to 15, a slash at 16 and digits at 17 to 19. Testing the size first keeps the
    // index of the slash in range.
    return path.size() == usb.size() + 7 && path.compare(0, usb.size(), usb) == 0 &&
           All_Digits(path, usb.size(), 3) && path[usb.size() + 3] == '/' &&
           All_Digits(path, usb.size() + 4, 3);
}

}  // namespace

// The one place that extends the command. Word("sudo").Word("kill").Process_Id(412) gives "sudo
// kill 412", with no space at either end. Callers check the part first, so a refused one leaves
// the text as it was.
void Instructions_Command::Append(const std::string& part) {
    if (!text_.empty()) text_ += ' ';
    text_ += part;
}

Instructions_Command& Instructions_Command::Word(const std::string& word) {
    if (word.empty()) throw std::runtime_error("Instructions command: empty word");
    // Spaces, quotes, semicolons and dollar signs all fail this test, so one word cannot become
    // two or start another command in the shell. The unsigned type matters: isalnum is undefined
    // for negative character values.
    for (unsigned char c : word) {
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.' && c != '/' && c != '=' &&
            c != ':') {
            throw std::runtime_error("Instructions command: invalid word");
        }
    }
    Append(word);
    return *this;
}

Instructions_Command& Instructions_Command::Process_Id(int64_t pid) {
    // Zero and negative numbers have special meanings to kill, such as a whole process group, so
    // only positive ones get through.
    if (pid <= 0) throw std::runtime_error("Instructions command: invalid process id");
    Append(std::to_string(pid));
    return *this;
}

Instructions_Command& Instructions_Command::Device_Path(const std::string& path) {
    if (!Is_Device_Path(path)) throw std::runtime_error("Instructions command: invalid device path");
    Append(path);
    return *this;
}

// ---------------------------------------------------------------------------
// YQ_Instructions

wxBEGIN_EVENT_TABLE(YQ_Instructions, wxDialog)
    EVT_CLOSE(YQ_Instructions::On_Close)
    EVT_BUTTON(YQ_Instructions_Done_Id, YQ_Instructions::On_Done)
    EVT_BUTTON(YQ_Instructions_Cancel_Id, YQ_Instructions::On_Cancel)
wxEND_EVENT_TABLE()

YQ_Instructions::YQ_Instructions(wxWindow* parent, const wxString& title,
                                 const wxString& explanation, const wxString& command_label,
                                 const Instructions_Command& command)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP, "dialog") {
    // Set before Build_UI, which gives this font to each control it creates.
    Set_App_Font(font, 8, Font_Family_Default, false);
    // Only Cancel (or the window's close) or the worker end the wait.
    SetEscapeId(wxID_NONE);
    Build_UI(explanation, command_label, wxString::FromUTF8(command.Text()));
}

void YQ_Instructions::Build_UI(const wxString& explanation, const wxString& command_label,
                               const wxString& command) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    Add_Explanation_Panel(sizer, explanation);
    Add_Command_Panel(sizer, command_label, command);
    Add_Buttons(sizer);
    // Must come after the last control is added, since it works on the controls that exist, and
    // before the fit, which takes the dialog's size and minimum size from their measures.
    Update_Control_Sizes(this);
    SetSizerAndFit(sizer);
    Layout();
    Centre(wxBOTH);
}

void YQ_Instructions::Add_Explanation_Panel(wxBoxSizer* sizer, const wxString& explanation) {
    auto* panel = new wxPanel(this, wxID_ANY);
    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    auto* text = new yqStaticText(panel, wxID_ANY, explanation, 0);
    text->Set_Label_Font(font);
    // Breaks long lines at 550 pixels; the dialog is fitted to its content, so an unwrapped
    // explanation would set its width.
    text->Wrap(550);
    panel_sizer->Add(text, 0, wxALL, 8);
    panel->SetSizer(panel_sizer);
    sizer->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
}

void YQ_Instructions::Add_Command_Panel(wxBoxSizer* sizer, const wxString& command_label,
                                        const wxString& command) {
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxRAISED_BORDER | wxTAB_TRAVERSAL);
    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    auto* label = new yqStaticText(panel, wxID_ANY, command_label, 0);
    label->Set_Label_Font(font);
    label->Wrap(550);
    panel_sizer->Add(label, 0, wxALL, 8);
    // A text field rather than a label, so that the user can select and copy the command. Edits
    // made here are not read back.
    command_entry = new wxTextCtrl(panel, wxID_ANY, command);
    command_entry->SetFont(font);
    // Equal minimum and maximum heights hold the field to one row, while the open maximum width
    // lets wxEXPAND stretch it beyond 300 pixels.
    command_entry->SetMinSize(wxSize(300, Standard_Row_Height()));
    command_entry->SetMaxSize(wxSize(-1, Standard_Row_Height()));
    panel_sizer->Add(command_entry, 0, wxEXPAND | wxALL, 8);
    panel->SetSizer(panel_sizer);
    sizer->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
}

void YQ_Instructions::Add_Buttons(wxBoxSizer* sizer) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The only button: the Done id has no button of its own and arrives just as a queued event.
    cancel_button = new wxButton(this, YQ_Instructions_Cancel_Id, "Cancel");
    cancel_button->SetFont(font);
    cancel_button->SetMinSize(wxSize(100, -1));
    cancel_button->SetMaxSize(wxSize(-1, Standard_Row_Height()));
    row->Add(cancel_button, 1);
    sizer->Add(row, 0, wxEXPAND | wxALL, 5);
}

void YQ_Instructions::Finish(int result) {
    // The worker's event and the user's Cancel can both arrive; the first one
    // ends the dialog, a later one finds it no longer modal. The dialog does
    // not destroy itself: the idle time of its own modal loop would delete it
    // before ShowModal has returned. Its owner destroys it after stopping the
    // worker.
    if (!IsModal()) return;
    EndModal(result);
}

// A close by the window manager (alt+F4, the frame's close button) is the
// user's Cancel.
void YQ_Instructions::On_Close(wxCloseEvent&) { Finish(YQ_Instructions_Cancelled); }

void YQ_Instructions::On_Done(wxCommandEvent&) { Finish(YQ_Instructions_Done); }

void YQ_Instructions::On_Cancel(wxCommandEvent&) { Finish(YQ_Instructions_Cancelled); }
