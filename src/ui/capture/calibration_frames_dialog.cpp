// The calibration frames dialog's construction, layout, event table and
// destruction.

#include "ui/capture/calibration_frames_dialog.h"

#include <wx/stattext.h>

#include "capture/cam_processor.h"
#include "core/notify.h"
#include "capture/capture_state.h"
#include "capture/video_engine.h"
#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/records.h"
#include "core/yq_widgets.h"
#include "ui/options/dialog_parts.h"

namespace {

using Option_Dialog::Group_Panel;
using Option_Dialog::Label;
using Option_Dialog::Row_Height;
using Option_Dialog::Row_Max;

// These three tables are indexed directly with the frame kind, so their order must follow the kind
// constants: flat, dark, bias. The constructor replaces any kind outside that range with
// Kind_Dark, which keeps the index within the three entries.
const char* const Kind_Words[3] = {"Flat", "Dark", "Bias"};
const char* const File_Words[3] = {"flat", "dark", "bias"};
// Build appends one of these to the title handed to the constructor, so each begins with its own
// separator.
const char* const Title_Endings[3] = {" - Flat Fields", " - Dark Frames", " - Bias Frames"};

// The normal tooltip of the mode choice. The constructor replaces it with Integration_Tip when
// integration is on, and the choice is then disabled too.
const char Mode_Tip[] =
    "Full Calibration will calibrate the display and the saved data.\n\nDisplay Calibration will will "
    "calibrate the display but not affect the saved data.";
const char Integration_Tip[] = "This option is not available using frame integration.";

// The panel gets a vertical sizer holding the column and goes into sizer.
void Place(wxPanel* panel, wxBoxSizer* column, int column_flags, wxBoxSizer* sizer, int proportion, int flags) {
    // The proportion is used twice, for the column inside the panel and for the panel inside the
    // outer sizer, so a panel that may grow passes its extra height on to its contents. The two
    // sets of flags stay separate: column_flags pads the inside, flags the outside, both with a
    // border of 5.
    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    panel_sizer->Add(column, proportion, column_flags, 5);
    panel->SetSizer(panel_sizer);
    sizer->Add(panel, proportion, flags, 5);
}

// The instruction texts, wrapped, one under the other.
void Add_Texts(wxWindow* panel, wxBoxSizer* column, std::initializer_list<const char*> texts, const wxFont& font,
               int wrap_width) {
    // Counts the labels made so far, so that the last one can be told apart. With three texts, n
    // is 1 and 2 for the first two, which get a gap of 10 below, and 3 for the last, which gets
    // none and leaves the bottom margin to the panel.
    std::size_t n = 0;
    for (const char* text : texts) {
        auto* label = new yqStaticText(panel, wxID_ANY, text, 0);
        // The font comes before the wrap, because where the lines break depends on the width of
        // the text in that font.
        label->Set_Label_Font(font);
        label->Wrap(wrap_width);
        ++n;
        column->Add(label, 0, n < texts.size() ? wxBOTTOM : 0, 10);
    }
}

}  // namespace

