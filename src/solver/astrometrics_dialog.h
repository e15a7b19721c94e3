#pragma once
// UI__Astrometrics: the "Astrometry" dialog. It keeps the solver settings
// and the optics from which the field of view follows, has the main window
// take one frame into the solver's folder, hands it to the solver runner,
// and corrects (and optionally syncs) the mount's pointing from the solved
// centre, or takes the centre of a reference image as the new target.
//
// Files: astrometrics_dialog.cpp (layout, settings, equipment, field of view,
// log, closing), astrometrics_solve.cpp (the run of a solve: start, frame,
// solver, cancel, timeout, failures), astrometrics_correction.cpp (the
// solution, slews, sync, target coordinates, reference images).
//
// User-interface thread only; the runner, the capture engine and the timer
// reach it through queued events. Messages to the main window (ids 3, 4, 5,
// 8) are queued to it as Kvx_INDI_Events.

#include <memory>
#include <string>
#include <wx/activityindicator.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include "astro/maths.h"
#include "core/drawn_widgets.h"
#include "core/kvx_timer.h"
#include "core/records.h"
#include "core/site_location.h"
#include "indi/kvx_indi_event.h"

namespace Korvinex {
class Cam_Processor;
}
namespace Korvinex_INDI {
class indi_mnt;
class Astrometrics;
}  // namespace Korvinex_INDI
class Kvx_Database;
struct Reference_Image_Result;
#include "core/sky_target.h"

class UI__Astrometrics : public wxDialog {
public:
    // Window ids of the controls that handlers tell apart.
    enum Ids : int {
        Id_Close = 1000,
        Id_Change_Path = 1001,
        Id_Solve = 1002,
        Id_Cancel = 1003,
        Id_Database_Coordinates = 1004,
        Id_Image_Coordinates = 1005,
        Id_Mount_Coordinates = 1006,
        Id_Slew = 1007,
        Id_Change_Folder = 1008,
        Id_Equipment_Setup = 1009,
        Id_Equipment = 1010,
        Id_Field_Of_View = 1011,
        Id_Optics = 1012,
        Id_Timeout_Timer = 1013,
    };
    // The frame the main window takes for a solve, in the solver's folder.
    static constexpr const char* Frame_File = "solve__000000__data.tiff";

    // None of the pointers is owned; the mount client and the processor may
    // be null. The main window receives the dialog's messages.
    UI__Astrometrics(Korvinex_INDI::indi_mnt* mount, Korvinex::Cam_Processor* processor,
                     wxEvtHandler* main_window, Sky_Target* target, Site_Location* site,
                     Adv_Config* adv_config);
    ~UI__Astrometrics() override;

    // ---- Read by tests and the main window.
    bool Is_Running() const { return running_; }
    bool Is_Slewing() const { return slewing_; }
    bool Is_Solver_Valid() const { return solver_valid_; }
    wxListBox* Log_List() const { return log_list_; }
    wxButton* Solve_Button() const { return solve_button_; }
    wxTextCtrl* Solver_Path() const { return solver_path_; }

    // ---- The log: "[SOLVER] ", or by kind 0 "[ERROR] ", 1 "[SOLVER] ",
    // 2 "[WARNING] "; a text equal to the last one is dropped.
    void Log(const wxString& text);
    void Log_Tagged(const wxString& text, int kind);

    // Everything the user may change while no solve runs.
    void Enable_Controls(bool on);
    void Set_Busy(bool on);
    void Set_Ready(bool on);
    bool Check_Target();
    // Ends a run with the failure box and the dialog idle.
    void Solve_Failed(const wxString& text);

    // The folder the solver's images go into (private to the user) and the
    // path of the frame of a frame solve; throw when the folder is unusable.
    std::string Work_Folder() const;

    // Solves the image the reference image dialog returned; its centre
    // becomes the new target.
    void Start_Reference_Solve(Reference_Image_Result& result);

private:
    // ---- Construction and settings (astrometrics_dialog.cpp).
    void Build_Layout();
    wxWindow* Build_Setup_Page(wxNotebook* book);
    wxWindow* Build_Solve_Page(wxNotebook* book);
    void Bind_Handlers();
    void Initialise();
    void Load_Settings();
    void Save_Settings();
    void Read_Camera_Values(bool ask);
    void Load_Equipment_List();
    void Read_Focal_Length();
    void Validate_Solver();
    bool Compute_Field_Of_View(double& width, double& height);
    void Update_Field_Of_View();
    void Set_Field(wxTextCtrl* field, const wxString& text);
    void Return_To_Idle();

