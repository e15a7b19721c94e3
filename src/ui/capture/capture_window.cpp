// The capture window's construction, layout, event table and destruction.

#include "ui/capture/capture_window.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/utils.h>

#include "cameras/makers/filterwheel/filterwheel_engine.h"
#include "capture/cam_processor.h"
#include "capture/capture_state.h"
#include "capture/motion_settings.h"
#include "core/boxes_in_front.h"
#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/log.h"
#include "core/message_box.h"
#include "core/paths.h"
#include "core/records.h"
#include "core/screen_fit.h"
#include "core/texts.h"
#include "core/yq_widgets.h"

namespace {

// Minimum and maximum give the same height, which pins a control to one standard row; -1 leaves
// the width to the sizer.
wxSize Row_Min() { return wxSize(-1, Standard_Row_Height()); }
wxSize Row_Max() { return wxSize(-1, Standard_Row_Height()); }

yqStaticText* Label(wxWindow* parent, const wxString& text, const wxFont& font) {
    auto* label = new yqStaticText(parent, wxID_ANY, text, 1);
    label->Set_Label_Font(font);
    return label;
}

// Returns the pointer with its own type, so a control can be created, sized and stored in its
// member in one expression.
template <class Control>
Control* Row_Height(Control* control, const wxFont& font) {
    control->SetFont(font);
    control->SetMinSize(Row_Min());
    control->SetMaxSize(Row_Max());
    return control;
}

// A style passed to wxPanel replaces the default one, so wxTAB_TRAVERSAL is named again; without
// it the Tab key would not move between the controls inside.
wxPanel* Bordered_Panel(wxWindow* parent) {
    return new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | Kvx_Panel_Border);
}

// A label, then the controls stretching after it.
wxBoxSizer* Row(yqStaticText* label, std::initializer_list<std::pair<wxWindow*, int>> controls) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    if (label) row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    // Each pair is a control and the gap in pixels to its right. All controls get proportion 1 and
    // so share the width left by the label; a gap of 0 also drops the wxRIGHT flag.
    for (const auto& [control, border] : controls) row->Add(control, 1, wxEXPAND | (border ? wxRIGHT : 0), border);
    return row;
}

}  // namespace

// Besides the controls' own events, the table takes the notices posted to the window: they arrive
// as text events and are told apart by their Capture_Window_Event id. A new notice needs an entry
// here, or the window ignores it.
wxBEGIN_EVENT_TABLE(UI__Capture_Dialog, wxFrame)
    EVT_CLOSE(UI__Capture_Dialog::On_Close_Window)
    EVT_CHOICE(UI__Capture_Dialog::Id_Save_Format, UI__Capture_Dialog::On_Save_Format)
    EVT_CHOICE(UI__Capture_Dialog::Id_Run_Mode, UI__Capture_Dialog::On_Run_Mode)
    EVT_CHOICE(UI__Capture_Dialog::Id_Filter, UI__Capture_Dialog::Move_Filter_Wheel)
    EVT_CHOICE(UI__Capture_Dialog::Id_Dslr_Output, UI__Capture_Dialog::Apply_Dslr_Output)
    EVT_CHOICE(UI__Capture_Dialog::Id_Motion, UI__Capture_Dialog::On_Motion_Choice)
    EVT_BUTTON(UI__Capture_Dialog::Id_Avi_Options, UI__Capture_Dialog::On_Avi_Options)
    EVT_BUTTON(UI__Capture_Dialog::Id_Ser_Options, UI__Capture_Dialog::On_Ser_Options)
    EVT_BUTTON(UI__Capture_Dialog::Id_Fits_Options, UI__Capture_Dialog::On_Fits_Options)
    EVT_BUTTON(UI__Capture_Dialog::Id_Setup, UI__Capture_Dialog::On_Setup)
    EVT_BUTTON(UI__Capture_Dialog::Id_Advanced, UI__Capture_Dialog::On_Advanced)
    EVT_BUTTON(UI__Capture_Dialog::Id_Capture, UI__Capture_Dialog::On_Capture_Button)
    EVT_BUTTON(UI__Capture_Dialog::Id_Pause, UI__Capture_Dialog::On_Pause_Button)
    EVT_BUTTON(UI__Capture_Dialog::Id_Stop, UI__Capture_Dialog::On_Stop_Button)
    EVT_BUTTON(UI__Capture_Dialog::Id_Name_Filters, UI__Capture_Dialog::On_Name_Filters)
    EVT_BUTTON(UI__Capture_Dialog::Id_Close, UI__Capture_Dialog::On_Close_Button)
    EVT_BUTTON(UI__Capture_Dialog::Id_Motion_Setup, UI__Capture_Dialog::On_Motion_Options)
    EVT_TEXT(UI__Capture_Dialog::Id_Prefix, UI__Capture_Dialog::On_Prefix_Changed)
    EVT_TEXT(UI__Capture_Dialog::Id_Index, UI__Capture_Dialog::On_Index_Changed)
    EVT_DIRPICKER_CHANGED(UI__Capture_Dialog::Id_Path, UI__Capture_Dialog::On_Directory)
    EVT_CHECKBOX(UI__Capture_Dialog::Id_Timestamp, UI__Capture_Dialog::On_Timestamp)
    EVT_KVX_TIMER(UI__Capture_Dialog::Id_Timer, UI__Capture_Dialog::On_Timer)
    EVT_TEXT(Capture_Window_Event::Capture_Ended, UI__Capture_Dialog::On_Capture_Complete)
    EVT_TEXT(Capture_Window_Event::Capture_Finishing, UI__Capture_Dialog::On_Capture_Finishing)
    EVT_TEXT(Capture_Window_Event::Frames_Saved, UI__Capture_Dialog::On_Group_Progress)
    EVT_TEXT(Capture_Window_Event::Capture_Error, UI__Capture_Dialog::On_Critical_Error)
    EVT_TEXT(Capture_Window_Event::Dslr_Failed, UI__Capture_Dialog::On_Run_Aborted)
    EVT_TEXT(Capture_Window_Event::Warning, UI__Capture_Dialog::On_Warning)
    EVT_TEXT(Capture_Window_Event::Shortcut_Key, UI__Capture_Dialog::On_Shortcut_Key)
    EVT_TEXT(Capture_Window_Event::Exposure_Changed, UI__Capture_Dialog::On_Exposure_Changed)
