#include "core/message_box.h"

#include <atomic>
#include <wx/panel.h>

#include "core/control_sizes.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/yq_widgets.h"

namespace {
std::atomic<bool> Closing_Unattended{false};
}  // namespace

void Begin_Unattended_Close() { Closing_Unattended.store(true); }
bool Unattended_Close() { return Closing_Unattended.load(); }

wxBEGIN_EVENT_TABLE(YQ_MessageBox, wxDialog)
    EVT_CLOSE(YQ_MessageBox::On_Close)
    EVT_BUTTON(YQ_MB_Id_Ok, YQ_MessageBox::On_Ok)
    EVT_BUTTON(YQ_MB_Id_Cancel, YQ_MessageBox::On_Cancel)
    EVT_BUTTON(YQ_MB_Id_Yes, YQ_MessageBox::On_Yes)
    EVT_BUTTON(YQ_MB_Id_No, YQ_MessageBox::On_No)
    EVT_BUTTON(YQ_MB_Id_Colour, YQ_MessageBox::On_Colour)
    EVT_BUTTON(YQ_MB_Id_Mono, YQ_MessageBox::On_Mono)
    EVT_BUTTON(YQ_MB_Id_Auto, YQ_MessageBox::On_Auto)
wxEND_EVENT_TABLE()

YQ_MessageBox::YQ_MessageBox(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP, "dialog") {
    Set_App_Font(button_font, 8, Font_Family_Default, false);
    Set_App_Font(text_font, 8, Font_Family_Default, true);
    // Only the buttons end the dialog: Escape answers nothing.
    SetEscapeId(wxID_NONE);
}

bool YQ_MessageBox::Show_Message(const wxString& caption, const wxString& message,
                                 YQ_MessageBox_Mode mode, bool* cancel_flag) {
    this->cancel_flag = cancel_flag;
    SetTitle(caption);
    Build_Layout(message, mode);
    return dont_show_check && dont_show_check->GetValue();
}

bool YQ_MessageBox::Ask_Question(const wxString& caption, const wxString& message,
                                 YQ_MessageBox_Mode mode, bool* answer) {
    SetTitle(caption);
    Build_Layout(message, mode);
    if (mode != YQ_MB_Notice && answer) *answer = this->answer;
    return mode == YQ_MB_Yes_No_Dont_Show && dont_show_check && dont_show_check->GetValue();
}

void YQ_MessageBox::Ask_Colour_Mode(const wxString& caption, const wxString& message,
                                    int* choice) {
    SetTitle(caption);
    Build_Layout(message, YQ_MB_Colour_Mode);
    if (choice) *choice = colour_choice;
}

void YQ_MessageBox::Ask_Text(const wxString& caption, const wxString& message, wxString& text) {
    SetTitle(caption);
    Build_Layout(message, YQ_MB_Text);
    text = text_entry->GetValue();
}

void YQ_MessageBox::Build_Layout(const wxString& message, YQ_MessageBox_Mode mode) {
    this->mode = mode;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    if (mode == YQ_MB_Text) {
        Add_Text_Entry_Panel(sizer, message);
    } else {
        Add_Message_Panel(sizer, message);
        Add_Dont_Show_Check(sizer, mode);
    }
    Add_Buttons(sizer, mode);
    Update_Control_Sizes(this);
    SetSizerAndFit(sizer);
    Layout();
    Centre(wxBOTH);
    if (Unattended_Close()) {
        // Nobody is there to answer: the box is not shown and answers as
        // its Cancel would.
        Log_Line("[UI] Not shown while closing: \"" + std::string(GetTitle().utf8_str()) + "\"", 37);
        Answer_Cancel();
        return;
    }
    ShowModal();
}

