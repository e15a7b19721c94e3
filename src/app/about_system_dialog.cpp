/*
 * Fills a dialog with framed panels of label and value texts and closes it by one shared path. The
 * constructor hands over to Build_UI, which sets the font and label width, then passes a single
 * system_info object to the three panel builders. Each builder gathers its rows and gives them to
 * Add_Panel, which turns them into controls. The OK button and the window's close event both end
 * in Finish.
 */
#include "app/about_system_dialog.h"

#include <wx/panel.h>
#include <wx/stattext.h>

#include "core/control_sizes.h"
#include "core/paths.h"

namespace {

// Not wxID_OK, so wxDialog's standard handling of that id does not apply and the event table below
// decides what a click does.
constexpr int Id_Ok = 1000;

}  // namespace

// An addition of 2 gives 135 + 10 = 145; 0, 4 or a negative number gives 110.
int About_System_Label_Width(int font_size_addition) {
    if (font_size_addition >= 1 && font_size_addition <= 3) return 135 + 5 * font_size_addition;
    return 110;
}

wxBEGIN_EVENT_TABLE(UI__AboutSystem_Dialog, wxDialog)
    EVT_CLOSE(UI__AboutSystem_Dialog::On_Close)
    EVT_BUTTON(Id_Ok, UI__AboutSystem_Dialog::On_OK)
wxEND_EVENT_TABLE()

UI__AboutSystem_Dialog::UI__AboutSystem_Dialog(const wxString& title)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxDIALOG_NO_PARENT, "dialog") {
    Build_UI();
}

UI__AboutSystem_Dialog::~UI__AboutSystem_Dialog() = default;

// The font and label_width_ come first because Add_Panel reads both for each row.
void UI__AboutSystem_Dialog::Build_UI() {
    Set_App_Font(text_font, 8, Font_Family_Default, false);
    label_width_ = About_System_Label_Width(Font_Size_Addition);
    // Needed only while the rows are gathered; the controls are built from wxString copies of its
    // answers, so it may go when this method returns.
    system_info info;

    auto* main_sizer = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* right = new wxBoxSizer(wxVERTICAL);
    Build_System_Panel(left, info);
    Build_Library_Panel(left, info);
    Build_Camera_Library_Panel(right, info);
    // Proportion 1 here against 0 for the right column: spare width goes to the left one.
    row->Add(left, 1, wxEXPAND, 0);
    row->Add(right, 0, wxEXPAND, 0);
    main_sizer->Add(row, 0, wxEXPAND, 0);
    Add_OK_Button(main_sizer);
    SetSizer(main_sizer);
    // The sizer has to be set before the dialog is sized, and centring comes last because it works
    // from the dialog's final size.
    Fit_Client_Area(this);
    Centre(wxBOTH);
}

// Builds one framed panel and appends it to the column. The texts are children of the panel, not
// of the dialog, and the rows are laid out in the order given. top_gap adds to the 8 pixel border
// set below, so a gap of 7 puts the first row 15 pixels from the top.
void UI__AboutSystem_Dialog::Add_Panel(wxBoxSizer* column, const std::vector<Row>& rows,
                                       int top_gap) {
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxBORDER_THEME | wxTAB_TRAVERSAL, "panel");
    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    auto* rows_sizer = new wxBoxSizer(wxVERTICAL);
    if (top_gap > 0) rows_sizer->AddSpacer(top_gap);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        auto* label = new wxStaticText(panel, wxID_ANY, wxString::FromUTF8(rows[i].label.c_str()),
                                       wxDefaultPosition, wxDefaultSize, 0, "staticText");
        label->SetFont(text_font);
        // GetBestSize measures with the current font, so SetFont must come before it. A label
        // wider than the common width keeps its own: with a common width of 110, a label needing
        // 130 gets 130 and its value starts 20 pixels further right.
        label->SetMinSize(wxSize(std::max(label_width_, label->GetBestSize().GetWidth()), -1));
        line->Add(label, 0, wxEXPAND | wxRIGHT, 5);
        auto* value = new wxStaticText(panel, wxID_ANY,
                                       wxString::FromUTF8((": " + rows[i].value).c_str()),
                                       wxDefaultPosition, wxDefaultSize, 0, "staticText");
        value->SetFont(text_font);
        line->Add(value, 0, wxEXPAND, 0);
        // The gap goes between rows and not after the last one: five rows get four gaps of 5
        // pixels.
        rows_sizer->Add(line, 0, wxEXPAND | (i + 1 < rows.size() ? wxBOTTOM : 0),
                        i + 1 < rows.size() ? 5 : 0);
    }
    panel_sizer->Add(rows_sizer, 0, wxEXPAND | wxALL, 8);
    panel->SetSizer(panel_sizer);
    column->Add(panel, 0, wxEXPAND | wxALL, 5);
}

