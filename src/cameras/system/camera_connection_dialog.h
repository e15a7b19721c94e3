#pragma once
// The "Connect Camera" dialog: lists the cameras every camera library can
// reach, opens the one the user picks, lists its pixel formats and
// resolutions, and on Connect leaves the opened camera's processor in the
// caller's processor slot. Cancel, or closing the window, deletes whatever
// the slot holds. The dialog destroys itself when it ends.
//
// The camera is opened on a worker thread, so that the dialog keeps painting
// while a camera library takes its time; every other call into a processor
// happens on the user-interface thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "cameras/system/camera_connect_worker.h"
#include "cameras/system/camera_library_table.h"
#include "capture/cam_processor.h"
#include "core/message_box.h"
#include "core/yq_widgets.h"

// Set the first time the box about a failed camera count is shown; that box
// is shown at most once per run of the program.
extern bool Camera_Count_Error_Shown;

// One drop-down row: which library, and which camera of it.
struct Camera_Row {
    uint16_t library = 0;
    uint16_t camera = 0;
};

// What the dialog works with besides the caller's values: the camera
// libraries' processors, the connect retries, and the dialogs it runs for
// some cameras (empty when not part of this build).
struct Camera_Connection_Setup {
    Korvinex::Camera_Library_Ops_Table libraries = Korvinex::Default_Camera_Library_Ops();
    Korvinex::Camera_Connect_Retry retry;
    // How long closing the dialog waits for a camera that is still opening.
    std::chrono::milliseconds close_wait{10000};
    // Asks for a custom frame size (title "Custom Resolution"); false when
    // the user cancelled. Without it a custom size counts as cancelled.
    std::function<bool(wxWindow* parent, const wxString& title, Korvinex::Cam_Processor& processor,
                       uint16_t& width, uint16_t& height)>
        custom_resolution;
    // Runs the digital camera output formats dialog with "JPEG" or "RAW" and
    // answers its modal result (1 when cancelled).
    std::function<int(wxWindow* parent, std::unique_ptr<Korvinex::Cam_Processor>* slot,
                      const wxString& format)>
        dslr_output_formats;
};

class UI__Camera_Connection : public wxDialog {
public:
    // All four addresses belong to the caller and outlive the dialog.
    UI__Camera_Connection(std::unique_ptr<Korvinex::Cam_Processor>* processor_slot,
                          int* startup_delay, int* advice_kind, bool* monitor_switch,
                          Camera_Connection_Setup setup = Camera_Connection_Setup());
    ~UI__Camera_Connection() override;

    // ---- The camera list.
    void Enumerate_Cameras();
    void Count_Cameras();
    uint16_t Count_Brand_Cameras(int library, bool& error, std::string& error_text);
    void Add_Family_Rows(int library);
    void Add_Class_Rows(int library);
    void Set_Status_Text(const wxString& text, int line, bool clear);

    // ---- The choices.
    void Select_Camera();
    void Select_Format();
    void Select_Resolution();
    void Confirm();
    void Cancel();
    void Show_Connection_Error(const std::string& reason, const std::string& headline);
    int Ask_Atik_Colour();

    // ---- State, for the caller's checks and the tests.
    const std::vector<Camera_Row>& Rows() const { return rows_; }
    int Row_Total() const { return row_total_; }
    uint16_t Camera_Count(int library) const { return camera_counts_.at(library); }
    Korvinex::Cam_Processor* Library_Processor(int library) const {
        return library_processors_.at(library).get();
    }
    bool Is_Connecting() const { return worker_ != nullptr; }
    // A camera is open and its format and resolution are chosen.
    bool Connect_Ready() const;

    yqComboBox* Camera_Choice() const { return camera_choice_; }
    wxChoice* Format_Choice() const { return format_choice_; }
    wxChoice* Resolution_Choice() const { return resolution_choice_; }
    wxTextCtrl* Delay_Field() const { return delay_field_; }
    wxTextCtrl* Sdk_Field() const { return sdk_field_; }
    wxButton* Connect_Button() const { return connect_button_; }
    wxButton* Cancel_Button() const { return cancel_button_; }
    wxListBox* Status_List() const { return status_list_; }
    wxCheckBox* Monitor_Check() const { return monitor_check_; }
    wxCheckBox* Libuvc_Check() const { return libuvc_check_; }

