#pragma once
// The main window's frame base: everything on the observatory side of the
// main window. It holds the INDI device clients and the astronomy object,
// the records that the observatory dialogs share by address (advanced
// configuration, observing site, SSH session, the chosen sky object), the
// widgets and page states of the observatory panels in the left column, the
// three on-screen log lists, and the binding of every observatory control and
// INDI notification to its handler. The layout class and the main window
// class derive from it; the camera side is reached through the pure virtual
// operations declared here.
//
// User-interface thread only: the INDI clients' listening threads reach this
// object only through queued Kvx_INDI_Events.

#include <cstdint>
#include <string>
#include <vector>
#include <wx/activityindicator.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/valtext.h>

#include "core/drawn_widgets.h"
#include "core/kvx_timer.h"
#include "core/records.h"
#include "core/site_location.h"
#include "core/sky_target.h"
#include "indi/kvx_indi_event.h"
#include "indi/ui/ssh_session.h"

namespace Korvinex {
class Cam_Processor;
}
namespace Korvinex_INDI {
class indi_client;
class indi_cam;
struct INDI_Property_Snapshot;
class indi_mnt;
class indi_fw;
class indi_focuser;
class maths;
}  // namespace Korvinex_INDI
class UI__Astrometrics;
class Kvx_Database;
class yqStaticText;
struct Dynamic_Control;

// The widgets of one device panel (mount, camera, focuser, filter wheel):
// the title row's minimise button, the content sizer with its connection
// page and device page, and the controls of the connection area. Null until
// the panel's builder runs.
struct Device_Panel {
    wxBoxSizer* content_sizer = nullptr;
    wxBoxSizer* connect_page_sizer = nullptr;
    wxBoxSizer* device_page_sizer = nullptr;
    wxBoxSizer* notice_sizer = nullptr;  // "No Controls Available"
    wxButton* minimise_button = nullptr;
    wxButton* server_button = nullptr;
    wxButton* setup_button = nullptr;
    wxButton* device_button = nullptr;
    wxTextCtrl* host_field = nullptr;
    wxTextCtrl* port_field = nullptr;
    wxChoice* device_choice = nullptr;
    yqLED* led = nullptr;
    // The panel shows its device connected (its last panel state).
    bool connected = false;
    // The device that went away while in use, chosen again when the server
    // offers it again; empty otherwise.
    std::string lost_device;
};

// Sources of Tagged_Log.
enum Tagged_Log_Source : int {
    Log_Source_Mount = 0,
    Log_Source_Camera = 1,
    Log_Source_Filter_Wheel = 2,
    Log_Source_Focuser = 3,
    Log_Source_Object = 4,
    Log_Source_System = 65530,
    Log_Source_Error = 65533,
    Log_Source_Streaming = 65534,
    Log_Source_Capture = 65535,
};

class Korvinex_Primary_UI_02 : public wxFrame {
public:
    explicit Korvinex_Primary_UI_02(const wxString& title);
    // Writes the advanced configuration, disconnects and deletes the INDI
    // clients, frees the SSH connection and stops the transit display.
    ~Korvinex_Primary_UI_02() override;

    // ---- The camera side, implemented by the main window.
    // Restores the file naming that Take_Solver_Image changed.
    virtual void Reset_Save_Parameters() = 0;
    // Takes one image for the plate solver into the folder; the window is
    // told when no camera streams.
    virtual void Take_Solver_Image(wxWindow* target, const wxString& folder) = 0;
    // Makes the INDI camera the main window's camera and starts its stream;
    // throws std::exception with a readable text when it cannot.
    virtual void Start_INDI_Camera() = 0;
    // Sets one camera control through the current camera processor.
    virtual void Set_Camera_Control(uint16_t control, int value) = 0;
    // Stops and tears down the connected camera when it is the INDI camera;
    // afterwards no capture thread uses INDI_Camera. A capture it records
    // ends with its file whole and its log written: true then.
    virtual bool Master_Reset_If_Connected() = 0;
    // Follows an INDI camera frame size changed outside the program.
    virtual void Apply_External_Frame_Size(uint16_t width, uint16_t height) = 0;

    // ---- Panels and on-screen logs.
    // Builds the observatory panels into the scrolled column, creates the
    // astronomy object and reads the advanced configuration.
    void Build_INDI_Panels(wxWindow* parent, wxBoxSizer* sizer);
    // One line on the on-screen log, newest first; a line equal to the
    // previous one is dropped. With to_log_file the line also goes to the log.
    void Tagged_Log(int source, const wxString& text, bool to_log_file);
    // One INDI device message on the on-screen log and the log.
    void Write_INDI_Log(const wxString& text);