// Two kinds of entry meet here. The Id_ entries come from the dialog's own controls and timer,
// while the text events with Korvinex ids are notices about captures and not typing in a field.
// Both radio buttons share Id_Side, so On_Mode_Radio runs for either of them.
wxBEGIN_EVENT_TABLE(UI__Calibration_Frames, wxDialog)
    EVT_CLOSE(UI__Calibration_Frames::On_Close)
    EVT_BUTTON(UI__Calibration_Frames::Id_Cancel, UI__Calibration_Frames::On_Cancel)
    EVT_BUTTON(UI__Calibration_Frames::Id_Ok, UI__Calibration_Frames::On_OK)
    EVT_BUTTON(UI__Calibration_Frames::Id_Capture, UI__Calibration_Frames::On_Capture)
    EVT_BUTTON(UI__Calibration_Frames::Id_Pause, UI__Calibration_Frames::On_Pause)
    EVT_BUTTON(UI__Calibration_Frames::Id_Stop, UI__Calibration_Frames::On_Stop)
    EVT_BUTTON(UI__Calibration_Frames::Id_Change_Path, UI__Calibration_Frames::On_Change_Path)
    EVT_BUTTON(UI__Calibration_Frames::Id_Locate, UI__Calibration_Frames::On_Locate)
    EVT_BUTTON(UI__Calibration_Frames::Id_Deactivate, UI__Calibration_Frames::On_Deactivate)
    EVT_CHOICE(UI__Calibration_Frames::Id_Mode, UI__Calibration_Frames::On_Mode_Choice)
    EVT_CHECKBOX(UI__Calibration_Frames::Id_Activate, UI__Calibration_Frames::On_Activate)
    EVT_RADIOBUTTON(UI__Calibration_Frames::Id_Side, UI__Calibration_Frames::On_Mode_Radio)
    EVT_TIMER(UI__Calibration_Frames::Id_Level_Timer, UI__Calibration_Frames::On_Level_Timer)
    EVT_TEXT_ENTER(UI__Calibration_Frames::Id_Exposure, UI__Calibration_Frames::On_Exposure_Enter)
    EVT_TEXT(Korvinex::Event_Capture_Ended, UI__Calibration_Frames::On_Capture_Finished)
    EVT_TEXT(Korvinex::Event_Frames_Saved, UI__Calibration_Frames::On_Frames_Saved)
    EVT_TEXT(Korvinex::Event_Capture_Error, UI__Calibration_Frames::On_Save_Error)
    EVT_TEXT(Korvinex::Event_Warning, UI__Calibration_Frames::On_Warning)
wxEND_EVENT_TABLE()

UI__Calibration_Frames::UI__Calibration_Frames(wxWindow* parent, const wxString& title,
                                               Capture_Settings* capture_settings,
                                               Calibration_Setup* calibration_status,
                                               Korvinex::Cam_Processor* camera_processor,
                                               Korvinex::Video_Engine* video_engine, Capture_State* capture_state,
                                               int frame_kind, int load_mode, uint16_t camera_mode,
                                               bool load_unavailable, int exposure_event_id)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      main_window(parent),
      title_text(title),
      exposure_event_id(exposure_event_id),
      video_engine(video_engine),
      camera_processor(camera_processor),
      capture_settings(capture_settings),
      capture_state(capture_state),
      calibration_status(calibration_status),
      frame_kind(frame_kind >= Kind_Flat && frame_kind <= Kind_Bias ? frame_kind : Kind_Dark),
      camera_mode(camera_mode),
      main_target(parent) {
    // Made first: when it cannot be made, nothing has been changed yet.
    calibration_engine = video_engine->Get_Calibration_Engine();
    // The camera's name, pixel format and frame size are copied once here, so these members
    // describe the camera as it was when the dialog opened.
    connected_camera_name = camera_processor->Get_Camera_Name();
    colour_data = camera_processor->Needs_Debayer();
    sixteen_bit = camera_processor->Is_16_Bit_Format();
    camera_processor->Get_Frame_Size(frame_width, frame_height);
    // Copied before Init_Controls runs, which decides from these two flags whether the load side
    // starts with a frame already in place.
    flat_loaded = calibration_status->flat_loaded;
    dark_loaded = calibration_status->dark_loaded;

    // The member is meant here, not the parameter of the same name that hides it: only the member
    // has been brought into range. The same holds for the later uses of this->frame_kind.
    if (this->frame_kind == Kind_Flat) {
        level_timer = new wxTimer(this, Id_Level_Timer);
        // Fires every 500 ms, so On_Level_Timer runs twice a second. Only flats get a timer, which
        // is why the other methods test the pointer before they use it.
        level_timer->Start(500);
        capture_state->measure_level.exchange(true);
    }

    // The engine's captures report to this dialog from now on.
    video_engine->Set_Capture_Window(this);

    // Build creates the controls and Init_Controls fills them, so this order is fixed. The button
    // states set below also need the controls to exist.
    Build(this->frame_kind, load_mode, load_unavailable);
    Init_Controls(this->frame_kind);
    // No capture is running yet, so starting one is possible while pausing and stopping are not.
    capture_button->Enable(true);
    pause_button->Enable(false);
    stop_button->Enable(false);

    // The file naming, output format and capture mode are remembered before a capture started from
    // this dialog can change them. The destructor writes them all back, so any further setting
    // that a capture alters needs a line here and one there.
    saved_path = capture_settings->path;
    saved_prefix = capture_settings->prefix;
    saved_extension = capture_settings->extension;
    saved_index = capture_settings->index;
    saved_output_format = capture_state->output_format.load();
    saved_capture_mode = capture_state->capture_mode.load();

    // OK belongs to the load side. Build may have switched to the capture side for bias frames or
    // when loading is unavailable, but it changed only its own copy of load_mode, so both
    // conditions are tested again here.
    ok_button->Enable(load_mode != 0 && this->frame_kind != Kind_Bias && !load_unavailable);
    // Must follow Init_Controls, which sets the ordinary tooltip and would otherwise overwrite the
    // one explaining why the choice is disabled.
    if (capture_state->integration.load()) {
        mode_choice->Enable(false);
        mode_choice->SetToolTip(Integration_Tip);
    } else {
        mode_choice->Enable(true);
    }

    // The order matters: the control sizes are settled first, Fit then sizes the window to the
    // sizer's minimum, and centring comes last because it depends on the final window size.
    SetSizer(top_sizer);
    Update_Control_Sizes(this);
    top_sizer->Fit(this);
    Layout();
    Centre(wxBOTH);
}