wxEND_EVENT_TABLE()

UI__Capture_Dialog::UI__Capture_Dialog(wxWindow* parent, const wxString& title, Capture_Settings* settings,
                                       Capture_State* state, Korvinex::Video_Engine** engine_address,
                                       Korvinex::FilterWheel_Engine* wheel, Korvinex::Cam_Processor* processor,
                                       uint16_t frame_width, uint16_t frame_height, uint16_t channels,
                                       uint16_t camera_mode, bool wheel_connected,
                                       const uint16_t* frame_interval_ms)
    : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSTAY_ON_TOP | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxRESIZE_BORDER) {
    // Kept on top, it would hide the boxes the other windows open meanwhile:
    // those stand above it.
    Keep_Boxes_Above(this);
    Log_Line("[CAPTURE] Initialising capture system", 37);
    Set_Window_Icon();
    // The fonts must exist before Build, which hands them to the controls. The status font is of
    // fixed width, so the labels padded with spaces keep their colons in one column.
    Set_App_Font(control_font, 8, Font_Family_Default, false);
    Set_App_Font(status_font, 8, Font_Family_Teletype, false);

    // The objects behind these pointers are not copied. The destructor still uses state and the
    // engine address, so both must outlive the window.
    this->settings = settings;
    this->state = state;
    this->wheel = wheel;
    this->processor = processor;
    this->frame_width = frame_width;
    this->frame_height = frame_height;
    this->channels = channels;
    this->camera_mode = camera_mode;
    // A wheel reported as connected but passed as null counts as not connected, so later code can
    // test this one flag before it uses the wheel.
    this->wheel_connected = wheel_connected && wheel != nullptr;
    this->frame_interval_ms = frame_interval_ms;
    main_window = Event_Target(parent);
    // Remembered so that the destructor can put the same value back into the state.
    adc_mapping = static_cast<uint16_t>(state->adc_mapping.load());
    // The address of the caller's engine pointer is kept beside the engine itself. Comparing the
    // two later shows whether the engine has been replaced or removed in the meantime.
    this->engine_address = engine_address;
    engine = engine_address != nullptr ? *engine_address : nullptr;
    // The engine now knows this window as the target of its notices; the destructor withdraws it
    // again.
    if (engine) engine->Set_Capture_Window(this);

    // The timer is created here but not started.
    timer = std::make_unique<KvxTimer>(this, Id_Timer);
    calibration = engine ? engine->Peek_Calibration_Engine() : nullptr;

    // Build comes first: the notices may open boxes over the window, and the check box set below
    // is created in it.
    Build();
    Show_Construction_Notices();

    // No default button: Enter after typing the object name or index, or
    // on any control, must not start a recording. A run starts from the
    // button itself (or its mnemonic) and the C key on the preview.
    auto_minimise_check->SetValue(settings->auto_minimise);
    Log_Line("[CAPTURE] Vuvadur system initialised", 37);
}

