/*
 * Builds the main window from the outside in: nested splitters and their panels first, then the
 * preview canvas, the control sections, the menu and status bars and the observatory panels.
 * Build_Main_UI sets the order, which matters: Build_Log_Panel creates the columns and the preview
 * area that later steps fill, and Start_Size measures the finished rows. The preview mode is read
 * once to choose between an SDL and an OpenGL canvas. In the running window, the code here also
 * switches and clears the logs, widens status fields for longer texts, and finds menu items by id.
 */
#include "ui/main/layout/primary_ui.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>

#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/log.h"
#include "core/paths.h"
#include "ui/main/window/main_ids.h"

namespace {

// The bytes are spelled out and decoded as UTF-8, so the arrows do not depend on the locale or on
// the encoding the compiler assumes.
const wxString Arrow_Left = wxString::FromUTF8("\xE2\x97\x80");   // ◀
const wxString Arrow_Right = wxString::FromUTF8("\xE2\x96\xB6");  // ▶
const wxString Arrow_Down = wxString::FromUTF8("\xE2\x96\xBC");   // ▼

wxSplitterWindow* Make_Splitter(wxWindow* parent, int id) {
    auto* splitter = new wxSplitterWindow(parent, id, wxDefaultPosition, wxDefaultSize,
                                          wxSP_3D | wxSP_LIVE_UPDATE);
    // With a minimum of 0, dragging the sash to the edge would unsplit the window and remove a
    // pane; 1 pixel rules that out.
    splitter->SetMinimumPaneSize(1);
    return splitter;
}

wxScrolledWindow* Make_Scrolled(wxWindow* parent, wxBoxSizer* sizer, long style = 0) {
    auto* window = new wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                        wxHSCROLL | wxVSCROLL | style);
    // One pixel per scroll unit, so scroll positions are pixels. A rate of 0 would turn scrolling
    // off in that direction.
    window->SetScrollRate(1, 1);
    window->SetSizer(sizer);
    return window;
}

int Screen_Width() { return wxGetDisplaySize().GetWidth(); }

}  // namespace

Korvinex_Primary_UI::Korvinex_Primary_UI(const wxString& title, Capture_State* state,
                                         Capture_Settings* settings)
    : Korvinex_Primary_UI_02(title), state(state), settings(settings) {
    Set_App_Font(small_font, 7, Font_Family_Default, false);
    Set_App_Font(controls_font, 8, Font_Family_Default, false);
    Set_App_Font(placeholder_font, 9, Font_Family_Default, false);
    // Image handlers are shared by the whole process and wxImage owns those it is given, so one is
    // added only where no PNG handler is registered yet.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
}

// The raw pointers need no deletion here: wxWidgets destroys child windows with their parent, and
// a window's sizer with the window.
Korvinex_Primary_UI::~Korvinex_Primary_UI() = default;

void Korvinex_Primary_UI::Build_Main_UI(std::atomic<int32_t>* preview_mode) {
    Log_Line("[UI_INIT] Initialising the UI", 37);
    frame_sizer = new wxBoxSizer(wxVERTICAL);
    // Owned by the frame from the start, so that a failed build leaves nothing behind.
    SetSizer(frame_sizer);
    // Must come first: it creates control_column, preview_area, Scroll_Window and splitter_right,
    // which the calls below use as parents or add to the frame.
    Build_Log_Panel();
    Build_Connect_Panel(frame_sizer);
    Init_Preview_Mode(preview_area, preview_mode);
    Build_Profiles_Section(control_column);
    Build_Camera_Section(control_column);
    Build_Thermal_Section(control_column);
    Build_Exposure_Section(control_column);
    Build_Histogram_Section(control_column, preview_mode);
    Build_Preview_Section(control_column);
    Build_Intensity_Section(control_column);
    Build_Colour_Section(control_column);
    Build_Misc_Section(control_column);
    Build_Menu_Bar(preview_mode);
    Build_Status_Bar();
    // A strip 10 pixels high closes each section that has an end sizer; entries still null are
    // skipped.
    for (wxBoxSizer* end : section_end)
        if (end != nullptr) end->Add(0, 10, 0, 0, 0);
    Build_INDI_Panels(Scroll_Window, Scroll_Sizer);
    // Added after the connect panel's turn at the same sizer, so the panes lie below that row;
    // proportion 1 gives them the height that is left.
    frame_sizer->Add(splitter_right, 1, wxEXPAND, 0);
    // Measured in the fonts the controls show, before the window is drawn.
    Update_Control_Sizes(this);
    // Comes last because it measures the control, observatory and log rows: a row added later
    // would not count in this first size.
    Start_Size();
}

