// The plate-solving dialog itself: its layout, the solver settings, the
// equipment and camera values, the field of view, the log, the ready state
// and closing.

#include "solver/astrometrics_dialog.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/valtext.h>

#include "capture/cam_processor.h"
#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/log.h"
#include "core/notify.h"
#include "core/paths.h"
#include "core/screen_fit.h"
#include "core/settings.h"
#include "profiles/kvx_database.h"
#include "solver/astrometrics.h"
#include "solver/solver_folder.h"

namespace {

// The sets say which characters a field accepts, not what form a number has: "1.2.3" is made of
// Decimal characters and "5-" of Signed ones. Code that needs a number must therefore still parse
// the text, as Whole_Number does.
const wxString Digits = "0123456789";
const wxString Decimal = "0123456789.";
const wxString Signed = "0123456789-";

// The whole text as a number; throws std::invalid_argument otherwise.
double Whole_Number(const std::string& text) {
    size_t used = 0;
    // std::stod stops at the first character it can't use and reports how far it got. For "12.5mm"
    // it returns 12.5 with used at 4 of 6 characters, and the size test turns that into an error.
    // Text without a number makes it throw by itself, and a number too large for a double throws
    // std::out_of_range, so callers catch std::exception.
    const double value = std::stod(text, &used);
    if (used != text.size()) throw std::invalid_argument("not a number: " + text);
    return value;
}

// An integer at the start of the text, 0 when there is none.
int Leading_Int(const wxString& text) { return std::atoi(text.utf8_string().c_str()); }

}  // namespace

// The steps depend on each other. The fonts come before the controls that are built with them, the
// controls before the handlers and Initialise, and the fitting comes last because it measures the
// filled controls. The three fonts, the timer and the runner are members, so they live as long as
// the dialog.
UI__Astrometrics::UI__Astrometrics(Korvinex_INDI::indi_mnt* mount,
                                   Korvinex::Cam_Processor* processor, wxEvtHandler* main_window,
                                   Sky_Target* target, Site_Location* site, Adv_Config* adv_config)
    : wxDialog(nullptr, wxID_ANY, "Astrometry", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      mount_(mount),
      processor_(processor),
      main_window_(main_window),
      target_(target),
      site_(site),
      adv_config_(adv_config) {
    Set_App_Font(font_, 8, Font_Family_Default, false);
    Set_App_Font(tab_font_, 8, Font_Family_Default, false);
    Set_App_Font(log_font_, 8, Font_Family_Teletype, false);
    timeout_timer_ = std::make_unique<KvxTimer>(this, Id_Timeout_Timer);
    Build_Layout();
    Bind_Handlers();
    // Must exist before Initialise, which calls Validate_Solver, and that uses runner_ without
    // testing it for null.
    runner_ = std::make_unique<Korvinex_INDI::Astrometrics>(this);
    Initialise();
    // Sized to the content as it is filled, within the screen: where the
    // screen is too small, the log shows fewer lines and then the pages
    // scroll, and CLOSE stays in view.
    Fit_Client_Area(this);
    // The notebook sizes its pages only when it is shown, and lays each out
    // at its own size: until then a page is as large as its controls need,
    // so that none is handed to the toolkit smaller than it can be.
    for (size_t i = 0; i < notebook_->GetPageCount(); ++i)
        notebook_->GetPage(i)->SetSize(notebook_->GetPage(i)->GetBestSize());
}

UI__Astrometrics::~UI__Astrometrics() {
    // The capture thread reports the image taken for the solver here.
    Kvx_Window_Gone(this);
    // The timer was created with this window as its owner, so it is stopped and then deleted while
    // the window still exists. The explicit resets fix the order of timer, runner and database,
    // whatever order the members are declared in.
    timeout_timer_->Shutdown();
    timeout_timer_.reset();
    // Ends a solve still under way; nothing of it reaches this window.
    runner_.reset();
    equipment_db_.reset();
}

// ---------------------------------------------------------------------------
// Layout

void UI__Astrometrics::Build_Layout() {
    auto* main_sizer = new wxBoxSizer(wxVERTICAL);
    notebook_ = new wxNotebook(this, wxID_ANY);
    notebook_->SetFont(tab_font_);
    notebook_->AddPage(Build_Setup_Page(notebook_), "Plate Solver Setup", false);
    // The last argument selects this page, so the dialog opens on the solving page although the
    // setup page comes first.
    notebook_->AddPage(Build_Solve_Page(notebook_), "Solve Field and Correct Mount", true);
    main_sizer->Add(notebook_, 0, wxEXPAND | wxALL, 5);

    main_sizer->Add(Make_Static_Text(this, "Plate Solver Log:", font_), 0, wxLEFT | wxRIGHT, 5);
    log_list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(500, 120), 0, nullptr,
                              wxLB_SINGLE | wxLB_HSCROLL);
    log_list_->SetFont(log_font_);
    log_list_->SetMinSize(wxSize(500, 120));
    // The log asks for 120 pixels of height but may be squeezed down to two rows. The minimum size
    // set above is what On_Size later reads back, so the height chosen by the fit is kept there.
    Let_Give_Way(log_list_, wxSize(-1, 2 * Standard_Row_Height()));
    // The log is the only item here with proportion 1, so all extra height of the window goes to
    // it, while the notebook and the close button keep theirs.
    main_sizer->Add(log_list_, 1, wxEXPAND | wxALL, 5);

    main_sizer->Add(Make_Button(this, Id_Close, "CLOSE", font_, 0), 0, wxEXPAND | wxALL, 5);
    SetSizer(main_sizer);
}