UI__Capture_Dialog::~UI__Capture_Dialog() {
    // Nothing reaches the window from now on: neither the capture thread nor
    // the finish of a capture's file posts to it once this returns.
    Kvx_Window_Gone(this);
    // Stopped before it is released, so that no tick calls On_Timer while the window is being
    // taken down.
    if (timer) {
        timer->Stop();
        timer.reset();
    }
    // Puts back the mapping read at construction, so a change made to it while the window was open
    // does not outlast the window.
    state->adc_mapping.exchange(adc_mapping);
    // A window closed by force during a run ends the run's capture at the
    // next frame, its file finished: nothing would count, limit or stop it
    // any more. It leaves no limits behind for the captures that follow. A
    // capture whose file is being finished has ended already.
    if (run_active) {
        // The comparison comes before the call on purpose: if the caller's pointer has changed,
        // the engine remembered here may no longer exist and must not be used.
        if (!finishing && engine && engine_address != nullptr && *engine_address == engine)
            engine->Request_Capture_Stop();
        // The limits go even when the stop request was skipped because the engine has changed or
        // the file is being finished.
        Clear_Run_Limits();
    }
    // The engine must not post to a window that is gone.
    if (engine && engine_address != nullptr && *engine_address == engine) engine->Set_Capture_Window(nullptr);
    Log_Line("[CAPTURE] Capture window destroyed", 34);
}

// To be called once the caller's engine pointer holds its new value, since that value is read
// through the stored address. The calibration engine belongs to the video engine and has to be
// fetched again with it; with a null pointer both become null. The previous engine is not touched
// here.
void UI__Capture_Dialog::Engine_Changed() {
    engine = engine_address != nullptr ? *engine_address : nullptr;
    calibration = engine ? engine->Peek_Calibration_Engine() : nullptr;
    if (engine) engine->Set_Capture_Window(this);
}

void UI__Capture_Dialog::Set_Window_Icon() {
    // A lens seen from the front: dark glass in a grey ring.
    const int size = 100;
    wxImage picture(size, size);
    // The image has no alpha channel until this call, and SetAlpha below needs one.
    picture.InitAlpha();
    // For 100 pixels the centre is 49.5, between the two middle pixels, which keeps the picture
    // symmetrical.
    const double centre = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double r = std::hypot(x - centre, y - centre);
            unsigned char grey = 0;
            unsigned char alpha = 255;
            // The distance from the centre picks the zone: beyond 49 transparent, above 40 the
            // ring, and up to 40 the glass, which brightens from 20 at its edge to 59 in the
            // middle.
            if (r > 49) alpha = 0;
            else if (r > 40) grey = 150;
            else grey = static_cast<unsigned char>(20 + (40 - r));
            // Only the glass gets 30 more blue. Its brightest pixel reaches 59 + 30 = 89, so the
            // cast back to a byte loses nothing.
            picture.SetRGB(x, y, grey, grey, static_cast<unsigned char>(grey + (r <= 40 ? 30 : 0)));
            picture.SetAlpha(x, y, alpha);
        }
    }
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(picture));
    SetIcon(icon);
}