void Korvinex_Primary_UI::Build_Log_Panel() {
    splitter_right = Make_Splitter(this, Main_Id::Splitter_Right);
    splitter_left = Make_Splitter(splitter_right, Main_Id::Splitter_Left);
    splitter_bottom = Make_Splitter(splitter_left, Main_Id::Splitter_Bottom);
    // The side columns and the log panel keep their size when the window grows.
    splitter_right->SetSashGravity(1.0);
    // Gravity 1.0 hands extra room to the first pane. splitter_left keeps the default of 0.0,
    // which hands it to the second pane, so growth ends up in the centre.
    splitter_bottom->SetSashGravity(1.0);

    right_panel = new wxPanel(splitter_right, wxID_ANY);
    left_panel = new wxPanel(splitter_left, wxID_ANY);
    centre_panel = new wxPanel(splitter_bottom, wxID_ANY);
    log_panel = new wxPanel(splitter_bottom, wxID_ANY);

    // A negative sash position counts from the right edge. Keep_Columns_Whole stores it that way:
    // a column needing 300 pixels beside a 5 pixel sash gives -305.
    splitter_right->SplitVertically(splitter_left, right_panel, settings->ctrl_right_size);
    splitter_left->SplitVertically(left_panel, splitter_bottom, settings->ctrl_left_size);
    splitter_bottom->SplitHorizontally(centre_panel, log_panel, settings->ctrl_bottom_size);
    // Kept apart from the setting, which Keep_Columns_Whole overwrites with the width that fits.
    // If 300 is wanted and the column was set to 200 for lack of room, 300 is still known here
    // when the window widens.
    left_wanted = settings->ctrl_left_size;
    // Only the user's own moves of the sash are announced as changing.
    splitter_left->Bind(wxEVT_SPLITTER_SASH_POS_CHANGING, [this](wxSplitterEvent& event) {
        left_wanted = event.GetSashPosition();
        event.Skip();
    });

    Scroll_Sizer = new wxBoxSizer(wxVERTICAL);
    Scroll_Window = Make_Scrolled(left_panel, Scroll_Sizer);
    preview_sizer = new wxBoxSizer(wxVERTICAL);
    // Drawn whole at every new size: without a camera nothing else paints
    // it, and what an earlier layout left there would stay.
    preview_area = Make_Scrolled(centre_panel, preview_sizer, wxFULL_REPAINT_ON_RESIZE);
    // Skip passes the event on, so the toolkit's own size handling still runs after this handler.
    preview_area->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        preview_area->Refresh();
        event.Skip();
    });
    control_sizer = new wxBoxSizer(wxVERTICAL);
    control_column = new wxScrolledWindow(right_panel, wxID_ANY, wxDefaultPosition,
                                          wxDefaultSize, wxHSCROLL | wxVSCROLL);
    control_column->SetVirtualSize(0, 0);
    control_column->SetSizer(control_sizer);
    // The columns move a row or so a notch. The control column never
    // scrolls across: it is kept as wide as its rows. The observatory
    // column, the first to give way where the screen is narrow, does.
    column_wheel.Add(control_column, Standard_Row_Height(), false);
    column_wheel.Add(Scroll_Window, Standard_Row_Height(), true);

    column_left_button =
        new yqVertButton(centre_panel, Main_Id::Column_Left, Arrow_Left, placeholder_font);
    // The 26 pixels here and on the other two buttons must agree with Column_Button_Thickness in
    // pane_room.cpp, from which Measure_Panes works out the least centre width: 160 + 2 * 26 =
    // 212.
    column_left_button->SetMaxSize(wxSize(26, -1));
    column_right_button =
        new yqVertButton(centre_panel, Main_Id::Column_Right, Arrow_Right, placeholder_font);
    column_right_button->SetMaxSize(wxSize(26, -1));
    column_bottom_button =
        new yqVertButton(centre_panel, Main_Id::Column_Bottom, Arrow_Down, placeholder_font);
    column_bottom_button->SetMaxSize(wxSize(-1, 26));
    for (yqVertButton* button : {column_left_button, column_right_button, column_bottom_button})
        button->SetToolTip("Click to hide controls");

    auto* left_sizer = new wxBoxSizer(wxHORIZONTAL);
    // The border of 5 is counted on both sides by Measure_Panes as Observatory_Border; change the
    // two together.
    left_sizer->Add(Scroll_Window, 1, wxEXPAND | wxALL, 5);
    left_panel->SetSizer(left_sizer);

    auto* centre_sizer = new wxBoxSizer(wxVERTICAL);
    auto* centre_row = new wxBoxSizer(wxHORIZONTAL);
    // All three items have proportion 1, but the buttons stop at their maximum width and the
    // preview takes the rest: of 1000 pixels, 26 go to each button and 948 to the preview. The
    // bottom button is held to 26 pixels of height in the same way.
    centre_row->Add(column_left_button, 1, wxEXPAND);
    centre_row->Add(preview_area, 1, wxEXPAND);
    centre_row->Add(column_right_button, 1, wxEXPAND);
    centre_sizer->Add(centre_row, 1, wxEXPAND);
    centre_sizer->Add(column_bottom_button, 1, wxEXPAND);
    centre_panel->SetSizer(centre_sizer);

    auto* right_sizer = new wxBoxSizer(wxHORIZONTAL);
    right_sizer->Add(control_column, 1, wxEXPAND);
    right_panel->SetSizer(right_sizer);

    // Kept as a member because Measure_Panes takes the centre's least width and part of the log's
    // least height from it.
    log_row = new wxBoxSizer(wxHORIZONTAL);
    auto* log_label = new wxStaticText(log_panel, wxID_ANY, "Log Type:");
    log_label->SetFont(controls_font);
    log_type_choice = new wxChoice(log_panel, Main_Id::Log_Type_Choice);
    log_type_choice->SetFont(controls_font);
    log_type_choice->Append("Kvx Log");
    log_type_choice->Append("INDI Log");
    log_type_choice->Append("Combined Log");
    log_type_choice->SetSelection(0);
    log_type_choice->SetMinSize(wxSize(-1, Standard_Row_Height()));
    log_active_check = new wxCheckBox(log_panel, Main_Id::Log_Active_Check, "Log Active");
    log_active_check->SetFont(controls_font);
    log_active_check->SetValue(true);
    log_clear_button = new wxButton(log_panel, Main_Id::Log_Clear_Button, "Clear Log");
    log_clear_button->SetFont(controls_font);
    log_row->Add(log_label, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    log_row->Add(log_type_choice, 0, wxEXPAND | wxRIGHT, 5);
    log_row->Add(log_active_check, 0, wxEXPAND);
    log_row->AddStretchSpacer(1);
    log_row->Add(log_clear_button, 0, wxEXPAND);

    auto* log_sizer = new wxBoxSizer(wxVERTICAL);
    // The border of 3 above and below is Log_Row_Border in pane_room.cpp, which counts it twice in
    // the log's height.
    log_sizer->Add(log_row, 0, wxEXPAND | wxTOP | wxBOTTOM, 3);
    // The loop runs over the addresses of the members so that it can fill them. The lists share
    // one sizer, where a hidden item takes no room, so the one shown gets the full height.
    for (wxListBox** list : {&Kvx_Log_List, &INDI_Log_List, &Combined_Log_List}) {
        *list = new wxListBox(log_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                              wxLB_SINGLE);
        (*list)->SetFont(controls_font);
        log_sizer->Add(*list, 1, wxEXPAND);
    }
    // Leaves only the first list showing, to match selection 0 of the choice above.
    INDI_Log_List->Hide();
    Combined_Log_List->Hide();
    log_panel->SetSizer(log_sizer);

    // Command events travel up from the controls to the frame, so binding here by id is enough.
    // The handler does not skip them, so they stop there.
    Bind(wxEVT_BUTTON, &Korvinex_Primary_UI::On_Log_Panel, this, Main_Id::Log_Clear_Button);
    Bind(wxEVT_CHOICE, &Korvinex_Primary_UI::On_Log_Panel, this, Main_Id::Log_Type_Choice);
    Bind(wxEVT_CHECKBOX, &Korvinex_Primary_UI::On_Log_Panel, this, Main_Id::Log_Active_Check);
}

