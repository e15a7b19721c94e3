/*
 * Shows a device's driver details and connection settings and passes the user's changes on. The
 * parameters member is the shared state: Read_Parameters fills it through Read_From_Client and
 * Show_Values puts it into the controls, while Apply reads the controls back into it and hands it
 * to Write_To_Client. On_Mode_Change sends the mode alone, and a Reload_Id event makes On_Reload
 * read everything again. The constructor only builds the controls, so Read_Parameters has to run
 * before there are values to show.
 */
#include "indi/ui/connection_parameters_dialog.h"

#include <exception>
#include <vector>
#include <wx/msgdlg.h>

#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/notify.h"
#include "core/paths.h"

namespace {

// Text on its way to the controls goes through here; Apply turns it back with Kvx_Library_Text.
wxString Shown(const std::string& text) { return Kvx_Event_Text(text); }

// Selects the entry when the choice has it, nothing otherwise.
void Select(wxChoice* choice, int index) {
    // With three entries, indexes 0 to 2 are selected, while -1 or 3 clears the selection instead
    // of passing wxWidgets an index it does not have.
    choice->SetSelection(index >= 0 && index < static_cast<int>(choice->GetCount()) ? index : wxNOT_FOUND);
}

void Fill(wxChoice* choice, const std::vector<std::string>& entries) {
    // Entries are added to what the choice already holds, so the caller clears it first.
    for (const std::string& entry : entries) choice->Append(Shown(entry));
}

wxTextCtrl* Field(wxWindow* parent, const wxFont& font, const char* name, bool editable) {
    wxTextCtrl* field = Make_Text_Ctrl(parent, wxID_ANY, font, editable);
    field->SetName(name);
    return field;
}

wxChoice* Named_Choice(wxWindow* parent, wxWindowID id, const wxFont& font, const char* name) {
    wxChoice* choice = Make_Choice(parent, id, font);
    choice->SetName(name);
    return choice;
}

// A labelled row: label, then the control taking the rest of the width.
void Add_Row(wxBoxSizer* sizer, yqStaticText* label, wxWindow* control) {
    // Proportion 0 keeps the label at its own width and 1 gives the control the rest. Where rows
    // are stacked, Build_Layout passes their labels through Equalise_Label_Sizes first so that the
    // controls line up.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    row->Add(control, 1, wxEXPAND);
    sizer->Add(row, 0, wxEXPAND | wxALL, 5);
}

wxPanel* Section(wxWindow* parent, wxBoxSizer* sizer, const char* name) {
    wxPanel* section = Make_Panel(parent, sizer, false);
    section->SetName(name);
    return section;
}

}  // namespace

Connection_Parameters_Dialog::Connection_Parameters_Dialog()
    : wxDialog(nullptr, wxID_ANY, "Connection Parameters", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    // The font must be set before Build_Layout, which hands it to the labels, fields, choices and
    // buttons it makes.
    Set_App_Font(font, 8, Font_Family_Default, false);
    Build_Layout();
    Bind(wxEVT_BUTTON, &Connection_Parameters_Dialog::Apply, this, Id_Apply);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { End(0); }, Id_Close);
    Bind(wxEVT_CHOICE, &Connection_Parameters_Dialog::On_Mode_Change, this, Id_Mode);
    // Closing the window gives 1, while the Close button and a successful Apply give 0. The close
    // event is not skipped, so the dialog is ended or hidden by End and not destroyed here.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { End(1); });
    Bind(Kvx_INDI_Event_Type, &Connection_Parameters_Dialog::On_Reload, this, Reload_Id);
}