// A braced list is evaluated from left to right, so the info calls run row by row. The machine
// name and the architecture level are joined without a separator here.
void UI__AboutSystem_Dialog::Build_System_Panel(wxBoxSizer* column, system_info& info) {
    const std::string version = info.Get_Version();
    Add_Panel(column,
              {{"Software Version:", version + " | " + info.Get_Build_Date()},
               {"Kernel Version:", info.Get_Kernel_Release()},
               {"Architecture:", info.Get_Machine() + info.Get_Cpu_Architecture_Level(true) +
                                     " | " + Platform_Text},
               {"Status:", info.Get_Release_Status()},
               {"Cores:", info.Get_Cpu_Cores()}},
              7);
}

void UI__AboutSystem_Dialog::Build_Library_Panel(wxBoxSizer* column, system_info& info) {
    Add_Panel(column,
              {{"wxWidgets", info.Get_Wx_Version()},
               {"libtiff", info.Get_Tiff_Version()},
               {"libjpeg-turbo", info.Get_Jpeg_Version()},
               {"SDL:", info.Get_Sdl_Version()},
               {"OpenGL:", info.Get_OpenGL_Text()},
               {"CFitsIO", info.Get_Fits_Version()},
               {"LibRaw", info.Get_Libraw_Version()},
               {"libboost", info.Get_Boost_Version()},
               {"CV xPhoto", info.Get_Cv_Xphoto_Version()},
               {"INDI Client:", info.Get_Indi_Version()}},
              0);
}

void UI__AboutSystem_Dialog::Build_Camera_Library_Panel(wxBoxSizer* column, system_info& info) {
    Add_Panel(column,
              {{"ZWO SDK (cam)", info.Get_Zwo_Camera_Version()},
               {"ZWO SDK (fw)", info.Get_Zwo_Wheel_Version()},
               {"QHY SDK", info.Get_Qhy_Version()},
               {"libgphoto", info.Get_Gphoto_Version()},
               {"ATIK Cloudmakers", info.Get_Atik_Cloudmakers_Version()},
               {"ATIK Artemis", info.Get_Atik_Artemis_Version()},
               {"SVBONY", info.Get_Svbony_Version()},
               {"Lumenera", info.Get_Lumenera_Version()},
               {"Imaging Source", info.Get_V4l2_Text()},
               {"PiCam (OpenMax)", info.Get_Not_Supported_Text()},
               {"UVC System", info.Get_Uvc_Version()},
               {"AltairCam", info.Get_Altair_Version()},
               {"TouptekCam", info.Get_Toupcam_Version()},
               {"OmegonCam", info.Get_Omegon_Version()},
               {"StarshootG", info.Get_Starshoot_Version()},
               {"RisingCam", info.Get_Risingcam_Version()},
               {"Player One", info.Get_Player_One_Version()}},
              0);
}

void UI__AboutSystem_Dialog::Add_OK_Button(wxBoxSizer* main_sizer) {
    ok_button_ = new wxButton(this, Id_Ok, "OK", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button");
    ok_button_->SetFont(text_font);
    // Equal minimum and maximum heights fix the button's height, while -1 leaves its width free to
    // stretch with the dialog.
    ok_button_->SetMinSize(wxSize(-1, Standard_Row_Height()));
    ok_button_->SetMaxSize(wxSize(-1, Standard_Row_Height()));
    main_sizer->Add(ok_button_, 0, wxEXPAND | wxALL, 5);
}

// Destroy on a top-level window only schedules the deletion, so another close or click may still
// arrive; the first test makes that a no-op. The modal run is ended before the window is given up.
// Because the dialog deletes itself, it must be created with new and not deleted by its caller.
void UI__AboutSystem_Dialog::Finish() {
    if (IsBeingDeleted()) return;
    if (IsModal()) EndModal(0);
    Destroy();
}

void UI__AboutSystem_Dialog::On_Close(wxCloseEvent&) { Finish(); }

void UI__AboutSystem_Dialog::On_OK(wxCommandEvent&) { Finish(); }