void YQ_MessageBox::Add_Text_Entry_Panel(wxBoxSizer* sizer, const wxString& message) {
    auto* panel = new wxPanel(this, wxID_ANY);
    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    auto* text = new yqStaticText(panel, wxID_ANY, message, 0);
    text->Set_Label_Font(text_font);
    panel_sizer->Add(text, 0, wxALL, 5);
    text_entry = new wxTextCtrl(panel, wxID_ANY, wxEmptyString);
    text_entry->SetFont(button_font);
    text_entry->SetMinSize(wxSize(300, Standard_Row_Height()));
    text_entry->SetMaxSize(wxSize(-1, Standard_Row_Height()));
    panel_sizer->Add(text_entry, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    panel->SetSizer(panel_sizer);
    sizer->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
}

void YQ_MessageBox::Add_Message_Panel(wxBoxSizer* sizer, const wxString& message) {
    auto* panel = new wxPanel(this, wxID_ANY);
    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    auto* text = new yqStaticText(panel, wxID_ANY, message, 0);
    text->Set_Label_Font(text_font);
    text->Wrap(350);
    panel_sizer->Add(text, 0, wxALL, 8);
    panel->SetSizer(panel_sizer);
    sizer->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
}

void YQ_MessageBox::Add_Dont_Show_Check(wxBoxSizer* sizer, YQ_MessageBox_Mode mode) {
    if (mode == YQ_MB_Notice || mode == YQ_MB_Yes_No || mode == YQ_MB_Colour_Mode) return;
    const wxString label = mode == YQ_MB_Notice_Until_Restart ? "Don't show again (until restart)"
                                                              : "Don't show again";
    dont_show_check = new wxCheckBox(this, wxID_ANY, label);
    dont_show_check->SetFont(button_font);
    dont_show_check->SetValue(false);
    sizer->Add(dont_show_check, 0, wxEXPAND | wxLEFT | wxTOP, 10);
    sizer->AddSpacer(5);
}

void YQ_MessageBox::Add_Buttons(wxBoxSizer* sizer, YQ_MessageBox_Mode mode) {
    auto make = [this](int id, const wxString& label) {
        auto* button = new wxButton(this, id, label);
        button->SetFont(button_font);
        button->SetMinSize(wxSize(100, -1));
        return button;
    };
    cancel_button = make(YQ_MB_Id_Cancel, "Cancel");
    cancel_button->SetDefault();
    ok_button = make(YQ_MB_Id_Ok, "OK");
    yes_button = make(YQ_MB_Id_Yes, "Yes");
    no_button = make(YQ_MB_Id_No, "No");
    colour_button = make(YQ_MB_Id_Colour, "COLOUR");
    mono_button = make(YQ_MB_Id_Mono, "MONO");
    auto_button = make(YQ_MB_Id_Auto, "AUTO");

    const bool ok = mode <= YQ_MB_Ok_Cancel_Dont_Show || mode == YQ_MB_Text;
    const bool yes_no = mode == YQ_MB_Yes_No_Dont_Show || mode == YQ_MB_Yes_No;
    const bool colour = mode == YQ_MB_Colour_Mode;
    ok_button->Show(ok);
    cancel_button->Show(mode == YQ_MB_Ok_Cancel_Dont_Show);
    yes_button->Show(yes_no);
    no_button->Show(yes_no);
    colour_button->Show(colour);
    mono_button->Show(colour);
    auto_button->Show(colour);
    if (colour) auto_button->SetDefault();
    ok_button->SetMaxSize(wxSize(-1, Standard_Row_Height()));
    cancel_button->SetMaxSize(wxSize(-1, Standard_Row_Height()));

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (wxButton* button : {ok_button, cancel_button, yes_button, no_button, auto_button,
                             colour_button, mono_button}) {
        row->Add(button, 1);
    }
    sizer->Add(row, 0, wxEXPAND | wxALL, 5);
}

// The box ends its modal loop and leaves its destruction to its owner (most
// keep it as a local object). Destroying itself here would let the idle time
// of the still-running modal loop delete it under the show function that is
// about to read its results, or delete a local object outright.
void YQ_MessageBox::Finish(int result) { EndModal(result); }

// The answer that changes nothing: Cancel in mode 3, No to a question, AUTO
// to the colour question, no text; a plain notice is simply gone.
void YQ_MessageBox::Answer_Cancel() {
    if (cancel_flag) *cancel_flag = true;
    answer = false;
    colour_choice = YQ_Colour_Auto;
    if (text_entry) text_entry->Clear();
    if (dont_show_check) dont_show_check->SetValue(false);
}

// A close by the window manager (alt+F4, the frame's close button) answers
// as the box's Cancel would: Cancel in mode 3, No to a question, AUTO to
// the colour question, no text. A notice, whose only button is OK, ends as
// OK does, its check box as the user left it. Once the program closes
// unattended, any box ends as its Cancel would.
void YQ_MessageBox::On_Close(wxCloseEvent&) {
    if (!IsModal()) return;
    const bool notice = mode == YQ_MB_Notice || mode == YQ_MB_Notice_Dont_Show || mode == YQ_MB_Notice_Until_Restart;
    if (notice && !Unattended_Close()) {
        Finish(0);
        return;
    }
    Answer_Cancel();
    Finish(-1);
}

// A click that arrives after the dialog has ended (a second queued click)
// changes nothing the caller has already read.
void YQ_MessageBox::On_Ok(wxCommandEvent&) {
    if (IsModal()) Finish(0);
}

void YQ_MessageBox::On_Cancel(wxCommandEvent&) {
    if (!IsModal()) return;
    if (cancel_flag) *cancel_flag = true;
    Finish(-1);
}

void YQ_MessageBox::On_Yes(wxCommandEvent&) {
    if (!IsModal()) return;
    answer = true;
    Finish(0);
}

void YQ_MessageBox::On_No(wxCommandEvent&) {
    if (!IsModal()) return;
    answer = false;
    Finish(0);
}

void YQ_MessageBox::On_Colour(wxCommandEvent&) {
    if (!IsModal()) return;
    colour_choice = YQ_Colour_Colour;
    Finish(0);
}

void YQ_MessageBox::On_Mono(wxCommandEvent&) {
    if (!IsModal()) return;
    colour_choice = YQ_Colour_Mono;
    Finish(0);
}

void YQ_MessageBox::On_Auto(wxCommandEvent&) {
    if (!IsModal()) return;
    colour_choice = YQ_Colour_Auto;
    Finish(0);
}

// ---------------------------------------------------------------------------

bool Show_Notice_Once(wxWindow* parent, Show_Again_Notice notice, const wxString& caption,
                      const wxString& message, YQ_MessageBox_Mode mode) {
    if (!Show_Again_Flags[notice]) return true;
    bool cancelled = false;
    YQ_MessageBox box(parent);
    const bool dont_show = box.Show_Message(caption, message, mode, &cancelled);
    if (cancelled) return false;
    Show_Again_Flags[notice] = !dont_show;
    return true;
}

bool Ask_Question_Once(wxWindow* parent, Show_Again_Notice notice, const wxString& caption,
                       const wxString& message, bool* answer) {
    if (!Show_Again_Flags[notice]) return false;
    YQ_MessageBox box(parent);
    const bool dont_show = box.Ask_Question(caption, message, YQ_MB_Yes_No_Dont_Show, answer);
    Show_Again_Flags[notice] = !dont_show;
    return true;
}

void Show_All_Notices_Again() {
    for (size_t i = 1; i < Show_Again_Flags.size(); ++i) Show_Again_Flags[i] = true;
}