    // Window ids of the event table.
    enum {
        ID_Camera = 10000,
        ID_Format = 10001,
        ID_Resolution = 10002,
        ID_Libuvc = 10003,
        ID_Monitor = 10004,
        ID_Cancel = 10005,
        ID_Connect = 10006,
        ID_Connect_Timer = 10007,
    };

private:
    void Build_UI();
    uint16_t Count_Library(int library, bool& error, std::string& error_text);
    void Start_Connect(const Camera_Row& row, std::unique_ptr<Korvinex::Cam_Processor> processor);
    void Finish_Connect();
    void Finish_Cancel();
    void End_Dialog(int result);
    void Show_Notice(Show_Again_Notice notice, const wxString& caption, const wxString& text);
    void Set_Choosing_Enabled(bool on);
    void Update_Connect();
    void Forget_Open_Camera();
    Korvinex::Cam_Processor* Slot() const { return processor_slot_->get(); }

    void On_Close(wxCloseEvent& event);
    void On_Cancel(wxCommandEvent& event);
    void On_Confirm(wxCommandEvent& event);
    void On_Monitor_Check(wxCommandEvent& event);
    void On_Camera_Dropdown(wxCommandEvent& event);
    void On_Camera_Choice(wxCommandEvent& event);
    void On_Format_Choice(wxCommandEvent& event);
    void On_Resolution_Choice(wxCommandEvent& event);
    void On_Libuvc_Check(wxCommandEvent& event);
    void On_Connect_Timer(wxTimerEvent& event);

    std::unique_ptr<Korvinex::Cam_Processor>* processor_slot_;
    std::array<std::unique_ptr<Korvinex::Cam_Processor>, Korvinex::Camera_Library_Count>
        library_processors_;
    bool* monitor_switch_;
    bool no_cameras_ = false;
    bool picam_chosen_ = false;
    int* advice_kind_;
    int* startup_delay_;
    int selected_row_ = -1;
    int row_total_ = 0;
    int qhy_selections_ = 0;
    std::array<uint16_t, Korvinex::Camera_Library_Count> camera_counts_{};
    uint16_t selected_format_ = 0;
    uint16_t selected_resolution_ = 0;
    // One entry per drop-down row; grows with the cameras found.
    std::vector<Camera_Row> rows_;

    wxFont label_font_;
    wxFont list_font_;
    wxFont status_font_;

    yqComboBox* camera_choice_ = nullptr;
    wxChoice* format_choice_ = nullptr;
    wxChoice* resolution_choice_ = nullptr;
    wxTextCtrl* delay_field_ = nullptr;
    wxButton* connect_button_ = nullptr;
    wxButton* cancel_button_ = nullptr;
    wxListBox* status_list_ = nullptr;
    wxCheckBox* monitor_check_ = nullptr;
    wxCheckBox* libuvc_check_ = nullptr;
    wxTextCtrl* sdk_field_ = nullptr;

    Camera_Connection_Setup setup_;

    // The camera being opened, and the worker that opens it.
    std::unique_ptr<Korvinex::Camera_Connect_Worker> worker_;
    Camera_Row connecting_;
    int connecting_row_ = -1;
    wxTimer connect_timer_;
    // The user asked to close while a camera was opening.
    bool close_pending_ = false;
    std::chrono::steady_clock::time_point close_deadline_;

    // What Connect hands over: the camera in the slot opened from this row,
    // with a format and a resolution chosen since.
    bool camera_open_ = false;
    Camera_Row open_camera_;
    bool format_ready_ = false;
    bool resolution_ready_ = false;
    bool ended_ = false;

    wxDECLARE_EVENT_TABLE();
};
