// The connection area at the top of each INDI device panel: the server row
// (host, port, "Connect INDI Server"), the device row (the server's devices
// of the kind, the connection light, "Connect" and "Connection Setup"), the
// page buttons, and the handlers of the server and device notifications.
// Everything here works by device kind (0 mount, 1 camera, 2 filter wheel,
// 3 focuser); what differs between the kinds is in the table below and in
// each kind's own panel state.

#include <array>
#include <exception>
#include <string>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/msgdlg.h>

#include "core/control_factory.h"
#include "core/log.h"
#include "indi/indi_cam.h"
#include "indi/indi_focuser.h"
#include "indi/indi_fw.h"
#include "indi/indi_mnt.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/observatory/primary_ui_02.h"

namespace {

// The texts passed on as std::string in this code are UTF-8. Going back to wxString therefore
// takes wxString::FromUTF8, or a device name with non-ASCII letters would no longer compare equal
// to its entry in the choice.
std::string Narrow(const wxString& text) { return std::string(text.utf8_str()); }

// What differs between the device kinds' panels and connection areas.
struct Kind_Ids {
    int kind;
    const char* title;
    int minimise, connect_page, device_page;
    const char* device_label;
    const char* device_button_label;  // its first label
    int host_field, port_field;
    int server_connect, server_disconnect;
    int device_choice;
    int setup;
    int device_connect, device_disconnect;
    const char* selection_prefix;
    const char* device_type;  // in the text of a lost server
};

// The rows are not in the order of the kind numbers: the focuser, kind 3, stands before the filter
// wheel, kind 2, so Kinds[2].kind is 3. Look a row up with Kind_Ids_Of and never use the kind as
// an index.
const Kind_Ids Kinds[] = {
    {0, "Controls: Mount", 30001, 30002, 30003, "Mount:", "Connect Device", 30067, 30068, 30016, 30017, 30077, 30024,
     30028, 30029, "Selecting Mount: ", "MOUNT"},
    {1, "Controls: Camera (INDI)", 30004, 30005, 30006, "Camera Select:", "Connect Device", 30069, 30070, 30018, 30019,
     30078, 30025, 30030, 30031, "Selecting camera: ", "CAMERA"},
    {3, "Controls: Focuser", 30007, 30008, 30009, "Focuser:", "Connect", 30071, 30072, 30020, 30021, 30079, 30026,
     30032, 30033, "Selecting Focuser: ", "Focuser Device"},
    {2, "Controls: Filter Wheel", 30010, 30011, 30012, "FW Select:", "Connect", 30073, 30074, 30022, 30023, 30080,
     30027, 30034, 30035, "Selecting Filter Wheel: ", "Filter Wheel"},
};

// Lets one handler serve the same control of four panels: it finds the kind from the id of the
// control that sent the event. Both ids of a two-state button lead to the same row, so 30020 and
// 30021 both give the focuser. The minimise, page and setup ids are not searched; for those, as
// for an unknown id, the result is null.
const Kind_Ids* Kind_Of_Id(int id) {
    for (const Kind_Ids& k : Kinds)
        if (id == k.host_field || id == k.port_field || id == k.server_connect || id == k.server_disconnect ||
            id == k.device_choice || id == k.device_connect || id == k.device_disconnect)
            return &k;
    return nullptr;
}

// Gives null for a kind outside 0 to 3. The building functions and Set_Connection_Row dereference
// the result at once, so they must be called with a kind from the table.
const Kind_Ids* Kind_Ids_Of(int kind) {
    for (const Kind_Ids& k : Kinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

// The host and port of a kind in the advanced configuration.
std::string& Host_Of(Adv_Config& config, int kind) {
    // Kind 2 is served by the default branch, and so is any number without a case of its own. The
    // result is a reference into the configuration: assigning to it, as On_Connect_INDI_Server
    // does, changes the stored host.
    switch (kind) {
        case 0: return config.ip_mount;
        case 1: return config.ip_cam;
        case 3: return config.ip_focuser;
        default: return config.ip_fw;
    }
}

int32_t& Port_Of(Adv_Config& config, int kind) {
    switch (kind) {
        case 0: return config.port_mount;
        case 1: return config.port_cam;
        case 3: return config.port_focuser;
        default: return config.port_fw;
    }
}

// The page buttons' 24 by 24 pictures: a plug for the connection page, a
// set of sliders for the device page.
wxBitmap Page_Icon(bool device) {
    wxBitmap bitmap(24, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxTRANSPARENT_BRUSH);
    dc.SetBrush(wxBrush(wxColour(60, 60, 60)));
    dc.SetPen(wxPen(wxColour(60, 60, 60), 2));
    dc.Clear();
    if (device) {
        // Three lines, 6 pixels apart, each with a 4 by 5 knob set 5 pixels further right than the
        // one above. For i = 1 the line runs at y 12 from x 4 to 20, and its knob starts at (11,
        // 10).
        for (int i = 0; i < 3; ++i) {
            dc.DrawLine(4, 6 + i * 6, 20, 6 + i * 6);
            dc.DrawRectangle(6 + i * 5, 4 + i * 6, 4, 5);
        }
    } else {
        // The body of the plug is an 8 by 8 square; two prongs go up from it at x 10 and x 14, and
        // the cord goes down from its middle at x 12.
        dc.DrawRectangle(8, 6, 8, 8);
        dc.DrawLine(10, 2, 10, 6);
        dc.DrawLine(14, 2, 14, 6);
        dc.DrawLine(12, 14, 12, 22);
    }
    // The bitmap has to be released from the DC before it is used elsewhere; a bitmap still
    // selected into a memory DC may not be drawn or copied reliably.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

// ---------------------------------------------------------------------------
// Building

wxBoxSizer* Korvinex_Primary_UI_02::Build_Page_Buttons(wxWindow* parent, int connect_id, int device_id) {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    auto* connect = new wxBitmapButton(parent, connect_id, Page_Icon(false));
    connect->SetToolTip("Connect Controls");
    auto* device = new wxBitmapButton(parent, device_id, Page_Icon(true));
    device->SetToolTip("Device Controls");
    sizer->Add(connect, 0, wxRIGHT, 3);
    sizer->Add(device, 0);
    // The two lists grow together, one entry each per panel built, so the same index in both
    // belongs to the same panel.
    Connect_Page_Buttons.push_back(connect);
    Device_Page_Buttons.push_back(device);
    return sizer;
}

// First half of building a panel. It makes the frame, the page buttons and the connection page,
// and returns the window together with the sizer of the device box. Neither page is in the content
// sizer yet: Finish_Device_Panel adds them, and by then device_page_sizer, which is not created
// here, must have been set.
Korvinex_Primary_UI_02::Panel_Start Korvinex_Primary_UI_02::Begin_Device_Panel(wxWindow* parent, int kind) {
    const Kind_Ids& ids = *Kind_Ids_Of(kind);
    Device_Panel& panel = *Pages_Of(kind).panel;
    auto* section_sizer = new wxBoxSizer(wxVERTICAL);
    auto* window = new wxPanel_Controls(parent, section_sizer, ids.minimise, ids.title, &panel.minimise_button, false);
    window->SetSizer(section_sizer);
    panel.content_sizer = new wxBoxSizer(wxVERTICAL);
    panel.content_sizer->Add(Build_Page_Buttons(window, ids.connect_page, ids.device_page), 0, wxALL, 3);
    panel.connect_page_sizer = new wxBoxSizer(wxVERTICAL);
    return {window, Build_Connection_Page(window, kind, panel.connect_page_sizer)};
}

// Second half of building a panel, called with the window that Begin_Device_Panel returned. Both
// pages go into the same content sizer below the page buttons, the connection page first, and the
// finished window is then added to the caller's sizer.
void Korvinex_Primary_UI_02::Finish_Device_Panel(wxWindow* window, int kind, wxBoxSizer* sizer) {
    Device_Panel& panel = *Pages_Of(kind).panel;
    panel.content_sizer->Add(panel.connect_page_sizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 3);
    panel.content_sizer->Add(panel.device_page_sizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 3);
    window->GetSizer()->Add(panel.content_sizer, 0, wxEXPAND);
    sizer->Add(window, 0, wxEXPAND | wxBOTTOM, 5);
}

// Fills the page with two boxes, the server's and the device's, and stores the controls in the
// kind's panel state, where the handlers find them. Those pointers being null is how the handlers
// tell that a panel has not been built. The sizer of the device box is returned so that more rows
// can be added below the buttons.
wxBoxSizer* Korvinex_Primary_UI_02::Build_Connection_Page(wxWindow* parent, int kind, wxBoxSizer* page) {
    const Kind_Ids& ids = *Kind_Ids_Of(kind);
    Device_Panel& panel = *Pages_Of(kind).panel;

    auto* server_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* server_panel = Make_Default_Panel(parent, server_sizer);
    auto* host_row = new wxBoxSizer(wxHORIZONTAL);
    panel.host_field = Make_Text_Ctrl_Value(server_panel, ids.host_field, Make_Host_Validator(), Font_8, true);
    panel.port_field = Make_Text_Ctrl_Value(server_panel, ids.port_field, Make_Host_Validator(), Font_8, true);
    host_row->Add(Make_Static_Text(server_panel, "INDI Host:", Font_8), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    host_row->Add(panel.host_field, 1, wxEXPAND | wxRIGHT, 5);
    host_row->Add(Make_Static_Text(server_panel, "Port:", Font_8), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    host_row->Add(panel.port_field, 1, wxEXPAND);
    // One button serves for connecting and disconnecting. It starts with the connect id, and the
    // server notices later exchange its label and id together; On_Connect_INDI_Server decides by
    // the id alone what a click means.
    panel.server_button = Make_Button(server_panel, ids.server_connect, "Connect INDI Server", Font_8, 0);
    server_sizer->Add(host_row, 0, wxEXPAND | wxALL, 5);
    server_sizer->Add(panel.server_button, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    auto* device_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* device_panel = Make_Default_Panel(parent, device_sizer);
    auto* choice_row = new wxBoxSizer(wxHORIZONTAL);
    panel.device_choice = Make_Choice(device_panel, ids.device_choice, Font_8);
    // Turning the wheel over a wxChoice can change its selection, and here the selection decides
    // which device is connected, disconnected or watched. The wheel event therefore goes to a
    // handler of the window.
    panel.device_choice->Bind(wxEVT_MOUSEWHEEL, &Korvinex_Primary_UI_02::Swallow_Mouse_Wheel, this);
    panel.led = Make_LED(device_panel, Font_8);
    choice_row->Add(Make_Static_Text(device_panel, ids.device_label, Font_8), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    choice_row->Add(panel.device_choice, 1, wxEXPAND | wxRIGHT, 5);
    choice_row->Add(panel.led, 0, wxALIGN_CENTER_VERTICAL);
    auto* button_row = new wxBoxSizer(wxHORIZONTAL);
    panel.device_button = Make_Button(device_panel, ids.device_connect, ids.device_button_label, Font_8, 0);
    panel.setup_button = Make_Button(device_panel, ids.setup, "Connection Setup", Font_8, 0);
    button_row->Add(panel.device_button, 1, wxEXPAND | wxRIGHT, 3);
    button_row->Add(panel.setup_button, 1, wxEXPAND);
    device_sizer->Add(choice_row, 0, wxEXPAND | wxALL, 5);
    device_sizer->Add(button_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    page->Add(server_panel, 0, wxEXPAND | wxBOTTOM, 3);
    page->Add(device_panel, 0, wxEXPAND);
    return device_sizer;
}

// ---------------------------------------------------------------------------
// Clients, choices and panel states

Korvinex_INDI::indi_client* Korvinex_Primary_UI_02::Client_Of(int kind) const {
    switch (kind) {
        case 0: return INDI_Mount;
        case 1: return INDI_Camera;
        case 3: return INDI_Focuser;
        default: return INDI_Filter_Wheel;
    }
}

namespace {

// A new client of the kind, kept by the window; its notices come to the window.
Korvinex_INDI::indi_client* Make_Client(Korvinex_Primary_UI_02& window, int kind) {
    // Each branch stores the new client in the window's own pointer for the kind, so Client_Of
    // finds it from then on. An existing client would be overwritten without being deleted; the
    // caller makes one only when Client_Of gives null.
    switch (kind) {
        case 0: return window.INDI_Mount = new Korvinex_INDI::indi_mnt(&window, &window.Observing_Site,
                                                                        &window.Advanced_Config);
        case 1: return window.INDI_Camera = new Korvinex_INDI::indi_cam(&window);
        case 3: return window.INDI_Focuser = new Korvinex_INDI::indi_focuser(&window);
        default: return window.INDI_Filter_Wheel = new Korvinex_INDI::indi_fw(&window);
    }
}

// Deletes the kind's client; its destructor waits for its listening thread.
void Delete_Client(Korvinex_Primary_UI_02& window, int kind) {
    // Each client is deleted through its own pointer, which is then set to null. Client_Of
    // returning null is what the handlers and Set_Connection_Row take to mean that there is no
    // client.
    switch (kind) {
        case 0:
            delete window.INDI_Mount;
            window.INDI_Mount = nullptr;
            break;
        case 1:
            delete window.INDI_Camera;
            window.INDI_Camera = nullptr;
            break;
        case 3:
            delete window.INDI_Focuser;
            window.INDI_Focuser = nullptr;
            break;
        default:
            delete window.INDI_Filter_Wheel;
            window.INDI_Filter_Wheel = nullptr;
            break;
    }
}

}  // namespace

// An empty string stands for no device, whether the panel has not been built or nothing is chosen.
std::string Korvinex_Primary_UI_02::Selected_Device(int kind) {
    wxChoice* choice = Pages_Of(kind).panel->device_choice;
    if (choice == nullptr || choice->GetSelection() == wxNOT_FOUND) return std::string();
    return Narrow(choice->GetStringSelection());
}

// The client is asked only when there is one and a device is chosen; otherwise the answer is false
// without a call.
bool Korvinex_Primary_UI_02::Is_Selected_Device_Connected(int kind) {
    Korvinex_INDI::indi_client* client = Client_Of(kind);
    const std::string name = Selected_Device(kind);
    return client != nullptr && !name.empty() && client->Is_Device_Connected(name);
}

// Puts a built panel back to the state without a server, with host and port taken from the
// advanced configuration. It leaves the client and the label and id of the server button alone;
// On_INDI_Server_Terminated deals with those. A panel not yet built is skipped.
void Korvinex_Primary_UI_02::Reset_Device_Panel(int kind) {
    Device_Panel& panel = *Pages_Of(kind).panel;
    const Kind_Ids* ids = Kind_Ids_Of(kind);
    if (panel.host_field == nullptr || ids == nullptr) return;
    // Set as changes, so that the server button follows the fields.
    panel.host_field->SetValue(wxString::FromUTF8(Host_Of(Advanced_Config, kind)));
    panel.port_field->SetValue(wxString::Format("%d", Port_Of(Advanced_Config, kind)));
    panel.host_field->Enable();
    panel.port_field->Enable();
    panel.server_button->Enable();
    panel.device_button->Disable();
    // The list is emptied before Set_Kind_Connected runs, because Set_Connection_Row reads the
    // selection: with nothing chosen it disables both the device button and the setup button.
    panel.device_choice->Clear();
    panel.device_choice->SetSelection(wxNOT_FOUND);
    panel.device_choice->Disable();
    panel.lost_device.clear();
    Set_Kind_Connected(kind, false);
    if (kind == 0 && Mount_Update_Every_Choice != nullptr) {
        // The array is a temporary that lives until the end of this statement, long enough for
        // wxArrayString to copy the four texts. Index 1, selected next, is "5M".
        Mount_Update_Every_Choice->Set(wxArrayString(4, std::array<const char*, 4>{"1M", "5M", "10M", "30M"}.data()));
        Mount_Update_Every_Choice->SetSelection(1);
    }
    wxActivityIndicator* busy = kind == 0 ? Mount_Busy_Indicator : kind == 3 ? Focuser_Busy_Indicator : nullptr;
    if (busy != nullptr) {
        busy->Stop();
        busy->Hide();
    }
}

// The way to change a kind's connected state from code shared by the kinds: it passes to the
// kind's own function, which also handles that kind's controls. Calling Set_Connection_Row alone
// would leave those as they were.
void Korvinex_Primary_UI_02::Set_Kind_Connected(int kind, bool connected) {
    switch (kind) {
        case 0: Set_Mount_Connected(connected); break;
        case 1: Set_Camera_Connected(connected); break;
        case 3: Set_Focuser_Connected(connected); break;
        default: Set_Filter_Wheel_Connected(connected); break;
    }
}

// Brings the light, the device button and the setup button in line with the connected state. The
// selection and the client pointer are read here, so callers change those first. With a client and
// a chosen device that is not connected, both buttons are enabled; once it is connected, the
// device button reads "Disconnect" and setup is disabled.
void Korvinex_Primary_UI_02::Set_Connection_Row(int kind, bool connected) {
    Device_Panel& panel = *Pages_Of(kind).panel;
    const Kind_Ids& ids = *Kind_Ids_Of(kind);
    panel.connected = connected;
    if (connected) {
        panel.led->Set_Ready();
        panel.device_button->SetLabel("Disconnect");
        // The id changes with the label because On_Connect_INDI_Device tells connecting from
        // disconnecting by it. Changing only one of them would make the button do the opposite of
        // what it says.
        panel.device_button->SetId(ids.device_disconnect);
    } else {
        panel.led->Set_Off();
        panel.device_button->SetLabel("Connect");
        panel.device_button->SetId(ids.device_connect);
    }
    const bool chosen = panel.device_choice->GetSelection() != wxNOT_FOUND;
    panel.device_button->Enable(chosen && Client_Of(kind) != nullptr);
    panel.setup_button->Enable(chosen && !connected);
    Show_Device_Page(kind);
}

// The camera's part of Set_Kind_Connected. Disconnecting also clears what belongs to the last
// device, and gives the start button its starting label and id again, so that a stream that was
// running leaves no stop button behind. The shared row is set last, after the camera's own
// controls.
void Korvinex_Primary_UI_02::Set_Camera_Connected(bool connected) {
    Device_Panel& panel = Camera_Panel;
    if (panel.led == nullptr) return;
    if (!connected) {
        Pixel_Format_Failure_Device.clear();
        Clear_Camera_Controls();
        Camera_Start_Button->SetLabel("Start Camera");
        Camera_Start_Button->SetId(30063);
        panel.device_choice->Enable();
    }
    Camera_Start_Button->Enable(connected);
    Camera_Pixel_Format_Choice->Enable(connected);
    Camera_Stream_Mode_Choice->Enable(connected);
    Camera_Number_Panel->Show(connected);
    Camera_Switch_Panel->Show(connected);
    Set_Connection_Row(1, connected);
}

// ---------------------------------------------------------------------------
// Handlers of the controls

void Korvinex_Primary_UI_02::On_Host_Port_Text(wxCommandEvent& event) {
    const Kind_Ids* ids = Kind_Of_Id(event.GetId());
    if (ids == nullptr) return;
    Device_Panel& panel = *Pages_Of(ids->kind).panel;
    if (panel.server_button == nullptr || panel.host_field == nullptr || panel.port_field == nullptr) return;
    // The button needs text in both fields. Whether the port is a number is found out only when
    // the connection is attempted.
    panel.server_button->Enable(!panel.host_field->IsEmpty() && !panel.port_field->IsEmpty());
}

void Korvinex_Primary_UI_02::On_Connect_INDI_Server(wxCommandEvent& event) {
    const Kind_Ids* ids = Kind_Of_Id(event.GetId());
    if (ids == nullptr) return;
    const int kind = ids->kind;
    Device_Panel& panel = *Pages_Of(kind).panel;
    if (panel.server_button == nullptr) return;

    if (event.GetId() == ids->server_disconnect) {
        Tagged_Log(kind, "Attempting to disconnect from INDI server", true);
        // The camera is let go while its client still has the server; only then is the client told
        // to disconnect.
        if (kind == 1) Master_Reset_If_Connected();
        // The client is not deleted here. The panel is reset and the client deleted in
        // On_INDI_Server_Terminated, when the notice of the end arrives.
        if (Korvinex_INDI::indi_client* client = Client_Of(kind)) client->Disconnect_Server(false);
        return;
    }

    // The client stays for later attempts when this one fails.
    Korvinex_INDI::indi_client* client = Client_Of(kind);
    if (client == nullptr) client = Make_Client(*this, kind);
    // Prevents a second attempt while this one is under way. The button is enabled again by the
    // notice of the connection or, when something throws, by the catch below.
    panel.server_button->Disable();
    const std::string host = Narrow(panel.host_field->GetValue());
    const std::string port_text = Narrow(panel.port_field->GetValue());
    try {
        // Leading blanks skipped, the leading digits taken.
        const int port = std::stoi(port_text);
        // Reached only with a usable number: std::stoi throws on text without leading digits and
        // on a value too large for an int, and the stored host and port then stay as they were. A
        // connection that fails later does leave the new values stored.
        Host_Of(Advanced_Config, kind) = host;
        Port_Of(Advanced_Config, kind) = port;
        Tagged_Log(kind, wxString::FromUTF8("Attempting connection to " + host + " on " + port_text + ", please wait..."),
                   true);
        // The line is shown before the connection blocks.
        if (Kvx_Log_List != nullptr) Kvx_Log_List->Update();
        client->Connect_Server(host, port);
    } catch (const std::exception& e) {
        panel.server_button->Enable();
        Tagged_Log(kind, wxString::FromUTF8(e.what()), true);
    }
}

void Korvinex_Primary_UI_02::On_Device_Select(wxCommandEvent& event) {
    const Kind_Ids* ids = Kind_Of_Id(event.GetId());
    Korvinex_INDI::indi_client* client = ids != nullptr ? Client_Of(ids->kind) : nullptr;
    if (client == nullptr) return;
    const int kind = ids->kind;
    const std::string name = Selected_Device(kind);
    Tagged_Log(kind, wxString::FromUTF8(ids->selection_prefix + name), true);
    // The client is told the name before anything is asked about the device, and also when the
    // device turns out to be disconnected.
    client->Set_Device_Name(name);
    try {
        if (client->Is_Device_Connected(name)) {
            // The panel is shown as connected before the watch begins. If Watch_Device throws, the
            // catch below sets it back to disconnected.
            Set_Kind_Connected(kind, true);
            client->Watch_Device(name);
            Tagged_Log(kind, wxString::FromUTF8(name + (kind == 0 ? " is connected and being watched" : " is connected")),
                       true);
        } else {
            Set_Kind_Connected(kind, false);
            Tagged_Log(kind, wxString::FromUTF8(name + " is disconnected"), true);
            if (kind == 1) Master_Reset_If_Connected();
        }
    } catch (const std::exception& e) {
        // A refused device ("V4L2 CCD") leaves the panel disconnected.
        Set_Kind_Connected(kind, false);
        Tagged_Log(kind, wxString::FromUTF8(e.what()), true);
        wxMessageBox(wxString::FromUTF8(e.what()), "Device Connection", wxOK | wxICON_INFORMATION, this);
    }
}

void Korvinex_Primary_UI_02::On_Connect_INDI_Device(wxCommandEvent& event) {
    const Kind_Ids* ids = Kind_Of_Id(event.GetId());
    Korvinex_INDI::indi_client* client = ids != nullptr ? Client_Of(ids->kind) : nullptr;
    if (client == nullptr) return;
    Device_Panel& panel = *Pages_Of(ids->kind).panel;
    const std::string name = Selected_Device(ids->kind);
    try {
        if (event.GetId() == ids->device_connect) {
            Tagged_Log(ids->kind, wxString::FromUTF8("Attempting to connect to device: " + name + ", please wait..."),
                       true);
            // Returns at once: a request that must wait for the server is
            // answered by 1100004, or refused by 1100043.
            client->Connect_Device(name);
            // Done only after the request went through without an exception, so a request refused
            // at once never starts the blinking. The light and the button then stay like this
            // until a notice of the connection or of a refusal arrives.
            panel.device_button->Disable();
            panel.led->Start_Blink();
        } else {
            panel.device_button->Disable();
            client->Disconnect_Device(name);
        }
    } catch (const std::exception& e) {
        // Needed for the disconnecting branch, which disables the button before its call; after a
        // failure the user must be able to try again.
        panel.device_button->Enable();
        wxMessageBox(wxString::FromUTF8(e.what()), "Device Connection", wxOK | wxICON_INFORMATION, this);
    }
}

// ---------------------------------------------------------------------------
// Handlers of the notifications

void Korvinex_Primary_UI_02::On_INDI_Server_Connected(Kvx_INDI_Event& event) {
    const int kind = event.Device_Kind;
    const Kind_Ids* ids = Kind_Ids_Of(kind);
    Device_Panel& panel = *Pages_Of(kind).panel;
    if (ids == nullptr || panel.server_button == nullptr) return;
    panel.host_field->Disable();
    panel.port_field->Disable();
    panel.device_choice->Enable();
    // Entries of an earlier connection are dropped. The list is filled again one by one as
    // On_INDI_Device_List receives the devices of this server.
    panel.device_choice->Clear();
    Tagged_Log(kind, "Connected to " + event.GetString(), true);
    panel.server_button->SetLabel("Disconnect INDI Server");
    // From here on the same button disconnects: On_Connect_INDI_Server compares the id of the
    // click with this one.
    panel.server_button->SetId(ids->server_disconnect);
    panel.server_button->Enable();
    Relayout_Panels();
}

void Korvinex_Primary_UI_02::On_INDI_Server_Terminated(Kvx_INDI_Event& event) {
    const int kind = event.Device_Kind;
    const Kind_Ids* ids = Kind_Ids_Of(kind);
    Device_Panel& panel = *Pages_Of(kind).panel;
    if (ids == nullptr || panel.server_button == nullptr) return;
    if (kind != 1) Relayout_Panels();
    Tagged_Log(kind,
               "Disconnected from " + event.GetString() + ", return code is: " + wxString::Format("%d", event.Exit_Code),
               true);
    Reset_Device_Panel(kind);
    // Nothing may use the client once it is gone: the capture thread stops
    // using the camera's, and a dialog that works on the client ends (this
    // notice can arrive while that dialog runs).
    if (kind == 1) Master_Reset_If_Connected();
    wxDialog* user = kind == 2 ? Filter_Naming_Dialog : kind == 3 ? Focuser_Limits_Dialog : nullptr;
    // EndModal only asks the dialog's loop to stop. The dialog's ShowModal returns after this
    // handler has finished, and by then the client is deleted, so code that follows ShowModal must
    // fetch the client again and expect null.
    if (user != nullptr && user->IsModal()) user->EndModal(wxID_CANCEL);
    Delete_Client(*this, kind);
    panel.server_button->SetLabel("Connect INDI Server");
    panel.server_button->SetId(ids->server_connect);
    panel.server_button->Enable();
    panel.device_button->SetLabel("Connect");
    panel.device_button->SetId(ids->device_connect);
    panel.device_button->Disable();
    Relayout_Panels();
    // A warning is shown only for a nonzero code, and it comes last: a message box runs its own
    // event loop, in which further events can arrive, so the panel and the client pointer must be
    // settled before.
    if (event.Exit_Code != 0)
        wxMessageBox(wxString("The INDI server unexpectedly terminated for device type: ") + ids->device_type +
                         "\n\nINDI services are no longer available.",
                     "Warning", wxOK | wxICON_WARNING, this);
}

void Korvinex_Primary_UI_02::On_INDI_Device_List(Kvx_INDI_Event& event) {
    const int kind = event.Device_Kind;
    Device_Panel& panel = *Pages_Of(kind).panel;
    wxChoice* choice = panel.device_choice;
    if (choice == nullptr || Kind_Ids_Of(kind) == nullptr) return;
    const wxString name = event.GetString();
    if (event.GetId() == INDI_Device_Added) {
        // Another device coming leaves the one chosen chosen: it may be in
        // use, or being connected, and its connection is followed by name.
        // The device that went away while in use is chosen again, ready to
        // be connected.
        int selected = choice->GetSelection();
        // All three conditions are needed: a device was lost, this is the same name, and the user
        // has not chosen another one since. The lost device never takes the place of a choice made
        // in the meantime.
        const bool returned = !panel.lost_device.empty() && wxString::FromUTF8(panel.lost_device) == name &&
                              selected == wxNOT_FOUND;
        choice->Append(name);
        choice->Enable();
        // Relies on Append putting the new entry last, so the choice must not be a sorted one.
        // With A and B listed and C returning, the count becomes 3 and index 2 is selected.
        if (returned) selected = static_cast<int>(choice->GetCount()) - 1;
        choice->SetSelection(selected);
        Tagged_Log(kind, "Added Device: " + name, true);
        if (returned) {
            panel.lost_device.clear();
            Tagged_Log(kind, name + " is offered again and can be connected", true);
            // Setting the selection from code sends no event, so On_Device_Select does not run.
            // This call makes Set_Connection_Row look at the selection again and enable the
            // Connect button.
            Set_Kind_Connected(kind, false);
        }
        return;
    }
    // The name and the in-use state are read before the list is replaced, because Set drops the
    // selection.
    const wxString selected = choice->GetStringSelection();
    const bool in_use = panel.connected && !selected.empty() && selected == name;
    wxArrayString kept;
    for (const wxString& entry : choice->GetStrings())
        if (entry != name) kept.Add(entry);
    choice->Set(kept);
    // Another device going away leaves the one in use chosen and connected.
    const int still = selected.empty() ? wxNOT_FOUND : choice->FindString(selected, true);
    choice->SetSelection(still);
    Tagged_Log(kind, "Removed Device: " + name, true);
    if (in_use) {
        Device_Lost(kind, name);
        return;
    }
    // Reached when the chosen device was not connected and went away, or when nothing was chosen.
    // The buttons then follow the empty selection.
    if (still == wxNOT_FOUND) Set_Kind_Connected(kind, false);
}

// Called once the device is out of the list and nothing is chosen, so the panel ends up with its
// device button disabled. Unlike a lost server, this keeps the client and the server connection,
// which is what lets the device be offered again.
void Korvinex_Primary_UI_02::Device_Lost(int kind, const wxString& name) {
    const Kind_Ids* ids = Kind_Ids_Of(kind);
    if (ids == nullptr) return;
    Device_Panel& panel = *Pages_Of(kind).panel;
    // Kept so that On_INDI_Device_List recognises the device when it returns; it is forgotten
    // then, or when the panel is reset.
    panel.lost_device = Narrow(name);
    // As when the server goes: nothing goes on using the device. The camera's
    // stream ends (a capture it records ends whole, its log written), and a
    // dialog that works on the device ends.
    const bool capture_ended = kind == 1 && Master_Reset_If_Connected();
    wxDialog* user = kind == 2 ? Filter_Naming_Dialog : kind == 3 ? Focuser_Limits_Dialog : nullptr;
    if (user != nullptr && user->IsModal()) user->EndModal(wxID_CANCEL);
    Show_Busy_Indicator(kind, false);
    Set_Kind_Connected(kind, false);
    Relayout_Panels();
    wxString text = "The INDI server no longer offers the device \"" + name + "\" (device type: " + ids->device_type +
                    "): its driver has stopped.";
    if (capture_ended)
        text += "\n\nThe capture that was running has been ended: its file holds the frames saved before, and its "
                "log has been written.";
    text += "\n\nThe device can be connected again once the server offers it again.";
    Tagged_Log(kind, "Device lost: " + name, true);
    // Shown last because the box handles events while it is open. The device may return in that
    // time, and the panel must already be in its disconnected state.
    wxMessageBox(text, "Warning", wxOK | wxICON_WARNING, this);
}

void Korvinex_Primary_UI_02::On_INDI_Device_Watch(Kvx_INDI_Event& event) {
    const int kind = event.Device_Kind;
    if (Kind_Ids_Of(kind) == nullptr || Pages_Of(kind).panel->device_choice == nullptr) return;
    const wxString name = event.GetString();
    const bool selected = wxString::FromUTF8(Selected_Device(kind)) == name;
    // The number in the notice is 1 for a disconnection; any other value reports a connection.
    const bool disconnected = event.GetInt() == 1;
    // The panel changes only for the device chosen in it. A notice about another device is just
    // logged, since the light and buttons describe the chosen one.
    if (!disconnected && selected) {
        switch (kind) {
            case 1:
                // Without its capture formats the camera is connected all the
                // same; starting it then says why it cannot stream.
                Discover_Pixel_Formats();
                Set_Camera_Connected(true);
                break;
            case 3:
                Set_Focuser_Connected(true);
                Load_Focus_Limits();
                Load_Focus_Presets();
                break;
            default: Set_Kind_Connected(kind, true); break;
        }
        Tagged_Log(kind, "Connected to " + name + " and is being watched", true);
        // Asked only for the mount, and only while no site is set. The question comes after the
        // panel has been updated, as it waits for the user.
        if (kind == 0 && !Observing_Site.set &&
            wxMessageBox("The latitude and longitude are not set for your geographical location.\n\nWould you like "
                         "to set the your geographical location now?",
                         "Geographical Location", wxYES_NO | wxICON_QUESTION, this) == wxYES)
            Open_Site_Location_Dialog();
    } else if (!disconnected) {
        Tagged_Log(kind, "Connected to " + name + " but is not being watched", true);
    } else {
        // If another device is chosen by now, its state is left alone and only the log tells of
        // this disconnection.
        if (selected) Set_Kind_Connected(kind, false);
        Tagged_Log(kind, "Disconnected from " + name, true);
    }
}

void Korvinex_Primary_UI_02::On_INDI_Connect_Refused(Kvx_INDI_Event& event) {
    const int kind = event.Device_Kind;
    if (Kind_Ids_Of(kind) == nullptr) return;
    Device_Panel& panel = *Pages_Of(kind).panel;
    const wxString text = event.GetString();
    Tagged_Log(kind, text, true);
    // The panel of the device still being connected goes back to where it
    // was before the request; a server that went away has reset it already.
    if (panel.device_button != nullptr && Client_Of(kind) != nullptr && !panel.connected &&
        wxString::FromUTF8(Selected_Device(kind)) == event.Text_1) {
        panel.led->Set_Off();
        panel.device_button->Enable();
    }
    // A lost server is told once, by its own notice.
    if (event.GetInt() == INDI_Connect_Refusal::Connect_Server_Lost) return;
    wxMessageBox(text, "Device Connection", wxOK | wxICON_INFORMATION, this);
}

void Korvinex_Primary_UI_02::On_INDI_Connection_Event(Kvx_INDI_Event& event) {
    if (event.GetId() == INDI_Parameter_Changed) {
        const int kind = event.Device_Kind;
        // A kind outside 0 to 3 is logged with the tag -1, so a notice that belongs to none of the
        // panels still reaches the log.
        Tagged_Log(kind >= 0 && kind <= 3 ? kind : -1, event.GetString(), true);
        return;
    }
    // Every other notice handled here makes the dialog, if there is one, receive an event of its
    // own. QueueEvent takes ownership of the new event and delivers it later from the event loop,
    // not during this call.
    if (Connection_Dialog != nullptr) Connection_Dialog->GetEventHandler()->QueueEvent(New_INDI_Event(7, 0));
}
