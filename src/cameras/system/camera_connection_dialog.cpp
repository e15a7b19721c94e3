/*
 * Lets the user pick a camera, a pixel format and a resolution, and leaves the opened camera in
 * the caller's processor slot. Enumerate_Cameras makes a processor for each library and lists what
 * it finds; choosing a row moves that processor into a worker, which a timer polls until
 * Finish_Connect puts it in the slot. The choices must follow in order, as camera_open_,
 * format_ready_ and resolution_ready_ together enable Connect. Confirm ends the dialog with 0 and
 * the camera kept, cancelling ends it with 1 and the slot empty.
 */
#include "cameras/system/camera_connection_dialog.h"

#include <cctype>
#include <climits>
#include <cwchar>
#include <exception>

#include <wx/image.h>
#include <wx/gbsizer.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "core/control_sizes.h"
#include "core/log.h"
#include "core/message_box.h"
#include "core/paths.h"
#include "core/records.h"
#include "core/yq_widgets.h"

using Korvinex::Cam_Processor;
using Korvinex::Camera_Libraries;
using Korvinex::Camera_Library_Count;

// Lives outside the dialog, so a counting failure opens a message box once per program run. The
// list is recounted each time it drops down, and a box on each of those would get in the way.
bool Camera_Count_Error_Shown = false;

wxBEGIN_EVENT_TABLE(UI__Camera_Connection, wxDialog)
    EVT_CLOSE(UI__Camera_Connection::On_Close)
    EVT_BUTTON(UI__Camera_Connection::ID_Cancel, UI__Camera_Connection::On_Cancel)
    EVT_BUTTON(UI__Camera_Connection::ID_Connect, UI__Camera_Connection::On_Confirm)
    EVT_CHECKBOX(UI__Camera_Connection::ID_Monitor, UI__Camera_Connection::On_Monitor_Check)
    EVT_COMBOBOX_DROPDOWN(UI__Camera_Connection::ID_Camera, UI__Camera_Connection::On_Camera_Dropdown)
    EVT_COMBOBOX(UI__Camera_Connection::ID_Camera, UI__Camera_Connection::On_Camera_Choice)
    EVT_CHOICE(UI__Camera_Connection::ID_Format, UI__Camera_Connection::On_Format_Choice)
    EVT_CHOICE(UI__Camera_Connection::ID_Resolution, UI__Camera_Connection::On_Resolution_Choice)
    EVT_CHECKBOX(UI__Camera_Connection::ID_Libuvc, UI__Camera_Connection::On_Libuvc_Check)
    EVT_TIMER(UI__Camera_Connection::ID_Connect_Timer, UI__Camera_Connection::On_Connect_Timer)
wxEND_EVENT_TABLE()