// Runs while the child controls still exist, since the wxDialog base destroys them only after this
// body. That is why the format choice can still be read at the end.
UI__Calibration_Frames::~UI__Calibration_Frames() {
    // Nothing of the engine's reaches the dialog from now on, also not from
    // the finish of a capture's file.
    Kvx_Window_Gone(this);
    // Whatever the captures changed of the file naming goes back.
    capture_settings->path = saved_path;
    capture_settings->prefix = saved_prefix;
    capture_settings->extension = saved_extension;
    capture_settings->index = saved_index;
    capture_state->output_format.exchange(saved_output_format);
    capture_state->capture_mode.exchange(saved_capture_mode);
    // The pointer is null when Engine_Gone has run, which has by then already taken the dialog off
    // the engine.
    if (video_engine != nullptr) video_engine->Set_Capture_Window(nullptr);
    // Lowered for every kind, although only flats raise it, so the flag is off whichever dialog
    // closes.
    capture_state->measure_level.exchange(false);
    if (level_timer != nullptr) {
        level_timer->Stop();
        delete level_timer;
        level_timer = nullptr;
    }
    // The list index itself is the stored setting, 0 for FITS and 1 for TIFF, as Init_Controls
    // reads it back. It is kept however the dialog was closed, also after Cancel.
    if (format_choice != nullptr && format_choice->GetSelection() != wxNOT_FOUND)
        capture_settings->calibration_frame_format = format_choice->GetSelection();
}

// Closes the dialog without destroying it. EndModal is valid only while a modal loop runs, so a
// dialog shown with Show is merely hidden. The saved file naming is not restored here but in the
// destructor, so the owner must still delete the dialog for the settings to go back.
void UI__Calibration_Frames::End_Dialog() {
    ended = true;
    if (level_timer != nullptr) level_timer->Stop();
    if (IsModal())
        EndModal(0);
    else
        Hide();
}

