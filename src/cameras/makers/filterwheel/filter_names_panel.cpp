/*
 * Lets the user edit one wheel slot at a time: choosing a slot loads its name and exposure ratio
 * into two fields, and Save checks them and puts them back into the wheel object. The wheel keeps
 * the working copy, so edits not saved are lost when another slot is chosen. The file on disk is
 * written once, from the destructor, and only if Populate listed at least one slot and no cancel
 * was recorded. A populated panel that was not cancelled therefore needs its wheel to be alive
 * when it is destroyed.
 */
#include "cameras/makers/filterwheel/filter_names_panel.h"

#include <stdexcept>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "cameras/makers/filterwheel/filterwheel_engine.h"
#include "core/control_factory.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/texts.h"
#include "ui/options/name_checks.h"

namespace {

// The exception text is added straight after this one, hence the blank line at its end; the same
// goes for the next constant.
constexpr const char* Save_Failed =
    "An error occurred while saving your filter name. Filter names may not be available after restarting. The "
    "exact error message is detailed below.\n\n";
constexpr const char* Name_Failed = "Unable to name the selected filter. The exact error is detailed below.\n\n";

void Box(const wxString& text, const wxString& caption, long icon) {
    wxMessageBox(text, caption, wxOK | icon, nullptr);
}

// Names lie in the wheel in the C library's locale encoding, so they are decoded with wxConvLibc.
// Exception texts are read as UTF-8 instead; swapping the two would garble accented characters.
wxString From_Narrow(const std::string& text) { return wxString(text.c_str(), wxConvLibc); }

}  // namespace

wxBEGIN_EVENT_TABLE(yqPanel_Filter_Names, wxPanel)
    EVT_BUTTON(yqPanel_Filter_Names::Id_Save, yqPanel_Filter_Names::Save_Filter)
    EVT_CHOICE(yqPanel_Filter_Names::Id_Slot, yqPanel_Filter_Names::On_Slot)
wxEND_EVENT_TABLE()

int yqPanel_Filter_Names::Wrap_Width(int font_size_addition) {
    // Larger fonts need wider lines. Addition 0 and values outside 1 to 3 give 350.
    switch (font_size_addition) {
        case 1: return 450;
        case 2: return 470;
        case 3: return 500;
        default: return 350;
    }
}

wxString yqPanel_Filter_Names::Ratio_Field_Text(double ratio) {
    // The general form of one is "1", so this case keeps the field at "1.0", the text it also
    // shows when empty of a wheel. A ratio of 2.5 takes the other path and shows "2.5".
    if (Nearly_Equal(ratio, 1.0)) return "1.0";
    return wxString::FromUTF8(Korvinex::Exposure_Ratio_Text(ratio));
}

yqPanel_Filter_Names::yqPanel_Filter_Names(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE) {
    // The fonts and the wrap width come before Build, which hands them to the controls it makes.
    Set_App_Font(label_font, 8, Font_Family_Default, false);
    Set_App_Font(text_font, 8, Font_Family_Default, true);
    wrap_width = Wrap_Width(Font_Size_Addition);
    Build();
    ratio_field->SetValue("1.0");
    ratio_field->SetToolTip(
        "The value in this field will be used to automatically increase or decrease the base exposure when the "
        "filter is selected.\n\nEnter the exposure ratio value for this filter, this value should be entered as a "
        "decimal number.");
}

yqPanel_Filter_Names::~yqPanel_Filter_Names() {
    // Populated is zero after Populate(nullptr), for a wheel without slots and when the slot count
    // could not be read. The wheel pointer may then be null, so nothing below may run.
    if (populated == 0) return;
    // This path does not touch the wheel, so a cancelled panel may outlive it.
    if (cancelled != 0) {
        Log_Line("Filter wheel configuration not saved, dialog cancelled", 35);
        return;
    }
    Commit();
}