    void Read_Advanced_Config();
    void Set_Panel_Mode(int id);
    void Show_Device_Page(int kind);
    void Show_Busy_Indicator(int kind, bool busy);
    void Relayout_Panels();
    // Called once the panels are laid out again (a device's rows shown or
    // hidden): the window's columns may need to widen for them.
    virtual void Panels_Relaid() {}

    // Character filters of the panels' text fields: kind 0 host characters,
    // 1 digits, 2 digits and ".", 3 digits and "-".
    static wxTextValidator Make_Text_Validator(int kind);
    static wxTextValidator Make_Host_Validator();
    // A vertical sizer with the centred notice "No Controls Available".
    wxBoxSizer* Build_No_Controls_Sizer(wxWindow* parent);

    // ---- The plate-solving dialog (astrometry_link.cpp).
    // Opens it modally with the mount client and the camera; afterwards the
    // capture settings a solve changed are restored.
    void Open_Plate_Solver();
    // Tells the open plate-solving dialog that a slew of the mount ended.
    void Forward_Slew_Complete();
    // Shows the GOTO target after the plate-solving dialog changed it; the
    // mount panel refreshes its fields and transit display here.
    virtual void Refresh_Goto_Target();

    // ---- The INDI connection area of the device panels.
    // The pair of page buttons at the top of a device panel.
    wxBoxSizer* Build_Page_Buttons(wxWindow* parent, int connect_id, int device_id);
    // Puts a kind's connection area back to "no server".
    void Reset_Device_Panel(int kind);
    // A kind's panel after its device connected or went away; the mount's
    // with slew_only changes only what a slew holds back.
    void Set_Mount_Connected(bool connected, bool slew_only = false);
    void Set_Camera_Connected(bool connected);
    void Set_Focuser_Connected(bool connected);
    void Set_Filter_Wheel_Connected(bool connected);

    // ---- The mount panel.
    void Build_Mount_Panel(wxWindow* parent, wxBoxSizer* sizer);
    // The device page: position and target, motion pad, tracking and park.
    wxBoxSizer* Build_Mount_Controls(wxWindow* parent);
    // The park button, its field and what a parked mount holds back.
    void Set_Mount_Park_State(bool unparked);
    // The six GOTO fields from angles in degrees, or from "a:b:c" texts;
    // neither raises the fields' change events.
    void Set_Goto_Fields(double ra, double dec);
    void Set_Goto_Fields_From_Text(const wxString& ra, const wxString& dec);
    // The "Object Info:" countdown to transit or set, and "Flip Mount".
    void Update_Transit_Display();
    void Set_Transit_Timer(bool on);
    // The UTC offset and daylight-saving hours from the settings and the
    // computer's clock.
    void Update_Time_Zone();
    // The observing site dialog, offered when a mount connects without a site.
    void Open_Site_Location_Dialog();
    // The active location profile of the settings database; at start-up.
    void Set_Site_Location();
    // Whether the main window is recording; a meridian flip waits for it.
    virtual bool Is_Capture_Running() const { return false; }

    // ---- The focuser panel.
    void Build_Focuser_Panel(wxWindow* parent, wxBoxSizer* sizer);
    // The device page: readouts and movement, presets, limits.
    wxBoxSizer* Build_Focuser_Controls(wxWindow* parent);
    // The stored position of the chosen preset in the "Preset Value:" field.
    void Show_Preset_Value(Kvx_Database& database);
    // The presets and limits from the settings database; the active limit's
    // maximum goes to the focuser.
    void Load_Focus_Presets();
    void Load_Focus_Limits();
    // Sends the active limit's maximum; a focuser that has only just
    // connected defines its maximum a moment later, and then gets it.
    void Apply_Focus_Maximum(int maximum);

    // ---- The filter wheel panel.
    void Build_Filter_Wheel_Panel(wxWindow* parent, wxBoxSizer* sizer);
    wxBoxSizer* Build_Filter_Controls(wxWindow* parent);

    // ---- The INDI camera panel.
    void Build_Camera_Panel(wxWindow* parent, wxBoxSizer* sizer);
    void Build_Camera_Controls_Page(wxWindow* parent, wxBoxSizer* page);
    // Waits for the camera's capture formats; false (after telling the
    // user) when they did not come. Told once: while the same camera still
    // lacks them, it is neither waited for nor reported again.
    bool Discover_Pixel_Formats();
    void Add_Number_Controls(const Korvinex_INDI::INDI_Property_Snapshot& property);
    void Add_Switch_Controls(const Korvinex_INDI::INDI_Property_Snapshot& property);