// For an engine that goes away while the dialog is open. The dialog is first taken off the engine
// and only then are both engine pointers cleared, since the call needs the pointer. After this,
// code that uses either pointer must expect null. The timer is just stopped here; the destructor
// still deletes it.
void UI__Calibration_Frames::Engine_Gone() {
    if (video_engine != nullptr) video_engine->Set_Capture_Window(nullptr);
    video_engine = nullptr;
    calibration_engine = nullptr;
    if (level_timer != nullptr) level_timer->Stop();
    // A capture cut off this way must also clear the shared gather value, which outlives the
    // dialog in capture_state. Without a running capture it is left alone.
    if (capture_running) {
        capture_running = false;
        capture_state->calibration_gather.exchange(0);
    }
    // The loaded and pending states are dropped along with the engine, so that nothing later acts
    // on frames or changes that belonged to it.
    changes_pending = false;
    mode_changed = false;
    flat_loaded = false;
    dark_loaded = false;
    // The buttons, radios and mode controls that would start or change something are disabled
    // together. A new control that needs the engine or the camera belongs in this list.
    for (wxWindow* control : std::initializer_list<wxWindow*>{capture_button, pause_button, stop_button,
                                                               locate_button, deactivate_button, activate_check,
                                                               mode_choice, ok_button, change_path_button,
                                                               load_radio, capture_radio})
        control->Enable(false);
    // Enabled explicitly, whatever its state was before, because it is the one dialog button left
    // for leaving.
    cancel_button->Enable(true);
    wxArrayString lines;
    lines.Add("");
    lines.Add("The camera has been disconnected");
    Set_Status_Lines(lines, control_font);
}

// ---- Layout.

void UI__Calibration_Frames::Build(int kind, int load_mode, bool load_unavailable) {
    // The fonts come before any control is made, because the build methods below pass control_font
    // to each label, field and button.
    Set_App_Font(control_font, 8, Font_Family_Default, false);
    Set_App_Font(large_font, 9, Font_Family_Default, false);
    // Larger fonts need wider lines to keep the instruction texts from growing too tall. An
    // addition of 2 wraps at 520, while 0 or any value other than 1 to 3 falls back to 400. This
    // must be set before Build_Panels, which wraps the texts.
    switch (Font_Size_Addition) {
        case 1: wrap_width = 500; break;
        case 2: wrap_width = 520; break;
        case 3: wrap_width = 550; break;
        default: wrap_width = 400; break;
    }
    top_sizer = new wxBoxSizer(wxVERTICAL);
    Build_Panels(kind);

    // Bias frames can only be captured, never loaded here. Clearing load_mode makes the test below
    // choose the capture side even if the caller asked for loading.
    if (kind == Kind_Bias || load_unavailable) {
        load_radio->Enable(false);
        load_radio->SetToolTip("Not supported in current configuration");
        load_mode = 0;
    }
    // Both sides are always built and one of them is hidden, so switching needs no rebuilding and
    // the pointers to the controls of either side stay valid. The panels and the radio buttons
    // must be changed together.
    if (load_mode == 0) {
        capture_panel->Show();
        load_panel->Hide();
        capture_radio->SetValue(true);
        load_radio->SetValue(false);
        Show_Capture_Requirements();
    } else {
        capture_panel->Hide();
        load_panel->Show();
        capture_radio->SetValue(false);
        load_radio->SetValue(true);
        Show_Load_Requirements();
    }
    // Starts from the title given to the constructor and not from the current window title, so the
    // ending cannot pile up. The index relies on the kind having been brought into range.
    SetTitle(title_text + Title_Endings[kind]);
    // The level panel is built for every kind and hidden afterwards, so level_text and
    // exposure_text exist even where they are not shown.
    if (kind != Kind_Flat) level_panel->Hide();
}

