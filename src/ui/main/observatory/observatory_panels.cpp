// The common machinery of the observatory panels: the General panel, opening
// and closing the panels and switching a device panel between its connection
// page and its device page, the busy indicators, the on-screen log lines,
// the character filters of the panels' fields, and the advanced
// configuration read at start-up.

#include <exception>
#include <wx/arrstr.h>
#include <wx/msgdlg.h>

#include "core/control_factory.h"
#include "core/paths.h"
#include "core/log.h"
#include "indi/ui/indi_configurator_dialog.h"
#include "profiles/equipment_profile_dialog.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/observatory/primary_ui_02.h"
#include "ui/options/dialog_parts.h"

namespace {

// wxString holds wide text; the UTF-8 form keeps characters outside ASCII whole on their way into
// the log.
std::string Narrow(const wxString& text) { return std::string(text.utf8_str()); }

// The screen and log-file prefixes of a Tagged_Log source.
struct Source_Tags {
    const char* screen;
    const char* file;
};

// Returns pointers to string literals, so they stay valid for as long as the program runs. A
// source that is not listed takes the default case, so its line is still logged.
Source_Tags Tags_Of(int source) {
    switch (source) {
        case Log_Source_Mount: return {"[INDI-MNT] ", "INDI-MOUNT: "};
        case Log_Source_Camera: return {"[INDI-CAM] ", "INDI-CAMERA: "};
        case Log_Source_Filter_Wheel: return {"[INDI-FW ] ", "INDI-FW: "};
        case Log_Source_Focuser: return {"[INDI-FOCUSER] ", "INDI-FOCUSER: "};
        case Log_Source_Object: return {"[Kvx-OBJECT] ", "OBJECT: "};
        case Log_Source_System: return {"[SYSTEM] ", ""};
        case Log_Source_Error: return {"[ERROR] ", ""};
        case Log_Source_Streaming: return {"[STREAMING] ", ""};
        case Log_Source_Capture: return {"[CAPTURE] ", ""};
        default: return {"", ""};
    }
}

// The lists stay null until they are built, and a line that comes earlier is left off the screen
// without an error. Selecting entry 0 moves the highlight to the newest line.
void Insert_On_Top(wxListBox* list, const wxString& line) {
    if (list == nullptr) return;
    list->Insert(line, 0);
    list->SetSelection(0);
}

// Which device kind a panel button id belongs to (0 mount, 1 camera,
// 3 focuser, 2 filter wheel), -1 for the General panel and other ids.
int Kind_Of_Panel_Id(int id) {
    // Each test is a range check, so it needs the ids of one panel to be consecutive in Main_Id,
    // from its minimise button to its device-page button. An id placed inside a range counts as
    // that panel's.
    if (id >= Main_Id::Obs_Mount_Minimise && id <= Main_Id::Obs_Mount_Device_Page) return 0;
    if (id >= Main_Id::Obs_Camera_Minimise && id <= Main_Id::Obs_Camera_Device_Page) return 1;
    if (id >= Main_Id::Obs_Focuser_Minimise && id <= Main_Id::Obs_Focuser_Device_Page) return 3;
    if (id >= Main_Id::Obs_Wheel_Minimise && id <= Main_Id::Obs_Wheel_Device_Page) return 2;
    return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// General panel

void Korvinex_Primary_UI_02::Build_General_Panel(wxWindow* parent, wxBoxSizer* sizer) {
    auto* section_sizer = new wxBoxSizer(wxVERTICAL);
    auto* panel = new wxPanel_Controls(parent, section_sizer, Main_Id::Obs_General_Minimise,
                                       "General", &General_Minimise_Button, false);
    // The rows go into a sizer of their own, kept as a member, because Set_Panel_Mode shows and
    // hides its items. What sits directly in section_sizer stays visible when the panel is closed.
    General_Sizer = new wxBoxSizer(wxVERTICAL);

    auto* control_panel =
        Make_Button(panel, Main_Id::Obs_INDI_Control_Panel, "INDI Control Panel", Font_8, 0);
    auto* configurator =
        Make_Button(panel, Main_Id::Obs_INDI_Configurator, "INDI Configurator", Font_8, 0);
    configurator->SetToolTip("Configure an INDI server.");
    auto* equipment = Make_Button(panel, Main_Id::Obs_Equipment, "Equipment", Font_8, 0);
    auto* site = Make_Button(panel, Main_Id::Obs_Site_Location, "Site Location", Font_8, 0);

    auto* first_row = new wxBoxSizer(wxHORIZONTAL);
    // Proportion 1 on both buttons shares the row's width between them as the column changes size.
    first_row->Add(equipment, 1, wxEXPAND | wxRIGHT, 3);
    first_row->Add(site, 1, wxEXPAND);
    auto* second_row = new wxBoxSizer(wxHORIZONTAL);
    second_row->Add(control_panel, 1, wxEXPAND | wxRIGHT, 3);
    second_row->Add(configurator, 1, wxEXPAND);
    General_Sizer->Add(first_row, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    General_Sizer->Add(second_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP | wxBOTTOM, 5);

    section_sizer->Add(General_Sizer, 0, wxEXPAND);
    panel->SetSizer(section_sizer);
    sizer->Add(panel, 0, wxEXPAND | wxBOTTOM, 5);
}

// Anything a dialog throws while it opens is caught here and shown, because an exception must not
// leave a wxWidgets event handler. The "Site Location" button has no case in this switch.
void Korvinex_Primary_UI_02::On_Open_INDI_Dialog(wxCommandEvent& event) {
    try {
        switch (event.GetId()) {
            case Main_Id::Obs_INDI_Control_Panel:
                Open_INDI_Control_Panel();
                break;
            case Main_Id::Obs_INDI_Configurator:
                // The dialog receives the addresses of this window's own records, so both must
                // outlive it.
                Option_Dialog::Show_Self_Closing(new UI_Indi_Configurator(&Advanced_Config, &Ssh));
                break;
            case Main_Id::Obs_Equipment:
                Option_Dialog::Show_Self_Closing(new UI_Equipment_Profile(Camera_Processor));
                break;
            default:
                break;
        }
    } catch (const std::exception& e) {
        wxMessageBox(wxString::FromUTF8(e.what()), "Error", wxOK | wxICON_INFORMATION, this);
    }
}

// ---------------------------------------------------------------------------
// Panels and pages

Korvinex_Primary_UI_02::Kind_Pages Korvinex_Primary_UI_02::Pages_Of(int kind) {
    // The returned pointers lead to the members themselves, so writing through page changes the
    // kind's page state. The button index follows the order of the page-button lists, not the kind
    // number: the focuser is kind 3 with index 2, the filter wheel kind 2 with index 3. Any other
    // value, -1 included, yields the filter wheel, so callers must rule out the General panel
    // first.
    switch (kind) {
        case 0: return {&Mount_Panel, &Mount_Page, 7, 8, 0};
        case 1: return {&Camera_Panel, &Camera_Page, 9, 10, 1};
        case 3: return {&Focuser_Panel, &Focuser_Page, 11, 12, 2};
        default: return {&Filter_Wheel_Panel, &Filter_Wheel_Page, 13, 14, 3};
    }
}

void Korvinex_Primary_UI_02::On_Panel_Button(wxCommandEvent& event) {
    Set_Panel_Mode(event.GetId());
}

// Serves both button events and direct calls with an id. A minimise id toggles the panel, a page
// id selects a page, and any other id only lays the column out again.
void Korvinex_Primary_UI_02::Set_Panel_Mode(int id) {
    const int kind = Kind_Of_Panel_Id(id);
    const bool minimise = id == Main_Id::Obs_General_Minimise ||
                          id == Main_Id::Obs_Mount_Minimise ||
                          id == Main_Id::Obs_Camera_Minimise ||
                          id == Main_Id::Obs_Focuser_Minimise || id == Main_Id::Obs_Wheel_Minimise;
    const bool connect_page = id == Main_Id::Obs_Mount_Connect_Page ||
                              id == Main_Id::Obs_Camera_Connect_Page ||
                              id == Main_Id::Obs_Focuser_Connect_Page ||
                              id == Main_Id::Obs_Wheel_Connect_Page;
    const bool device_page = id == Main_Id::Obs_Mount_Device_Page ||
                             id == Main_Id::Obs_Camera_Device_Page ||
                             id == Main_Id::Obs_Focuser_Device_Page ||
                             id == Main_Id::Obs_Wheel_Device_Page;

    if (minimise) {
        // A negative kind can only mean the General panel here, since the other minimise ids lie
        // inside the ranges of Kind_Of_Panel_Id. Pages_Of must not be asked for it.
        wxBoxSizer* content = kind < 0 ? General_Sizer : Pages_Of(kind).panel->content_sizer;
        wxButton* button =
            kind < 0 ? General_Minimise_Button : Pages_Of(kind).panel->minimise_button;
        // The first item stands for the whole panel: if it is hidden, the panel counts as closed.
        // A missing or empty content sizer leaves nothing to toggle.
        wxSizerItem* first = content != nullptr ? content->GetItem(static_cast<size_t>(0)) : nullptr;
        if (first != nullptr) {
            if (!first->IsShown()) {
                content->ShowItems(true);
                // ShowItems(true) also reaches nested sizers and so uncovers both pages at once.
                // Show_Device_Page must come after it to hide what does not belong to the current
                // page.
                if (kind >= 0) Show_Device_Page(kind);
                if (button != nullptr) button->SetLabel(Open_Glyph);
            } else {
                content->ShowItems(false);
                if (button != nullptr) button->SetLabel(Closed_Glyph);
            }
        }
    } else if (connect_page || device_page) {
        // The page value has to be stored before Show_Device_Page, which reads it. For example,
        // Obs_Focuser_Device_Page gives kind 3, sets Focuser_Page to 12 and uses button index 2.
        Kind_Pages pages = Pages_Of(kind);
        *pages.page = connect_page ? pages.connect_value : pages.device_value;
        Show_Device_Page(kind);
        // The button of the page now shown is disabled and the other one enabled, so a click
        // always leads to the other page. The size and null checks cover panels whose buttons are
        // not there.
        const size_t i = static_cast<size_t>(pages.button_index);
        if (i < Connect_Page_Buttons.size() && Connect_Page_Buttons[i] != nullptr)
            Connect_Page_Buttons[i]->Enable(!connect_page);
        if (i < Device_Page_Buttons.size() && Device_Page_Buttons[i] != nullptr)
            Device_Page_Buttons[i]->Enable(connect_page);
    }
    // Closing a panel, or opening the General panel, does not pass through Show_Device_Page, so
    // this call is what makes the column close up or grow.
    Relayout_Panels();
}

// Chooses between three views from the stored page and the state of the device: the connection
// page, the device page, or the "No Controls Available" notice. It leaves the page value alone, so
// calling it again after a device connects replaces the notice with the controls.
void Korvinex_Primary_UI_02::Show_Device_Page(int kind) {
    Kind_Pages pages = Pages_Of(kind);
    Device_Panel& panel = *pages.panel;
    if (*pages.page == pages.connect_value) {
        if (panel.device_page_sizer != nullptr) panel.device_page_sizer->ShowItems(false);
        if (panel.connect_page_sizer != nullptr) panel.connect_page_sizer->ShowItems(true);
    } else if (Is_Selected_Device_Connected(kind)) {
        if (panel.device_page_sizer != nullptr) panel.device_page_sizer->ShowItems(true);
        if (panel.connect_page_sizer != nullptr) panel.connect_page_sizer->ShowItems(false);
        if (panel.notice_sizer != nullptr) panel.notice_sizer->ShowItems(false);
    } else {
        if (panel.connect_page_sizer != nullptr) panel.connect_page_sizer->ShowItems(false);
        if (panel.device_page_sizer != nullptr) panel.device_page_sizer->ShowItems(false);
        // The notice is shown last, since hiding a sizer also hides the sizers nested in it and
        // could take the notice away again.
        if (panel.notice_sizer != nullptr) panel.notice_sizer->ShowItems(true);
    }
    Relayout_Panels();
}

void Korvinex_Primary_UI_02::Relayout_Panels() {
    // Without the scrolled window there is nothing to lay out, and Panels_Relaid is not called
    // either.
    if (Scroll_Window == nullptr) return;
    // Freeze holds back painting until Thaw, so the column does not flicker through half-finished
    // layouts; the two calls must stay paired. FitInside follows Layout to match the scrollable
    // area to the new height.
    Scroll_Window->Freeze();
    Scroll_Window->Layout();
    Scroll_Window->FitInside();
    Scroll_Window->Thaw();
    Panels_Relaid();
}

// Acts for the mount (0) and the focuser (3) only; for the other kinds just the parked check at
// the end has an effect.
void Korvinex_Primary_UI_02::Show_Busy_Indicator(int kind, bool busy) {
    if (kind == 0) {
        if (Mount_Busy_Indicator != nullptr) Mount_Busy_Indicator->Show(busy);
        if (Mount_Track_On_Button != nullptr) Mount_Track_On_Button->Enable(!busy);
        // The indicator gets its place in the column before its animation starts.
        Relayout_Panels();
        if (Mount_Busy_Indicator != nullptr) {
            if (busy)
                Mount_Busy_Indicator->Start();
            else
                Mount_Busy_Indicator->Stop();
        }
    } else if (kind == 3) {
        if (Focuser_Busy_Indicator != nullptr) {
            // A busy focuser shows the indicator only when Focuser_Move_Requested is set as well.
            // With busy false the indicator is hidden and stopped whatever the flag says.
            const bool show = Focuser_Move_Requested && busy;
            Focuser_Busy_Indicator->Show(show);
            if (show)
                Focuser_Busy_Indicator->Start();
            else
                Focuser_Busy_Indicator->Stop();
        }
        Relayout_Panels();
    }
    // Overrides the Enable above for a parked mount. With busy false and Mount_Parked true, the
    // tracking button is enabled first and disabled again here, so this check has to stay last.
    if (Mount_Parked && Mount_Track_On_Button != nullptr) Mount_Track_On_Button->Disable();
}

// Works by not calling Skip on the event, which keeps wxWidgets from passing it on to the
// control's own wheel handling.
void Korvinex_Primary_UI_02::Swallow_Mouse_Wheel(wxMouseEvent&) {
    // Consumed: turning the wheel over a device choice must not change it.
}

// ---------------------------------------------------------------------------
// On-screen logs

void Korvinex_Primary_UI_02::Tagged_Log(int source, const wxString& text, bool to_log_file) {
    // Only the text is compared, not the source, and a repeat is left out of both the screen and
    // the log file. The same text is taken again once a different one has come between.
    if (text == Last_Tagged_Text) return;
    const Source_Tags tags = Tags_Of(source);
    // Screen and file use different prefixes. The text "Parked" from Log_Source_Mount is logged as
    // "[UI-02] INDI-MOUNT: Parked" and shown as "[INDI-MNT] Parked".
    if (to_log_file) Log_Line(Log_Tag + tags.file + Narrow(text), 37);
    const wxString line = wxString::FromUTF8(tags.screen) + text;
    // A line goes to one list at most. When the combined log is chosen but inactive, the line
    // falls through to the Kvx list if that one is active.
    if (Log_Type == 2 && Combined_Log_Active)
        Insert_On_Top(Combined_Log_List, line);
    else if (Kvx_Log_Active)
        Insert_On_Top(Kvx_Log_List, line);
    // Remembered even when no list took the line, so repeats are also dropped while the lists are
    // inactive.
    Last_Tagged_Text = text;
}

void Korvinex_Primary_UI_02::Write_INDI_Log(const wxString& text) {
    // Has its own memory of the last text, so tagged lines arriving in between do not make a
    // repeated INDI message appear again.
    if (text == Last_INDI_Log_Text) return;
    // Only the combined list needs the tag, because lines of other sources stand beside it there.
    // The log file gets the message whichever list is active.
    if (Log_Type == 2 && Combined_Log_Active)
        Insert_On_Top(Combined_Log_List, "[INDI-LOG] " + text);
    else if (INDI_Log_Active)
        Insert_On_Top(INDI_Log_List, text);
    Last_INDI_Log_Text = text;
    Log_Line(Log_Tag + "INDI_LOG: " + Narrow(text), 37);
}

void Korvinex_Primary_UI_02::On_INDI_Message(Kvx_INDI_Event& event) {
    Write_INDI_Log(event.GetString());
}

// ---------------------------------------------------------------------------
// Field filters and the shared notice

wxTextValidator Korvinex_Primary_UI_02::Make_Text_Validator(int kind) {
    // These filters look at single characters, not at the form of the whole text: "1.2.3" passes
    // kind 2. Code that reads such a field must still cope with a text that is no number.
    switch (kind) {
        case 0: return Include_List_Validator("0123456789.abcdefghijklmnopqrstuvwxyz:");
        case 1: return Include_List_Validator("0123456789");
        case 2: return Include_List_Validator("0123456789.");
        default: return Include_List_Validator("0123456789-");
    }
}

wxTextValidator Korvinex_Primary_UI_02::Make_Host_Validator() {
    // Host names may hold "-" and capitals ("Astro-Pi.local"), addresses ":".
    return Include_List_Validator(
        "0123456789.abcdefghijklmnopqrstuvwxyz:-ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

wxBoxSizer* Korvinex_Primary_UI_02::Build_No_Controls_Sizer(wxWindow* parent) {
    // The sizer is returned unattached and the caller must add it to a layout. The text belongs to
    // parent and is destroyed with it.
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(Make_Static_Text(parent, "No Controls Available", Font_10), 0,
               wxALIGN_CENTER_HORIZONTAL, 0);
    return sizer;
}

// ---------------------------------------------------------------------------
// Advanced configuration

void Korvinex_Primary_UI_02::Read_Advanced_Config() {
    // A failed read does not stop the start: the exception ends here and the panels are still set
    // up below.
    try {
        Advanced_Config.Read_File();
        Log_Line(Log_Tag + "Read advanced config", 37);
    } catch (const std::exception& e) {
        // On a first run a failed read is expected, so the user gets a plain notice without the
        // error text.
        if (First_Run) {
            Tagged_Log(Log_Source_System, "First time run, using install defaults", true);
        } else {
            Log_Line(Log_Tag + "Unable to read config, defaults will be used: " + e.what(), 37);
            Tagged_Log(Log_Source_System,
                       "Unable to read config, default values will be used. Error: " +
                           wxString::FromUTF8(e.what()),
                       true);
        }
    }

    // Runs whether or not the read succeeded, and after it, so the panels are reset with the
    // configuration already in its final state.
    for (int kind : {0, 1, 2, 3}) Reset_Device_Panel(kind);

    // Start state of the device panels: each on its connection page with its
    // device page hidden; camera, focuser and filter wheel closed.
    for (Device_Panel* panel : {&Mount_Panel, &Camera_Panel, &Filter_Wheel_Panel, &Focuser_Panel})
        if (panel->device_page_sizer != nullptr) panel->device_page_sizer->ShowItems(false);
    // Set_Panel_Mode toggles, so these calls close the panels only because their contents are
    // still visible at this point. A second call with the same id would open the panel again.
    Set_Panel_Mode(Main_Id::Obs_Camera_Minimise);
    Set_Panel_Mode(Main_Id::Obs_Focuser_Minimise);
    Set_Panel_Mode(Main_Id::Obs_Wheel_Minimise);
    // Matches the buttons to the starting pages 7, 9, 11 and 13: the connection page is already
    // shown, so its button is off and the device page's button is on. Set_Panel_Mode keeps the
    // same rule afterwards.
    for (size_t i = 0; i < 4; ++i) {
        if (i < Connect_Page_Buttons.size() && Connect_Page_Buttons[i] != nullptr)
            Connect_Page_Buttons[i]->Disable();
        if (i < Device_Page_Buttons.size() && Device_Page_Buttons[i] != nullptr)
            Device_Page_Buttons[i]->Enable();
    }
}