wxWindow* UI__Astrometrics::Build_Setup_Page(wxNotebook* book) {
    auto* page_sizer = new wxBoxSizer(wxVERTICAL);
    wxWindow* page = Make_Scroll_Panel(book, page_sizer);
    std::vector<yqStaticText*> labels;
    // Creates a row's leading label and remembers it, so that Equalise_Label_Sizes can line up the
    // columns at the end. Units such as "mm" are made with Make_Static_Text directly, which keeps
    // them out of that list.
    const auto label = [&](wxWindow* parent, const wxString& text) {
        yqStaticText* l = Make_Static_Text(parent, text, font_);
        labels.push_back(l);
        return l;
    };
    // Puts the windows side by side in one row. stretch_index counts from 0 and names the window
    // that takes the spare width. In the camera resolution row, index 1 is frame_width_, so that
    // field grows while the "x" and frame_height_ keep their size.
    const auto row = [&](wxSizer* sizer, std::initializer_list<wxWindow*> windows, int stretch_index) {
        auto* r = new wxBoxSizer(wxHORIZONTAL);
        int i = 0;
        for (wxWindow* w : windows) {
            r->Add(w, i == stretch_index ? 1 : 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
            ++i;
        }
        sizer->Add(r, 0, wxEXPAND);
    };

    // The solver.
    solver_choice_ = Make_Choice(page, wxID_ANY, font_);
    solver_path_ = Make_Text_Ctrl(page, wxID_ANY, font_, false);
    change_path_button_ = Make_Button(page, Id_Change_Path, "Change Path", font_, 0);
    solver_state_ = Make_Text_Ctrl(page, wxID_ANY, font_, false);
    solver_led_ = Make_LED(page, font_);
    // The radius shares Id_Optics with the optics fields, although it plays no part in the field
    // of view: Update_Field_Of_View also refuses the ready state while the radius is empty, so
    // each edit has to run it.
    radius_ = Make_Text_Ctrl_Value(page, Id_Optics, Include_List_Validator(Digits), font_, true);
    folder_ = Make_Text_Ctrl(page, wxID_ANY, font_, false);
    change_folder_button_ = Make_Button(page, Id_Change_Folder, "Change", font_, 0);
    row(page_sizer, {label(page, "Plate Solver:"), solver_choice_}, 1);
    row(page_sizer, {label(page, "ASTAP Path:"), solver_path_, change_path_button_}, 1);
    row(page_sizer, {label(page, "ASTAP State:"), solver_state_, solver_led_}, 1);
    row(page_sizer, {label(page, "ASTAP Search Radius:"), radius_,
                     Make_Static_Text(page, "Degrees", font_)}, 1);
    row(page_sizer, {label(page, "Temporary Save Path:"), folder_, change_folder_button_}, 1);

    // The optics. Choosing a profile of the equipment dialog is offered;
    // editing the profiles is done in the equipment dialog itself.
    equipment_choice_ = Make_Choice(page, Id_Equipment, font_);
    focal_length_ = Make_Text_Ctrl_Value(page, Id_Optics, Include_List_Validator(Decimal), font_, true);
    // These two fields need an id of their own. Under Id_Optics, each typed character would start
    // a new calculation that overwrites what the user is typing.
    fov_width_ = Make_Text_Ctrl_Value(page, Id_Field_Of_View, Include_List_Validator(Decimal), font_, true);
    fov_height_ = Make_Text_Ctrl_Value(page, Id_Field_Of_View, Include_List_Validator(Decimal), font_, true);
    frame_width_ = Make_Text_Ctrl_Value(page, Id_Optics, Include_List_Validator(Digits), font_, true);
    frame_height_ = Make_Text_Ctrl_Value(page, Id_Optics, Include_List_Validator(Digits), font_, true);
    pixel_x_ = Make_Text_Ctrl_Value(page, Id_Optics, Include_List_Validator(Decimal), font_, true);
    pixel_y_ = Make_Text_Ctrl_Value(page, Id_Optics, Include_List_Validator(Decimal), font_, true);
    // With no id of its own, an edit here runs none of the checks: the timeout has no influence on
    // the ready state.
    timeout_ = Make_Text_Ctrl_Value(page, wxID_ANY, Include_List_Validator(Digits), font_, true);
    equipment_setup_button_ = Make_Button(page, Id_Equipment_Setup, "Setup", font_, 0);
    row(page_sizer, {label(page, "Telescope/Equipment:"), equipment_choice_, equipment_setup_button_}, 1);
    row(page_sizer, {label(page, "Telescope Focal Length:"), focal_length_,
                     Make_Static_Text(page, "mm", font_)}, 1);
    row(page_sizer, {label(page, "FOV Width:"), fov_width_, Make_Static_Text(page, "Degrees", font_)}, 1);
    row(page_sizer, {label(page, "FOV Height:"), fov_height_, Make_Static_Text(page, "Degrees", font_)}, 1);
    row(page_sizer, {label(page, "Camera Resolution:"), frame_width_, Make_Static_Text(page, "x", font_),
                     frame_height_}, 1);
    // The two escaped bytes are the Greek letter mu in UTF-8, hence FromUTF8 rather than a
    // conversion that depends on the locale. The hexadecimal escape ends before the "m" because
    // that is not a hexadecimal digit; a unit starting with a to f would be swallowed by it.
    row(page_sizer, {label(page, "Pixel Size X:"), pixel_x_, Make_Static_Text(page, "Y:", font_), pixel_y_,
                     Make_Static_Text(page, wxString::FromUTF8("\xCE\xBCm"), font_)}, 1);
    row(page_sizer, {label(page, "Solver Timeout"), timeout_, Make_Static_Text(page, "Seconds", font_)}, 1);
    Equalise_Label_Sizes(labels);
    return page;
}

wxWindow* UI__Astrometrics::Build_Solve_Page(wxNotebook* book) {
    auto* page_sizer = new wxBoxSizer(wxVERTICAL);
    wxWindow* page = Make_Scroll_Panel(book, page_sizer);
    for (const wxString& text :
         {wxString("The target coordinates are the exact coordinates of the object that you wish to "
                   "centre via Astrometry. The coordinates can be entered manually, from a database "
                   "lookup or from a previously saved image. The accuracy of the centring will be "
                   "dependent upon the accuracy of the information below."),
          wxString("All values should be entered in the J2000 epoch.")}) {
        yqStaticText* l = Make_Static_Text(page, text, font_);
        l->Wrap(500);
        page_sizer->Add(l, 0, wxALL, 3);
    }

    // filters, units and target_fields_ share one index: 0 to 2 are the right ascension and 3 to 5
    // the declination. Initialise fills the fields in the same order. Only index 3, the degrees,
    // accepts a minus sign, and only the two seconds fields accept a decimal point.
    const wxString* filters[6] = {&Digits, &Digits, &Decimal, &Signed, &Digits, &Decimal};
    const char* units[6] = {"hrs", "min", "sec", "deg", "min", "sec"};
    yqStaticText* row_labels[2] = {Make_Static_Text(page, "Target RA:", font_),
                                   Make_Static_Text(page, "Target DEC:", font_)};
    for (int r = 0; r < 2; ++r) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(row_labels[r], 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
        // Row 0 covers the indices 0 to 2 and row 1 the indices 3 to 5.
        for (int i = r * 3; i < r * 3 + 3; ++i) {
            target_fields_[i] = Make_Text_Ctrl_Value(page, wxID_ANY, Include_List_Validator(*filters[i]), font_, true);
            row->Add(target_fields_[i], 1, wxALIGN_CENTER_VERTICAL | wxALL, 3);
            row->Add(Make_Static_Text(page, units[i], font_), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
        }
        page_sizer->Add(row, 0, wxEXPAND);
    }
    Equalise_Label_Sizes(row_labels, 2);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    database_coordinates_button_ =
        Make_Button(page, Id_Database_Coordinates, "Get Database Coordinates", font_, 0);
    database_coordinates_button_->SetToolTip("Update target coordinates from the object database");
    buttons->Add(database_coordinates_button_, 1, wxALL, 3);
    mount_coordinates_button_ = Make_Button(page, Id_Mount_Coordinates, "Get Mount Coordinates", font_, 0);
    mount_coordinates_button_->SetToolTip("Update target coordinates from where the mount is currently pointing");
    image_coordinates_button_ = Make_Button(page, Id_Image_Coordinates, "Get Image Coordinates", font_, 0);
    buttons->Add(mount_coordinates_button_, 1, wxALL, 3);
    buttons->Add(image_coordinates_button_, 1, wxALL, 3);
    page_sizer->Add(buttons, 0, wxEXPAND);
    slew_button_ = Make_Button(page, Id_Slew, "Slew to Coordinates", font_, 0);
    slew_button_->SetToolTip("Slew to the coordinates listed above.");
    page_sizer->Add(slew_button_, 0, wxEXPAND | wxALL, 3);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    activity_ = new wxActivityIndicator(page, wxID_ANY);
    solve_button_ = Make_Button(page, Id_Solve, "Solve Field and Correct Mount", font_, 0);
    sync_box_ = Make_Check_Box(page, wxID_ANY, "Sync Mount", font_);
    bottom->Add(activity_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    bottom->Add(solve_button_, 1, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    bottom->Add(sync_box_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    page_sizer->Add(bottom, 0, wxEXPAND);
    return page;
}

// Connects events by id, so a control takes part only if it was created with the id used here.
// Build_Layout must have run first only for the handlers that touch controls; the bindings
// themselves sit on the dialog, which receives the command events that travel up from the pages.
void UI__Astrometrics::Bind_Handlers() {
    Bind(wxEVT_CLOSE_WINDOW, &UI__Astrometrics::On_Close, this);
    for (int id : {Id_Close, Id_Change_Path, Id_Change_Folder})
        Bind(wxEVT_BUTTON, &UI__Astrometrics::On_Control, this, id);
    Bind(wxEVT_CHOICE, &UI__Astrometrics::On_Control, this, Id_Equipment);
    // wxEVT_TEXT is sent for typing and for SetValue, but not for ChangeValue. The code in this
    // dialog writes its fields with ChangeValue, so these two handlers answer to the user and not
    // to the program.
    Bind(wxEVT_TEXT, &UI__Astrometrics::On_Control, this, Id_Field_Of_View);
    Bind(wxEVT_TEXT, &UI__Astrometrics::On_Control, this, Id_Optics);
    // The solve button carries Id_Solve while idle and Id_Cancel during a run.
    Bind(wxEVT_BUTTON, &UI__Astrometrics::On_Start, this, Id_Solve);
    Bind(wxEVT_BUTTON, &UI__Astrometrics::On_Cancel, this, Id_Cancel);
    Bind(wxEVT_BUTTON, &UI__Astrometrics::On_Get_Coordinates, this, Id_Mount_Coordinates);
    Bind(wxEVT_BUTTON, &UI__Astrometrics::On_Get_Coordinates, this, Id_Database_Coordinates);
    Bind(wxEVT_BUTTON, &UI__Astrometrics::On_Equipment_Setup, this, Id_Equipment_Setup);
    Bind(wxEVT_BUTTON, &UI__Astrometrics::On_Load_Reference, this, Id_Image_Coordinates);
    Bind(wxEVT_BUTTON, &UI__Astrometrics::On_Slew_To_Target, this, Id_Slew);
    // These two notices arrive as the same event type as typed text and are told apart by their id
    // alone. No text field of the dialog may be given one of these numbers.
    Bind(wxEVT_TEXT, &UI__Astrometrics::On_Image_Captured, this, 1000069);
    Bind(wxEVT_TEXT, &UI__Astrometrics::On_Save_Error, this, 1000007);
    Bind(Kvx_INDI_Event_Type, &UI__Astrometrics::On_Solver_Failure, this, 0);
    Bind(Kvx_INDI_Event_Type, &UI__Astrometrics::On_Solver_Status, this, 1);
    Bind(Kvx_INDI_Event_Type, &UI__Astrometrics::On_Solver_Result, this, 2);
    Bind(Kvx_INDI_Event_Type, &UI__Astrometrics::On_Slew_Complete, this, 6);
    Bind(Kvx_TimerEvent_Type, &UI__Astrometrics::On_Timeout, this, Id_Timeout_Timer);
    Bind(wxEVT_SIZE, &UI__Astrometrics::On_Size, this);
}

// The order matters. Load_Settings supplies the path that Validate_Solver tests,
// Load_Equipment_List selects the profile that Read_Focal_Length looks up, and
// Update_Field_Of_View comes last because it needs the camera values, the focal length and
// solver_valid_.
void UI__Astrometrics::Initialise() {
    solver_choice_->Append("ASTAP");
    solver_choice_->SetSelection(0);
    if (target_ != nullptr) {
        const std::string* texts[6] = {&target_->Goto_Ra_Hours,    &target_->Goto_Ra_Minutes,
                                       &target_->Goto_Ra_Seconds,  &target_->Goto_Dec_Degrees,
                                       &target_->Goto_Dec_Minutes, &target_->Goto_Dec_Seconds};
        for (int i = 0; i < 6; ++i) target_fields_[i]->ChangeValue(wxString::FromUTF8(*texts[i]));
    }
    try {
        // If the constructor throws, the assignment never happens and equipment_db_ stays null.
        // The dialog still opens, and the methods that use the database test the pointer first.
        equipment_db_ = std::make_unique<Kvx_Database>(Kvx_Database::Equipment_Profile);
    } catch (const std::exception& e) {
        Log_Tagged(wxString("An error occurred while accessing the equipment database: ") +
                       wxString::FromUTF8(e.what()),
                   0);
    }
    Set_Busy(false);
    Load_Settings();
    // Passing false keeps a missing camera silent: no message box appears while the dialog is
    // still being constructed.
    Read_Camera_Values(false);
    Load_Equipment_List();
    Read_Focal_Length();
    Validate_Solver();
    Update_Field_Of_View();
}

// ---------------------------------------------------------------------------
// The log and the states

void UI__Astrometrics::Log(const wxString& text) { Log_Tagged(text, 1); }

// kind 0 is an error, 2 a warning, and any other value an ordinary solver message. New entries go
// in at the top, so the newest is at index 0, and the same line goes to the application log.
void UI__Astrometrics::Log_Tagged(const wxString& text, int kind) {
    // Drops a message equal to the one just before it. Update_Field_Of_View runs on each keystroke
    // and would otherwise fill the list with "Astrometry is Ready.". Only the last text is
    // remembered, so A, B, A gives three entries, and the kind isn't compared.
    if (text == last_log_text_) return;
    const char* tag = kind == 0 ? "[ERROR] " : kind == 2 ? "[WARNING] " : "[SOLVER] ";
    log_list_->Insert(wxString(tag) + text, 0);
    log_list_->SetFirstItem(0);
    last_log_text_ = text;
    Log_Line("[UI_ASTROMETRY] " + std::string(tag) + text.utf8_string(), kind == 0 ? 31 : 37);
}

// Locks the inputs for a run and frees them afterwards. The solve button is left out, because
// during a run it is the cancel button. The loop also switches on the image button, so the last
// step takes that back when the solve button shows that the configuration isn't ready.
void UI__Astrometrics::Enable_Controls(bool on) {
    for (wxWindow* w : std::initializer_list<wxWindow*>{
             slew_button_, image_coordinates_button_, mount_coordinates_button_, database_coordinates_button_,
             change_folder_button_, change_path_button_, solver_path_, solver_state_, radius_,
             frame_width_, frame_height_, pixel_x_, pixel_y_, focal_length_, fov_width_, folder_,
             timeout_, solver_choice_})
        w->Enable(on);
    for (wxTextCtrl* field : target_fields_) field->Enable(on);
    // The ready state decides about "Get Image Coordinates".
    if (on && !solve_button_->IsEnabled()) image_coordinates_button_->Enable(false);
}

void UI__Astrometrics::Set_Busy(bool on) {
    if (on)
        activity_->Start();
    else
        activity_->Stop();
    notebook_->Layout();
    Layout();
}

// The solve and image buttons both need a working configuration, so they change together. No
// separate flag is set: Enable_Controls later reads the ready state from whether the solve button
// is enabled, so that button shouldn't be disabled for other reasons without considering this.
void UI__Astrometrics::Set_Ready(bool on) {
    solve_button_->Enable(on);
    image_coordinates_button_->Enable(on);
    if (on) {
        solve_button_->SetToolTip("Solve the star field");
        image_coordinates_button_->SetToolTip("Use supplied image for the telescope coordinates");
    } else {
        solve_button_->SetToolTip("Plate solver configuration is invalid");
        image_coordinates_button_->SetToolTip("Plate solver configuration is invalid");
    }
}

// Tests only that all six fields hold some text. Form and range aren't looked at: a lone "-" in
// the degrees counts as filled.
bool UI__Astrometrics::Check_Target() {
    for (wxTextCtrl* field : target_fields_)
        if (field->GetValue().empty()) return false;
    return true;
}

// Undoes the switch to a cancel button. Clicks are bound by id, so giving the button Id_Solve
// again is enough to send the next one to On_Start without new bindings. Clearing running_ also
// lets the close button and the window's own close box work again.
void UI__Astrometrics::Return_To_Idle() {
    solve_button_->SetLabel("Solve Field and Correct Mount");
    solve_button_->SetId(Id_Solve);
    // A run that ends never leaves the button disabled while it was usable.
    running_ = false;
    Enable_Controls(true);
}

// Works from the folder shown in the dialog at the time of the call, not from the saved settings,
// so a changed folder counts before it has been saved.
std::string UI__Astrometrics::Work_Folder() const {
    return Private_Solver_Folder(folder_->GetValue().utf8_string());
}

// ---------------------------------------------------------------------------
// Settings

void UI__Astrometrics::Load_Settings() {
    Solver_Config config;
    // No file yet (the dialog was never closed with "CLOSE") is no failure:
    // the defaults are what there is.
    const std::string file = Settings_File_Path("plate_solver");
    struct stat info {};
    // errno means something only after stat has failed, so the two tests must stay in this order.
    // Any failure other than a missing file, such as a denied permission, goes on to Read_File,
    // where an exception is reported as a warning.
    if (::stat(file.c_str(), &info) != 0 && errno == ENOENT) {
        Log("No saved configuration, the defaults are used.");
    } else {
        try {
            config.Read_File();
            Log("Default configuration loaded.");
        } catch (const std::exception& e) {
            // Read_File may have filled some members before it threw, so the whole object is
            // replaced: the fields then show the defaults and not a mixture.
            config = Solver_Config();
            Log_Tagged("Unable to load default configuration, specify the parameters.", 2);
            Log_Line(std::string("[UI_ASTROMETRY] Unable to load default options from disk: ") + e.what(), 37);
        }
    }
    // Applies to the defaults and to a loaded file with an empty path alike. A path found here is
    // only put into the field; it reaches the file when the dialog is closed with the close
    // button.
    if (config.astap_path.empty()) {
        // No solver chosen yet: the one installed on the search path.
        config.astap_path = Korvinex_INDI::Find_Solver_On_Search_Path();
        if (config.astap_path.empty())
            Log_Tagged(wxString("No plate solver (") + Korvinex_INDI::Solver_Program_Name +
                           ") on the search path, specify its path.",
                       2);
        else
            Log("Plate solver found on the search path: " + wxString::FromUTF8(config.astap_path));
    }
    // A number from the file is used only if the list has such an entry. With the single entry
    // "ASTAP", just type 0 passes; anything else leaves the selection that Initialise made.
    if (config.type >= 0 && config.type < static_cast<int>(solver_choice_->GetCount()))
        solver_choice_->SetSelection(config.type);
    solver_path_->ChangeValue(wxString::FromUTF8(config.astap_path));
    // radius_ carries Id_Optics, so SetValue would run Update_Field_Of_View at this point, before
    // Validate_Solver has tested the path. ChangeValue sends no event.
    radius_->ChangeValue(wxString::Format("%d", config.astap_radius));
    folder_->ChangeValue(wxString::FromUTF8(config.tmp_image_path));
    timeout_->ChangeValue(wxString::Format("%d", config.timeout));
}

void UI__Astrometrics::Save_Settings() {
    Solver_Config config;
    // GetSelection returns -1 when nothing is selected; the first entry is stored in that case.
    config.type = solver_choice_->GetSelection() < 0 ? 0 : solver_choice_->GetSelection();
    config.astap_path = solver_path_->GetValue().utf8_string();
    // An empty radius is stored as 0 and comes back as "0" on the next load, which counts as
    // filled in. The timeout below is treated the same way.
    config.astap_radius = Leading_Int(radius_->GetValue());
    config.tmp_image_path = folder_->GetValue().utf8_string();
    config.timeout = Leading_Int(timeout_->GetValue());
    try {
        config.Write_File();
    } catch (const std::exception& e) {
        // The failure is only reported. This method returns normally, so the close button still
        // ends the dialog after the message.
        wxMessageBox(wxString("Error writing configuration to disk.") + wxString::FromUTF8(e.what()),
                     "Write Error", wxOK | wxICON_ERROR, this);
    }
}

// ---------------------------------------------------------------------------
// Camera, equipment, field of view

void UI__Astrometrics::Read_Camera_Values(bool ask) {
    // Without a processor the four fields keep their present text. ask decides whether the user is
    // told.
    if (processor_ == nullptr) {
        if (ask)
            wxMessageBox("Unable to get values from your camera.\n\nIs the camera connected and streaming?",
                         "Configuration Problem", wxOK | wxICON_ERROR, this);
        return;
    }
    uint16_t width = 0, height = 0;
    processor_->Get_Frame_Size(width, height);
    double x = -1.0, y = -1.0;
    processor_->Get_Pixel_Size(x, y);
    // Compute_Field_Of_View reads these texts back instead of asking the processor, so a value
    // typed over them counts until this method runs again. Set_Field sends no event, so the caller
    // has to update the field of view itself.
    Set_Field(frame_width_, wxString::Format("%u", static_cast<unsigned>(width)));
    Set_Field(frame_height_, wxString::Format("%u", static_cast<unsigned>(height)));
    Set_Field(pixel_x_, wxString::Format("%0.1f", x));
    Set_Field(pixel_y_, wxString::Format("%0.1f", y));
}

void UI__Astrometrics::Load_Equipment_List() {
    if (!equipment_db_) return;
    try {
        // Emptied first, so that a second call replaces the names and doesn't append them again.
        equipment_choice_->Clear();
        std::vector<std::string> names;
        equipment_db_->Get_Equipment_Names(names);
        for (const std::string& n : names) equipment_choice_->Append(wxString::FromUTF8(n));
        std::string active;
        equipment_db_->Get_Active_Equipment(active);
        // SetStringSelection sends no wxEVT_CHOICE, so the focal length isn't read here;
        // Initialise does that next. If the active name isn't in the list, nothing is selected and
        // Read_Focal_Length returns without changing its field.
        equipment_choice_->SetStringSelection(wxString::FromUTF8(active));
    } catch (const std::exception& e) {
        Log_Tagged(wxString("An error occurred while accessing the equipment database: ") +
                       wxString::FromUTF8(e.what()),
                   0);
        // Gives the database up after a failure. Later calls find the null pointer and skip it
        // instead of running into the same error again.
        equipment_db_.reset();
    }
}

void UI__Astrometrics::Read_Focal_Length() {
    if (!equipment_db_) {
        Log_Tagged("Unable to read focal length from the database", 0);
        return;
    }
    try {
        std::vector<std::string> fields;
        const std::string name = equipment_choice_->GetStringSelection().utf8_string();
        if (name.empty()) return;
        equipment_db_->Get_Equipment(name, fields);
        if (fields.empty()) return;
        // The entries used are 1 for the focal length, 2 for the aperture, 3 for the reducer and 4
        // for the barlow, so at least five are needed. An empty list returned above without an
        // error.
        if (fields.size() < 5) throw std::runtime_error("The equipment profile is incomplete");
        // "NONE" stands for an absent reducer or barlow and becomes 1.0, a factor that changes
        // nothing. Any other text must be a number, or the exception ends in the handler below.
        const auto factor = [](const std::string& t) { return t == "NONE" ? 1.0 : Whole_Number(t); };
        const double focal = Whole_Number(fields[1]);
        const double aperture = Whole_Number(fields[2]);
        const double reducer = factor(fields[3]);
        const double barlow = factor(fields[4]);
        // The barlow is passed before the reducer, the reverse of their order in the profile. Both
        // are doubles, so the compiler wouldn't notice a swap.
        const double effective = maths_.Telescope_Figure(Korvinex_INDI::Figure_Effective_Focal_Length,
                                                         focal, aperture, barlow, reducer);
        // %g gives up to six significant digits and no trailing zeros: 1000.0 becomes "1000" and
        // 714.285714 becomes "714.286". Whole_Number can also read the exponent form that %g uses
        // for very large values.
        Set_Field(focal_length_, wxString::Format("%g", effective));
    } catch (const std::exception& e) {
        // This text also blocks solving. Whole_Number throws on "<ERROR>" in
        // Compute_Field_Of_View, both field of view values become "Invalid", and
        // Update_Field_Of_View withdraws the ready state.
        Set_Field(focal_length_, "<ERROR>");
        Log_Tagged(wxString::FromUTF8(e.what()), 0);
    }
}

// ChangeValue sends no wxEVT_TEXT. With SetValue, writing the calculated field of view would start
// the check meant for typed values, and each camera value would start a calculation of its own
// while the others were still old.
void UI__Astrometrics::Set_Field(wxTextCtrl* field, const wxString& text) { field->ChangeValue(text); }

// Calculates both angles from the texts in the fields, shows them and returns true only if both
// are usable. The results go out through the references; if any field can't be read, both are
// -1.0, even when the width had already been worked out.
bool UI__Astrometrics::Compute_Field_Of_View(double& width, double& height) {
    try {
        const auto number = [](wxTextCtrl* f) {
            const std::string t = f->GetValue().utf8_string();
            // An empty field counts as 0 instead of throwing, as happens while the user clears one
            // to type a new value.
            return t.empty() ? 0.0 : Whole_Number(t);
        };
        const double focal = number(focal_length_);
        width = maths_.Field_Of_View(static_cast<int>(number(frame_width_)), focal, number(pixel_x_));
        height = maths_.Field_Of_View(static_cast<int>(number(frame_height_)), focal, number(pixel_y_));
    } catch (const std::exception&) {
        width = height = -1.0;
    }
    // The lower limit rejects zero, negative values and the -1.0 of a failed calculation; the
    // upper one rejects more than 20 degrees. A NaN fails both comparisons. A width of 1.25 is
    // shown as "1.25000", one of 25 as "Invalid".
    const auto valid = [](double v) { return v >= 1e-8 && v <= 20.0; };
    Set_Field(fov_width_, valid(width) ? wxString::Format("%0.5f", width) : wxString("Invalid"));
    Set_Field(fov_height_, valid(height) ? wxString::Format("%0.5f", height) : wxString("Invalid"));
    return valid(width) && valid(height);
}

// Decides the ready state from three things: a working solver, a usable field of view and a radius
// that isn't empty. The calculation comes first, so that the two angles are shown even when there
// is no valid solver.
void UI__Astrometrics::Update_Field_Of_View() {
    double width = 0, height = 0;
    const bool valid = Compute_Field_Of_View(width, height);
    // Nothing is logged in this case: Validate_Solver has already reported the solver, and a
    // warning about the configuration would hide the real cause.
    if (!solver_valid_) {
        Set_Ready(false);
        return;
    }
    if (valid && !radius_->GetValue().empty()) {
        Set_Ready(true);
        Log("Astrometry is Ready.");
    } else {
        Set_Ready(false);
        Log_Tagged("Invalid Configuration.", 2);
    }
}

// Tests the path in the dialog and stores the answer in solver_valid_. An invalid solver withdraws
// the ready state at once, but a valid one doesn't grant it, since the optics may still be wrong.
// Callers follow up with Update_Field_Of_View for that.
void UI__Astrometrics::Validate_Solver() {
    std::string message;
    bool valid = false;
    try {
        valid = runner_->Validate_Solver(solver_path_->GetValue().utf8_string(), message);
        // The runner's message is shown whether the solver is valid or not, so it can also give
        // the reason for a refusal.
        solver_state_->ChangeValue(wxString::FromUTF8(message));
    } catch (const std::exception&) {
        valid = false;
        solver_state_->ChangeValue("ERROR: This solver is not functioning.");
    }
    solver_valid_ = valid;
    if (valid) {
        solver_led_->Set_Ready();
        Log("ASTAP is valid.");
    } else {
        solver_led_->Set_Off();
        Log_Tagged("ASTAP is not functioning.", 0);
        Set_Ready(false);
    }
}

// ---------------------------------------------------------------------------
// Handlers

void UI__Astrometrics::On_Control(wxCommandEvent& event) {
    switch (event.GetId()) {
        case Id_Close:
            if (running_) {
                wxMessageBox("Astrometry is currently running.\n\nYou must stop this function before "
                             "terminating this UI.",
                             "Information", wxOK | wxICON_ERROR, this);
                return;
            }
            // The settings are written here only. Closing the window by its close box goes through
            // On_Close, which ends the dialog with 1 instead of 0 and saves nothing.
            Save_Settings();
            EndModal(0);
            return;
        case Id_Change_Path: {
            const wxString current = solver_path_->GetValue();
            // The file dialog starts in the folder of the present solver: "/usr/bin/astap" gives
            // "/usr/bin". A bare name without a slash gives an empty folder.
            wxFileDialog dialog(this, "Specify path to the Plate Solver", current.BeforeLast('/'), "",
                                "Plate Solver Binary (*.*)|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
            if (dialog.ShowModal() != wxID_OK || dialog.GetPath().empty()) return;
            solver_path_->ChangeValue(dialog.GetPath());
            // Validation has to come first, because Update_Field_Of_View relies on solver_valid_.
            // Swapped, a good new path would be judged by the result of the old one.
            Validate_Solver();
            Update_Field_Of_View();
            return;
        }
        case Id_Change_Folder: {
            wxDirDialog dialog(this, "Select the save location for the images to be plate solved.",
                               folder_->GetValue());
            if (dialog.ShowModal() == wxID_OK && !dialog.GetPath().empty())
                folder_->ChangeValue(dialog.GetPath());
            return;
        }
        case Id_Equipment:
            // The choice is stored as the active profile, which Load_Equipment_List selects the
            // next time. A failure to store it is only logged, and the focal length is still read
            // for the profile now selected.
            if (equipment_db_) {
                try {
                    equipment_db_->Set_Active_Equipment(equipment_choice_->GetStringSelection().utf8_string());
                } catch (const std::exception&) {
                    Log_Tagged("Unable to set the default equipment flat.", 0);
                }
            }
            Read_Focal_Length();
            Update_Field_Of_View();
            return;
        case Id_Optics:
            Update_Field_Of_View();
            return;
        // The typed values aren't carried back to the focal length or the camera fields. The next
        // change to one of those calculates the field of view anew and replaces what was typed.
        case Id_Field_Of_View: {
            // A typed field of view counts only with a valid solver and
            // radius, and with both values in range.
            const auto in_range = [](wxTextCtrl* field) {
                double value = 0;
                // ToCDouble expects a decimal point whatever the locale and fails on text such as
                // "Invalid" or an empty field. The conversion has to stand first, as value is
                // still 0 until it succeeds.
                return field->GetValue().ToCDouble(&value) && value >= 1e-8 && value <= 20.0;
            };
            if (!solver_valid_ || radius_->GetValue().empty() || !in_range(fov_width_) || !in_range(fov_height_)) {
                Set_Ready(false);
                Log_Tagged("Invalid Configuration.", 2);
            } else {
                Set_Ready(true);
                Log("Astrometry is Ready.");
            }
            return;
        }
        default:
            // Passes an event with an unknown id on to other handlers instead of swallowing it.
            event.Skip();
    }
}

void UI__Astrometrics::On_Close(wxCloseEvent& event) {
    // A close that can't be vetoed goes through even during a run, and the destructor then ends
    // the solve. Only a close that may be refused is turned down with a message.
    if (running_ && event.CanVeto()) {
        wxMessageBox("Astrometry is currently running. You must stop this function before terminating this UI.",
                     "Information", wxOK | wxICON_ERROR, this);
        event.Veto();
        return;
    }
    EndModal(1);
}

void UI__Astrometrics::On_Size(wxSizeEvent& event) {
    if (log_list_ != nullptr) {
        // As high as the window's fit gave it (less than 120 on a small screen).
        log_list_->SetMinSize(wxSize(GetClientSize().GetWidth() - 10, log_list_->GetMinSize().GetHeight()));
    }
    // Needed so that the normal size handling still runs; without it the sizers wouldn't arrange
    // the controls for the new size.
    event.Skip();
}