void Korvinex_Primary_UI::On_Log_Panel(wxCommandEvent& event) {
    switch (event.GetId()) {
        case Main_Id::Log_Clear_Button: {
            // Only the list on view is emptied; the other two logs keep their lines.
            wxListBox* list = Log_Type == 0   ? Kvx_Log_List
                              : Log_Type == 1 ? INDI_Log_List
                                              : Combined_Log_List;
            list->Clear();
            break;
        }
        case Main_Id::Log_Type_Choice: {
            const int selection = log_type_choice->GetSelection();
            // Anything but 0 or 1 counts as the combined log, including the -1 that a choice
            // without a selection returns.
            const int mode = selection == 0 ? 0 : selection == 1 ? 1 : 2;
            Kvx_Log_List->Show(mode == 0);
            INDI_Log_List->Show(mode == 1);
            Combined_Log_List->Show(mode == 2);
            // One check box serves three logs, so it has to take on the flag of the log now shown.
            // SetValue sends no event, so this does not come back through the Log_Active_Check
            // case.
            log_active_check->SetValue(mode == 0   ? Kvx_Log_Active
                                       : mode == 1 ? INDI_Log_Active
                                                   : Combined_Log_Active);
            Log_Type = mode;
            // Showing a window does not lay out its parent again, and the sizer passed over this
            // list while it was hidden; without this call it could keep a stale size.
            log_panel->Layout();
            break;
        }
        case Main_Id::Log_Active_Check: {
            const bool active = log_active_check->GetValue();
            // The tick goes to the flag of the log on view, so Log_Type must already name that
            // log.
            if (Log_Type == 0)
                Kvx_Log_Active = active;
            else if (Log_Type == 1)
                INDI_Log_Active = active;
            else
                Combined_Log_Active = active;
            break;
        }
        default:
            break;
    }
}

