// The INDI camera panel "Controls: Camera (INDI)": its connection page with
// the pixel format, the stream mode and "Start Camera", which hands the
// camera to the main window's capture machinery, and its device page, where
// the camera's own number and switch properties of the groups "Controls" and
// "Main Control" appear as the driver announces them and follow its changes.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "core/control_factory.h"
#include "core/log.h"
#include "indi/indi_cam.h"
#include "indi/property_snapshot.h"
#include "ui/main/observatory/dynamic_control.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/observatory/primary_ui_02.h"

using Korvinex_INDI::INDI_Element_Snapshot;
using Korvinex_INDI::INDI_Property_Snapshot;

namespace {

std::string Narrow(const wxString& text) { return std::string(text.utf8_str()); }

wxString Text(const std::string& text) { return wxString::FromUTF8(text); }

// "%g" gives up to six significant digits without trailing zeros: 0.5 stays "0.5", 100000 stays
// "100000", and 1000000 becomes "1e+06".
wxString G_Format(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A number from a server as an int, truncated toward zero and kept in range.
int Whole(double value) {
    // Converting a double outside the int range is undefined behaviour, so the limits are tested
    // first. The tests are negated so that NaN, for which both comparisons are false, ends in the
    // first return. 3.9 gives 3, -3.9 gives -3, and 1e12 gives the largest int.
    if (!(value > -2147483648.0)) return std::numeric_limits<int>::min();
    if (!(value < 2147483647.0)) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

// A property's title above its controls: white on dark grey.
wxPanel* Header_Panel(wxWindow* parent, const wxString& label, const wxFont& font) {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    wxPanel* header = Make_Panel(parent, sizer, true);
    header->SetBackgroundColour(wxColour(70, 70, 70));
    yqStaticText* text = Make_Static_Text(header, label, font);
    text->SetForegroundColour(wxColour(255, 255, 255));
    sizer->Add(text, 0, wxALL, 3);
    return header;
}

// The record whose widget sent the event, or null.
Dynamic_Control* Record_Of(const std::vector<Dynamic_Control*>& records, const wxObject* widget) {
    // A record holds at most one kind of widget, so its other pointers are null and a null widget
    // would match the first record; hence the test. For a drop-down the first element's record is
    // found, as the others hold no Choice.
    for (Dynamic_Control* record : records)
        if (widget != nullptr && (record->Spin_Ctrl == widget || record->Check_Box == widget || record->Choice == widget))
            return record;
    return nullptr;
}

// A new record for element i of the property, appended to the records.
Dynamic_Control* New_Record(std::vector<Dynamic_Control*>& records, const INDI_Property_Snapshot& property, size_t i) {
    // The list owns the record through a raw pointer until Clear_Camera_Controls deletes it. The
    // caller adds the widget; the record of an abort button stays without one.
    auto* record = new Dynamic_Control();
    record->Property_Name = property.name;
    record->Property_Label = property.label;
    record->Element_Name = property.elements[i].name;
    record->Element_Label = property.elements[i].label;
    record->Element_Index = static_cast<int32_t>(i);
    record->Is_Number = property.kind == INDI_Property_Snapshot::Number;
    records.push_back(record);
    return record;
}

// Keeps a property's controls from being built twice, and tells the abort command whether the
// camera has announced that property.
bool Has_Property(const std::vector<Dynamic_Control*>& records, const std::string& name) {
    return std::any_of(records.begin(), records.end(),
                       [&](const Dynamic_Control* record) { return record->Property_Name == name; });
}

}  // namespace

// ---------------------------------------------------------------------------
// Building

void Korvinex_Primary_UI_02::Build_Camera_Panel(wxWindow* parent, wxBoxSizer* sizer) {
    // The 1 is this panel's number; Finish_Device_Panel and, later, Show_Device_Page get the same
    // one.
    const Panel_Start start = Begin_Device_Panel(parent, 1);
    wxBoxSizer* device_rows = start.device_row;
    // The new rows join the sizer in start.device_row, so their controls take the parent of the
    // device choice and not start.window.
    wxWindow* rows_parent = Camera_Panel.device_choice->GetParent();
    Camera_Pixel_Format_Choice = Make_Choice(rows_parent, 30088, Font_8);
    Camera_Stream_Mode_Choice = Make_Choice(rows_parent, 30089, Font_8);
    // Without this, turning the wheel over a list could change its selection and so send the
    // camera a new format or mode.
    for (wxChoice* choice : {Camera_Pixel_Format_Choice, Camera_Stream_Mode_Choice})
        choice->Bind(wxEVT_MOUSEWHEEL, &Korvinex_Primary_UI_02::Swallow_Mouse_Wheel, this);
    yqStaticText* format_label = Make_Static_Text(rows_parent, "Pixel Format:", Font_8);
    yqStaticText* mode_label = Make_Static_Text(rows_parent, "Stream Mode:", Font_8);
    Equalise_Label_Sizes(std::vector<yqStaticText*>{format_label, mode_label});
    auto* format_row = new wxBoxSizer(wxHORIZONTAL);
    format_row->Add(format_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    format_row->Add(Camera_Pixel_Format_Choice, 1, wxEXPAND);
    auto* mode_row = new wxBoxSizer(wxHORIZONTAL);
    mode_row->Add(mode_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    mode_row->Add(Camera_Stream_Mode_Choice, 1, wxEXPAND);
    // The button begins with id 30063. On_INDI_Camera_Stream changes it to 30064 while the camera
    // runs, and the id decides what a click does.
    Camera_Start_Button = Make_Button(rows_parent, 30063, "Start Camera", Font_8, 0);
    device_rows->Add(format_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    device_rows->Add(mode_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    device_rows->Add(Camera_Start_Button, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    Camera_Panel.device_page_sizer = new wxBoxSizer(wxVERTICAL);
    Build_Camera_Controls_Page(start.window, Camera_Panel.device_page_sizer);
    Finish_Device_Panel(start.window, 1, sizer);
}

// Both panels start empty. Add_Number_Controls and Add_Switch_Controls fill them as properties are
// announced, and Clear_Camera_Controls empties them again but keeps the panels and their sizers.
void Korvinex_Primary_UI_02::Build_Camera_Controls_Page(wxWindow* parent, wxBoxSizer* page) {
    Camera_Panel.notice_sizer = Build_No_Controls_Sizer(parent);
    Camera_Number_Panel = Make_Default_Panel(parent, new wxBoxSizer(wxVERTICAL));
    Camera_Switch_Panel = Make_Default_Panel(parent, new wxBoxSizer(wxVERTICAL));
    page->Add(Camera_Panel.notice_sizer, 0, wxEXPAND | wxALL, 5);
    page->Add(Camera_Number_Panel, 0, wxEXPAND | wxBOTTOM, 3);
    page->Add(Camera_Switch_Panel, 0, wxEXPAND);
}

// Takes the page back to its state before the first announcement. Has_Property then finds nothing,
// so properties announced later get fresh controls. Pointers to the old records or widgets are
// invalid afterwards.
void Korvinex_Primary_UI_02::Clear_Camera_Controls() {
    for (wxPanel* panel : {Camera_Number_Panel, Camera_Switch_Panel}) {
        if (panel == nullptr) continue;
        // Clear(true) removes the nested rows and destroys the windows in them; DestroyChildren
        // takes any child of the panel that was in no sizer.
        panel->GetSizer()->Clear(true);
        panel->DestroyChildren();
    }
    for (std::vector<Dynamic_Control*>* records : {&Number_Controls, &Switch_Controls}) {
        // The widgets belonged to their panels and are gone already; the records are separate heap
        // objects and must be deleted one by one. Emptying the list right after keeps Record_Of
        // from reading a deleted record.
        for (Dynamic_Control* record : *records) delete record;
        records->clear();
    }
    // These labels were destroyed with the switch panel. Left in the list, they would be handed to
    // Equalise_Label_Sizes by the next Add_Switch_Controls.
    Switch_Labels.clear();
}

void Korvinex_Primary_UI_02::Add_Number_Controls(const INDI_Property_Snapshot& property) {
    // Builds a titled block with one spin control per element, and a record tying each control to
    // its element. Read-only properties get no controls.
    if (property.read_only || Camera_Number_Panel == nullptr) return;
    // A property the driver defines again keeps the controls it has.
    if (Has_Property(Number_Controls, property.name)) return;
    wxPanel* parent = Camera_Number_Panel;
    auto* block = new wxBoxSizer(wxVERTICAL);
    if (!property.elements.empty())
        block->Add(Header_Panel(parent, Text(property.label), Font_8), 0, wxEXPAND | wxBOTTOM, 3);
    std::vector<yqStaticText*> labels;
    for (size_t i = 0; i < property.elements.size(); ++i) {
        const INDI_Element_Snapshot& element = property.elements[i];
        Dynamic_Control* record = New_Record(Number_Controls, property, i);

        wxSpinCtrl* spin = Make_Spin_Ctrl(parent, 30094, Font_8);
        // The range comes before the value, since the control confines its value to the range.
        // Whole cuts fractions, so limits of 0.5 and 10.5 become 0 and 10, while the tooltip still
        // shows 0.5 and 10.5.
        spin->SetRange(Whole(element.minimum), Whole(element.maximum));
        spin->SetValue(Whole(element.value));
        // "Default" is the value at the time of the announcement; later changes of the value don't
        // alter the tooltip.
        spin->SetToolTip("Range is " + G_Format(element.minimum) + " to " + G_Format(element.maximum) + " ( Default " +
                         G_Format(element.value) + " )");
        // Record_Of uses this pointer to find the element behind an event, and
        // On_Camera_Stream_Event uses it to show a change from the driver.
        record->Spin_Ctrl = spin;
        yqStaticText* label = Make_Static_Text(parent, Text(element.label + ":"), Font_8);
        labels.push_back(label);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        row->Add(spin, 1, wxEXPAND);
        block->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 3);
    }
    Equalise_Label_Sizes(labels);
    parent->GetSizer()->Add(block, 0, wxEXPAND);
}

void Korvinex_Primary_UI_02::Add_Switch_Controls(const INDI_Property_Snapshot& property) {
    // The property decides the control: the abort property gets a button, an Any_Of_Many property
    // one check box per element, and the remaining rules a single drop-down for the whole
    // property.
    if (property.read_only || Camera_Switch_Panel == nullptr) return;
    if (Has_Property(Switch_Controls, property.name)) return;
    wxPanel* parent = Camera_Switch_Panel;
    auto* block = new wxBoxSizer(wxVERTICAL);
    const bool any_of_many = property.rule == INDI_Property_Snapshot::Any_Of_Many;
    if (any_of_many && !property.elements.empty())
        block->Add(Header_Panel(parent, Text(property.label), Font_8), 0, wxEXPAND | wxBOTTOM, 3);
    wxChoice* choice = nullptr;
    for (size_t i = 0; i < property.elements.size(); ++i) {
        const INDI_Element_Snapshot& element = property.elements[i];
        Dynamic_Control* record = New_Record(Switch_Controls, property, i);

        // The button isn't kept in the record, but the record is still needed: On_Camera_Control
        // takes its presence as the sign that the exposure can be aborted.
        if (property.name == "CCD_ABORT_EXPOSURE") {
            block->Add(Make_Button(parent, 30062, "Abort Exposure", Font_8, 0), 0, wxEXPAND | wxALL, 3);
        } else if (any_of_many) {
            record->Check_Box = Make_Check_Box(parent, 30096, Text(element.label), Font_8);
            record->Check_Box->SetValue(element.on);
            block->Add(record->Check_Box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 3);
        } else {
            // The drop-down is made with the first element and kept in that record alone; later
            // elements just add an entry. A change from the driver therefore sets the list once,
            // not once per element.
            if (i == 0) {
                choice = Make_Choice(parent, 30095, Font_8);
                choice->Bind(wxEVT_MOUSEWHEEL, &Korvinex_Primary_UI_02::Swallow_Mouse_Wheel, this);
                record->Choice = choice;
                yqStaticText* label = Make_Static_Text(parent, Text(property.label), Font_8);
                Switch_Labels.push_back(label);
                auto* row = new wxBoxSizer(wxHORIZONTAL);
                row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
                row->Add(choice, 1, wxEXPAND);
                block->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 3);
            }
            // Entries go in at their element's index, so a list position can be used directly as
            // an element index here and in On_Camera_Control. Sorting the list or putting an entry
            // before these would break that.
            choice->Insert(Text(element.label), static_cast<unsigned>(i));
        }
    }
    // choice is null for buttons, check boxes and a property without elements. With three elements
    // and At_Most_One, "OFF" lands at position 3; if none is on, the count of 4 minus 1 selects
    // it.
    if (choice != nullptr) {
        if (property.rule == INDI_Property_Snapshot::At_Most_One) choice->Append("OFF");
        // The switch that is on; none on: "OFF" where there is one, else no
        // selection (no element shown as on that is off).
        const int on = property.On_Index();
        if (on >= 0)
            choice->SetSelection(on);
        else if (property.rule == INDI_Property_Snapshot::At_Most_One)
            choice->SetSelection(static_cast<int>(choice->GetCount()) - 1);
        else
            choice->SetSelection(wxNOT_FOUND);
    }
    // The list also holds the labels of drop-downs added earlier, so rows already shown are sized
    // together with the new one.
    Equalise_Label_Sizes(Switch_Labels);
    parent->GetSizer()->Add(block, 0, wxEXPAND);
}

// ---------------------------------------------------------------------------
// Handlers of the panel's controls

void Korvinex_Primary_UI_02::On_INDI_Camera_Stream(wxCommandEvent& event) {
    if (INDI_Camera == nullptr || Camera_Start_Button == nullptr) return;
    switch (event.GetId()) {
        case 30063:
            // The format list arrives without a selection, so the user must choose a format before
            // the first start.
            if (Camera_Pixel_Format_Choice->GetSelection() == wxNOT_FOUND) {
                Tagged_Log(Log_Source_Camera, "Please select a pixel format from the drop-down list", true);
                wxMessageBox("You must select a pixel format from the drop-down list above before starting the INDI "
                             "camera.",
                             "Information", wxOK | wxICON_INFORMATION, this);
                return;
            }
            Tagged_Log(Log_Source_Camera, "Starting streaming services", true);
            try {
                // The controls change after Start_INDI_Camera has returned; if it throws, the
                // button still says "Start Camera" and keeps id 30063. While the camera runs, the
                // format and device lists are locked.
                Start_INDI_Camera();
                Camera_Pixel_Format_Choice->Disable();
                Camera_Start_Button->SetLabel("Stop Camera");
                Camera_Start_Button->SetId(30064);
                Camera_Panel.device_choice->Disable();
            } catch (const std::exception& e) {
                wxMessageBox("Unable to start streaming for the connected camera device. The exact error is detailed "
                             "below:\n\n" +
                                 Text(e.what()),
                             "Camera Error", wxOK | wxICON_ERROR, this);
                Tagged_Log(Log_Source_Camera, "ERROR: " + Text(e.what()), true);
                // A failed start ends in the same reset that "Stop Camera" uses.
                Master_Reset_If_Connected();
            }
            break;
        case 30064:
            Tagged_Log(Log_Source_Camera, "Stopping streaming, please wait...", true);
            try {
                // If the reset throws, the lines below are skipped and the button stays "Stop
                // Camera" with id 30064, so stopping can be tried again.
                Master_Reset_If_Connected();
                Camera_Pixel_Format_Choice->Enable();
                Camera_Start_Button->SetLabel("Start Camera");
                Camera_Start_Button->SetId(30063);
                Camera_Panel.device_choice->Enable();
            } catch (const std::exception& e) {
                wxMessageBox("Unable to stop the streaming services. The exact error is detailed below:\n\n" +
                                 Text(e.what()),
                             "Camera Error", wxOK | wxICON_ERROR, this);
                Tagged_Log(Log_Source_Camera, "ERROR: " + Text(e.what()), true);
            }
            break;
        case 30088: {
            const wxString format = Camera_Pixel_Format_Choice->GetStringSelection();
            Tagged_Log(Log_Source_Camera, "Selecting pixel format: " + format + ", please wait...", true);
            // Start waits until the camera confirms the format.
            Camera_Start_Button->Disable();
            // The INDI_Camera_Format case in On_Camera_Format_Event is the counterpart: it enables
            // the button and removes this tooltip.
            Camera_Start_Button->SetToolTip("Waiting for pixel format to be applied");
            try {
                INDI_Camera->Set_Pixel_Format(Narrow(format));
            } catch (const std::exception& e) {
                wxMessageBox("Unable to apply the pixel format. The exact error is detailed below:\n\n" + Text(e.what()),
                             "Information", wxOK | wxICON_INFORMATION, this);
            }
            break;
        }
        default: break;
    }
}

void Korvinex_Primary_UI_02::On_Stream_Mode(wxCommandEvent&) {
    if (INDI_Camera == nullptr || Camera_Stream_Mode_Choice == nullptr) return;
    Tagged_Log(Log_Source_Camera, "Attempting to change the stream mode", true);
    try {
        // Position 0 is "STREAMING" and sends false; position 1 is "RAW / FITS" and sends true.
        // This relies on the order in which On_Camera_Format_Event fills the list.
        INDI_Camera->Set_Stream_Mode(Camera_Stream_Mode_Choice->GetSelection() != 0);
    } catch (const std::exception& e) {
        Tagged_Log(Log_Source_Camera, "Failed to set the stream mode: " + Text(e.what()), true);
    }
}

// Handles the controls built from announced properties. Their number isn't fixed, so spin controls
// share id 30094, drop-downs 30095 and check boxes 30096, and the event's object tells which one
// was used. Exceptions from the client, also those passing through Apply_Dynamic_Control, end in
// the log.
void Korvinex_Primary_UI_02::On_Camera_Control(wxCommandEvent& event) {
    if (INDI_Camera == nullptr) return;
    try {
        switch (event.GetId()) {
            case 30062: {
                const bool known = Has_Property(Switch_Controls, "CCD_ABORT_EXPOSURE");
                if (!known) {
                    Tagged_Log(Log_Source_Camera, "ERROR: Cannot cancel exposure, handles are null", true);
                    break;
                }
                Tagged_Log(Log_Source_Camera, "Attempting to abort exposure, please wait...", true);
                Tagged_Log(Log_Source_Camera, INDI_Camera->Cancel_Exposure() ? "Exposure aborted" : "Exposure abort failed",
                           true);
                break;
            }
            case 30094: Apply_Dynamic_Control(event); break;
            case 30095: {
                Dynamic_Control* record = Record_Of(Switch_Controls, event.GetEventObject());
                if (record == nullptr || record->Choice == nullptr) {
                    Tagged_Log(Log_Source_Camera, "ERROR: Cannot apply control, handles are null", true);
                    break;
                }
                const wxString item = record->Choice->GetStringSelection();
                Tagged_Log(Log_Source_Camera,
                           "Changing control " + Text(record->Property_Label) + " ( " + item + " ) please wait...", true);
                // The "OFF" that Add_Switch_Controls appends has no element behind it, so it is
                // sent as 65535 and not as its list position. With three elements, the third entry
                // sends 2, but the appended "OFF" sends 65535, not 3.
                const int value = item == "OFF" ? 65535 : record->Choice->GetSelection();
                INDI_Camera->Set_Generic_Control(record, value);
                break;
            }
            case 30096: {
                Dynamic_Control* record = Record_Of(Switch_Controls, event.GetEventObject());
                if (record == nullptr || record->Check_Box == nullptr) break;
                const bool on = record->Check_Box->GetValue();
                Tagged_Log(Log_Source_Camera,
                           "Changing Control " + Text(record->Element_Label) + " to " + (on ? "ON" : "OFF") +
                               ", please wait...",
                           true);
                // Switches of an Any_Of_Many property are independent, so one element's index is
                // sent with its new state, where a drop-down sends a single number.
                INDI_Camera->Set_Switch_Element(record, record->Element_Index, on);
                break;
            }
            default: break;
        }
    } catch (const std::exception& e) {
        Tagged_Log(Log_Source_Camera, "ERROR: " + Text(e.what()), true);
    }
}

// Sends a spin control's value to the element behind it. It doesn't catch the client's exceptions
// but leaves them to On_Camera_Control; another caller would need a handler of its own.
void Korvinex_Primary_UI_02::Apply_Dynamic_Control(wxCommandEvent& event) {
    Dynamic_Control* record = Record_Of(Number_Controls, event.GetEventObject());
    if (record == nullptr || record->Spin_Ctrl == nullptr || INDI_Camera == nullptr) {
        Tagged_Log(Log_Source_Camera, "ERROR: Cannot apply control, handles are null", true);
        return;
    }
    Tagged_Log(Log_Source_Camera,
               "Changing control " + Text(record->Property_Label) + " ( " + Text(record->Element_Label) +
                   " ) - please wait...",
               true);
    INDI_Camera->Set_Generic_Control(record, record->Spin_Ctrl->GetValue());
}

// Returns true once the camera's pixel formats are there. It waits for them, then opens a second
// server connection and waits again; if that fails too, it tells the user and remembers the
// device. The caller is held up for as long as these waits last.
bool Korvinex_Primary_UI_02::Discover_Pixel_Formats() {
    if (INDI_Camera == nullptr) return false;
    const std::string device = INDI_Camera->Get_Device_Name();
    // Without this branch, a repeated connection report would go through both waits and the
    // message box again for a device that has already failed. A device with another name gets the
    // full attempt.
    if (!Pixel_Format_Failure_Device.empty() && Pixel_Format_Failure_Device == device) {
        // Told already (a driver may report its connection again and again,
        // also while the box is open): the formats count only once they came.
        if (!INDI_Camera->Has_Capture_Format()) return false;
        Pixel_Format_Failure_Device.clear();
        return true;
    }
    try {
        INDI_Camera->Wait_Capture_Format();
        Pixel_Format_Failure_Device.clear();
        return true;
    } catch (const std::exception&) {
        // The reason of this first failure isn't shown, as it isn't final; the message box gives
        // the error of the second attempt.
        Tagged_Log(Log_Source_Camera, "Unable to discover pixel formats, attempting workaround", true);
    }
    // The unique_ptr destroys the helper on each way out, including an exception during its
    // connection.
    std::unique_ptr<Korvinex_INDI::indi_cam> helper;
    try {
        // A second connection to the server makes some drivers send their
        // properties again.
        helper = std::make_unique<Korvinex_INDI::indi_cam>(nullptr);
        // stoi throws if the port field doesn't start with a number or the number is too large for
        // an int. That lands in the handler below and counts as a failure like a refused
        // connection.
        helper->Connect_Server(Narrow(Camera_Panel.host_field->GetValue()),
                               std::stoi(Narrow(Camera_Panel.port_field->GetValue())));
        // The wait is on the panel's own camera client; the helper is there just to make the
        // driver send again.
        INDI_Camera->Wait_Capture_Format();
        helper->Disconnect_Server(false);
        Tagged_Log(Log_Source_Camera, "Got pixel formats, continuing...", true);
        Pixel_Format_Failure_Device.clear();
        return true;
    } catch (const std::exception& e) {
        Tagged_Log(Log_Source_Camera, "FAILED: Unable to get pixel formats: " + Text(e.what()), true);
        // Set before the box opens: the box runs an event loop, so another connection report can
        // enter this method meanwhile and must find the device marked.
        Pixel_Format_Failure_Device = device;
        wxMessageBox("Unable to determine pixel formats for the connected camera. The exact error is detailed "
                     "below:\n\n" +
                         Text(e.what()),
                     "Camera Error", wxOK | wxICON_ERROR, this);
        return false;
    }
}

// ---------------------------------------------------------------------------
// Handlers of the camera client's notifications

void Korvinex_Primary_UI_02::On_Camera_Format_Event(Kvx_INDI_Event& event) {
    if (event.Device_Kind != INDI_Kind_Camera || INDI_Camera == nullptr || Camera_Pixel_Format_Choice == nullptr) return;
    switch (event.GetId()) {
        case INDI_Camera_Formats: {
            Log_Line("[INDI-CAMERA-PROCESSOR] Getting the pixel formats", 37);
            try {
                std::vector<std::string> labels;
                std::vector<int> codes;
                INDI_Camera->Get_Pixel_Format_List(labels, codes);
                // Cleared after the formats have been fetched, so an exception from the fetch
                // leaves the old entries in place.
                Camera_Pixel_Format_Choice->Clear();
                for (size_t i = 0; i < labels.size(); ++i) {
                    Camera_Pixel_Format_Choice->Insert(Text(labels[i]), static_cast<unsigned>(i));
                    Tagged_Log(Log_Source_Camera, "Found pixel format: " + Text(labels[i]), true);
                }
                // No format is preselected. Choosing one also sends it to the camera, and the
                // 30063 case refuses to start without a selection.
                Camera_Pixel_Format_Choice->SetSelection(wxNOT_FOUND);
                Tagged_Log(Log_Source_Camera, "Got available pixel formats", true);
            } catch (const std::exception& e) {
                Tagged_Log(Log_Source_Camera, "Unable to discover pixel formats: " + Text(e.what()), true);
            }
            break;
        }
        case INDI_Camera_Format:
            Camera_Start_Button->Enable();
            Camera_Start_Button->UnsetToolTip();
            Tagged_Log(Log_Source_Camera, "Got pixel format: " + event.GetString(), true);
            break;
        case INDI_Camera_Switch_Control:
        case INDI_Camera_Number_Control:
            // The Add methods take a reference, so an event without a property must be stopped
            // here.
            if (!event.Property) break;
            if (event.GetId() == INDI_Camera_Switch_Control)
                Add_Switch_Controls(*event.Property);
            else
                Add_Number_Controls(*event.Property);
            Show_Device_Page(1);
            break;
        case INDI_Camera_Stream: {
            Camera_Stream_Mode_Choice->Clear();
            // The positions are fixed, as On_Stream_Mode reads 0 as streaming. Int_2 follows the
            // same rule: 0 is streaming, any other value RAW / FITS.
            Camera_Stream_Mode_Choice->Insert("STREAMING", 0);
            Camera_Stream_Mode_Choice->Insert("RAW / FITS", 1);
            Camera_Stream_Mode_Choice->SetSelection(event.Int_2 != 0 ? 1 : 0);
            Tagged_Log(Log_Source_Camera,
                       wxString("Stream mode is set to: ") + (event.Int_2 != 0 ? "RAW / FITS" : "STREAMING"), true);
            // 65535 isn't 0, so "RAW / FITS" has been selected and logged above; this case adds
            // the explanation for the user.
            if (event.Int_2 == 65535) {
                wxMessageBox("Korvinex does not currently support streaming, the mode has been changed to RAW / "
                             "FITS.\n\nIf you require faster frame rates then it is best to use the native "
                             "implementation for your camera.",
                             "Configuration Change", wxOK | wxICON_ERROR, this);
                Tagged_Log(Log_Source_Camera, "Stream mode is not currently supported", true);
                Camera_Stream_Mode_Choice->SetSelection(1);
            }
            break;
        }
        case INDI_Camera_Refused: {
            const wxString name = event.GetString();
            wxMessageBox("An unsupported camera type has been found active on the INDI server.\n\n" + name +
                             " ( Unsupported )\n\nIf this camera has a native implementation in Korvinex Vuvadur then "
                             "use this to control " +
                             name + " cameras.",
                         "Unsupported Camera Type", wxOK | wxICON_ERROR, this);
            Tagged_Log(Log_Source_Camera, "Camera type not yet supported: " + name, true);
            break;
        }
        default: break;
    }
}

void Korvinex_Primary_UI_02::On_Camera_Stream_Event(Kvx_INDI_Event& event) {
    if (event.Device_Kind != INDI_Kind_Camera) return;
    // Stands before the property test, because a lost camera must stop the stream whether or not
    // the event carries a property.
    if (event.GetId() == INDI_Camera_Lost) {
        Log_Line(Log_Tag + "---->> Streaming services are stopping", 37);
        Master_Reset_If_Connected();
        return;
    }
    if (!event.Property) return;
    const INDI_Property_Snapshot& property = *event.Property;

    if (event.GetId() == INDI_Camera_Number_Changed &&
        (property.name == "CCD_FRAME" || property.name == "CCD_BINNING")) {
        // The stream follows an image size set outside the program: a new
        // frame, or the camera binning its images itself.
        uint16_t new_width = 0, new_height = 0;
        // The tests run from left to right, so the image size is asked for only while streaming
        // with both the processor and the camera present. If Get_Image_Size returns false, the
        // sizes aren't used.
        if (INDI_Streaming && Camera_Processor != nullptr && INDI_Camera != nullptr &&
            INDI_Camera->Get_Image_Size(new_width, new_height)) {
            uint16_t current_width = 0, current_height = 0;
            Camera_Processor->Get_Frame_Size(current_width, current_height);
            // A report that repeats the current size changes nothing. If the processor works at
            // 1920 x 1080 and the camera now gives 960 x 540 after binning, the new size is
            // applied.
            if (new_width != current_width || new_height != current_height) {
                Tagged_Log(Log_Source_Camera, "Resolution appears to be changed externally to Korvinex Vuvadur", true);
                Apply_External_Frame_Size(new_width, new_height);
            }
        }
    }

    if (event.GetId() == INDI_Camera_Number_Changed) {
        // Frame and binning properties reach this loop too, since they can have spin controls of
        // their own.
        for (Dynamic_Control* record : Number_Controls) {
            // Elements are matched by name, not by index, and one that is missing from the report
            // leaves its control unchanged. SetValue sends no spin event, so the driver's value
            // isn't sent back to it.
            if (record->Property_Name != property.name || record->Spin_Ctrl == nullptr) continue;
            if (const INDI_Element_Snapshot* element = property.Find(record->Element_Name))
                record->Spin_Ctrl->SetValue(Whole(element->value));
            Tagged_Log(Log_Source_Camera, "Dynamic control changed for control: " + Text(record->Property_Label), true);
        }
    } else if (event.GetId() == INDI_Camera_Switch_Changed) {
        for (Dynamic_Control* record : Switch_Controls) {
            if (record->Property_Name != property.name) continue;
            if (record->Check_Box != nullptr) {
                const INDI_Element_Snapshot* element = property.Find(record->Element_Name);
                // An element missing from the report is shown as off.
                record->Check_Box->SetValue(element != nullptr && element->on);
                Tagged_Log(Log_Source_Camera, "Dynamic control changed for control: " + Text(record->Property_Label),
                           true);
            }
            if (record->Choice != nullptr) {
                // Runs once per drop-down property, since the first element's record alone holds
                // the Choice. The index is checked against the list, which was filled from an
                // earlier announcement and may be shorter than the property reported now.
                const int on = property.On_Index();
                record->Choice->SetSelection(on >= 0 && on < static_cast<int>(record->Choice->GetCount()) ? on
                                                                                                     : wxNOT_FOUND);
            }
        }
    }
}
