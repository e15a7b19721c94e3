/*
 * Lets the user switch the live histogram on and off and pick its channel, scale and style, with
 * one engine and one thread for each time it is on. Start_Engine makes the engine, hands it the
 * current choices, starts the thread and waits a limited time for its report; Stop_Engine stops,
 * joins and deletes in that order. A new channel or scale restarts the engine, while style and
 * width go to the running one. The selections are kept in members because each start refills the
 * choice controls. Set_Camera must have supplied a video engine, or a start does nothing.
 */
#include "display/histogram_panel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/glcanvas.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>

#include "capture/cam_processor.h"
#include "capture/capture_state.h"
#include "capture/video_engine.h"
#include "core/log.h"
#include "core/notify.h"
#include "core/paths.h"
#include "display/histogram_engine.h"
#include "display/native_window.h"

namespace {

constexpr int Plot_Area_Height = 130;
// Counted from the last size event, since each one starts the timer again.
constexpr int Resize_Delay_Ms = 100;
// A panel 800 pixels wide asks the running engine for 500.
constexpr int Largest_Resize_Width = 500;
// How long the start waits for the engine's thread to report.
constexpr auto Start_Wait_Limit = std::chrono::seconds(10);

const char* const Not_Connected_Text = ">>> Not Connected <<<";
const char* const Calibration_Note =
    "Calibration corrected histogram.\n\nNOTE: This option is disabled because calibration is not "
    "active. In order to use this option you need to apply either a dark or a flat calibration "
    "frame and use the 'Display Calibration' function.";
const char* const Start_Failure_Text =
    "Unable to start the histogram, this functionality will be disabled.\n\n";

// Keeps the engine's style code and the button's label together, so the two cannot disagree.
struct Style_Name {
    int code;
    const char* name;
};

// The draw style of the style counter: single-channel histograms know Fill
// and Outline; the three-colour one also Mix and Blend.
Style_Name Draw_Style(int counter, bool single) {
    // The same counter reads differently for one colour and for three: 2 is Fill here but Blend
    // below.
    if (single) return counter != 0 ? Style_Name{Korvinex::Histogram_Style_Fill, "Fill"}
                                    : Style_Name{Korvinex::Histogram_Style_Outline, "Outline"};
    switch (counter) {
        case 0: return {Korvinex::Histogram_Style_Outline, "Outline"};
        case 1: return {Korvinex::Histogram_Style_Mix, "Mix"};
        case 2: return {Korvinex::Histogram_Style_Blend, "Blend"};
        // Reached with 3, as the style button wraps the counter at 4.
        default: return {Korvinex::Histogram_Style_Fill, "Fill"};
    }
}

// The engine's channel for the channel choice's entry.
int Channel_Code(int channels, int selection) {
    // A single channel has one entry in the list, so the selection is not consulted.
    if (channels == 1) return Korvinex::Histogram_Channel_Grey;
    // The cases follow the order in which Update_Choices appends the entries; changing one means
    // changing the other.
    switch (selection) {
        case 0: return Korvinex::Histogram_Channel_Rgb;
        case 1: return Korvinex::Histogram_Channel_Luminance;
        case 2: return Korvinex::Histogram_Channel_Rgb_Average;
        case 3: return Korvinex::Histogram_Channel_Red;
        case 4: return Korvinex::Histogram_Channel_Green;
        default: return Korvinex::Histogram_Channel_Blue;
    }
}

// The event is not skipped, so handling ends here and the control's own wheel response does not
// run.
void Ignore_Wheel(wxMouseEvent&) {}

// Rethrowing is how the text is got out of a stored exception, and it copes with types not derived
// from std::exception. The pointer must not be null.
std::string Exception_Text(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

// The two EVT_COMMAND entries receive what the engine's thread posts: text events with the
// notification number in place of a control's id.
wxBEGIN_EVENT_TABLE(Korvinex_Histogram, wxPanel)
    EVT_CHOICE(Korvinex_Histogram::Id_Channel_Choice, Korvinex_Histogram::On_Channel_Choice)
    EVT_CHOICE(Korvinex_Histogram::Id_Mode_Choice, Korvinex_Histogram::On_Mode_Choice)
    EVT_CHECKBOX(Korvinex_Histogram::Id_Active_Check, Korvinex_Histogram::On_Active_Check)
    EVT_CHECKBOX(Korvinex_Histogram::Id_Calibration_Check, Korvinex_Histogram::On_Calibration_Check)
    EVT_BUTTON(Korvinex_Histogram::Id_Style_Button, Korvinex_Histogram::On_Style_Button)
    EVT_TIMER(Korvinex_Histogram::Id_Resize_Timer, Korvinex_Histogram::On_Resize_Timer)
    EVT_SIZE(Korvinex_Histogram::On_Size)
    EVT_COMMAND(Korvinex::Event_Histogram_Failed, wxEVT_TEXT, Korvinex_Histogram::On_Thread_Error)
    EVT_COMMAND(Korvinex::Event_Histogram_Not_Saved, wxEVT_TEXT, Korvinex_Histogram::On_Save_Error)
wxEND_EVENT_TABLE()

Korvinex_Histogram::Korvinex_Histogram(wxWindow* parent, Capture_State* state,
                                       Capture_Settings* settings,
                                       std::atomic<int32_t>* preview_mode, uint8_t* shared_flag)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              "panel"),
      resize_timer_(this, Id_Resize_Timer),
      state_(state),
      settings_(settings),
      preview_mode_(preview_mode),
      shared_flag_(shared_flag) {
    // The fonts come first because Build_Layout gives them to the controls, and Update_Choices
    // needs those controls to exist.
    Set_App_Font(small_font_, 8, Font_Family_Default, false);
    Set_App_Font(normal_font_, 9, Font_Family_Default, false);
    Build_Layout();
    Update_Choices(colour_kind_);
    // Stands for Blend in the three-colour list, matching the label the style button is created
    // with.
    style_counter_ = 2;
}

// The engine holds a pointer to this panel and to its SDL window slot, so the thread has to be
// joined before the members go. A std::thread destroyed while joinable would end the program.
Korvinex_Histogram::~Korvinex_Histogram() {
    Stop_Engine();
    resize_timer_.Stop();
}

// ---- Layout.

void Korvinex_Histogram::Build_Layout() {
    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* inner = new wxBoxSizer(wxVERTICAL);
    inner->Add(Build_Options(), 0, wxEXPAND | wxBOTTOM, 3);
    // Given the sizer instead of returning a window, because the OpenGL form adds two: the canvas
    // and the message panel.
    Build_Plot_Area(inner);
    inner->Add(Build_Choices(), 0, wxEXPAND | wxTOP, 3);
    outer->Add(inner, 0, wxEXPAND | wxALL, 3);
    SetSizer(outer);
}

wxSizer* Korvinex_Histogram::Build_Options() {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    active_check_ = new wxCheckBox(this, Id_Active_Check, "Active", wxDefaultPosition,
                                   wxDefaultSize, 0, wxDefaultValidator, "check");
    calibration_check_ = new wxCheckBox(this, Id_Calibration_Check, "Calibration Corrected",
                                        wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                        "check");
    style_button_ = new wxButton(this, Id_Style_Button, "Blend", wxDefaultPosition, wxDefaultSize,
                                 0, wxDefaultValidator, "button");
    style_button_->SetMaxSize(wxSize(-1, 25));
    // The casts give the braced list one common element type, which the loop needs.
    for (wxWindow* control : {static_cast<wxWindow*>(active_check_),
                              static_cast<wxWindow*>(calibration_check_),
                              static_cast<wxWindow*>(style_button_)})
        control->SetFont(small_font_);
    row->Add(active_check_, 0, wxRIGHT | wxTOP, 2);
    row->Add(calibration_check_, 0, wxLEFT | wxTOP, 2);
    row->AddStretchSpacer(1);
    row->Add(style_button_, 0, wxALL, 0);
    return row;
}

void Korvinex_Histogram::Build_Plot_Area(wxSizer* sizer) {
    // Centres a text in its panel: equal stretch above and below, and centre alignment across.
    const auto centred = [this](wxPanel* panel, wxStaticText* text) {
        auto* centre = new wxBoxSizer(wxVERTICAL);
        centre->AddStretchSpacer(1);
        centre->Add(text, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 0);
        centre->AddStretchSpacer(1);
        panel->SetSizer(centre);
        text->SetFont(normal_font_);
    };
    // Decided once, when the panel is built. From then on a non-null gl_canvas_ tells the other
    // methods that the OpenGL form is in use.
    if (preview_mode_ == nullptr || preview_mode_->load() != 0) {
        not_connected_panel_ =
            new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
        not_connected_panel_->SetMinSize(wxSize(-1, Plot_Area_Height));
        centred(not_connected_panel_, new wxStaticText(not_connected_panel_, wxID_ANY, Not_Connected_Text));
        // A list of attributes ended by 0. Double buffering is required because the engine draws
        // to the back buffer and swaps.
        const int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};
        gl_canvas_ = new wxGLCanvas(this, wxID_ANY, attributes, wxDefaultPosition, wxDefaultSize,
                                    wxFULL_REPAINT_ON_RESIZE, "GLCanvas");
        gl_canvas_->SetMinSize(wxSize(-1, Plot_Area_Height));
        // Canvas and message panel share one place in the layout: one of the two is hidden, and a
        // hidden window takes no room in the sizer.
        gl_canvas_->Hide();
        sizer->Add(gl_canvas_, 1, wxEXPAND | wxALL, 0);
        sizer->Add(not_connected_panel_, 1, wxEXPAND | wxALL, 0);
        return;
    }
    plot_panel_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    plot_panel_->SetMinSize(wxSize(-1, Plot_Area_Height));
    status_text_ = new wxStaticText(plot_panel_, wxID_ANY, Not_Connected_Text);
    centred(plot_panel_, status_text_);
    sizer->Add(plot_panel_, 1, wxEXPAND | wxALL, 0);
}