// Each builder appends its part to main_sizer, so the order of these calls is the order on screen
// from top to bottom. The steps after them fill, show or hide controls and therefore need all the
// builders to have run.
void UI__Capture_Dialog::Build() {
    main_sizer = new wxBoxSizer(wxVERTICAL);
    Build_Path_Panel();
    Build_Settings_Panel();
    Build_Motion_Panel();
    Build_Status_Grid();
    Build_Button_Row();

    // Appended in ascending order, so a position in the list is also the mode number that
    // Capture_Mode_Name takes.
    for (int mode = 0; mode < 4; ++mode) run_mode_choice->Append(wxString::FromUTF8(Capture_Mode_Name(mode)));

    Fill_Filter_Rows_At_Build();

    // The processor is tested for null before its pixel format is read. The row's controls exist
    // even when it is hidden, so code that uses them needs no test of its own.
    const bool dslr_row = camera_mode == 4 && processor != nullptr && processor->Get_Pixel_Format() == 0;
    dslr_sizer->ShowItems(dslr_row);
    Set_Dslr_Output_Mode();

    // Missing motion settings are treated like disabled ones: the panel is hidden.
    Motion_Settings* motion = state->motion_settings;
    if (motion != nullptr && motion->enabled.load()) {
        // Opening the window with motion detection enabled also makes it active, which agrees with
        // the "Active" entry that Build_Motion_Panel selects.
        motion->active.exchange(true);
        motion_sizer->ShowItems(true);
    } else {
        motion_sizer->ShowItems(false);
    }

    // The sizer is attached after the optional rows have been shown or hidden, because hidden
    // items take no room and the window is fitted to what remains. Centring comes last, as it
    // depends on the final size.
    SetSizer(main_sizer);
    // Within the screen: on one too small for the whole window the status
    // grid shows fewer rows (it scrolls), and the buttons stay in view.
    Let_Give_Way(status_grid, wxSize(-1, 2 * Standard_Row_Height()));
    Fit_Client_Area(this);
    Centre(wxBOTH);
}