void yqPanel_Filter_Names::Build() {
    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* inner_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* inner = Make_Panel(this, inner_sizer, true);
    auto* box = new wxBoxSizer(wxVERTICAL);

    for (const char* text :
         {"Use the following to name your filters and enter the correct exposure ratios. Filters can have any name "
          "you chose and the name given here will automatically be appended to the output file name.",
          "You must click save after entering information for each filter."}) {
        auto* label = new wxStaticText(inner, wxID_ANY, text);
        label->SetFont(text_font);
        label->Wrap(wrap_width);
        box->Add(label, 0, wxEXPAND | wxBOTTOM, 8);
    }

    auto* slot_row = new wxBoxSizer(wxHORIZONTAL);
    slot_choice = Make_Choice(inner, Id_Slot, label_font);
    name_field = Make_Text_Ctrl_Enter(inner, wxID_ANY, wxDefaultValidator, label_font, wxTE_PROCESS_ENTER);
    name_field->SetName(Name_Field_Name);
    slot_row->Add(slot_choice, 1, wxEXPAND | wxRIGHT, 3);
    slot_row->Add(name_field, 1, wxEXPAND);
    box->Add(slot_row, 0, wxEXPAND | wxBOTTOM, 3);

    auto* ratio_row = new wxBoxSizer(wxHORIZONTAL);
    yqStaticText* ratio_label = Make_Static_Text(inner, "Exposure Ratio", label_font);
    ratio_field = Make_Text_Ctrl_Value(inner, wxID_ANY, Numeric_Entry_Validator(true), label_font, true);
    ratio_field->SetName(Ratio_Field_Name);
    save_button = Make_Button(inner, Id_Save, "Save", label_font, 0);
    // Nothing to save until a wheel's slot is loaded.
    save_button->Enable(false);
    ratio_row->Add(ratio_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    ratio_row->Add(ratio_field, 1, wxEXPAND | wxRIGHT, 3);
    ratio_row->Add(save_button, 0, wxEXPAND);
    box->Add(ratio_row, 0, wxEXPAND);

    inner_sizer->Add(box, 1, wxEXPAND | wxALL, 8);
    outer->Add(inner, 1, wxEXPAND | wxALL, 5);
    SetSizer(outer);
}

void yqPanel_Filter_Names::Populate(Korvinex::FilterWheel_Engine* new_wheel) {
    wheel = new_wheel;
    // Everything is reset before the wheel is looked at, so a null wheel, a wheel without slots
    // and a failed query all leave an empty panel that will write nothing.
    populated = 0;
    slot_choice->Clear();
    name_field->Clear();
    ratio_field->SetValue("1.0");
    save_button->Enable(false);
    if (wheel == nullptr) return;
    try {
        const int slots = wheel->Get_Slot_Count();
        if (slots == 0) return;
        // Labels count from 1, list rows and the wheel's slots from 0: row 0 reads "1" and stands
        // for slot 0.
        for (int i = 0; i < slots; ++i) slot_choice->Insert(wxString::Format("%d", i + 1), unsigned(i));
        slot_choice->SetSelection(0);
        populated = 1;
        // SetSelection sends no event, so On_Slot does not run and the first slot has to be loaded
        // by hand.
        Load_Filter();
    } catch (const std::exception& e) {
        Box(wxString::FromUTF8(e.what()), "Warning", wxICON_ERROR);
    }
}

void yqPanel_Filter_Names::Select_Slot(int slot) {
    // Slots count from 0 here. An empty list has a count of zero, so every slot is ignored before
    // Populate has filled it.
    if (slot < 0 || slot >= int(slot_choice->GetCount())) return;
    slot_choice->SetSelection(slot);
    Load_Filter();
}

void yqPanel_Filter_Names::On_Slot(wxCommandEvent&) { Load_Filter(); }

void yqPanel_Filter_Names::Load_Filter() {
    const int slot = slot_choice->GetSelection();
    if (wheel == nullptr || slot == wxNOT_FOUND) return;
    try {
        // Both values are fetched before a control changes; if either call throws, the fields keep
        // the texts of the slot shown before.
        const std::string name = wheel->Get_Filter_Name(slot);
        const double ratio = wheel->Get_Exposure_Ratio(slot);
        save_button->Enable(true);
        ratio_field->SetValue(Ratio_Field_Text(ratio));
        name_field->SetValue(From_Narrow(name));
    } catch (const std::exception& e) {
        Box("An error occurred while processing your request, you will not be able to name this specific filter. "
            "The exact error is detailed below:\n\n" +
                wxString::FromUTF8(e.what()),
            "Critical Error", wxICON_ERROR);
        // The fields may still show another slot's data, and Save would store it under the slot
        // now selected.
        save_button->Enable(false);
    }
}

void yqPanel_Filter_Names::Save_Filter(wxCommandEvent&) {
    if (name_field->GetValue().empty()) {
        Box("Please specify a name for this filter", "Message", wxICON_INFORMATION);
        return;
    }
    if (wheel == nullptr || populated == 0) return;
    std::string name;
    // The wheel stores narrow text, so a name that the locale cannot express is turned down here
    // and the working copy stays as it was.
    if (!To_Locale_Text(name_field->GetValue(), name)) {
        Box(Name_Failed + Conversion_Problem("filter name"), "Warning", wxICON_ERROR);
        return;
    }
    double ratio = 0.0;
    // With false for whole, text after the number is ignored: "2.5 x" is taken as 2.5. The ratio
    // is checked before Set_Filter, so a bad one does not leave a new name with an old ratio.
    if (!Korvinex::Read_Exposure_Ratio(ratio_field->GetValue().ToStdString(wxConvUTF8), false, ratio)) {
        Box(wxString(Name_Failed) +
                "The exposure ratio must be a number greater than zero, for example 1.0 or 2.5.",
            "Warning", wxICON_ERROR);
        return;
    }
    // The name goes into file names and is kept one per line in the filter
    // wheel file: "/" and control characters become "_".
    name = Safe_Name_Part(name);
    try {
        wheel->Set_Filter(name, slot_choice->GetSelection(), ratio);
        // Shows the name as stored, which can differ from what was typed: "a/b" comes back as
        // "a_b".
        name_field->SetValue(From_Narrow(name));
    } catch (const std::exception& e) {
        Box(Name_Failed + wxString::FromUTF8(e.what()), "Warning", wxICON_ERROR);
    }
}

void yqPanel_Filter_Names::Commit() {
    try {
        // The wheel is not null here, as populated is set only with a wheel. Errors have to end in
        // this function: its caller is the destructor, and an exception leaving a destructor ends
        // the program.
        wheel->Save_Filter_File();
    } catch (const std::exception& e) {
        Box(Save_Failed + wxString::FromUTF8(e.what()), "Warning", wxICON_ERROR);
    }
}