wxSizer* Korvinex_Histogram::Build_Choices() {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Both choices are created empty; Update_Choices fills them here at construction and again at
    // each start.
    channel_choice_ = new wxChoice(this, Id_Channel_Choice, wxDefaultPosition, wxDefaultSize, 0,
                                   nullptr, 0, wxDefaultValidator, "choice");
    mode_choice_ = new wxChoice(this, Id_Mode_Choice, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                0, wxDefaultValidator, "choice");
    for (wxChoice* choice : {channel_choice_, mode_choice_}) {
        choice->SetMinSize(wxSize(-1, Standard_Row_Height()));
        choice->SetMaxSize(wxSize(-1, Standard_Row_Height()));
        choice->SetFont(small_font_);
        // The wheel never changes a choice.
        choice->Bind(wxEVT_MOUSEWHEEL, &Ignore_Wheel);
    }
    auto* channel_label = new wxStaticText(this, wxID_ANY, "Channel:");
    auto* mode_label = new wxStaticText(this, wxID_ANY, "Mode:");
    row->Add(channel_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    row->Add(channel_choice_, 1, wxRIGHT, 5);
    row->Add(mode_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    row->Add(mode_choice_, 1, wxALL, 0);
    return row;
}

void Korvinex_Histogram::Update_Choices(uint16_t kind) {
    // Clearing also loses the selections, which are put back from the members at the end.
    channel_choice_->Clear();
    mode_choice_->Clear();
    // The kind is tested before the channel count, so a stream that is single-channel by choice
    // gets a tooltip with the reason.
    if (kind == Frames_Not_Debayered) {
        channel_choice_->Append("UDB");
        channel_choice_->SetToolTip(
            "Single channel showed because the output stream is not being debayered.\n\nChange "
            "the debayering options if you want to see multiple channels.");
    } else if (kind == Frames_In_Greyscale) {
        channel_choice_->Append("Grey");
        channel_choice_->SetToolTip(
            "Single channel showed because the output stream is being mapped to greyscale.");
    } else if (channels_ == 1) {
        channel_choice_->Append("GREY");
        channel_choice_->UnsetToolTip();
    } else {
        // The position in this list is what Channel_Code translates, and entry 0 is the one drawn
        // in three colours.
        for (const char* item : {"RGB", "Luminance", "RGB AVG", "R", "G", "B"}) channel_choice_->Append(item);
        channel_choice_->UnsetToolTip();
    }
    // Start_Engine takes entry 1 as linear and anything else as logarithmic, so the order matters.
    mode_choice_->Append("Logarithmic");
    mode_choice_->Append("Linear");
    active_check_->SetValue(true);
    // Locks the controls, the Active box included, until Start_Engine finishes and enables them.
    Enable_Controls(false, false);
    calibration_note_ = Calibration_Note;
    // Has to follow Enable_Controls, which switches this box on when the calibration mode is above
    // 9.
    calibration_check_->Enable(false);
    calibration_check_->SetToolTip(calibration_note_);
    const int count = static_cast<int>(channel_choice_->GetCount());
    // A list with one entry selects 0, but channel_selection_ is left alone: entry 4 chosen in
    // colour returns when colour does.
    channel_choice_->SetSelection(count <= 1 ? 0 : std::clamp(channel_selection_, 0, count - 1));
    mode_choice_->SetSelection(std::clamp(mode_selection_, 0, 1));
}

void Korvinex_Histogram::Enable_Controls(bool rows, bool active) {
    channel_choice_->Enable(rows);
    mode_choice_->Enable(rows);
    style_button_->Enable(rows);
    active_check_->Enable(active);
    // This box follows the calibration mode and neither parameter, so a caller that wants it off
    // must do so afterwards.
    calibration_check_->Enable(state_->realtime_calibration.load() > 9);
}

wxWindow* Korvinex_Histogram::Plot_Window() const {
    return gl_canvas_ != nullptr ? static_cast<wxWindow*>(gl_canvas_) : plot_panel_;
}

// ---- The main window's calls.

void Korvinex_Histogram::Set_Camera(Korvinex::Video_Engine* engine, Korvinex::Cam_Processor* processor) {
    // Only stored; a running engine keeps its source until the next start.
    video_engine_ = engine;
    processor_ = processor;
    // Without a processor the last known frame size is kept.
    if (processor == nullptr) return;
    uint16_t width = 0;
    uint16_t height = 0;
    processor->Get_Frame_Size(width, height);
    frame_width_ = width;
    frame_height_ = height;
}

// An unknown kind changes nothing. A known one shows at the next start, when Update_Choices gets
// it and the channel count is asked from the video engine again.
void Korvinex_Histogram::Set_Colour_Mode(uint16_t kind) {
    switch (kind) {
        case Colour_Frames: channels_ = 3; break;
        case Frames_Not_Debayered:
        case Frames_In_Greyscale: channels_ = 1; break;
        default: Log_Line("[HISTOGRAM_UI] Set histogram error", 31); return;
    }
    colour_kind_ = kind;
}

// Unlike the panel's own controls, this lets a failed start's exception through to the caller.
void Korvinex_Histogram::Restart() {
    Stop_Engine();
    Start_Engine();
}

void Korvinex_Histogram::Stop() { Stop_Engine(); }

void Korvinex_Histogram::Update_Calibration_Option() {
    // While stopped the box stays as it was left.
    if (!running_.load()) return;
    // Three groups of modes: 7 to 9 force the box on, 6 forces it off, and 10 to 12 leave it to
    // the user. Other values change nothing.
    const int mode = state_->realtime_calibration.load();
    if (mode >= 7 && mode <= 9) {
        calibration_check_->Enable(false);
        calibration_check_->SetValue(true);
        calibration_check_->SetToolTip(
            "Calibration Corrected Histogram.\n\nThis option is automatically activated when using "
            "full calibration.");
    } else if (mode == 6) {
        calibration_check_->Enable(false);
        calibration_check_->SetValue(false);
        calibration_check_->SetToolTip(calibration_note_);
    } else if (mode >= 10 && mode <= 12) {
        calibration_check_->Enable(true);
        // Setting the value from code sends no checkbox event, so On_Calibration_Check does not
        // run and the shared setting stays as it is.
        calibration_check_->SetValue(state_->show_calibration.load());
        calibration_check_->SetToolTip(
            "Calibration Corrected Histogram.\n\nUse this option to enable or disable the "
            "calibration corrected histogram.");
    }
}

// Touches the box alone. SetValue sends no event, so the engine is neither stopped nor reported as
// toggled.
void Korvinex_Histogram::Reset_Active_Check() {
    active_check_->Enable(false);
    active_check_->SetValue(false);
}

// ---- Start and stop.

void Korvinex_Histogram::Start_Engine() {
    // Returns quietly and leaves the panel stopped: having no camera is not treated as an error.
    if (video_engine_ == nullptr) return;
    try {
        if (!engine_) {
            const int width = GetSize().GetWidth();
            if (gl_canvas_ != nullptr) {
                not_connected_panel_->Hide();
                // Shown and laid out before the engine is made, so that the native window can
                // exist when the thread binds to it.
                gl_canvas_->Show();
                Layout();
                // The engine's thread binds its context to the canvas's
                // window, which a hidden section has not made yet.
                Korvinex::Realise_Native_Window(gl_canvas_);
                engine_ = std::make_unique<Korvinex::Histogram_Engine>(this, gl_canvas_, state_, settings_,
                                                                       preview_mode_, width);
            } else {
                plot_panel_->Show();
                Layout();
                // The slot belongs to the panel, so the SDL window made by the first engine is
                // there for the later ones.
                engine_ = std::make_unique<Korvinex::Histogram_Engine>(
                    this, Korvinex::Native_Window_Id(plot_panel_), state_, settings_, preview_mode_,
                    &sdl_window_, width);
            }
        }
        // Must come before Update_Choices and Channel_Code, which both depend on the channel
        // count.
        channels_ = video_engine_->Get_Histogram_Channels();
        running_.exchange(true);
        Update_Choices(colour_kind_);

        // Read from the control after it has been refilled, so the code fits the list now shown.
        engine_->Set_Channel(Channel_Code(channels_, channel_choice_->GetSelection()));
        engine_->Set_Mode(mode_choice_->GetSelection() == 1 ? Korvinex::Histogram_Mode_Linear
                                                            : Korvinex::Histogram_Mode_Logarithmic);
        Apply_Draw_Style();
        // The last step before the thread starts, as the engine sizes its buffer from these
        // values. Without a processor the frames are taken as 8-bit with an 8-bit ADC.
        engine_->Setup(video_engine_, static_cast<uint16_t>(frame_width_),
                       static_cast<uint16_t>(frame_height_), channels_,
                       processor_ != nullptr ? processor_->Get_Adc_Bits() : 8,
                       processor_ != nullptr && processor_->Is_16_Bit_Format());

        // The thread gets the bare pointer and never touches the panel's engine_ member. The
        // pointer stays good because Stop_Engine joins before it deletes the engine.
        Korvinex::Histogram_Engine* engine = engine_.get();
        // An earlier thread must have been joined by now: replacing a std::thread that is still
        // joinable ends the program.
        thread_ = std::make_unique<std::thread>([engine] { engine->Run(); });
    } catch (...) {
        // Nothing runs: the panel stays stopped and the caller is told.
        const std::exception_ptr error = std::current_exception();
        engine_.reset();
        running_.exchange(false);
        // Leaves only the Active box usable, so the user can try again.
        Enable_Controls(false, true);
        std::rethrow_exception(error);
    }
    if (shared_flag_ != nullptr) *shared_flag_ = 0;

    // The steady clock keeps the limit right if the system time is changed. The interface thread
    // is blocked meanwhile, which is why the wait is bounded.
    const auto limit = std::chrono::steady_clock::now() + Start_Wait_Limit;
    while (!engine_->Started()) {
        Log_Line("[HISTOGRAM_UI] Waiting for histogram to start", 37);
        // Only the waiting ends here. The engine's notification is handled later by
        // On_Thread_Error, which does the clearing up and tells the user.
        if (engine_->Failed()) {
            Log_Line("[HISTOGRAM_UI] Histogram Error, terminating", 37);
            break;
        }
        if (std::chrono::steady_clock::now() > limit) {
            // The engine reports a failure by its notification if it has one.
            Log_Line("[HISTOGRAM_UI] The histogram is slow to start, not waiting any longer", 31);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (status_text_ != nullptr) status_text_->Hide();
    Enable_Controls(true, true);
    Layout();
}

void Korvinex_Histogram::Stop_Engine() {
    // Makes repeated calls harmless: handlers, Restart and the destructor can call this without
    // knowing whether the histogram is on.
    if (!running_.load()) return;
    // Stopped first, so no pending resize is left for an engine about to go.
    resize_timer_.Stop();
    if (engine_) engine_->Stop_Loop();
    // Waits for the turn in progress. The engine must not be deleted earlier, since the thread is
    // still running its code.
    if (thread_ && thread_->joinable()) thread_->join();
    // The windows are changed only now that nothing draws into them any more.
    if (gl_canvas_ != nullptr) {
        not_connected_panel_->Show();
        gl_canvas_->Hide();
    } else {
        plot_panel_->Hide();
    }
    Layout();
    thread_.reset();
    engine_.reset();
    Enable_Controls(false, true);
    running_.exchange(false);
    Log_Line("[HISTOGRAM_UI] Ended", 34);
}

// For starts from the panel's own event handlers, which have no caller to pass an exception to:
// the failure becomes a log line, an unticked box and a message.
void Korvinex_Histogram::Start_From_Control() {
    try {
        Start_Engine();
    } catch (...) {
        const std::string text = Exception_Text(std::current_exception());
        Log_Line("[HISTOGRAM_UI] Unable to start the histogram: " + text, 31);
        active_check_->SetValue(false);
        wxMessageBox(Start_Failure_Text + wxString::FromUTF8(text), "Histogram Error",
                     wxOK | wxICON_ERROR, this);
    }
}

// Reports that the histogram went on or off, by the user's click or by a failure, as a checkbox
// event with an id of its own.
void Korvinex_Histogram::Post_Toggled() {
    Kvx_SendEvent_Type(Event_Target(this), wxEVT_CHECKBOX, Id_Toggled);
}

// ---- The panel's controls.

void Korvinex_Histogram::On_Channel_Choice(wxCommandEvent&) {
    // Saved before the restart, because Update_Choices clears the control and selects from this
    // member.
    channel_selection_ = channel_choice_->GetSelection();
    // Marks a frame as new so that the calibrated path, which waits for a mark, has something to
    // count.
    state_->new_frame.exchange(true);
    Stop_Engine();
    Start_From_Control();
}

void Korvinex_Histogram::On_Mode_Choice(wxCommandEvent&) {
    mode_selection_ = mode_choice_->GetSelection();
    state_->new_frame.exchange(true);
    // A full restart, as for the channel; the engine gets the new scale before its thread begins.
    Stop_Engine();
    Start_From_Control();
}

void Korvinex_Histogram::On_Active_Check(wxCommandEvent&) {
    if (active_check_->GetValue()) {
        if (wxWindow* plot = Plot_Window()) plot->Show();
        Start_From_Control();
        Enable_Controls(true, true);
        // Set after the start, so a calibrated histogram is filled without waiting for the next
        // mark.
        state_->new_frame.exchange(true);
    } else {
        if (wxWindow* plot = Plot_Window()) plot->Hide();
        Stop_Engine();
        Enable_Controls(false, true);
        // Enable_Controls may just have enabled this box because calibration is active; with the
        // histogram off it has to stay unavailable.
        calibration_check_->Enable(false);
    }
    Post_Toggled();
}

// No restart is needed: the engine reads show_calibration on each turn, and the mark makes it
// count a corrected frame straight away.
void Korvinex_Histogram::On_Calibration_Check(wxCommandEvent&) {
    state_->show_calibration.exchange(calibration_check_->GetValue());
    state_->new_frame.exchange(true);
}

void Korvinex_Histogram::On_Style_Button(wxCommandEvent&) {
    ++style_counter_;
    // Four styles only for the three-colour entry, which is entry 0 of the long list; otherwise
    // two. Starting from 2, three colours go to Fill and then Outline, while a single channel
    // wraps to Outline at once and then alternates with Fill.
    const int limit =
        channel_choice_->GetCount() <= 2 || channel_choice_->GetSelection() != 0 ? 2 : 4;
    if (style_counter_ >= limit) style_counter_ = 0;
    Apply_Draw_Style();
}

void Korvinex_Histogram::Apply_Draw_Style() {
    // The same distinction the limit above makes: one colour is drawn unless the first entry is
    // chosen and the frames have several channels.
    const bool single = channel_choice_->GetSelection() != 0 || channels_ == 1;
    const Style_Name style = Draw_Style(style_counter_, single);
    style_button_->SetLabel(style.name);
    // Without an engine only the label changes; the next start passes the style on.
    if (engine_) engine_->Set_Style(style.code);
}

// ---- Size.

void Korvinex_Histogram::On_Size(wxSizeEvent&) {
    if (running_.load()) {
        // A burst of size events reaches the engine once, after the last.
        resize_timer_.Start(Resize_Delay_Ms);
        return;
    }
    Layout();
}

void Korvinex_Histogram::On_Resize_Timer(wxTimerEvent&) {
    if (engine_) {
        // The timer repeats by default, so it is stopped here to make this a single resize.
        resize_timer_.Stop();
        engine_->Set_Width(std::min(GetSize().GetWidth(), Largest_Resize_Width));
        Layout();
    }
    // Also covers a timer that fires after the engine has gone.
    resize_timer_.Stop();
}

// ---- The engine's notifications.

void Korvinex_Histogram::On_Thread_Error(wxCommandEvent& event) {
    Log_Line("[HISTOGRAM_UI] Thread Error, killing histogram engine", 31);
    // Comes before the message box, which runs an event loop of its own: by the time the user
    // reads it, the thread is joined and the panel is stopped.
    Stop_Engine();
    wxMessageBox("The histogram engine has encountered a critical error and has been disabled.\n\n" +
                     event.GetString() +
                     "\n\nPlease try restarting the software or operate without a histogram.",
                 "Histogram Error", wxOK | wxICON_ERROR, this);
    // Done from code and so without a checkbox event; the listeners are told by Post_Toggled
    // instead.
    active_check_->SetValue(false);
    Post_Toggled();
}

// Nothing is stopped here: the engine has already gone on after the failed save, and only the user
// needs to know.
void Korvinex_Histogram::On_Save_Error(wxCommandEvent& event) {
    wxMessageBox("Unable to save the histogram data, the exact error is detailed below.\n\n" +
                     event.GetString(),
                 "Histogram Error", wxOK | wxICON_ERROR, this);
}