    // ---- Members (see the tables of the observatory side).
    Korvinex_INDI::indi_cam* INDI_Camera = nullptr;    // owned
    // The INDI camera panel's own controls.
    wxChoice* Camera_Pixel_Format_Choice = nullptr;  // 30088
    // The camera whose missing capture formats the user was told of; empty
    // when none (the camera panel's connection ending forgets it).
    std::string Pixel_Format_Failure_Device;
    wxChoice* Camera_Stream_Mode_Choice = nullptr;   // 30089
    wxButton* Camera_Start_Button = nullptr;         // 30063, 30064 while streaming
    wxPanel* Camera_Number_Panel = nullptr;
    wxPanel* Camera_Switch_Panel = nullptr;
    Korvinex::Cam_Processor* Camera_Processor = nullptr;  // the main window's processor
    Sky_Target Target_Object;

    wxBoxSizer* Scroll_Sizer = nullptr;
    wxScrolledWindow* Scroll_Window = nullptr;
    wxDialog* INDI_Control_Panel = nullptr;  // the generic INDI control panel
    wxListBox* Kvx_Log_List = nullptr;
    wxListBox* INDI_Log_List = nullptr;
    wxListBox* Combined_Log_List = nullptr;
    int Log_Type = 0;  // 0 Kvx log, 1 INDI log, 2 combined log
    bool INDI_Log_Active = true;
    bool Kvx_Log_Active = true;
    bool Combined_Log_Active = true;
    bool Mount_Flip_Flag = true;
    bool INDI_Control_Panel_Open = false;
    // The main settings could not be read at start-up (a first run).
    bool First_Run = false;
    // The INDI camera streams through the main window.
    bool INDI_Streaming = false;
    wxString Open_Glyph = wxString::FromUTF8("\xE2\x96\xB2");    // ▲
    wxString Closed_Glyph = wxString::FromUTF8("\xE2\x96\xBC");  // ▼
    wxFont Font_8;
    wxFont Font_9;
    wxFont Font_10;

    wxBoxSizer* General_Sizer = nullptr;
    wxButton* General_Minimise_Button = nullptr;
    Device_Panel Mount_Panel;
    Device_Panel Camera_Panel;
    Device_Panel Focuser_Panel;
    Device_Panel Filter_Wheel_Panel;
    wxActivityIndicator* Mount_Busy_Indicator = nullptr;
    wxActivityIndicator* Focuser_Busy_Indicator = nullptr;
    wxButton* Mount_Track_On_Button = nullptr;  // "Activate Tracking"