namespace {

// Placeholder shown in the SDK field and both lists while the worker runs; Finish_Connect clears
// the lists once the camera has opened.
const char* const Connecting_Text = "Connecting, please wait...";

// How often the dialog looks whether the camera has opened.
constexpr int Connect_Poll_Ms = 20;

// The index is not checked here, so it must already be a valid row of Camera_Libraries.
std::string Library_Name(int library) { return Camera_Libraries[library].name; }

// A camera library's narrow text as the dialog shows it.
wxString To_Wide(const std::string& text) {
    // A failed conversion gives an empty string, which is why each later step runs only when the
    // result is empty but the input was not. The last step maps each byte to one character and so
    // works for every input: a lone byte 0xE9, invalid as UTF-8, becomes the character U+00E9.
    wxString wide(text.c_str(), wxConvLibc);
    if (wide.empty() && !text.empty()) wide = wxString::FromUTF8(text.c_str());
    if (wide.empty() && !text.empty()) wide = wxString::From8BitData(text.c_str());
    return wide;
}

// Drops the characters isprint rejects; a character without a single-byte
// form counts as printable.
wxString Printable(const wxString& name) {
    wxString out;
    for (wxString::const_iterator it = name.begin(); it != name.end(); ++it) {
        const wchar_t c = static_cast<wchar_t>((*it).GetValue());
        // A tab has a single-byte form that isprint rejects, so it is dropped, while a character
        // for which wctob gives EOF is kept. The cast to unsigned char is needed because isprint
        // is undefined for negative values other than EOF.
        const int byte = std::wctob(static_cast<wint_t>(c));
        if (byte != EOF && !std::isprint(static_cast<unsigned char>(byte))) continue;
        out += *it;
    }
    return out;
}

std::string Without_Blank_Lines(std::string text) {
    // Both newlines go and nothing takes their place: "a\n\nb" becomes "ab", and three newlines in
    // a row leave one. The search resumes where the text was cut, since the characters behind it
    // have moved up to that spot.
    for (size_t at = text.find("\n\n"); at != std::string::npos; at = text.find("\n\n", at))
        text.erase(at, 2);
    return text;
}

// The leading digits of a text as a number; no digits give 0.
int Leading_Number(const wxString& text) {
    long long value = 0;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const wxUniChar c = *it;
        if (c < '0' || c > '9') break;
        value = value * 10 + (static_cast<int>(c.GetValue()) - '0');
        // Tested after each digit, so value is at most INT_MAX before the next multiplication and
        // cannot overflow a long long. "12s" gives 12, "-5" gives 0 because the sign stops the
        // loop, and "9999999999" gives INT_MAX.
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

const char* const Usb_Text =
    "Please take care with the USB settings as these can cause significant dropped frames or "
    "even cause the camera to go offline.\n\nIf you are using the Korvinex's connection monitor "
    "and the camera goes offline it will reinitialise and continue from the point of failure";

}  // namespace

// The four pointers are kept and written through later, so what they point to must outlive the
// dialog. Fonts are set before Build_UI hands them to the controls, and the controls must exist
// before Enumerate_Cameras fills them.
UI__Camera_Connection::UI__Camera_Connection(
    std::unique_ptr<Cam_Processor>* processor_slot, int* startup_delay, int* advice_kind,
    bool* monitor_switch, Camera_Connection_Setup setup)
    : wxDialog(nullptr, wxID_ANY, "Connect Camera", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      processor_slot_(processor_slot),
      monitor_switch_(monitor_switch),
      advice_kind_(advice_kind),
      startup_delay_(startup_delay),
      setup_(std::move(setup)),
      connect_timer_(this, ID_Connect_Timer) {
    // Added only when missing, because image handlers are shared by the whole application; wxImage
    // takes ownership of the new one.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    Set_App_Font(label_font_, 8, Font_Family_Default, false);
    Set_App_Font(list_font_, 9, Font_Family_Default, false);
    Set_App_Font(status_font_, 8, Font_Family_Teletype, false);

    // Connections given up earlier whose camera library has answered since.
    Korvinex::Camera_Connect_Worker::Reap_Abandoned();

    Build_UI();
    Enumerate_Cameras();
    Log_Line("[CONENCT] Connect UI Constructed", 33);
}

// Blocks for at most setup_.close_wait when a camera is still opening; past that the worker is
// handed over with its processor. The caller's slot is left alone, since after a confirmed
// connection it holds the camera in use.
UI__Camera_Connection::~UI__Camera_Connection() {
    connect_timer_.Stop();
    if (worker_) {
        worker_->Cancel();
        if (worker_->Wait(setup_.close_wait))
            worker_.reset();
        else
            Korvinex::Camera_Connect_Worker::Abandon(std::move(worker_));
    }
    Log_Line("[CONENCT] Connect UI Destroyed", 34);
    for (auto& processor : library_processors_) processor.reset();
}

// ---- Layout.

void UI__Camera_Connection::Build_UI() {
    auto* top = new wxBoxSizer(wxVERTICAL);

    // Camera panel.
    auto* camera_panel = new wxPanel(this);
    auto* camera_sizer = new wxBoxSizer(wxVERTICAL);
    auto* camera_row = new wxBoxSizer(wxHORIZONTAL);
    auto* camera_label = new wxStaticText(camera_panel, wxID_ANY, "Camera:");
    camera_label->SetFont(label_font_);
    camera_choice_ = new yqComboBox(camera_panel, ID_Camera);
    camera_choice_->SetFont(list_font_);
    camera_choice_->SetMinSize(wxSize(325, Standard_Row_Height()));
    camera_choice_->SetMaxSize(wxSize(-1, Standard_Row_Height()));
    camera_row->Add(camera_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    camera_row->Add(camera_choice_, 1, wxALIGN_CENTER_VERTICAL);
    camera_sizer->Add(camera_row, 0, wxEXPAND | wxBOTTOM, 5);

    auto* sdk_row = new wxBoxSizer(wxHORIZONTAL);
    auto* sdk_label = new wxStaticText(camera_panel, wxID_ANY, "Active SDK:");
    sdk_label->SetFont(label_font_);
    sdk_field_ = new wxTextCtrl(camera_panel, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                wxDefaultSize, wxTE_READONLY);
    sdk_field_->SetFont(label_font_);
    sdk_field_->SetMinSize(wxSize(28, Standard_Row_Height()));
    sdk_field_->SetMaxSize(wxSize(-1, Standard_Row_Height()));
    sdk_row->Add(sdk_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    sdk_row->Add(sdk_field_, 1, wxALIGN_CENTER_VERTICAL);
    camera_sizer->Add(sdk_row, 0, wxEXPAND | wxBOTTOM, 5);

    libuvc_check_ =
        new wxCheckBox(camera_panel, ID_Libuvc, "Don't show libuvc devices (see tooltip)");
    libuvc_check_->SetFont(label_font_);
    // Ticked at the start, so Count_Cameras skips library 1 until the user clears the box. Setting
    // the value from code sends no event, so no listing is started from here.
    libuvc_check_->SetValue(true);
    libuvc_check_->SetToolTip(
        "Libuvc is an alternative driver for Video4Linux UVC cameras.\n\nHowever, for Libuvc to "
        "function correctly, you must have a udev rule in place for the camera. If the udev rule "
        "is not in place, the camera will show as 'Access Denied' in the drop down box.\n\nSee "
        "the Korvinex website for more information.");
    camera_sizer->Add(libuvc_check_, 0, wxEXPAND);
    camera_panel->SetSizer(camera_sizer);
    top->Add(camera_panel, 0, wxEXPAND | wxLEFT | wxTOP | wxRIGHT, 10);

    // Format panel.
    auto* format_panel = new wxPanel(this);
    auto* grid = new wxGridBagSizer(5, 5);
    // An empty cell holds row 0, so the labels and fields below start at row 1.
    grid->Add(0, 0, wxGBPosition(0, 0));
    // Puts a label in column 0 of the given row; the matching control is added separately in
    // column 1.
    auto add_label = [&](const char* text, int row) {
        auto* label = new wxStaticText(format_panel, wxID_ANY, text);
        label->SetFont(label_font_);
        grid->Add(label, wxGBPosition(row, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    };
    add_label("Format:", 1);
    format_choice_ = new wxChoice(format_panel, ID_Format);
    format_choice_->SetFont(label_font_);
    format_choice_->SetMinSize(wxSize(-1, Standard_Row_Height()));
    format_choice_->SetMaxSize(wxSize(-1, Standard_Row_Height()));
    grid->Add(format_choice_, wxGBPosition(1, 1), wxGBSpan(1, 2), wxEXPAND);
    add_label("Resolution:", 2);
    resolution_choice_ = new wxChoice(format_panel, ID_Resolution);
    resolution_choice_->SetFont(label_font_);
    resolution_choice_->SetMinSize(wxSize(-1, Standard_Row_Height()));
    resolution_choice_->SetMaxSize(wxSize(-1, Standard_Row_Height()));
    grid->Add(resolution_choice_, wxGBPosition(2, 1), wxGBSpan(1, 2), wxEXPAND);
    add_label("Startup Delay:", 3);
    delay_field_ = new wxTextCtrl(format_panel, wxID_ANY, "0", wxDefaultPosition, wxDefaultSize, 0,
                                  Numeric_Entry_Validator(false));
    delay_field_->SetFont(label_font_);
    delay_field_->SetToolTip(
        "Some cameras take longer to initialise. If your camera is not working correctly then "
        "try increasing the startup delay.\n\nThe value is in seconds and zero means no delay.");
    grid->Add(delay_field_, wxGBPosition(3, 1), wxDefaultSpan, wxEXPAND);
    auto* seconds = new wxStaticText(format_panel, wxID_ANY, "Seconds");
    seconds->SetFont(label_font_);
    grid->Add(seconds, wxGBPosition(3, 2), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    monitor_check_ = new wxCheckBox(format_panel, ID_Monitor, "Camera Connection Monitor");
    monitor_check_->SetFont(label_font_);
    monitor_check_->SetToolTip(
        "The connection monitor function constantly monitors the health of the camera "
        "connection and if it goes offline the software will attempt to reinitialise the camera "
        "without losing the current settings.");
    // Starts from the caller's current setting. The caller's value changes only in Confirm, so a
    // cancelled dialog leaves it as it was.
    monitor_check_->SetValue(*monitor_switch_);
    monitor_check_->Enable();
    grid->Add(monitor_check_, wxGBPosition(4, 0), wxGBSpan(1, 2), wxEXPAND);
    // Column 1 takes the extra width when the dialog is widened, so the lists and the delay field
    // grow while the labels keep their size.
    grid->AddGrowableCol(1);
    format_panel->SetSizer(grid);
    top->Add(format_panel, 0, wxEXPAND | wxLEFT | wxTOP | wxRIGHT, 10);

    // Status panel.
    auto* status_panel = new wxPanel(this);
    auto* status_sizer = new wxBoxSizer(wxVERTICAL);
    status_list_ = new wxListBox(status_panel, wxID_ANY);
    status_list_->SetFont(status_font_);
    status_list_->SetMinSize(wxSize(-1, 150));
    status_sizer->Add(status_list_, 1, wxEXPAND);
    status_panel->SetSizer(status_sizer);
    // The only part of the dialog with a vertical proportion, so the status list takes up the
    // extra height when the dialog is resized.
    top->Add(status_panel, 1, wxEXPAND | wxLEFT | wxTOP | wxRIGHT, 10);

    // Buttons.
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    connect_button_ = new wxButton(this, ID_Connect, "&Connect");
    connect_button_->SetFont(list_font_);
    connect_button_->SetMaxSize(wxSize(-1, Standard_Row_Height()));
    connect_button_->SetDefault();
    cancel_button_ = new wxButton(this, ID_Cancel, "C&ancel");
    cancel_button_->SetFont(list_font_);
    cancel_button_->SetMaxSize(wxSize(-1, Standard_Row_Height()));
    buttons->Add(connect_button_, 1, wxEXPAND | wxALL, 5);
    buttons->Add(cancel_button_, 1, wxEXPAND | wxALL, 5);
    top->Add(buttons, 0, wxEXPAND | wxALL, 5);

    // Enabled again only through Update_Connect, once a camera, a format and a resolution are all
    // in place.
    connect_button_->Disable();
    Update_Control_Sizes(this);
    SetSizerAndFit(top);
    Centre(wxBOTH);
}

// ---- The camera list.

void UI__Camera_Connection::Set_Status_Text(const wxString& text, int line, bool clear) {
    status_list_->SetFont(status_font_);
    if (clear) status_list_->Clear();
    if (line >= 0 && static_cast<int>(status_list_->GetCount()) >= line)
        status_list_->Insert(text, static_cast<unsigned int>(line));
}

// Starts the whole listing again: cleans up the camera in use, makes new processors, counts their
// cameras and fills the list. The processors come before the counting, because both the counts and
// the names are asked from these instances.
void UI__Camera_Connection::Enumerate_Cameras() {
    if (selected_row_ != -1 && Slot() != nullptr) {
        try {
            Slot()->Class_Cleanup();
        } catch (const std::exception&) {
            wxMessageBox("Error\n\nUnable to deactivate previously selected camera. The system may "
                         "now be unstable",
                         "Error", wxOK | wxICON_ERROR, this);
        }
    }
    // Whatever camera sits in the slot has been released: it must be chosen
    // again before it can be connected.
    Forget_Open_Camera();

    camera_choice_->Clear();
    resolution_choice_->Clear();
    format_choice_->Clear();

    for (int library = 0; library < Camera_Library_Count; ++library) {
        if (library == Korvinex::Deprecated_Library) continue;
        const auto& make = setup_.libraries[library].make;
        try {
            // A library without a make function gets a null processor, which Count_Library reports
            // as zero cameras. The new processor is made before the old one is replaced, so when
            // make throws the previous instance stays in the table.
            std::unique_ptr<Cam_Processor> made = make ? make() : nullptr;
            library_processors_[library] = std::move(made);
        } catch (const std::exception& e) {
            Log_Line("[CONNECT] Error instantiating camera class " + std::to_string(library) + " " +
                         e.what(),
                     31);
        }
    }

    Count_Cameras();

    Log_Line("[CONNECT] Populating camera drop-down box", 37);
    // The rows follow Camera_Listing_Order, which is independent of the order in which
    // Count_Cameras counted.
    for (uint16_t library : Korvinex::Camera_Listing_Order) {
        if (setup_.libraries[library].name)
            Add_Family_Rows(library);
        else
            Add_Class_Rows(library);
    }

    if (camera_choice_->IsListEmpty()) {
        // This row has no entry in rows_, so no_cameras_ makes On_Camera_Choice ignore a click on
        // it.
        camera_choice_->Append("No Cameras Found");
        no_cameras_ = true;
    } else {
        no_cameras_ = false;
    }

    Set_Status_Text("System Ready", 0, true);
    Set_Status_Text("-----> Active Devices Found: " + std::to_string(row_total_), 1, false);
    Set_Status_Text("Click the drop down box to refresh.", 2, false);
}

// Gives the number of cameras of one library, with 0 for a missing processor, a missing count
// function, a negative answer or a failure. On a failure error is set but never cleared here, so
// one flag can gather the results of several calls, and error_text keeps the last message.
uint16_t UI__Camera_Connection::Count_Library(int library, bool& error, std::string& error_text) {
    Cam_Processor* processor = library_processors_[library].get();
    if (processor == nullptr) {
        Log_Line("[CONNECT] Object is null, returning zero during camera count operation", 31);
        return 0;
    }
    const auto& count = setup_.libraries[library].count;
    if (!count) return 0;
    try {
        const int found = count(*processor);
        if (found <= 0) return 0;
        // Counts are kept in 16 bits; an answer of 70000 is held at 65535, where a plain cast
        // would wrap it to 4464.
        return static_cast<uint16_t>(found > UINT16_MAX ? UINT16_MAX : found);
    } catch (const std::exception& e) {
        error = true;
        error_text = e.what();
        Log_Line("[CONNECT] The application was unable to count all cameras for this class: " +
                     Without_Blank_Lines(e.what()),
                 31);
        return 0;
    }
}

uint16_t UI__Camera_Connection::Count_Brand_Cameras(int library, bool& error,
                                                    std::string& error_text) {
    return Count_Library(library, error, error_text);
}

void UI__Camera_Connection::Count_Cameras() {
    // The row table is emptied here and filled again by Add_Family_Rows, so a listing must count
    // first and add the rows afterwards.
    row_total_ = 0;
    rows_.clear();
    bool error = false;
    std::string error_text;

    // Libraries that are not counted below keep 0 and therefore get no rows, as library 1 does
    // while the libuvc box is ticked.
    camera_counts_.fill(0);
    // USB video class cameras only while the user asks for them.
    if (!libuvc_check_->GetValue()) camera_counts_[1] = Count_Library(1, error, error_text);
    // Library 1 is left out because the line above counts it only under a condition.
    static const int order[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int library : order) camera_counts_[library] = Count_Library(library, error, error_text);
    for (int library = 13; library <= 17; ++library)
        camera_counts_[library] = Count_Brand_Cameras(library, error, error_text);
    camera_counts_[18] = Count_Library(18, error, error_text);
    camera_counts_[19] = Count_Library(19, error, error_text);

    // Shown after all libraries have been counted, so one failing library does not hold up the
    // others. When several fail, the box shows the last one's message; each failure has its own
    // log line.
    if (error && !Camera_Count_Error_Shown) {
        Camera_Count_Error_Shown = true;
        wxMessageBox(To_Wide(error_text), "Error", wxOK | wxICON_ERROR, this);
    }
}

// Adds one row per counted camera to the list and to rows_. Select_Camera uses the list's
// selection as an index into rows_, so the two must keep the same order and length.
void UI__Camera_Connection::Add_Family_Rows(int library) {
    if (library < 0 || library >= Camera_Library_Count) return;
    const std::string name = Library_Name(library);
    const uint16_t count = camera_counts_[library];
    const auto& name_of = setup_.libraries[library].name;
    Cam_Processor* processor = library_processors_[library].get();

    int added = 0;
    try {
        for (int i = 0; i < count; ++i) {
            std::string camera = "Not Implemented";
            // May throw, and does so before the row is added to either side. If the third of three
            // names fails, two rows stay in both the list and the table, and row_total_ grows by
            // 2.
            if (name_of && processor != nullptr) camera = name_of(*processor, i);
            camera_choice_->Append(Printable(To_Wide(camera)) + " ( " + name + " )");
            rows_.push_back({static_cast<uint16_t>(library), static_cast<uint16_t>(i)});
            ++added;
        }
    } catch (const std::exception& e) {
        // The rows listed so far stay; the table keeps in step with them.
        row_total_ += added;
        wxMessageBox(To_Wide(name + ": Initialisation problem\n\n" + e.what()), "Error",
                     wxOK | wxICON_ERROR, this);
        Log_Line("[CONNECT] " + name + ": Initialisation problem: " + e.what(), 37);
        return;
    }
    row_total_ += added;
    Log_Line_Value("[CONNECT] " + name + " Count is = ", count, 37);
}

void UI__Camera_Connection::Add_Class_Rows(int library) {
    // Without a name operation every camera reads "Not Implemented".
    Add_Family_Rows(library);
}

// ---- Choosing a camera.

bool UI__Camera_Connection::Connect_Ready() const {
    // The single test behind both the Connect button and Confirm. While a worker exists the camera
    // belongs to its thread and the slot is empty, so connecting is refused.
    return !ended_ && !worker_ && camera_open_ && format_ready_ && resolution_ready_ &&
           Slot() != nullptr;
}

void UI__Camera_Connection::Update_Connect() { connect_button_->Enable(Connect_Ready()); }

// Takes back the three steps of the choice and greys the Connect button. The slot is not touched,
// so callers that want the camera closed or deleted do that themselves.
void UI__Camera_Connection::Forget_Open_Camera() {
    camera_open_ = false;
    format_ready_ = false;
    resolution_ready_ = false;
    Update_Connect();
}

// Covers the controls that could change the choice while a camera is opening. Cancel is not among
// them, so the user can still give up during a slow connection.
void UI__Camera_Connection::Set_Choosing_Enabled(bool on) {
    camera_choice_->Enable(on);
    libuvc_check_->Enable(on);
    format_choice_->Enable(on);
    resolution_choice_->Enable(on);
    monitor_check_->Enable(on);
    delay_field_->Enable(on);
}

// Closes the previous camera, takes the chosen library's processor out of the table and sends it
// to the worker. It returns before the camera is open; the rest happens in Finish_Connect, called
// from the timer.
void UI__Camera_Connection::Select_Camera() {
    Log_Line("[CONNECT] Camera selection routine started", 37);
    monitor_check_->SetValue(*monitor_switch_);
    monitor_check_->Enable();
    format_choice_->Enable();
    resolution_choice_->Enable();
    // Done before anything that can return early, so that a failed choice cannot leave Connect
    // enabled for the previous camera.
    Forget_Open_Camera();

    if (Slot() != nullptr) {
        try {
            Slot()->Close_Camera();
        } catch (const std::exception& e) {
            Log_Line(std::string("[CONNECT] Unable to close the previous camera: ") + e.what(), 31);
        }
        // The processor is deleted even when closing it failed, so the slot is empty before
        // another camera is opened.
        processor_slot_->reset();
    }

    const int row = camera_choice_->GetSelection();
    // The row must exist in rows_ and its library must still have a processor. That entry is null
    // when make gave nothing, and also after an earlier choice moved it out, until
    // Enumerate_Cameras makes a new one.
    if (row < 0 || row >= static_cast<int>(rows_.size()) ||
        rows_[row].library >= Camera_Library_Count ||
        !library_processors_[rows_[row].library]) {
        wxMessageBox("An error occurred while initialising your camera, no processor defined",
                     "Error", wxOK | wxICON_ERROR, this);
        return;
    }
    const Camera_Row chosen = rows_[row];
    const int library = chosen.library;
    const auto& ops = setup_.libraries[library];

    if (library == 6 || library == 7) {
        // Asked while the processor is still in the table and before its thread starts, so the
        // mode is set by the time the camera is opened.
        const int colour = Ask_Atik_Colour();
        if (ops.set_colour_mode) ops.set_colour_mode(*library_processors_[library], colour);
    }

    // From here the table entry is null and this function owns the processor. The settings made on
    // it must come before Start_Connect, after which the worker's thread is using it.
    std::unique_ptr<Cam_Processor> processor = std::move(library_processors_[library]);
    processor->Set_Camera_Mode(Camera_Libraries[library].camera_mode);

    // The USB 2 advice waits for the camera to open, which is when it is known.
    if (Camera_Libraries[library].advice_kind != Korvinex::Advice_Unchanged &&
        !Camera_Libraries[library].advice_usb2_only)
        *advice_kind_ = Camera_Libraries[library].advice_kind;

    // Counts choices, not successful connections; Finish_Connect gives its warning from the second
    // one on.
    if (library == 5) ++qhy_selections_;
    if (library == 12) {
        // Makes Select_Format leave out its RGB24 warning, as RGB is the only format offered here
        // and the user has no alternative to pick.
        picam_chosen_ = true;
        Show_Notice(Show_Again_Pi_Camera, "Important",
                    "Support for the PiCamera is experimental and not yet complete.\n\nCurrently, "
                    "only an RGB pixel format has been implemented and there are limited "
                    "resolutions with limited frame rates.");
    }
    if (library == 8) {
        // Comes before the thread starts, because the mode has to be set on the camera itself
        // ahead of the connection.
        Show_Notice(Show_Again_Dslr_Manual, "Information",
            "In order to have maximum control of DSLR cameras, the camera must be set in Manual "
            "mode. Other settings may work but some controls might not be available to Korvinex "
            "Vuvadur.\n\nAperture priority and Auto modes are not recommended for long exposure "
            "because the long exposure countdown indicator has no way of knowing the exposure "
            "length.\n\nYou must set the DSLR camera mode before connection.");
    }

    Log_Line("[CONENCT] Instantiating " + Library_Name(library) + " subsystem", 37);

    sdk_field_->SetValue(Connecting_Text);
    format_choice_->Clear();
    resolution_choice_->Clear();
    format_choice_->Append(Connecting_Text);
    resolution_choice_->Append(Connecting_Text);
    format_choice_->SetSelection(0);
    resolution_choice_->SetSelection(0);

    // Only a candidate for now: Finish_Connect copies it to selected_row_ when the camera has
    // opened.
    connecting_row_ = row;
    Start_Connect(chosen, std::move(processor));
    Refresh();
    Update();
}

void UI__Camera_Connection::Start_Connect(const Camera_Row& row,
                                          std::unique_ptr<Cam_Processor> processor) {
    // Remembered because the worker reports only its result; Finish_Connect needs the library
    // number to look up the advice and the USB check.
    connecting_ = row;
    Set_Choosing_Enabled(false);
    // While worker_ is not null the dialog counts as connecting, which the handlers and
    // Connect_Ready test. The thread starts inside this call, and the timer then looks for its
    // result every 20 ms, so the window keeps responding.
    worker_ = std::make_unique<Korvinex::Camera_Connect_Worker>(std::move(processor), row.camera,
                                                                setup_.retry);
    Update_Connect();
    connect_timer_.Start(Connect_Poll_Ms);
}

void UI__Camera_Connection::On_Connect_Timer(wxTimerEvent&) {
    if (!worker_) {
        connect_timer_.Stop();
        return;
    }
    // Looked at before the deadline, so a worker that has just ended is finished normally even
    // when the time for closing is up.
    if (worker_->Done()) {
        Finish_Connect();
        return;
    }
    // The deadline applies only after a cancel. Without one the dialog goes on waiting for as long
    // as the camera library takes.
    if (close_pending_ && std::chrono::steady_clock::now() >= close_deadline_) {
        // The camera library does not answer: leave the camera to the worker,
        // which releases it when the library comes back.
        connect_timer_.Stop();
        // The move leaves worker_ null, so the destructor that follows from Finish_Cancel has no
        // worker left to wait for.
        Korvinex::Camera_Connect_Worker::Abandon(std::move(worker_));
        Finish_Cancel();
    }
}

// Runs on the user-interface thread once Done is true. It takes the processor and the result from
// the worker, then either offers the camera's formats or shows the error.
void UI__Camera_Connection::Finish_Connect() {
    connect_timer_.Stop();
    // The flag is already set, so this does not wait for the camera; it joins the thread, which
    // has nothing left to do but return.
    worker_->Wait(std::chrono::milliseconds(0));
    std::unique_ptr<Cam_Processor> processor = worker_->Take_Processor();
    const bool opened = worker_->Succeeded();
    const bool uncaught = worker_->Uncaught();
    const std::string error = worker_->Error_Text();
    // Deleted only after the results were copied, and before any message box opens. A box runs its
    // own event loop, and handlers called from it must find no connection in progress.
    worker_.reset();

    // The user cancelled while the camera was opening. The processor is deleted here without
    // reaching the slot, even if the camera did open.
    if (close_pending_) {
        processor.reset();
        Finish_Cancel();
        return;
    }

    *processor_slot_ = std::move(processor);
    Set_Choosing_Enabled(true);
    const int library = connecting_.library;
    Cam_Processor* camera = Slot();

    if (opened && camera != nullptr) {
        try {
            format_choice_->Clear();
            resolution_choice_->Clear();
            for (int i = 0; i < camera->Get_Format_Count(); ++i)
                format_choice_->Append(To_Wide(camera->Get_Format_Label(i)));
            // Nothing is preselected, so the user has to choose a format, and that event is what
            // runs Select_Format.
            format_choice_->SetSelection(wxNOT_FOUND);
            selected_row_ = connecting_row_;
            sdk_field_->SetValue(To_Wide(camera->Get_Sdk_Version()));
            Set_Status_Text("Camera: " + To_Wide(camera->Get_Camera_Name()), 0, true);
            if (library == 5 && qhy_selections_ > 1) {
                wxMessageBox(
                    "You have selected a QHY camera twice.\n\nThere is currently a bug in the QHY "
                    "SDK which could causes the stream not to start.\n\nIf after connection "
                    "Korvinex Vuvadur say 'Initialising, please wait', then restart the software "
                    "and make sure that you do no select the camera twice.",
                    "Warning", wxOK | wxICON_WARNING, this);
            }
            const auto& row = Camera_Libraries[library];
            if (row.advice_usb2_only) {
                const auto& is_usb3 = setup_.libraries[library].is_usb3;
                // A library without a USB check counts as not USB 3: the advice is given when
                // is_usb3 is missing or answers false, and is left out only when it answers true.
                if (!(is_usb3 && is_usb3(*camera))) *advice_kind_ = row.advice_kind;
            }
            // Comes after the USB 2 advice, which may just have changed the kind. The monitor
            // starts unticked for these kinds, and ticking it again goes through On_Monitor_Check.
            if (*advice_kind_ == 3 || *advice_kind_ == 4 || *advice_kind_ == 5)
                monitor_check_->SetValue(false);
            // Set after the calls that can throw, so that a failure while reading the camera's
            // details leaves it false and the lists get disabled below.
            camera_open_ = true;
            open_camera_ = connecting_;
        } catch (const std::exception& e) {
            Show_Connection_Error(e.what(), "Camera Initialisation Error");
            try {
                // The clean-up can fail as well; that is only logged, since the user has already
                // seen the first error.
                camera->Class_Cleanup();
            } catch (const std::exception& cleanup) {
                Log_Line(std::string("[CONNECT] Camera clean-up failed: ") + cleanup.what(), 31);
            }
        }
    } else if (camera != nullptr) {
        // The worker has no text for an exception of unknown type, so a fixed message takes its
        // place.
        if (uncaught) {
            wxMessageBox("Uncaught Exception while running camera select.\n\nPlease contact the "
                         "software developer",
                         "Error", wxOK | wxICON_WARNING, this);
        } else {
            Show_Connection_Error(error, "Camera Initialisation Error");
        }
        try {
            camera->Class_Cleanup();
        } catch (const std::exception& cleanup) {
            Log_Line(std::string("[CONNECT] Camera clean-up failed: ") + cleanup.what(), 31);
        }
    }
    if (!camera_open_) {
        // Nothing to choose from a camera that did not open.
        format_choice_->Disable();
        resolution_choice_->Disable();
    }
    // Connect stays grey even after a successful opening, because format and resolution are still
    // to be chosen.
    Update_Connect();
}

// ---- Formats and resolutions.

void UI__Camera_Connection::Select_Format() {
    Cam_Processor* camera = Slot();
    if (!camera_open_ || camera == nullptr || worker_) return;
    // Both flags fall before any camera call, so a failure part way leaves Connect disabled and
    // Select_Resolution ignoring a half-filled list.
    format_ready_ = false;
    resolution_ready_ = false;
    Update_Connect();

    const int sel = format_choice_->GetSelection();
    if (sel < 0) return;
    try {
        resolution_choice_->Clear();
        // The format is set first because the resolutions are then discovered for it; the list
        // built below belongs to this format only.
        camera->Select_Pixel_Format(sel);
        camera->Discover_Resolutions();
        const int mode = camera->Get_Camera_Mode();
        // Exactly one entry is added per index, since Select_Resolution passes the list position
        // back to Get_Resolution.
        for (int i = 0; i < camera->Get_Resolution_Count(); ++i) {
            uint16_t width = 0;
            uint16_t height = 0;
            camera->Get_Resolution(width, height, i);
            // In DSLR mode the size 640 x 480 is shown as the camera's native size instead of as
            // numbers.
            if (width == 640 && height == 480 && mode == Korvinex::Camera_Mode_Dslr)
                resolution_choice_->Append("Camera Native");
            else
                resolution_choice_->Append(std::to_string(width) + " x " + std::to_string(height));
        }
        if (format_choice_->GetString(sel).Left(5) == "RGB24" && !picam_chosen_ &&
            mode != Korvinex::Camera_Mode_Touptek) {
            Show_Notice(Show_Again_Rgb24, "Information",
                "RGB24 should never be used for deep sky imaging.\n\nRGB24 is an 8-bit format "
                "which is debayered internally by the camera manufacturer's debayering "
                "algorithms.\n\nIt is recommended that you use RAW8 for 8-bit captures "
                "(specifically for solar system imaging) or RAW16 for deep sky imaging.\n\nIf you "
                "use RAW8 or RAW16, you can still produce RGB data by selecting 'Debayer FULL' "
                "from the 'Debayer Mode' option after connection.");
        }
        // Must stay the last entry: Select_Resolution recognises it by its position, which equals
        // the number of resolutions.
        if (camera->Has_Roi_Start()) resolution_choice_->Append("Custom Resolution");
        resolution_choice_->SetSelection(wxNOT_FOUND);
        Set_Status_Text("Camera: " + To_Wide(camera->Get_Camera_Name()), 0, true);
        Set_Status_Text("Stream: " + To_Wide(camera->Get_Format_Name(sel)), 1, false);
    } catch (const std::exception& e) {
        Show_Connection_Error(e.what(), "Unable to initialise selected camera.");
        return;
    }
    // Kept only after the camera has accepted the format. Connect needs no update here, as no
    // resolution has been chosen for the new format yet.
    selected_format_ = static_cast<uint16_t>(sel);
    camera->Set_Format_Text(camera->Get_Format_Label(sel));
    format_ready_ = true;
}

void UI__Camera_Connection::Select_Resolution() {
    Cam_Processor* camera = Slot();
    if (!camera_open_ || !format_ready_ || camera == nullptr || worker_) return;
    resolution_ready_ = false;
    Update_Connect();

    const int sel = resolution_choice_->GetSelection();
    if (sel < 0) return;
    const int count = camera->Get_Resolution_Count();
    try {
        uint16_t width = 0;
        uint16_t height = 0;
        // With 4 resolutions, rows 0 to 3 are sizes reported by the camera and row 4 is the custom
        // entry, whose size comes from the setup's own function.
        if (sel < count) {
            camera->Get_Resolution(width, height, sel);
        } else {
            const bool chosen = setup_.custom_resolution &&
                                setup_.custom_resolution(this, "Custom Resolution", *camera,
                                                         width, height);
            // A missing function and a refusal are treated alike: the selection is cleared, and
            // the user must pick a resolution again before Connect is enabled.
            if (!chosen) {
                resolution_choice_->SetSelection(wxNOT_FOUND);
                return;
            }
        }
        // The size is set before the frame rates are asked for, so that the answer belongs to the
        // chosen size.
        camera->Set_Frame_Size(width, height, 1);
        const uint16_t rate = static_cast<uint16_t>(camera->Query_Frame_Rates());
        const int mode = camera->Get_Camera_Mode();
        // Two values are markers and not rates: 65535 reads "Undefined", or "N/A fps" in modes 3
        // and 4, and 9999 reads "Unknown fps". Mode 4 shows "N/A fps" whatever the rate, and a
        // plain 30 in another mode gives "30 fps".
        std::string rate_text;
        if (rate == 65535)
            rate_text = (mode == 3 || mode == 4) ? "N/A fps" : "Undefined";
        else if (mode == 4)
            rate_text = "N/A fps";
        else if (rate == 9999)
            rate_text = "Unknown fps";
        else
            rate_text = std::to_string(rate) + " fps";
        Set_Status_Text("Camera : " + To_Wide(camera->Get_Camera_Name()), 0, true);
        Set_Status_Text("Stream : " + To_Wide(camera->Get_Format_Name(selected_format_)), 1,
                        false);
        Set_Status_Text("FPS    : " + rate_text, 2, false);
    } catch (const std::exception& e) {
        Show_Connection_Error(e.what(), "Unable to initialise selected camera.");
        resolution_choice_->SetSelection(wxNOT_FOUND);
        return;
    }
    // For a custom size this is the position after the last listed resolution. Confirm passes the
    // number on to the camera unchanged.
    selected_resolution_ = static_cast<uint16_t>(sel);
    resolution_ready_ = true;
    Update_Connect();
}

// ---- Ending the dialog.

void UI__Camera_Connection::Confirm() {
    // Checked again although the button is normally grey in this state, because the code below
    // uses the slot without another test.
    if (!Connect_Ready()) {
        Log_Line("[CONNECT] Connect refused: no opened camera with a format and resolution", 35);
        Update_Connect();
        return;
    }
    Cam_Processor* camera = Slot();
    camera->Set_Resolution_Index(selected_resolution_);
    // Read now but handed to the caller only at the end, so a refused or failed confirmation
    // leaves the caller's delay alone. An empty field gives 0, which means no delay.
    const int delay = Leading_Number(delay_field_->GetValue());
    // Taken from the camera that really opened, not from the current selection in the list.
    const int library = open_camera_.library;

    switch (library) {
        case 0:
        case 1:
        case 2:
            // Tests only the first three characters of the name; a shorter or empty name simply
            // does not match and gets the general notice.
            if (camera->Get_Camera_Name().compare(0, 3, "DFx") == 0) {
                Show_Notice(Show_Again_Dfk, "Notice",
                    "You are connecting to a Imaging Source DFK camera.\n\nIf this camera is "
                    "connected to a USB3 port then YUYV will not work correctly.\n\nSome modern "
                    "laptop computers only have a xHCI USB controller. These computers present a "
                    "problem for this camera even if it is plugged into a USB2 port.\n\nIt is "
                    "recommended that you only use to the camera's bayer mode. For more "
                    "information, please see the Korvinex website.");
            } else {
                Show_Notice(Show_Again_Uvc_Monitor, "Notice",
                    "Due to problems with some UVC drivers, the connection monitor does not always "
                    "work correctly.\n\nIf the camera becomes disconnected and the connection "
                    "monitor attempts to reinitialise the camera, Korvinex could lockup or fail "
                    "to reinitialise the camera.\n\nThis problem only exists on entry level "
                    "webcams. You can disable the connection monitor from the 'Options' "
                    "drop-down menus");
            }
            break;
        case 4: {
            const auto& is_usb3 = setup_.libraries[library].is_usb3;
            // Same rule as in Finish_Connect: without a USB check the camera is taken for USB 2
            // and the notice is offered.
            if (!(is_usb3 && is_usb3(*camera))) {
                Show_Notice(Show_Again_Zwo_Usb2, "Notice",
                            wxString("You are connecting to a ZWO USB2 camera.\n\n") + Usb_Text +
                                "\n\nPlease see the Korvinex website for more information about "
                                "using USB2 ZWO cameras.");
            }
            break;
        }
        case 5:
            Show_Notice(Show_Again_Qhy, "Notice",
                        wxString("You are connecting to a QHY camera.\n\n") + Usb_Text);
            break;
        case 8: {
            // Without this function in the setup the camera is connected with no further question.
            if (!setup_.dslr_output_formats) break;
            int result = 0;
            try {
                // The function receives the slot itself and may change what is in it. Format row 1
                // is passed as "JPEG" and any other row as "RAW".
                result = setup_.dslr_output_formats(this, processor_slot_,
                                                    selected_format_ == 1 ? "JPEG" : "RAW");
            } catch (const std::exception& e) {
                wxMessageBox(To_Wide(std::string("Camera Connection Error.\n\n") + e.what()),
                             "Error", wxOK | wxICON_WARNING, this);
                return;
            }
            // A result of 1 returns to the dialog, which stays open with the camera and the
            // choices still in place.
            if (result == 1) return;
            // Read again because the call may have replaced or emptied the slot; the earlier
            // pointer must not be used after it.
            camera = Slot();
            if (camera == nullptr) return;
            break;
        }
        default:
            break;
    }

    try {
        // The last step that can refuse. The caller's monitor switch and startup delay are written
        // only after it, so on an error the dialog stays open and both keep their old values.
        camera->Check_Size_Change();
    } catch (const std::exception& e) {
        Show_Connection_Error(e.what(), "Unable to initialise selected camera.");
        return;
    }
    *monitor_switch_ = monitor_check_->GetValue();
    *startup_delay_ = delay;
    // The result 0 tells the caller that the slot holds an opened camera with its format and
    // resolution set.
    End_Dialog(0);
}

// Ends the dialog at once when no camera is opening. Otherwise it only notes the wish to close and
// returns, and On_Connect_Timer ends the dialog when the worker is done or the deadline passes.
void UI__Camera_Connection::Cancel() {
    if (ended_) return;
    if (worker_) {
        // Wait, within a limit, for the camera that is opening; the timer
        // finishes the cancel.
        if (!close_pending_) {
            // Done on the first request only, so pressing again or closing the window does not
            // push the deadline further away.
            close_pending_ = true;
            close_deadline_ = std::chrono::steady_clock::now() + setup_.close_wait;
            // Keeps the worker from making another attempt, so at most the attempt now running has
            // to be waited for.
            worker_->Cancel();
            Set_Choosing_Enabled(false);
            cancel_button_->Disable();
            Log_Line("[CONNECT] Waiting for the camera being opened before closing", 37);
        }
        return;
    }
    Finish_Cancel();
}

void UI__Camera_Connection::Finish_Cancel() {
    // Deletes the camera before the dialog ends, so a caller that gets the result 1 finds the slot
    // empty.
    processor_slot_->reset();
    Forget_Open_Camera();
    Log_Line("[CONNECT] UI Cancelled, all objects destroyed", 34);
    End_Dialog(1);
}

void UI__Camera_Connection::End_Dialog(int result) {
    // Several paths lead here, and the flag lets only the first one through. The handlers test it
    // too, because events may still arrive before the window is really deleted.
    if (ended_) return;
    ended_ = true;
    connect_timer_.Stop();
    connect_button_->Disable();
    // EndModal is valid only while ShowModal is running; a dialog shown without it leaves the
    // result in its return code.
    if (IsModal())
        EndModal(result);
    else
        SetReturnCode(result);
    // wxWidgets deletes the dialog later, when pending events have been handled, so the calling
    // functions can still return through it. The dialog must therefore be made with new, and the
    // caller must not delete it.
    Destroy();
}

// ---- Messages.

void UI__Camera_Connection::Show_Connection_Error(const std::string& reason,
                                                  const std::string& headline) {
    std::string text = headline;
    // In DSLR mode the reason follows the headline directly; for other cameras, or with an empty
    // slot, the advice to check the connection and restart comes between them.
    if (Slot() != nullptr && Slot()->Get_Camera_Mode() == Korvinex::Camera_Mode_Dslr)
        text += "\n\n" + reason;
    else
        text += "\n\nPlease check the camera connection and then restart the software. The "
                "specific error message is detailed below.\n\n" +
                reason;
    wxMessageBox(To_Wide(text), "Connection Error", wxOK | wxICON_ERROR, this);
}

void UI__Camera_Connection::Show_Notice(Show_Again_Notice notice, const wxString& caption,
                                        const wxString& text) {
    Show_Notice_Once(this, notice, caption, text, YQ_MB_Notice_Dont_Show);
}

int UI__Camera_Connection::Ask_Atik_Colour() {
    // Automatic detection is the starting value and stays the answer unless the box writes another
    // one.
    int answer = YQ_Colour_Auto;
    YQ_MessageBox box(this);
    box.Ask_Colour_Mode(
        "Information",
        "It is not always possible to accurately determine if some Atik cameras have a colour "
        "sensor.\n\nPlease specify sensor type by clicking the appropriate button below. 'AUTO' "
        "will attempt to interrogate the camera for the correct mode and should work in most "
        "cases.\n\nNOTE: An incorrect answer could cause Korvinex to malfunction.",
        &answer);
    Log_Line_Value("[CONNECT] Atik colour mode is ", answer, 37);
    return answer;
}

// ---- Handlers.

void UI__Camera_Connection::On_Close(wxCloseEvent& event) {
    // A close that cannot be refused leaves no time for the timer to finish the cancel, so the
    // dialog ends now. Any other close goes through Cancel, and the window stays until the worker
    // is done or given up.
    if (worker_ && !event.CanVeto()) {
        // Forced: the destructor waits for the worker or gives it up.
        processor_slot_->reset();
        End_Dialog(1);
        return;
    }
    Cancel();
}

void UI__Camera_Connection::On_Cancel(wxCommandEvent&) { Cancel(); }

void UI__Camera_Connection::On_Confirm(wxCommandEvent&) { Confirm(); }

void UI__Camera_Connection::On_Monitor_Check(wxCommandEvent&) {
    // Asks only when the box is being ticked and there is advice to give. A refusal clears the box
    // again, and as SetValue sends no event this handler is not called a second time.
    if (monitor_check_->GetValue() && *advice_kind_ != 0) {
        if (!Connection_Monitor_Advice(*advice_kind_)) monitor_check_->SetValue(false);
    }
}

void UI__Camera_Connection::On_Camera_Dropdown(wxCommandEvent&) {
    // The listing would replace processors and clear the lists, so it must not run while a worker
    // is opening a camera or after the dialog has ended.
    if (worker_ || ended_) return;
    try {
        Enumerate_Cameras();
    } catch (...) {
        // Exceptions of any type stop here, so that none leaves the handler and reaches the
        // application's event loop.
        wxMessageBox("Uncaught Exception while discovering cameras.\n\nPlease contact the software "
                     "developer",
                     "Error", wxOK | wxICON_WARNING, this);
    }
}

void UI__Camera_Connection::On_Camera_Choice(wxCommandEvent&) {
    if (no_cameras_ || worker_ || ended_) return;
    try {
        Select_Camera();
    } catch (...) {
        wxMessageBox("Uncaught Exception while running camera select.\n\nPlease contact the "
                     "software developer",
                     "Error", wxOK | wxICON_WARNING, this);
    }
}

void UI__Camera_Connection::On_Format_Choice(wxCommandEvent&) {
    // A running worker is not tested here because Select_Format does that itself before it touches
    // the camera.
    if (ended_) return;
    try {
        Select_Format();
    } catch (...) {
        wxMessageBox("Uncaught Exception while running camera format select.\n\nPlease contact "
                     "the software developer",
                     "Error", wxOK | wxICON_WARNING, this);
    }
}

void UI__Camera_Connection::On_Resolution_Choice(wxCommandEvent&) {
    if (ended_) return;
    try {
        Select_Resolution();
    } catch (...) {
        wxMessageBox("Uncaught Exception while running resolution select.\n\nPlease contact the "
                     "software developer",
                     "Error", wxOK | wxICON_WARNING, this);
    }
}

void UI__Camera_Connection::On_Libuvc_Check(wxCommandEvent&) {
    if (worker_ || ended_) return;
    // The box decides whether library 1 is counted, so a change needs a complete new listing. An
    // opened camera is released by it and has to be chosen again.
    Enumerate_Cameras();
}