// The three panels are children of the dialog, and so are the status list and the OK and Cancel
// buttons. These last stand outside the capture and load panels and therefore stay visible
// whichever side is shown.
void UI__Calibration_Frames::Build_Panels(int kind) {
    auto* radio_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    capture_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    load_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    auto* radio_sizer = new wxBoxSizer(wxVERTICAL);
    auto* capture_sizer = new wxBoxSizer(wxVERTICAL);
    auto* load_sizer = new wxBoxSizer(wxVERTICAL);
    auto* status_sizer = new wxBoxSizer(wxVERTICAL);
    auto* button_sizer = new wxBoxSizer(wxVERTICAL);

    Build_Mode_Radios(radio_sizer, radio_panel, kind);
    Build_Capture_Instructions(capture_sizer, capture_panel, kind);
    Build_Level_Panel(capture_sizer, capture_panel);
    Build_Capture_Fields(capture_sizer, capture_panel);
    Build_Load_Instructions(load_sizer, load_panel, kind);
    Build_Master_Panel(load_sizer, load_panel);
    Build_Mode_Panel(load_sizer, load_panel);
    Build_Status_List(status_sizer, this);
    Build_Dialog_Buttons(button_sizer, this);

    radio_panel->SetSizer(radio_sizer);
    capture_panel->SetSizer(capture_sizer);
    load_panel->SetSizer(load_sizer);
    // The capture and load panels hold neighbouring places, and a box sizer gives a hidden window
    // no space, so the visible one closes up under the radio buttons. Each item has proportion 0:
    // widening the dialog stretches the rows, while added height is not shared out among them.
    top_sizer->Add(radio_panel, 0, wxEXPAND, 0);
    top_sizer->Add(capture_panel, 0, wxEXPAND, 0);
    top_sizer->Add(load_panel, 0, wxEXPAND, 0);
    top_sizer->Add(status_sizer, 0, wxEXPAND, 0);
    top_sizer->Add(button_sizer, 0, wxEXPAND, 0);
}

void UI__Calibration_Frames::Build_Mode_Radios(wxBoxSizer* sizer, wxWindow* parent, int kind) {
    const wxString word = Kind_Words[kind];
    // wxRB_GROUP on the first button starts the group and the next button joins it, so choosing
    // one clears the other. The capture button must therefore be created directly after this one,
    // with no such flag.
    load_radio = new wxRadioButton(parent, Id_Side, "Load " + word + " Frame", wxDefaultPosition, wxDefaultSize,
                                   wxRB_GROUP);
    capture_radio = new wxRadioButton(parent, Id_Side, "Vuvadur " + word + " Frame");
    load_radio->SetFont(control_font);
    capture_radio->SetFont(control_font);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(load_radio, 0, wxRIGHT, 15);
    row->Add(capture_radio, 0, 0, 0);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(row, 0, 0, 0);
    sizer->Add(column, 0, wxALL, 5);
}

void UI__Calibration_Frames::Build_Capture_Instructions(wxBoxSizer* sizer, wxWindow* parent, int kind) {
    wxPanel* panel = Group_Panel(parent);
    auto* column = new wxBoxSizer(wxVERTICAL);
    switch (kind) {
        case Kind_Flat:
            Add_Texts(panel, column,
                      {"This function will capture, average and save flat frames.",
                       "Adjust the exposure slider below until you are satisfied with the flatfield. Clicking "
                       "'Start Vuvadur' will capture the required number of flat frames and will save the average "
                       "into the path specified below."},
                      control_font, wrap_width);
            break;
        case Kind_Dark:
            Add_Texts(panel, column,
                      {"This function will capture, average and save dark frames.",
                       "If you have not yet set your camera parameters correctly then cancel this dialog and make "
                       "the required changes.",
                       "Clicking 'Start Vuvadur' will capture the required number of dark frames and will save the "
                       "average into the path specified below."},
                      control_font, wrap_width);
            break;
        // Only bias frames arrive here, because the constructor lets no kind other than the three
        // through.
        default:
            Add_Texts(panel, column,
                      {"This function will capture, average and save bias frames.",
                       "The camera exposure will be set to the fastest exposure possible.",
                       "Clicking 'Start Vuvadur' will capture the required number of bias frames and will save the "
                       "average into the path specified below."},
                      control_font, wrap_width);
            break;
    }
    Place(panel, column, wxALL, sizer, 0, wxTOP | wxLEFT | wxRIGHT);
}