    // The focuser panel's own controls.
    yqStaticText* Focuser_Max_Text = nullptr;          // "Maximum Steps:"
    yqStaticText* Focuser_Position_Text = nullptr;     // "Current Position:"
    yqStaticText* Focuser_Temperature_Text = nullptr;  // "Temperature:"
    wxSpinCtrl* Focuser_Set_Spin = nullptr;            // 30091 "Set Focus:"
    wxButton* Focuser_Stop_Button = nullptr;           // 30052
    wxButton* Focuser_Park_Button = nullptr;           // 30053
    wxCheckBox* Focuser_Backlash_Check = nullptr;      // 30093
    wxTextCtrl* Focuser_Backlash_Field = nullptr;      // 30075
    wxChoice* Focus_Preset_Choice = nullptr;           // 30085
    wxTextCtrl* Focus_Preset_Value = nullptr;          // "Preset Value:"
    wxButton* Focus_Goto_Button = nullptr;             // 30055
    wxButton* Focus_Add_Button = nullptr;              // 30057
    wxButton* Focus_Update_Button = nullptr;           // 30059
    wxButton* Focus_Delete_Button = nullptr;           // 30058
    wxButton* Focus_Limits_Button = nullptr;           // 30054
    wxChoice* Focus_Limit_Choice = nullptr;            // 30086
    wxButton* Focus_Limit_Delete_Button = nullptr;     // 30056
    // The maximum waiting for the focuser to define its own, and the timer
    // that tries it again.
    int Pending_Focus_Maximum = -1;
    int Focus_Maximum_Tries = 0;
    wxTimer Focus_Maximum_Timer;
    // The mount panel's own controls.
    yqStaticText* Mount_Ra_Text = nullptr;   // "Right Ascension:"
    yqStaticText* Mount_Dec_Text = nullptr;  // "Declination:"
    // RA hours, minutes, seconds, DEC degrees, minutes, seconds (30076).
    wxTextCtrl* Goto_Fields[6] = {};
    wxButton* Mount_Update_Button = nullptr;        // 30051
    wxButton* Mount_Goto_Button = nullptr;          // 30036
    wxButton* Mount_Objects_Button = nullptr;       // 30037
    wxButton* Mount_Precise_Goto_Button = nullptr;  // 30043
    wxButton* Mount_Sync_Button = nullptr;          // 30050
    wxTextCtrl* Mount_Object_Info = nullptr;        // "Object Info:"
    wxChoice* Mount_Update_Every_Choice = nullptr;  // 30090
    wxButton* Mount_Flip_Button = nullptr;          // 30065
    wxButton* Mount_Motion_Buttons[5] = {};         // north, south, east, west, STOP
    wxTextCtrl* Mount_Tracking_Field = nullptr;
    wxTextCtrl* Mount_Pier_Field = nullptr;         // "Position:"
    wxChoice* Mount_Track_Mode_Choice = nullptr;    // 30081
    wxChoice* Mount_Slew_Rate_Choice = nullptr;     // 30082
    wxChoice* Mount_Park_Option_Choice = nullptr;   // 30083
    wxButton* Mount_Park_Button = nullptr;          // 30048, 30049 while parked
    wxTextCtrl* Mount_Park_Field = nullptr;
    wxChoice* Mount_Epoch_Choice = nullptr;         // "J2000"
    wxButton* Mount_Time_Button = nullptr;          // 30045 "Mount Date/Time"
    // The filter wheel panel's own controls.
    wxComboBox* Filter_Combo = nullptr;        // 30084
    wxButton* Filter_Rename_Button = nullptr;  // 30060

    Korvinex_INDI::indi_mnt* INDI_Mount = nullptr;             // owned
    Korvinex_INDI::indi_fw* INDI_Filter_Wheel = nullptr;       // owned
    Korvinex_INDI::indi_focuser* INDI_Focuser = nullptr;       // owned
    Korvinex_INDI::maths* Maths = nullptr;                     // owned
    KvxTimer* Transit_Timer = nullptr;                         // owned
    std::vector<Dynamic_Control*> Number_Controls;
    std::vector<Dynamic_Control*> Switch_Controls;
    std::vector<wxWindow*> Switch_Labels;
    UI__Astrometrics* Astrometry_Dialog = nullptr;
    wxDialog* Focuser_Limits_Dialog = nullptr;
    // The filter naming dialog while it is shown; it works on the wheel's client.
    wxDialog* Filter_Naming_Dialog = nullptr;
    wxDialog* Connection_Dialog = nullptr;

    Adv_Config Advanced_Config;
    Site_Location Observing_Site;
    SSH_Session Ssh;

    wxString Last_Tagged_Text;
    wxString Last_INDI_Log_Text;
    std::string Log_Tag = "[UI-02] ";
    bool Mount_Slewing = false;
    bool Mount_Parked = false;
    bool Park_In_Progress = false;
    bool Focuser_Moving = false;
    bool Focuser_Move_Requested = false;
    int32_t Filter_Slot = -1;
    int32_t Mount_Page = 7;         // 7 connection page, 8 device page
    int32_t Camera_Page = 9;        // 9, 10
    int32_t Focuser_Page = 11;      // 11, 12
    int32_t Filter_Wheel_Page = 13; // 13, 14
    int32_t Transit_Interval = 300000;
    std::vector<wxBitmapButton*> Connect_Page_Buttons;  // mount, camera, focuser, filter wheel
    std::vector<wxBitmapButton*> Device_Page_Buttons;

protected:
    void Bind_Handlers();
    void Build_General_Panel(wxWindow* parent, wxBoxSizer* sizer);