    void On_Close(wxCloseEvent& event);
    void On_Control(wxCommandEvent& event);
    void On_Size(wxSizeEvent& event);

    // ---- The run of a solve (astrometrics_solve.cpp).
    void On_Start(wxCommandEvent& event);
    void On_Cancel(wxCommandEvent& event);
    void On_Image_Captured(wxCommandEvent& event);
    void On_Save_Error(wxCommandEvent& event);
    void On_Solver_Status(Kvx_INDI_Event& event);
    void On_Solver_Failure(Kvx_INDI_Event& event);
    void On_Timeout(Kvx_TimerEvent& event);
    void Post_To_Main(int id, const wxString& text = wxString());
    // Posts id 4 once for each frame that id 3 asked for.
    void Restore_Capture_Settings();
    bool Is_Current_Run(const Kvx_INDI_Event& event) const;
    void Start_Timeout(int seconds);

    // ---- Solutions, slews and targets (astrometrics_correction.cpp).
    void On_Solver_Result(Kvx_INDI_Event& event);
    void On_Slew_Complete(Kvx_INDI_Event& event);
    void On_Slew_To_Target(wxCommandEvent& event);
    void On_Get_Coordinates(wxCommandEvent& event);
    void On_Equipment_Setup(wxCommandEvent& event);
    void On_Load_Reference(wxCommandEvent& event);
    // Slews with the Sun question; false when the slew was refused (the
    // failure routine has run) or the user declined.
    bool Slew_With_Sun_Question(double ra, double dec);
    void Fill_Target(const wxString& ra_text, const wxString& dec_text);

    Korvinex_INDI::indi_mnt* const mount_;
    Korvinex::Cam_Processor* const processor_;
    wxEvtHandler* const main_window_;
    Sky_Target* const target_;
    Site_Location* const site_;
    Adv_Config* const adv_config_;

    std::unique_ptr<KvxTimer> timeout_timer_;
    std::unique_ptr<Kvx_Database> equipment_db_;
    std::unique_ptr<Korvinex_INDI::Astrometrics> runner_;
    Korvinex_INDI::maths maths_;

    wxFont font_;
    wxFont tab_font_;
    wxFont log_font_;

    bool running_ = false;
    bool solver_valid_ = false;
    bool imaging_ = false;
    bool slewing_ = false;
    bool reference_mode_ = false;
    bool sync_pending_ = false;
    // Id 3 went to the main window and id 4 has not followed yet.
    bool capture_settings_changed_ = false;
    int current_run_ = 0;
    wxString last_log_text_;

    wxNotebook* notebook_ = nullptr;
    wxChoice* solver_choice_ = nullptr;
    wxTextCtrl* solver_path_ = nullptr;
    wxTextCtrl* solver_state_ = nullptr;
    yqLED* solver_led_ = nullptr;
    wxTextCtrl* radius_ = nullptr;
    wxTextCtrl* folder_ = nullptr;
    wxChoice* equipment_choice_ = nullptr;
    wxTextCtrl* focal_length_ = nullptr;
    wxTextCtrl* fov_width_ = nullptr;
    wxTextCtrl* fov_height_ = nullptr;
    wxTextCtrl* frame_width_ = nullptr;
    wxTextCtrl* frame_height_ = nullptr;
    wxTextCtrl* pixel_x_ = nullptr;
    wxTextCtrl* pixel_y_ = nullptr;
    wxTextCtrl* timeout_ = nullptr;
    wxTextCtrl* target_fields_[6] = {};  // RA h, m, s; DEC d, m, s
    wxButton* change_path_button_ = nullptr;
    wxButton* change_folder_button_ = nullptr;
    wxButton* mount_coordinates_button_ = nullptr;
    wxButton* database_coordinates_button_ = nullptr;
    wxButton* equipment_setup_button_ = nullptr;
    wxButton* image_coordinates_button_ = nullptr;
    wxButton* slew_button_ = nullptr;
    wxButton* solve_button_ = nullptr;
    wxCheckBox* sync_box_ = nullptr;
    wxActivityIndicator* activity_ = nullptr;
    wxListBox* log_list_ = nullptr;
};