// Builds every section once, whatever the device's mode; Show_Values later decides which of them
// are visible.
void Connection_Parameters_Dialog::Build_Layout() {
    main_sizer = new wxBoxSizer(wxVERTICAL);

    auto* driver_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* driver_section = Section(this, driver_sizer, "driver_section");
    driver_field = Field(driver_section, font, Driver_Name, false);
    // Asks for a width of at least 300 pixels and keeps the minimum height the field already has.
    driver_field->SetMinSize(wxSize(300, driver_field->GetMinSize().GetHeight()));
    exec_field = Field(driver_section, font, Exec_Name, false);
    version_field = Field(driver_section, font, Version_Name, false);
    interface_field = Field(driver_section, font, Interface_Name, false);
    yqStaticText* driver_label = Make_Static_Text(driver_section, "Driver:", font);
    yqStaticText* exec_label = Make_Static_Text(driver_section, "Exec:", font);
    yqStaticText* version_label = Make_Static_Text(driver_section, "Version:", font);
    Equalise_Label_Sizes(std::vector<yqStaticText*>{driver_label, exec_label, version_label});
    Add_Row(driver_sizer, driver_label, driver_field);
    Add_Row(driver_sizer, exec_label, exec_field);
    // Version and interface share a row, and with proportion 1 each they split the width left over
    // by the labels. The interface label sits mid-row, so it takes no part in the equalised
    // widths.
    auto* version_row = new wxBoxSizer(wxHORIZONTAL);
    version_row->Add(version_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    version_row->Add(version_field, 1, wxEXPAND | wxRIGHT, 5);
    version_row->Add(Make_Static_Text(driver_section, "Interface:", font), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    version_row->Add(interface_field, 1, wxEXPAND);
    driver_sizer->Add(version_row, 0, wxEXPAND | wxALL, 5);

    auto* mode_sizer = new wxBoxSizer(wxVERTICAL);
    mode_section = Section(this, mode_sizer, Mode_Section);
    // This choice has an id of its own so that the wxEVT_CHOICE binding finds it. The baud and
    // protocol choices use wxID_ANY, so picking there sends nothing until Apply.
    mode_choice = Named_Choice(mode_section, Id_Mode, font, Mode_Name);
    Add_Row(mode_sizer, Make_Static_Text(mode_section, "Connection Mode:", font), mode_choice);

    auto* serial_sizer = new wxBoxSizer(wxVERTICAL);
    serial_section = Section(this, serial_sizer, Serial_Section);
    serial_port_field = Field(serial_section, font, Serial_Port_Name, true);
    baud_choice = Named_Choice(serial_section, wxID_ANY, font, Baud_Name);
    yqStaticText* serial_port_label = Make_Static_Text(serial_section, "Port:", font);
    yqStaticText* baud_label = Make_Static_Text(serial_section, "Baud Rate:", font);
    Equalise_Label_Sizes(std::vector<yqStaticText*>{serial_port_label, baud_label});
    Add_Row(serial_sizer, serial_port_label, serial_port_field);
    Add_Row(serial_sizer, baud_label, baud_choice);

    auto* network_sizer = new wxBoxSizer(wxVERTICAL);
    network_section = Section(this, network_sizer, Network_Section);
    address_field = Field(network_section, font, Address_Name, true);
    port_field = Field(network_section, font, Port_Name, true);
    protocol_choice = Named_Choice(network_section, wxID_ANY, font, Protocol_Name);
    yqStaticText* address_label = Make_Static_Text(network_section, "IP Address:", font);
    yqStaticText* port_label = Make_Static_Text(network_section, "Port:", font);
    yqStaticText* protocol_label = Make_Static_Text(network_section, "Protocol:", font);
    Equalise_Label_Sizes(std::vector<yqStaticText*>{address_label, port_label, protocol_label});
    Add_Row(network_sizer, address_label, address_field);
    Add_Row(network_sizer, port_label, port_field);
    Add_Row(network_sizer, protocol_label, protocol_choice);

    auto* none_sizer = new wxBoxSizer(wxVERTICAL);
    no_parameters_section = Section(this, none_sizer, No_Parameters_Section);
    none_sizer->Add(Make_Static_Text(no_parameters_section, "No Connection Parameters for this Device", font), 0,
                    wxALL | wxALIGN_CENTER_HORIZONTAL, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(Make_Button(this, Id_Apply, "Apply", font, 0), 1, wxEXPAND | wxRIGHT, 3);
    buttons->Add(Make_Button(this, Id_Close, "Close", font, 0), 1, wxEXPAND);

    // The order of this list is the order on screen. A hidden section takes up no room in the
    // sizer, so the visible ones close up.
    for (wxPanel* section : {driver_section, mode_section, serial_section, network_section, no_parameters_section})
        main_sizer->Add(section, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    main_sizer->Add(buttons, 0, wxEXPAND | wxALL, 5);
    SetSizer(main_sizer);
    Fit_Client_Area(this);
    Centre(wxBOTH);
}

void Connection_Parameters_Dialog::Read_Parameters() {
    // If the read throws, Show_Values is not reached and the controls keep their earlier contents;
    // the exception goes on to the caller.
    Read_From_Client(parameters);
    Show_Values();
}

void Connection_Parameters_Dialog::Show_Values() {
    // ChangeValue sets the text without sending a text event, unlike SetValue.
    driver_field->ChangeValue(Shown(parameters.Driver_Name));
    exec_field->ChangeValue(Shown(parameters.Driver_Exec));
    version_field->ChangeValue(Shown(parameters.Driver_Version));
    interface_field->ChangeValue(Shown(parameters.Interface));
    // Cleared on every call because Fill and Append only add; a second reload would otherwise list
    // each entry twice.
    mode_choice->Clear();
    baud_choice->Clear();
    protocol_choice->Clear();
    try {
        // An index of -1 means there is no mode to choose from, so the whole section goes.
        if (parameters.Connection_Mode_Index == -1) {
            mode_section->Hide();
        } else {
            Fill(mode_choice, parameters.Connection_Modes);
            Select(mode_choice, parameters.Connection_Mode_Index);
            mode_section->Show();
        }
        // Each case sets all three sections, since an earlier call may have left a different one
        // visible. Only the controls of the mode at hand are filled; the choices of the other mode
        // stay empty after the clearing above.
        switch (parameters.Mode) {
            case Connection_Serial:
                Fill(baud_choice, parameters.Baud_Rates);
                Select(baud_choice, parameters.Baud_Index);
                serial_port_field->ChangeValue(Shown(parameters.Serial_Port));
                network_section->Hide();
                serial_section->Show();
                no_parameters_section->Hide();
                break;
            case Connection_Network:
                // The order fixes what Protocol means: 0 is TCP and 1 is UDP, and Apply stores the
                // selected index straight back.
                protocol_choice->Append("TCP");
                protocol_choice->Append("UDP");
                Select(protocol_choice, parameters.Protocol);
                address_field->ChangeValue(Shown(parameters.Address));
                port_field->ChangeValue(Shown(parameters.Port));
                network_section->Show();
                serial_section->Hide();
                no_parameters_section->Hide();
                break;
            default:
                network_section->Hide();
                serial_section->Hide();
                no_parameters_section->Show();
                break;
        }
        // Sections have just been shown or hidden, so the sizer is laid out again before the
        // window is fitted to it and centred at its new size.
        Layout();
        Fit_Client_Area(this);
        Centre(wxBOTH);
    } catch (const std::exception& e) {
        wxMessageBox("Unable to parse the connection parameters. The exact error is detailed below:\n\n" +
                         wxString::FromUTF8(e.what()),
                     "Connection Error", wxOK | wxICON_ERROR, this);
    }
}

// Reads the controls of hidden sections as well. A choice left empty by Show_Values gives
// wxNOT_FOUND (-1), so in serial mode Protocol is -1 and in network mode Baud_Index is -1.
// Connection_Mode_Index is not read here, because On_Mode_Change has already stored it.
void Connection_Parameters_Dialog::Apply(wxCommandEvent&) {
    parameters.Serial_Port = Kvx_Library_Text(serial_port_field->GetValue());
    parameters.Address = Kvx_Library_Text(address_field->GetValue());
    parameters.Port = Kvx_Library_Text(port_field->GetValue());
    parameters.Baud_Index = baud_choice->GetSelection();
    parameters.Protocol = protocol_choice->GetSelection();
    try {
        Write_To_Client(parameters);
        // Reached only when the write did not throw. After a failure the dialog stays open with
        // the typed values, and the user can correct them and try again.
        End(0);
    } catch (const std::exception& e) {
        wxMessageBox("It was not possible to set the connection parameters for this device. The exact error is "
                     "detailed below:\n\n" +
                         wxString::FromUTF8(e.what()),
                     "Device Error", wxOK | wxICON_INFORMATION, this);
    }
}

// Sends the new mode at once, without waiting for Apply. The visible sections stay as they are,
// since parameters.Mode is not touched here; they change when a reload reads the new mode and
// Show_Values runs.
void Connection_Parameters_Dialog::On_Mode_Change(wxCommandEvent&) {
    // Only this send is of the mode alone: an Apply before the device has
    // reported the new mode still sends the fields the user typed.
    const int32_t previous = parameters.Connection_Mode_Index;
    parameters.Mode_Only = true;
    parameters.Connection_Mode_Index = mode_choice->GetSelection();
    try {
        Write_To_Client(parameters);
    } catch (const std::exception& e) {
        // The device keeps its mode, and so does the dialog.
        parameters.Connection_Mode_Index = previous;
        // SetSelection sends no choice event, so putting the old entry back does not call this
        // handler again.
        Select(mode_choice, previous);
        wxMessageBox("It was not possible to change the connection mode for this device. The exact error is detailed "
                     "below:\n\n" +
                         wxString::FromUTF8(e.what()),
                     "Device Error", wxOK | wxICON_INFORMATION, this);
    }
    // Reached after success and failure alike, because the catch above does not leave the method.
    // A flag left true would mark the next Apply as a send of the mode alone.
    parameters.Mode_Only = false;
}

// Runs the same read and display as Read_Parameters, but reports a failed read in a message box,
// so the exception does not escape into the event loop.
void Connection_Parameters_Dialog::On_Reload(Kvx_INDI_Event& event) {
    if (event.GetId() != Reload_Id) return;
    try {
        Read_Parameters();
    } catch (const std::exception& e) {
        // The device may have gone meanwhile; the dialog stays as it was.
        wxMessageBox("Unable to parse the connection parameters. The exact error is detailed below:\n\n" +
                         wxString::FromUTF8(e.what()),
                     "Connection Error", wxOK | wxICON_ERROR, this);
    }
    // Cleared whether or not the read succeeded, so an Apply that follows a reload sends the
    // fields too.
    parameters.Mode_Only = false;
    Layout();
    Fit_Client_Area(this);
}

// EndModal may be called only while the dialog runs modally, and there the result becomes the
// return value of ShowModal. A modeless dialog is just hidden: the result is dropped, and the
// object with its controls and parameters remains.
void Connection_Parameters_Dialog::End(int result) {
    if (IsModal())
        EndModal(result);
    else
        Hide();
}