    // The panel of a device kind (0 mount, 1 camera, 2 filter wheel,
    // 3 focuser), its page state, its connection and device page values and
    // its place in the page-button lists.
    struct Kind_Pages {
        Device_Panel* panel;
        int32_t* page;
        int32_t connect_value;
        int32_t device_value;
        int button_index;
    };
    Kind_Pages Pages_Of(int kind);
    // The client of a device kind; null until its server is connected, and
    // for the kinds whose panels this build does not have.
    Korvinex_INDI::indi_client* Client_Of(int kind) const;
    // The name selected in a kind's device choice, empty when none is.
    std::string Selected_Device(int kind);
    // A device panel begins with its title, its page buttons and its
    // connection page; the kind then builds its own controls on the panel
    // (continuing the device row where it has some), sets the device page
    // sizer and finishes the panel, which adds it to the column.
    struct Panel_Start {
        wxWindow* window;
        wxBoxSizer* device_row;
    };
    Panel_Start Begin_Device_Panel(wxWindow* parent, int kind);
    void Finish_Device_Panel(wxWindow* window, int kind, wxBoxSizer* sizer);
    // The two rows of a kind's connection page; the device row's sizer,
    // which the kind's own controls continue.
    wxBoxSizer* Build_Connection_Page(wxWindow* parent, int kind, wxBoxSizer* page);
    // Whether the kind's client reports the device selected in its choice
    // as connected.
    bool Is_Selected_Device_Connected(int kind);
    // The kind's panel state: Set_Mount_Connected, Set_Camera_Connected...
    void Set_Kind_Connected(int kind, bool connected);
    // What every kind's panel state shares: the light, the device button's
    // label, id and enable, "Connection Setup", and the page shown.
    void Set_Connection_Row(int kind, bool connected);
    // The device in use went away (its driver stopped): told once, and the
    // panel and the camera reset as when the server goes.
    void Device_Lost(int kind, const wxString& name);

    // ---- Handlers of the General panel, the pages and the logs.
    void On_Panel_Button(wxCommandEvent& event);
    void On_Open_INDI_Dialog(wxCommandEvent& event);
    // The generic INDI control panel: opens it, or raises the open one;
    // closes it before the window goes.
    void Open_INDI_Control_Panel();
    void Close_INDI_Control_Panel();
    void On_INDI_Message(Kvx_INDI_Event& event);
    void Swallow_Mouse_Wheel(wxMouseEvent& event);

    // ---- Handlers of the device panels.
    void On_Connect_INDI_Server(wxCommandEvent& event);
    void On_Connection_Parameters(wxCommandEvent& event);
    void On_Connect_INDI_Device(wxCommandEvent& event);
    void On_Mount_Goto(wxCommandEvent& event);
    void On_Mount_Motion(wxCommandEvent& event);
    void On_Site_And_Time(wxCommandEvent& event);
    void On_Mount_Tracking(wxCommandEvent& event);
    void On_Mount_Park(wxCommandEvent& event);
    void On_Focuser_Move(wxCommandEvent& event);
    void On_Focuser_Limits(wxCommandEvent& event);
    void On_Focus_Presets(wxCommandEvent& event);
    void On_Filter_Change(wxCommandEvent& event);
    // Enter in the filter list: the typed name for the current filter.
    void Rename_Current_Filter();
    void On_Camera_Control(wxCommandEvent& event);
    void On_INDI_Camera_Stream(wxCommandEvent& event);
    void On_Host_Port_Text(wxCommandEvent& event);
    void On_Device_Select(wxCommandEvent& event);
    void On_Mount_Options(wxCommandEvent& event);
    void On_Stream_Mode(wxCommandEvent& event);
    void On_Text_Enter(wxCommandEvent& event);
    void On_Transit_Timer(Kvx_TimerEvent& event);
    void Apply_Dynamic_Control(wxCommandEvent& event);
    // Destroys the camera's device controls and forgets their records.
    void Clear_Camera_Controls();

    // ---- Handlers of the INDI notifications.
    void On_INDI_Server_Connected(Kvx_INDI_Event& event);
    void On_INDI_Server_Terminated(Kvx_INDI_Event& event);
    void On_INDI_Device_List(Kvx_INDI_Event& event);
    void On_INDI_Device_Watch(Kvx_INDI_Event& event);
    void On_INDI_Connect_Refused(Kvx_INDI_Event& event);
    void On_INDI_Connection_Event(Kvx_INDI_Event& event);
    void On_Mount_Event(Kvx_INDI_Event& event);
    void On_Mount_Option_Lists(Kvx_INDI_Event& event);
    void On_Camera_Format_Event(Kvx_INDI_Event& event);
    void On_Camera_Stream_Event(Kvx_INDI_Event& event);
    void On_Focuser_Event(Kvx_INDI_Event& event);
    void On_Filter_Wheel_Event(Kvx_INDI_Event& event);
    void On_Astrometry_Event(Kvx_INDI_Event& event);
};