void Korvinex_Primary_UI::Init_Preview_Mode(wxScrolledWindow* area,
                                            std::atomic<int32_t>* preview_mode) {
    const int32_t mode = preview_mode->load();
    if (mode == 1) {
        Set_Display_Scale(area, preview_mode);
        return;
    }
    // The exception ends Build_Main_UI before any control section is built.
    if (mode != 0) throw std::runtime_error("Unable to determine the correct preview screen mode");

    sdl_canvas = new yqPreviewSDL(area, state);
    sdl_canvas->Set_Main_Window(this);
    preview_sizer->Add(sdl_canvas, 1, wxEXPAND);
    Log_Line("[UI_INIT] Setting up for SDL", 37);

    const int answer = wxMessageBox(
        "Korvinex is configured for software acceleration.\n\nThe Software Acceleration mode is "
        "now deprecated and will be removed in a future release. It is recommended that you "
        "change the mode to Hardware Acceleration.\n\nWould you like to change the mode now? ",
        "Information", wxYES_NO | wxICON_QUESTION, this);
    if (answer == wxYES) {
        // The canvas was chosen from the mode read above and stays SDL for this window, so the new
        // mode needs the window to be built again.
        preview_mode->exchange(1);
        Shutdown_And_Exit();
    }
}

void Korvinex_Primary_UI::Set_Display_Scale(wxScrolledWindow* area,
                                            [[maybe_unused]] std::atomic<int32_t>* preview_mode) {
    // Physical pixels per logical pixel, for example 2 on a display scaled to double size.
    const double factor = GetContentScaleFactor();
    state->content_scale.exchange(factor);
    char text[32];
    // %g drops trailing zeros: 2.0 is logged as "2" and 1.5 as "1.5".
    std::snprintf(text, sizeof text, "%g", factor);
    Log_Line(std::string("[MAIN] Monitor display scale is: ") + text, 37);

    // A zero-terminated list: the first two attributes stand alone, while WX_GL_DEPTH_SIZE takes
    // the number after it as its value.
    const int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};
    gl_canvas = new yqPreviewGL(area, attributes, state, &settings->gl_pan_speed);
    preview_sizer->Add(gl_canvas, 1, wxEXPAND);
    // Shown when a capture engine starts.
    gl_canvas->Hide();
    gl_canvas->Set_Main_Window(this);
    Log_Line("[UI_INIT] Setting up for OpenGL", 37);
}

