/*
 * Lets the user match a digital camera to the chosen pixel format and writes the selections
 * through the processor on OK. The constructor lays out the window, then has the processor
 * discover the camera's choices and keeps each outcome in a flag. Apply uses these flags to decide
 * between writing a selection and telling the user that the camera lacks the function. OK, Cancel
 * and the window's close button all end in Finish.
 */
#include "cameras/system/dslr_output_formats_dialog.h"

#include <stdexcept>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/yq_widgets.h"

namespace {

// These ids must agree with the control ids in the Dslr_Kinds table: 11503 finds the image quality
// row, 11506 the capture target row.
constexpr int Kind_Image_Format = 11503;
constexpr int Kind_Capture_Target = 11506;

// Equal minimum and maximum heights pin the row height, while -1 leaves the width free for the
// sizers to stretch.
void Fix_Height(wxWindow* w) {
    w->SetMinSize(wxSize(-1, Standard_Row_Height()));
    w->SetMaxSize(wxSize(-1, Standard_Row_Height()));
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(UI__DSLR_Output_Formats, wxDialog)
    EVT_CLOSE(UI__DSLR_Output_Formats::On_Close)
    EVT_BUTTON(UI__DSLR_Output_Formats::Id_Ok, UI__DSLR_Output_Formats::Apply)
    EVT_BUTTON(UI__DSLR_Output_Formats::Id_Cancel, UI__DSLR_Output_Formats::On_Cancel)
wxEND_EVENT_TABLE()
// clang-format on

UI__DSLR_Output_Formats::UI__DSLR_Output_Formats(std::unique_ptr<Korvinex::Cam_Processor>* processor_slot,
                                                 const wxString& format_name)
    : wxDialog(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      processor_slot(processor_slot),
      format_name(format_name) {
    Set_App_Font(label_font, 8, Font_Family_Default, false);
    Set_App_Font(text_font, 8, Font_Family_Default, true);
    switch (Font_Size_Addition) {
        case 1: wrap_width = 420; break;
        case 2: wrap_width = 440; break;
        case 3: wrap_width = 460; break;
        default: wrap_width = 350; break;
    }
    Build_Layout();
    // Needs the controls made by Build_Layout. A false result means the choice holds only a
    // placeholder, whose index 0 must not reach the camera.
    mode_supported = Fill_Choice(mode_choice, Kind_Image_Format);
    target_supported = Fill_Choice(target_choice, Kind_Capture_Target);
    // Apply turns positions 0, 1 and 2 back into 12, 14 and 16, so this order and that mapping
    // must change together.
    adc_choice->Insert("12 Bit", 0);
    adc_choice->Insert("14 Bit", 1);
    adc_choice->Insert("16 Bit", 2);
    adc_choice->SetSelection(1);
}

void UI__DSLR_Output_Formats::Build_Layout() {
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* instructions = new wxWindow(this, wxID_ANY);
    auto* instruction_sizer = new wxBoxSizer(wxVERTICAL);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    const wxString lines[] = {
        "Set 'DSLR Mode' to operate in " + format_name + ".",
        "Set 'Vuvadur Target' to 'Internal RAM'. 'Memory Card' can be used but there MUST be a "
        "memory card installed or the exposure will not complete.",
        "If you experience any anomalies then set 'Internal RAM'."};
    for (int i = 0; i < 3; ++i) {
        auto* text = new yqStaticText(instructions, wxID_ANY, lines[i], 1);
        text->Set_Label_Font(text_font);
        text->Wrap(wrap_width);
        texts->Add(text, 0, i < 2 ? wxBOTTOM : 0, 10);
    }
    instruction_sizer->Add(texts, 0, wxEXPAND | wxALL, 8);
    instructions->SetSizer(instruction_sizer);
    top->Add(instructions, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);

    auto* panel = new wxPanel(this, wxID_ANY);
    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    auto* rows = new wxBoxSizer(wxVERTICAL);
    std::vector<yqStaticText*> labels;
    // Makes one row and returns its choice, still empty. The label is collected so that the whole
    // set can be equalised once the rows exist.
    auto row = [&](const wxString& label_text, const char* name) {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        yqStaticText* label = Make_Static_Text(panel, label_text, label_font);
        auto* choice = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                    wxDefaultValidator, name);
        choice->SetFont(label_font);
        Fix_Height(choice);
        line->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        line->Add(choice, 1, wxEXPAND);
        rows->Add(line, 0, wxEXPAND | wxTOP, 3);
        labels.push_back(label);
        return choice;
    };
    mode_choice = row("DSLR Mode:", Mode_Name);
    target_choice = row("Vuvadur Target:", Target_Name);
    adc_choice = row("ADC Bit-Depth:", Adc_Name);
    Equalise_Label_Sizes(labels);
    panel_sizer->Add(rows, 0, wxEXPAND | wxALL, 8);
    panel->SetSizer(panel_sizer);
    top->Add(panel, 0, wxEXPAND | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    ok_button = new wxButton(this, Id_Ok, "OK");
    cancel_button = new wxButton(this, Id_Cancel, "Cancel");
    for (wxButton* b : {ok_button, cancel_button}) {
        b->SetFont(label_font);
        Fix_Height(b);
    }
    buttons->Add(ok_button, 1, wxEXPAND | wxRIGHT, 5);
    buttons->Add(cancel_button, 1, wxEXPAND);
    top->Add(buttons, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    SetSizer(top);
    Update_Control_Sizes(this);
    top->Fit(this);
    Centre(wxBOTH);
}

// Discovery has to come first, because the count and texts asked for afterwards are the ones it
// recorded. An empty slot, a camera error and an empty list all end in the one handler below.
bool UI__DSLR_Output_Formats::Fill_Choice(wxChoice* choice, int kind) {
    try {
        Korvinex::Cam_Processor* processor = processor_slot != nullptr ? processor_slot->get() : nullptr;
        if (processor == nullptr) throw std::runtime_error("No camera is open");
        processor->Discover_Dslr_Parameters(kind);
        int current = 0;
        const int count = processor->Get_Dslr_Choice_Count(kind, current);
        if (count < 1) throw std::runtime_error("The camera offers no choices");
        // Texts are appended in index order, so a position in the control is the number that
        // Set_Control expects as its value.
        for (int i = 0; i < count; ++i)
            choice->Append(wxString::FromUTF8(processor->Get_Dslr_Choice_Text(kind, i)));
        // With 5 choices, a current index of 0 to 4 is selected; 5 or -1 leaves the control
        // without a selection.
        if (current >= 0 && current < count) choice->SetSelection(current);
        return true;
    } catch (const std::exception& e) {
        Log_Line("[DSLR_OUTPUT_FMT] Unable to read the camera's choices of " + std::to_string(kind) + ": " +
                     e.what(),
                 35);
        // Clear drops texts appended before a later one failed, so the placeholder stands alone at
        // position 0.
        choice->Clear();
        choice->Insert("Unsupported by Camera", 0);
        choice->SetSelection(0);
        return false;
    }
}

bool UI__DSLR_Output_Formats::Apply_Choice(wxChoice* choice, int kind) {
    try {
        Korvinex::Cam_Processor* processor = processor_slot != nullptr ? processor_slot->get() : nullptr;
        if (processor == nullptr) throw std::runtime_error("No camera is open");
        processor->Set_Control(kind, choice->GetSelection(), "");
        return true;
    } catch (const std::exception& e) {
        wxMessageBox(wxString::FromUTF8(e.what()), " Error", wxOK | wxICON_ERROR, this);
        return false;
    }
}

// Works in the order mode, target, bit depth. A refused write returns early and leaves the dialog
// open for another try, but earlier writes stay: if the target fails, the mode has already been
// changed. On the next OK, dslr_Processor skips a mode equal to its recorded index.
void UI__DSLR_Output_Formats::Apply(wxCommandEvent&) {
    if (mode_supported) {
        if (!Apply_Choice(mode_choice, Kind_Image_Format)) return;
    } else {
        wxMessageBox("The function required to set the connected camera to the correct output format does "
                     "not appear to be supported by this camera.\n\nMake sure that you have set the camera "
                     "to " +
                         format_name + " on the camera itself. If the camera is not set to " + format_name +
                         " then you will have to restart Korvinex Vuvadur after you have made the "
                         "change.\n\nDo not use RAW + JPEG settings on the camera.",
                     " Information", wxOK | wxICON_INFORMATION, this);
        Log_Line("[DSLR_OUTPUT_FMT] Output Format not supported", 35);
    }
    if (target_supported) {
        if (!Apply_Choice(target_choice, Kind_Capture_Target)) return;
    } else {
        wxMessageBox("The function required to set the capture target does not appear to be supported by "
                     "this camera.\n\nYou may have a memory card inserted into the camera to use it with "
                     "Korvinex Vuvadur.",
                     " Information", wxOK | wxICON_INFORMATION, this);
        Log_Line("[DSLR_OUTPUT_FMT] Vuvadur target not supported", 35);
    }
    // Position 0 gives 12 bits and 1 gives 14; anything else, position 2 included, gives 16. The
    // slot is tested again because, with both choices unsupported, nothing before this point
    // needed a processor.
    const int selection = adc_choice->GetSelection();
    if (processor_slot != nullptr && *processor_slot)
        (*processor_slot)->Set_Adc_Bits(selection == 0 ? 12 : selection == 1 ? 14 : 16);
    Finish(0);
}

void UI__DSLR_Output_Formats::On_Cancel(wxCommandEvent&) { Finish(1); }

// The event is not skipped, so wxDialog's own close handling does not run and Finish alone ends
// the dialog.
void UI__DSLR_Output_Formats::On_Close(wxCloseEvent&) { Finish(1); }

// The flag lets only the first call through, so a close event arriving after OK cannot end the
// modal run twice or replace its result.
void UI__DSLR_Output_Formats::Finish(int result) {
    if (finished) return;
    finished = true;
    if (IsModal())
        EndModal(result);
    else
        SetReturnCode(result);
    // wxWidgets defers the deletion of a top-level window, so ShowModal can still return its
    // result after this call.
    Destroy();
}

int Run_Dslr_Output_Formats(wxWindow*, std::unique_ptr<Korvinex::Cam_Processor>* processor_slot,
                            const wxString& format_name) {
    // The dialog destroys itself when it ends.
    auto* dialog = new UI__DSLR_Output_Formats(processor_slot, format_name);
    return dialog->ShowModal();
}