void UI__Calibration_Frames::Build_Level_Panel(wxBoxSizer* sizer, wxWindow* parent) {
    level_panel = Group_Panel(parent);
    auto* column = new wxBoxSizer(wxVERTICAL);
    yqStaticText* level_label = Label(level_panel, "Average Pixel Value:", control_font);
    // Read-only, as it shows a measured value; the exposure field below is the one meant for
    // typing.
    level_text = Row_Height(new wxTextCtrl(level_panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                           wxTE_READONLY, Numeric_Entry_Validator(false)),
                            control_font);
    auto* level_row = new wxBoxSizer(wxHORIZONTAL);
    level_row->Add(level_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    level_row->Add(level_text, 1, 0, 0);
    column->Add(level_row, 0, wxEXPAND | wxBOTTOM, 5);

    yqStaticText* exposure_label = Label(level_panel, "Enter Exposure:", control_font);
    int width = 0, height = 0;
    // The longer label's width becomes the minimum width of the shorter one, so the two fields
    // start at the same left edge. The height is fetched only because the call returns both.
    level_label->Get_Text_Size(&width, &height);
    exposure_label->SetMinSize(wxSize(width, -1));
    // Without wxTE_PROCESS_ENTER the field would send no enter event, and On_Exposure_Enter would
    // never run.
    exposure_text = new wxTextCtrl(level_panel, Id_Exposure, "", wxDefaultPosition, wxDefaultSize,
                                   wxTE_PROCESS_ENTER);
    exposure_text->SetFont(control_font);
    exposure_text->SetHint("Example, 30ms, 10s, 2m");
    exposure_text->SetToolTip("Enter an exposure value");
    auto* exposure_row = new wxBoxSizer(wxHORIZONTAL);
    exposure_row->Add(exposure_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    exposure_row->Add(exposure_text, 1, 0, 0);
    column->Add(exposure_row, 0, wxEXPAND, 0);

    Place(level_panel, column, wxEXPAND | wxALL, sizer, 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT);
}

void UI__Calibration_Frames::Build_Capture_Fields(wxBoxSizer* sizer, wxWindow* parent) {
    wxPanel* panel = Group_Panel(parent);
    auto* column = new wxBoxSizer(wxVERTICAL);

    yqStaticText* path_label = Label(panel, "Path:", control_font);
    // Read-only, so the folder is changed through the Change Path button and not by typing. The
    // file name beside it can be edited freely.
    path_text = Row_Height(new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY),
                           control_font);
    auto* path_row = new wxBoxSizer(wxHORIZONTAL);
    path_row->Add(path_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    path_row->Add(path_text, 1, wxEXPAND, 0);
    column->Add(path_row, 0, wxEXPAND | wxBOTTOM, 5);

    yqStaticText* name_label = Label(panel, "Filename:", control_font);
    filename_text = Row_Height(new wxTextCtrl(panel, wxID_ANY, ""), control_font);
    change_path_button = Row_Height(new wxButton(panel, Id_Change_Path, "Change Path"), control_font);
    auto* name_row = new wxBoxSizer(wxHORIZONTAL);
    name_row->Add(name_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    name_row->Add(filename_text, 1, wxEXPAND | wxRIGHT, 3);
    name_row->Add(change_path_button, 0, wxEXPAND, 0);
    column->Add(name_row, 0, wxEXPAND | wxBOTTOM, 5);

    yqStaticText* frames_label = Label(panel, "Number of Frames:", control_font);
    frames_text = Row_Height(new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0,
                                            Numeric_Entry_Validator(false)),
                             control_font);
    // Created empty; Init_Controls adds the formats, and their order there gives the selection its
    // meaning.
    format_choice = new wxChoice(panel, Id_Format);
    format_choice->SetFont(control_font);
    format_choice->SetToolTip("Specify a save format for the calibration frames.");
    auto* frames_row = new wxBoxSizer(wxHORIZONTAL);
    frames_row->Add(frames_label, 0, wxALIGN_CENTER_VERTICAL, 0);
    frames_row->Add(frames_text, 1, wxEXPAND | wxLEFT | wxRIGHT, 3);
    frames_row->Add(format_choice, 1, wxEXPAND, 0);
    column->Add(frames_row, 0, wxEXPAND | wxBOTTOM, 5);

    capture_button = Row_Height(new wxButton(panel, Id_Capture, "Vuvadur"), control_font);
    pause_button = Row_Height(new wxButton(panel, Id_Pause, "Pause"), control_font);
    stop_button = Row_Height(new wxButton(panel, Id_Stop, "Stop"), control_font);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(capture_button, 1, wxEXPAND | wxRIGHT, 3);
    buttons->Add(pause_button, 1, wxEXPAND | wxRIGHT, 3);
    buttons->Add(stop_button, 1, wxEXPAND, 0);
    auto* button_row = new wxBoxSizer(wxHORIZONTAL);
    button_row->Add(buttons, 1, 0, 0);
    column->Add(button_row, 0, wxEXPAND, 0);

    // Gives the two labels one width so that the path and file name fields line up. The frames
    // label is left out and keeps its own width.
    Equalise_Label_Sizes(std::vector<yqStaticText*>{path_label, name_label});
    Place(panel, column, wxEXPAND | wxALL, sizer, 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT);
}

void UI__Calibration_Frames::Build_Load_Instructions(wxBoxSizer* sizer, wxWindow* parent, int kind) {
    wxPanel* panel = Group_Panel(parent);
    auto* column = new wxBoxSizer(wxVERTICAL);
    // Kept in a local variable because Add_Texts receives only a pointer to its characters, which
    // must stay valid until the labels are made. Bias frames would get the dark wording, but Build
    // hides this panel and disables its radio button for them.
    const std::string first = std::string("This function is used to load a ") +
                              (kind == Kind_Flat ? "Flat Frame" : "Dark Frame") + " frame into the application.";
    Add_Texts(panel, column,
              {first.c_str(),
               "Once loaded, the the frame can be applied and used to correct your incoming data in realtime.",
               "Please provide a calibration frame which is compatible with your current setup."},
              control_font, wrap_width);
    Place(panel, column, wxALL, sizer, 0, wxTOP | wxLEFT | wxRIGHT);
}

void UI__Calibration_Frames::Build_Master_Panel(wxBoxSizer* sizer, wxWindow* parent) {
    wxPanel* panel = Group_Panel(parent);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(Label(panel, "Load Master Calibration Frame:", control_font), 0, wxBOTTOM, 1);
    // Shows the path of the loaded frame and cannot be typed into; a frame is chosen with Locate.
    master_path_text = Row_Height(
        new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY), control_font);
    locate_button = Row_Height(new wxButton(panel, Id_Locate, "Locate"), control_font);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(master_path_text, 1, wxEXPAND, 0);
    row->Add(locate_button, 0, wxEXPAND | wxLEFT, 3);
    column->Add(row, 0, wxEXPAND | wxTOP | wxBOTTOM, 5);
    deactivate_button = Row_Height(new wxButton(panel, Id_Deactivate, "Deactivate Calibration"), control_font);
    column->Add(deactivate_button, 0, wxEXPAND, 0);
    Place(panel, column, wxEXPAND | wxALL, sizer, 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT);
}

void UI__Calibration_Frames::Build_Mode_Panel(wxBoxSizer* sizer, wxWindow* parent) {
    wxPanel* panel = Group_Panel(parent);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(Label(panel, "Calibration Mode", control_font), 0, wxBOTTOM, 3);
    mode_choice = new wxChoice(panel, Id_Mode);
    mode_choice->SetFont(control_font);
    // Caps the choice's size, so that proportion 1 in the row below cannot stretch it beyond
    // Row_Max.
    mode_choice->SetMaxSize(Row_Max());
    activate_check = new wxCheckBox(panel, Id_Activate, "Activate");
    activate_check->SetFont(control_font);
    activate_check->SetToolTip("Activate the calibration.");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(mode_choice, 1, wxEXPAND, 0);
    row->Add(activate_check, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 3);
    column->Add(row, 0, wxEXPAND, 0);
    // The one panel placed with proportion 1: it takes whatever height is left over in the load
    // panel and hands it on to its column.
    Place(panel, column, wxEXPAND | wxALL, sizer, 1, wxEXPAND | wxTOP | wxLEFT | wxRIGHT);
}

void UI__Calibration_Frames::Build_Status_List(wxBoxSizer* sizer, wxWindow* parent) {
    status_list = new wxListBox(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                wxDefaultValidator, "listBox");
    // Only the height has a minimum, 100 pixels, so there is room for several lines; -1 leaves the
    // width to the sizer.
    status_list->SetMinSize(wxSize(-1, 100));
    status_list->SetFont(control_font);
    sizer->Add(status_list, 1, wxEXPAND | wxALL, 5);
}

void UI__Calibration_Frames::Build_Dialog_Buttons(wxBoxSizer* sizer, wxWindow* parent) {
    ok_button = Row_Height(new wxButton(parent, Id_Ok, "OK"), control_font);
    cancel_button = Row_Height(new wxButton(parent, Id_Cancel, "Cancel"), control_font);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Equal proportions split the row into two halves, whatever the width of the dialog.
    row->Add(ok_button, 1, 0, 0);
    row->Add(cancel_button, 1, 0, 0);
    sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
}

// Fills the controls that the build methods left empty, from the capture settings and the
// calibration status. It reads flat_loaded and dark_loaded, so the constructor must have copied
// those first.
void UI__Calibration_Frames::Init_Controls(int kind) {
    // The order of these entries is part of the stored setting: the destructor saves the index, so
    // a new format must go at the end or old settings would select the wrong one.
    format_choice->Append("FITS");
    format_choice->Append("TIFF");
    mode_choice->Append("Full Calibration");
    mode_choice->SetToolTip(Mode_Tip);
    mode_choice->Append("Display and Histogram Calibration");
    mode_choice->SetSelection(0);

    const int format = capture_settings->calibration_frame_format;
    // Anything but 1 selects FITS, so an unexpected stored value still gives a valid selection.
    format_choice->SetSelection(format == 1 ? 1 : 0);
    // ChangeValue, unlike SetValue, sends no text event, so filling the fields does not look like
    // typing to any handler.
    path_text->ChangeValue(wxString(capture_settings->path));
    // For flats this gives "flat_" as the start of the file name.
    filename_text->ChangeValue(wxString(File_Words[kind]) + "_");
    frames_text->ChangeValue("20");

    // Everything but a flat looks at the dark frame, bias included, which does no harm to the
    // display since the load side stays hidden for bias.
    const bool loaded = kind == Kind_Flat ? flat_loaded : dark_loaded;
    if (loaded) {
        const wxString path(kind == Kind_Flat ? calibration_status->flat_file_name
                                              : calibration_status->dark_file_name);
        master_path_text->ChangeValue(path);
        // The whole path is repeated as a tooltip, because a long one does not fit in the field.
        master_path_text->SetToolTip(path);
        activate_check->SetValue(kind == Kind_Flat ? calibration_status->flat_on : calibration_status->dark_on);
        // Locate and Deactivate are never enabled together: a loaded frame has to be deactivated
        // before another can be located, and the Activate box can be used only while there is a
        // frame.
        deactivate_button->Enable(true);
        activate_check->Enable(true);
        locate_button->Enable(false);
    } else {
        deactivate_button->Enable(false);
        activate_check->Enable(false);
        locate_button->Enable(true);
    }
    const int mode = calibration_status->depth_mode;
    // Replaces the provisional selection made above. Mode 1 selects the display and histogram
    // entry and any other value selects full calibration.
    mode_choice->SetSelection(mode == 1 ? 1 : 0);
}