void Korvinex_Primary_UI::Build_Status_Bar() {
    wxStatusBar* bar = CreateStatusBar(6, wxSTB_DEFAULT_STYLE);
    // The first five widths add up to 580, and the last field gets the rest of the screen's width:
    // 1340 on a screen 1920 wide.
    const int widths[6] = {160, 60, 70, 160, 130, Screen_Width() - 580};
    const int styles[6] = {wxSB_NORMAL, wxSB_NORMAL, wxSB_NORMAL,
                           wxSB_NORMAL, wxSB_NORMAL, wxSB_NORMAL};
    // Filled before the first texts are set, because SetStatusText widens only fields that have an
    // entry here. The font is also set first, as the texts are measured in it.
    status_widths.assign(widths, widths + 6);
    bar->SetStatusWidths(6, widths);
    bar->SetStatusStyles(6, styles);
    bar->SetFont(small_font);
    SetStatusText("CAMERA: Not Connected", 0);
    SetStatusText("CORES:", 1);
    SetStatusText("FPS: N/A", 2);
    SetStatusText("DEPTH: N/A", 3);
    SetStatusText("CALIBRATION: NONE", 4);
    SetStatusText("STATUS: Not Connected", 5);
}

void Korvinex_Primary_UI::SetStatusText(const wxString& text, int number) {
    // The qualified name calls the base version, which shows the text; an unqualified call would
    // recurse.
    Korvinex_Primary_UI_02::SetStatusText(text, number);
    wxStatusBar* bar = GetStatusBar();
    if (bar == nullptr || number < 0 || number >= static_cast<int>(status_widths.size())) return;
    // The bar draws a text 2 pixels in from both ends of its field, which is
    // narrower than the width given by the bar's borders.
    wxRect field;
    if (!bar->GetFieldRect(number, field)) return;
    const int frame = bar->GetStatusWidth(number) - field.GetWidth();
    // With a field given 160 pixels of which 156 are usable, frame is 4, and a text 170 wide needs
    // 170 + 4 + 4 = 178.
    const int needed = bar->GetTextExtent(text).GetWidth() + 4 + frame;
    if (needed <= bar->GetStatusWidth(number)) return;
    // The width only ever grows: a shorter text returns above, so the field does not jump back and
    // forth as texts change.
    status_widths[static_cast<size_t>(number)] = std::max(status_widths[static_cast<size_t>(number)], needed);
    bar->SetStatusWidths(static_cast<int>(status_widths.size()), status_widths.data());
}

// ---------------------------------------------------------------------------
// Menu items by id

void Korvinex_Primary_UI::Menu_Enable(int id, bool enable) {
    // menu_bar starts as null, so calls made before the menu bar exists do nothing.
    if (menu_bar == nullptr) return;
    if (wxMenuItem* item = menu_bar->FindItem(id)) item->Enable(enable);
}

void Korvinex_Primary_UI::Menu_Check(int id, bool check) {
    if (menu_bar == nullptr) return;
    wxMenuItem* item = menu_bar->FindItem(id);
    // wxWidgets allows Check only on checkable items, so a plain command's id is ignored.
    if (item != nullptr && item->IsCheckable()) item->Check(check);
}

bool Korvinex_Primary_UI::Menu_Is_Checked(int id) const {
    if (menu_bar == nullptr) return false;
    wxMenuItem* item = menu_bar->FindItem(id);
    // False also stands for an id that is not found and for an item that cannot be checked, so it
    // does not prove that an unticked item exists.
    return item != nullptr && item->IsCheckable() && item->IsChecked();
}