void UI__Capture_Dialog::Build_Path_Panel() {
    auto* panel = Bordered_Panel(this);
    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    auto* inner = new wxBoxSizer(wxVERTICAL);

    auto* path_label = Label(panel, "Path:", control_font);
    path_picker = new wxDirPickerCtrl(panel, Id_Path, wxEmptyString, "Select a directory", wxDefaultPosition,
                                      wxDefaultSize, wxDIRP_DIR_MUST_EXIST);
    path_picker->SetFont(control_font);
    // Sized by hand instead of through Row_Height, whose minimum leaves the width open: the path
    // field is to keep at least 200 pixels.
    path_picker->SetMinSize(wxSize(200, Standard_Row_Height()));
    path_picker->SetMaxSize(Row_Max());
    inner->Add(Row(path_label, {{path_picker, 0}}), 0, wxEXPAND | wxBOTTOM, 10);

    auto* object_label = Label(panel, "Object:", control_font);
    prefix_text = Row_Height(new wxTextCtrl(panel, Id_Prefix, wxEmptyString), control_font);
    auto* index_label = Label(panel, "Index:", control_font);
    index_text = Row_Height(new wxTextCtrl(panel, Id_Index, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                           Numeric_Entry_Validator(false)),
                            control_font);
    // Built by hand because Row takes a single label, and this line holds two pairs of label and
    // field.
    auto* name_row = new wxBoxSizer(wxHORIZONTAL);
    name_row->Add(object_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    name_row->Add(prefix_text, 1, wxEXPAND | wxRIGHT, 3);
    name_row->Add(index_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    name_row->Add(index_text, 1, wxEXPAND);
    inner->Add(name_row, 0, wxEXPAND | wxBOTTOM, 10);

    timestamp_check = new wxCheckBox(panel, Id_Timestamp, "Timestamp Output Files");
    timestamp_check->SetFont(control_font);
    advanced_button = Row_Height(new wxButton(panel, Id_Advanced, "&Advanced"), control_font);
    auto* stamp_row = new wxBoxSizer(wxHORIZONTAL);
    stamp_row->Add(timestamp_check, 0, wxALIGN_CENTER_VERTICAL);
    stamp_row->Add(advanced_button, 1, wxEXPAND);
    inner->Add(stamp_row, 0, wxEXPAND);

    // Only the labels that start a row are passed, so that the fields after them line up. The
    // index label sits in the middle of its row and keeps its own width.
    Equalise_Label_Sizes(std::vector<yqStaticText*>{path_label, object_label});
    panel_sizer->Add(inner, 0, wxEXPAND | wxALL, 10);
    panel->SetSizer(panel_sizer);
    main_sizer->Add(panel, 0, wxEXPAND | wxALL, 10);
}

void UI__Capture_Dialog::Build_Settings_Panel() {
    auto* panel = Bordered_Panel(this);
    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    auto* inner = new wxBoxSizer(wxVERTICAL);

    auto* save_label = Label(panel, "Save:", control_font);
    save_format_choice = Row_Height(new wxChoice(panel, Id_Save_Format), control_font);
    // The id of this button decides which options handler a click reaches, since the event table
    // has separate entries for AVI, SER and FITS. It starts out with the SER id.
    options_button = Row_Height(new wxButton(panel, Id_Ser_Options, "&Options"), control_font);
    inner->Add(Row(save_label, {{save_format_choice, 3}, {options_button, 0}}), 0, wxEXPAND | wxBOTTOM, 10);

    auto* mode_label = Label(panel, "Mode:", control_font);
    run_mode_choice = Row_Height(new wxChoice(panel, Id_Run_Mode), control_font);
    setup_button = Row_Height(new wxButton(panel, Id_Setup, "&Setup"), control_font);
    inner->Add(Row(mode_label, {{run_mode_choice, 3}, {setup_button, 0}}), 0, wxEXPAND | wxBOTTOM, 10);

    // Has to run before the label column is collected below, which reads the children of
    // dslr_sizer.
    Build_Dslr_Row(panel, inner);
    Build_Filter_Rows(panel, inner);

    std::vector<yqStaticText*> column = {save_label, mode_label};
    // The DSLR label is not kept in a member, so it is found among the row's items. The cast gives
    // null for the choice control, which is then passed over.
    for (wxSizerItem* item : dslr_sizer->GetChildren())
        if (auto* label = dynamic_cast<yqStaticText*>(item->GetWindow())) column.push_back(label);
    Equalise_Label_Sizes(column);

    panel_sizer->Add(inner, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    // A stretching spacer: it takes up spare height inside the panel and leaves 3 pixels below it.
    panel_sizer->Add(0, 0, 1, wxBOTTOM, 3);
    panel->SetSizer(panel_sizer);
    main_sizer->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
}

void UI__Capture_Dialog::Build_Dslr_Row(wxWindow* panel, wxBoxSizer* inner) {
    auto* dslr_label = Label(panel, "DSLR:", control_font);
    dslr_output_choice = Row_Height(new wxChoice(panel, Id_Dslr_Output), control_font);
    // SetSelection needs existing items, so three entries are added before the stored choice is
    // applied. Build calls Set_Dslr_Output_Mode later, when the whole window has been put
    // together.
    for (int i = 0; i < 3; ++i) dslr_output_choice->Append("Control Population Error");
    const int selection = settings->dslr_save;
    // A stored value outside 0 to 2, such as -1 or 5, falls back to the first entry, because
    // selecting an item that does not exist is an error in wxWidgets.
    dslr_output_choice->SetSelection(selection >= 0 && selection <= 2 ? selection : 0);
    dslr_sizer = new wxBoxSizer(wxHORIZONTAL);
    dslr_sizer->Add(dslr_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    dslr_sizer->Add(dslr_output_choice, 1, wxEXPAND);
    inner->Add(dslr_sizer, 0, wxEXPAND | wxBOTTOM, 10);
}

void UI__Capture_Dialog::Build_Filter_Rows(wxWindow* panel, wxBoxSizer* inner) {
    auto* wrapper = new wxBoxSizer(wxVERTICAL);
    // Both filter rows sit in this one sizer, so a single ShowItems call shows or hides them
    // together.
    filter_sizer = new wxBoxSizer(wxVERTICAL);
    auto* filter_label = Label(panel, "Filter:", control_font);
    filter_choice = Row_Height(new wxChoice(panel, Id_Filter), control_font);
    auto* program_label = Label(panel, "Program:", control_font);
    // Made with wxID_ANY and without an entry in the event table, so choosing a program triggers
    // no handler there.
    program_choice = Row_Height(new wxChoice(panel, wxID_ANY), control_font);
    name_filters_button = Row_Height(new wxButton(panel, Id_Name_Filters, "Name Filters"), control_font);
    filter_sizer->Add(Row(filter_label, {{filter_choice, 0}}), 0, wxEXPAND | wxBOTTOM, 5);
    filter_sizer->Add(Row(program_label, {{program_choice, 3}, {name_filters_button, 0}}), 0, wxEXPAND);
    Equalise_Label_Sizes(std::vector<yqStaticText*>{filter_label, program_label});
    wrapper->Add(filter_sizer, 0, wxEXPAND);
    inner->Add(wrapper, 0, wxEXPAND | wxBOTTOM, 10);
}

void UI__Capture_Dialog::Build_Motion_Panel() {
    // The panel has a sizer of its own around it, through which Build shows or hides the whole
    // motion part.
    motion_sizer = new wxBoxSizer(wxVERTICAL);
    auto* panel = Bordered_Panel(this);
    auto* panel_sizer = new wxBoxSizer(wxHORIZONTAL);
    auto* label = new yqStaticText(panel, wxID_ANY, "Motion Detect:", 0);
    label->Set_Label_Font(control_font);
    motion_choice = Row_Height(new wxChoice(panel, Id_Motion), control_font);
    motion_choice->Append("Active");
    motion_choice->Append("Inactive");
    motion_choice->SetSelection(0);
    motion_setup_button = Row_Height(new wxButton(panel, Id_Motion_Setup, "Setup"), control_font);
    panel_sizer->Add(Row(label, {{motion_choice, 3}, {motion_setup_button, 0}}), 1, wxEXPAND | wxALL, 8);
    panel->SetSizer(panel_sizer);
    motion_sizer->Add(panel, 0, wxEXPAND);
    main_sizer->Add(motion_sizer, 0, wxEXPAND | wxALL, 5);
}

void UI__Capture_Dialog::Build_Status_Grid() {
    auto* panel = Bordered_Panel(this);
    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    status_grid = new wxGrid(panel, wxID_ANY);
    // Six rows by two columns is the shape of Status_Cells, and Show_Cells loops over the same
    // numbers; they have to change together.
    status_grid->CreateGrid(6, 2, wxGrid::wxGridSelectCells);
    // The grid only displays text: editing, labels, grid lines and dragging are all switched off.
    status_grid->EnableEditing(false);
    status_grid->EnableGridLines(false);
    status_grid->SetRowLabelSize(0);
    status_grid->SetColLabelSize(0);
    status_grid->EnableDragGridSize(false);
    status_grid->EnableDragColSize(false);
    status_grid->EnableDragRowSize(false);
    status_grid->EnableDragColMove(false);
    status_grid->SetMargins(0, 0);
    status_grid->SetColLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    status_grid->SetRowLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    status_grid->SetLabelFont(status_font);
    status_grid->SetFont(status_font);
    status_grid->SetDefaultCellFont(status_font);
    // Row heights follow from the cell font, so they are set after the fonts.
    for (int row = 0; row < 6; ++row) status_grid->AutoSizeRow(row);
    panel_sizer->Add(status_grid, 1, wxEXPAND);
    panel->SetSizer(panel_sizer);
    main_sizer->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
}

void UI__Capture_Dialog::Build_Button_Row() {
    auto_minimise_check = new wxCheckBox(this, Id_Auto_Minimise, "Auto Minimise and Maximise");
    auto_minimise_check->SetFont(control_font);
    auto_minimise_check->SetToolTip(
        "Automatically minimise when the capture starts. The dialog will auto maximise after the capture sequence "
        "completes. You can manually maximise at any time.");
    main_sizer->Add(auto_minimise_check, 0, wxEXPAND | wxLEFT | wxBOTTOM, 10);

    // The font is set before the label is measured, so the width fits the text as shown. A text
    // needing 60 pixels gives a button of at least 76, one needing 90 gives 90.
    auto make = [this](int id, const wxString& label) {
        auto* button = new wxButton(this, id, wxEmptyString);
        button->SetFont(control_font);
        button->SetLabel(label);
        // At least 76 pixels wide, and wide enough for the label in the
        // font it shows (a larger font size).
        button->SetMinSize(wxSize(std::max(76, Button_Text_Width(button)), Standard_Row_Height()));
        button->SetMaxSize(Row_Max());
        return button;
    };
    capture_button = make(Id_Capture, "&Vuvadur");
    pause_button = make(Id_Pause, "&Pause");
    stop_button = make(Id_Stop, "&Stop");
    close_button = make(Id_Close, "C&lose");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Equal proportions give the four buttons the same share of extra width. Pause and Stop touch
    // each other, with 5 pixels on either side of the pair.
    row->Add(capture_button, 1, wxEXPAND | wxRIGHT, 5);
    row->Add(pause_button, 1, wxEXPAND);
    row->Add(stop_button, 1, wxEXPAND);
    row->Add(close_button, 1, wxEXPAND | wxLEFT, 5);
    main_sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
}

void UI__Capture_Dialog::Fill_Filter_Rows_At_Build() {
    if (!wheel_connected) {
        filter_sizer->ShowItems(false);
        return;
    }
    filter_sizer->ShowItems(true);
    // An exception from the wheel must not keep the window from opening. It is reported in a box
    // and the filter rows are hidden; names inserted before the failure stay in the hidden list.
    try {
        const int slots = wheel->Get_Slot_Count();
        for (int i = 0; i < slots; ++i)
            filter_choice->Insert(wxString(wheel->Get_Filter_Name(i).c_str(), wxConvLibc), unsigned(i));
        // The position counts from 1 while the list counts from 0, so position 3 selects entry 2.
        // A position of 0 or beyond the last slot leaves nothing selected.
        const int position = wheel->Get_Position();
        if (position >= 1 && position <= int(filter_choice->GetCount())) filter_choice->SetSelection(position - 1);
    } catch (const std::exception& e) {
        wxMessageBox("Filter wheel error: \n\n" + wxString(e.what(), wxConvLibc) +
                         "\n\nPlease check the connections to the filter wheel and restart the software.",
                     "Error", wxOK | wxICON_ERROR, this);
        filter_sizer->ShowItems(false);
    }
}

void UI__Capture_Dialog::Show_Construction_Notices() {
    // The question is asked only when raw Bayer data are to be saved and the debayer mode is not
    // 2.
    if (state->raw_bayer.load() && state->debayer_mode.load() != 2) {
        bool full_colour = false;
        const bool asked = Ask_Question_Once(
            this, Show_Again_Undebayered, "Information",
            "You are about to save undebayered data.\n\nThe output images will appear to be greyscale but they have "
            "colour data encoded. Some, but not all, stacking applications will convert these data into full colour "
            "images.\n\nIf you prefer, Korvinex Vuvadur can save full colour images. If you would like to save full "
            "colour images then click 'Yes'",
            &full_colour);
        // The notice goes out only if both values are true; full_colour starts as false, so a call
        // that leaves it alone changes nothing.
        if (asked && full_colour) {
            Kvx_SendEvent_Value(main_window, 1, Capture_Window_Notice::Debayer_Or_Preview);
            // Holds the constructor up for one second (1,000,000 microseconds) after the notice
            // has gone to the main window; this thread handles no events during that time.
            wxMicroSleep(1000000);
        }
    }
    if (state->roi_enabled.load())
        Show_Notice_Once(this, Show_Again_Roi_Nudge, "Information",
                         "You can nudge the region of interest during capture by pressing the SHIFT key and the "
                         "cursor control keys. This can help to keep the object centred if drift is observed.",
                         YQ_MB_Notice_Dont_Show);
}

wxString UI__Capture_Dialog::Status_Text(int row, int column) const {
    return status_grid->GetCellValue(row, column);
}

void UI__Capture_Dialog::Set_Cell(int row, int column, const wxString& text) {
    status_grid->SetCellValue(row, column, text);
}

void UI__Capture_Dialog::Clear_Grid() { status_grid->ClearGrid(); }

// Clearing first matters because empty cells are skipped: without it, a row used by the previous
// mode would keep its old text under the new one. The columns are fitted once, after the last
// cell.
void UI__Capture_Dialog::Show_Cells(const Status_Cells& cells) {
    Clear_Grid();
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 2; ++column)
            if (!cells[row][column].empty()) Set_Cell(row, column, cells[row][column]);
    Fit_Status_Grid();
}

void UI__Capture_Dialog::Fit_Status_Grid() {
    status_grid->AutoSizeColumn(1);
    status_grid->AutoSizeColumn(0);
    // The grid's panel is as wide as the window's content; a column wider
    // than it would be cut, so the window grows to hold the grid.
    const int needed = status_grid->GetColSize(0) + status_grid->GetColSize(1);
    // The window grows here but never shrinks. Columns of 90 and 210 pixels need 300, so a grid
    // 280 wide is enlarged; shorter texts later leave the width as it is.
    if (needed > status_grid->GetClientSize().GetWidth()) {
        // The grid's cached best size dates from the old texts and is dropped before the new
        // minimum is set. SetSizeHints then derives the window's size from the sizer, and Layout
        // places the controls in it, so the order counts.
        status_grid->InvalidateBestSize();
        status_grid->SetMinSize(wxSize(needed, -1));
        main_sizer->SetSizeHints(this);
        Layout();
    }
}
