/*
 * Edits the slot names of a wheel in a private copy and hands the whole list back in one call. The
 * constructor creates the window, builds the controls, then fills slot_names and the slot choice
 * from the client. From then on the choice's selection index is also the index into slot_names:
 * picking a slot shows its name, and Save overwrites that one entry. Only Save_Names passes the
 * list to the client. Confirming, cancelling and closing all end in Finish, with result 0 after a
 * successful save and 1 otherwise.
 */
#include "cameras/makers/filterwheel/indi_filter_naming_dialog.h"

#include <stdexcept>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/paths.h"
#include "core/yq_widgets.h"
#include "indi/indi_fw.h"
#include "ui/options/name_checks.h"

namespace {

// Decodes with the C library's current locale, the narrow form in which slot_names holds its text;
// Set_Slot_Name converts the other way. Bytes that are invalid in that locale give an empty
// string, not an exception.
wxString From_Narrow(const std::string& text) { return wxString(text.c_str(), wxConvLibc); }

const char* const Discover_Failed = "An error occurred while discovering the filters.\n\n";

}  // namespace

UI__FIlterNaming::UI__FIlterNaming(Korvinex_INDI::indi_fw* client) : client(client) {
    // Refused before any window exists.
    if (client == nullptr)
        throw std::runtime_error(
            "INDI Filter wheel device is null. Make sure that the INDI server and device are connected.");
    // The base class was default-constructed, so the window comes into being only here, after the
    // null check.
    Create(nullptr, wxID_ANY, "Filter Rename", wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    // The font has to be set before Build, which passes it to the controls it makes.
    Set_App_Font(dialog_font, 8, Font_Family_Default, false);
    Build();
    Fit_Client_Area(this);
    Centre(wxBOTH);
    // Needs the controls from Build. It reports its own failures, so the dialog can still open
    // with no slot selected.
    Load_Filters();
    // The Save button and the slot choice sit on a panel, not directly on the dialog. Command
    // events travel up to the parent window, so binding here by id catches them too.
    Bind(wxEVT_BUTTON, &UI__FIlterNaming::Save_Names, this, Id_Save_Names);
    Bind(wxEVT_BUTTON, &UI__FIlterNaming::On_Cancel, this, Id_Cancel);
    Bind(wxEVT_BUTTON, &UI__FIlterNaming::Set_Slot_Name, this, Id_Save);
    Bind(wxEVT_CHOICE, &UI__FIlterNaming::On_Slot_Choice, this, Id_Slot);
    Bind(wxEVT_CLOSE_WINDOW, &UI__FIlterNaming::On_Close, this);
    // Outside any try block: an exception from this call leaves the constructor and reaches the
    // opener, unlike one in Load_Filters.
    wheel_name_field->SetValue(From_Narrow(client->Get_Device_Name()));
}

void UI__FIlterNaming::Build() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* wheel_sizer = new wxBoxSizer(wxHORIZONTAL);
    wxPanel* wheel_panel = Make_Panel(this, wheel_sizer, false);
    wheel_name_field = Make_Text_Ctrl(wheel_panel, wxID_ANY, dialog_font, false);
    wheel_name_field->SetName(Wheel_Name_Field);
    slot_count_field = Make_Text_Ctrl_Sized(wheel_panel, wxID_ANY, wxSize(60, Standard_Row_Height()), wxSize(100, Standard_Row_Height()), dialog_font);
    slot_count_field->SetEditable(false);
    slot_count_field->SetName(Slot_Count_Field);
    wheel_sizer->Add(Make_Static_Text(wheel_panel, "Filter Wheel Name:", dialog_font), 0,
                     wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    wheel_sizer->Add(wheel_name_field, 1, wxEXPAND | wxRIGHT, 10);
    wheel_sizer->Add(Make_Static_Text(wheel_panel, "Available Slots:", dialog_font), 0,
                     wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    wheel_sizer->Add(slot_count_field, 0, wxEXPAND);
    sizer->Add(wheel_panel, 0, wxEXPAND | wxALL, 10);

    auto* names_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* names_panel = Make_Panel(this, names_sizer, false);
    yqStaticText* slot_label = Make_Static_Text(names_panel, "Filter Slot:", dialog_font);
    yqStaticText* name_label = Make_Static_Text(names_panel, "New Name:", dialog_font);
    // The two labels belong to separate row sizers, which do not align with each other; labels of
    // equal width let the fields beside them start at the same place.
    Equalise_Label_Sizes(std::vector<yqStaticText*>{slot_label, name_label});

    auto* slot_row = new wxBoxSizer(wxHORIZONTAL);
    slot_choice = Make_Choice_Sized(names_panel, Id_Slot, wxSize(50, Standard_Row_Height()), wxSize(100, Standard_Row_Height()), dialog_font);
    current_name_field = Make_Text_Ctrl_Sized(names_panel, wxID_ANY, wxSize(300, Standard_Row_Height()), wxSize(-1, Standard_Row_Height()), dialog_font);
    current_name_field->SetEditable(false);
    current_name_field->SetName(Current_Name_Field);
    slot_row->Add(slot_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    slot_row->Add(slot_choice, 0, wxEXPAND | wxRIGHT, 3);
    slot_row->Add(current_name_field, 1, wxEXPAND);
    names_sizer->Add(slot_row, 0, wxEXPAND);

    auto* name_row = new wxBoxSizer(wxHORIZONTAL);
    new_name_field = Make_Text_Ctrl(names_panel, wxID_ANY, dialog_font, true);
    new_name_field->SetName(New_Name_Field);
    save_button = Make_Button(names_panel, Id_Save, "Save", dialog_font, 0);
    // Enter presses the default button, so it stores the name of one slot and does not send the
    // list or close the dialog.
    save_button->SetDefault();
    name_row->Add(name_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    name_row->Add(new_name_field, 1, wxEXPAND | wxRIGHT, 3);
    name_row->Add(save_button, 0, wxEXPAND);
    names_sizer->Add(name_row, 0, wxEXPAND | wxTOP, 3);
    sizer->Add(names_panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    save_names_button = Make_Button(this, Id_Save_Names, "Save Name Changes", dialog_font, 0);
    cancel_button = Make_Button(this, Id_Cancel, "Cancel", dialog_font, 0);
    buttons->Add(save_names_button, 1, wxEXPAND | wxRIGHT, 5);
    buttons->Add(cancel_button, 1, wxEXPAND);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 5);

    // The dialog now owns the sizer and those nested in it. The constructor fits the window only
    // after this.
    SetSizer(sizer);
}

// Exception texts are taken as UTF-8, unlike the filter names, which use the locale. Text thrown
// inside this dialog must therefore be UTF-8; if it does not decode, only the intro is shown.
void UI__FIlterNaming::Show_Error(const wxString& intro, const std::exception& e) {
    wxMessageBox(intro + wxString::FromUTF8(e.what()), "Filter Wheel Error", wxOK | wxICON_INFORMATION, this);
}

void UI__FIlterNaming::Load_Filters() {
    try {
        // Both the names and the current slot are read before the choice is filled, so if either
        // call throws, no slots are listed.
        client->Get_Filter_Details(slot_names);
        const int current = client->Get_Current_Slot();
        // Entry i shows i + 1, so the user sees slots from 1 while the selection index fits
        // slot_names unchanged.
        for (size_t i = 0; i < slot_names.size(); ++i)
            slot_choice->Insert(wxString::Format("%d", static_cast<int>(i) + 1), static_cast<unsigned>(i));
        slot_count_field->SetValue(wxString::Format("%d", client->Get_Slot_Count()));
        // Checked after the list is filled, so with a bad position the user can still pick a slot
        // by hand. With 5 names, a current slot of 7 is refused and the message says slot 8.
        if (current < 0 || static_cast<size_t>(current) >= slot_names.size())
            throw std::out_of_range("The filter wheel reports slot " + std::to_string(current + 1) +
                                    ", which is not one of its slots.");
        // SetSelection sends no choice event, so On_Slot_Choice does not run and the name must be
        // set here.
        slot_choice->SetSelection(current);
        current_name_field->SetValue(From_Narrow(slot_names[static_cast<size_t>(current)]));
    } catch (const std::exception& e) {
        Show_Error(Discover_Failed, e);
    }
}

void UI__FIlterNaming::On_Slot_Choice(wxCommandEvent&) {
    try {
        // With nothing selected GetSelection gives -1, which becomes a huge size_t; at() then
        // throws and the user gets a message.
        current_name_field->SetValue(From_Narrow(slot_names.at(static_cast<size_t>(slot_choice->GetSelection()))));
        // Text typed for the previous slot must not be stored under the newly chosen one.
        new_name_field->Clear();
    } catch (const std::exception& e) {
        Show_Error(Discover_Failed, e);
    }
}

void UI__FIlterNaming::Set_Slot_Name(wxCommandEvent&) {
    const wxString name = new_name_field->GetValue();
    if (name.empty()) {
        wxMessageBox("You must specify an name for the filter.", "Data Input Error", wxOK | wxICON_INFORMATION, this);
        return;
    }
    try {
        std::string narrow;
        // Converted before the list is touched: a name the locale cannot hold leaves the slot's
        // old name in place.
        if (!To_Locale_Text(name, narrow))
            throw std::runtime_error(Conversion_Problem("filter name", "the filter wheel").ToStdString(wxConvUTF8));
        // at() also throws when no slot is selected, so the field below shows the new name only
        // once it is stored.
        slot_names.at(static_cast<size_t>(slot_choice->GetSelection())) = narrow;
        current_name_field->SetValue(name);
    } catch (const std::exception& e) {
        Show_Error("An error occurred while changing the filter name.\n\n", e);
    }
}

void UI__FIlterNaming::Save_Names(wxCommandEvent&) {
    try {
        // Sends every slot, changed or not. On failure the dialog stays open with the edits still
        // in slot_names, so the user can try again.
        client->Rename_All_Filters(slot_names);
    } catch (const std::exception& e) {
        Show_Error("An error occurred while updating the new filter names.\n\n", e);
        return;
    }
    Finish(0);
}

void UI__FIlterNaming::On_Cancel(wxCommandEvent&) { Finish(1); }

void UI__FIlterNaming::On_Close(wxCloseEvent&) { Finish(1); }

// EndModal is valid only during a modal run, hence the test. Destroy delays the deletion of a
// top-level window, so the event handler that called this can still return through the object.
void UI__FIlterNaming::Finish(int code) {
    if (IsModal()) EndModal(code);
    Destroy();
}
