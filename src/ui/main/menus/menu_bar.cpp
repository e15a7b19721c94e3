// The main window's menu bar: nine menus, "Panning Options" only with the
// OpenGL preview. The items' handlers are the main window's; the start-up
// and the master reset set their check marks and enabled states.

#include "core/log.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/layout/primary_ui.h"

namespace {

// Appends the menu while it is still empty; the items are added later through the returned
// pointer. The bar owns the menu from here on, so callers must not delete it. The order of the
// calls is the order of the menus on the bar.
wxMenu* New_Menu(wxMenuBar* bar, const wxString& title) {
    auto* menu = new wxMenu();
    bar->Append(menu, title);
    return menu;
}

void Normal(wxMenu* menu, int id, const wxString& label) { menu->Append(id, label, wxEmptyString); }

// These are independent check items, not radio items: wxWidgets does not clear one when another is
// marked. In groups where one choice applies, such as the font size or the reticle type, code has
// to clear the other marks.
void Check(wxMenu* menu, int id, const wxString& label) {
    menu->AppendCheckItem(id, label, wxEmptyString);
}

}  // namespace

// Builds the whole bar in one pass and attaches it to the window at the end. controls_font has to
// be ready before the call, and so does settings if the preview mode is 1, because the panning
// menu reads it.
void Korvinex_Primary_UI::Build_Menu_Bar(std::atomic<int32_t>* preview_mode) {
    using namespace Main_Id;
    menu_bar = new wxMenuBar();
    menu_bar->SetFont(controls_font);

    wxMenu* file = New_Menu(menu_bar, "File");
    Normal(file, Menu_Exit, "Exit");

    options_menu = New_Menu(menu_bar, "Options");
    Normal(options_menu, Menu_Output_Format, "Setup Output Format");
    Normal(options_menu, Menu_Run_Duration, "Setup Run Duration");
    Normal(options_menu, Menu_Monitor_Timeouts, "Connection Monitor / Timeouts");
    Normal(options_menu, Menu_Snapshot_Settings, "Snapshot Settings");
    Normal(options_menu, Menu_Frame_Lag, "Frame Lag Control");
    Normal(options_menu, Menu_Motion_Detection, "Motion Detection");
    options_menu->AppendSeparator();
    // A submenu is filled through its own pointer and then handed to its parent, which owns it
    // from then on. No pointer to it is kept: its items are reached by id, since a search from the
    // menu bar also goes through submenus.
    auto* font_size = new wxMenu();
    Check(font_size, Menu_Font_Small, "Small (Default Size)");
    Check(font_size, Menu_Font_Medium, "Medium");
    Check(font_size, Menu_Font_Large, "Large");
    Check(font_size, Menu_Font_Largest, "Largest");
    options_menu->AppendSubMenu(font_size, "Font Size");
    auto* units = new wxMenu();
    Check(units, Menu_Native_Units, "Native Units");
    Check(units, Menu_Percentage_Units, "Percentage Units");
    options_menu->AppendSubMenu(units, "Display Camera Units");
    options_menu->AppendSeparator();
    Check(options_menu, Menu_Remember_Size, "Remember Startup Size");
    options_menu->AppendSeparator();
    // The text is only a starting value and the item begins unmarked. Set_Connection_Monitor_Menu
    // later sets label and mark together.
    Check(options_menu, Menu_Connection_Monitor, "Connection Monitor: Enabled");
    options_menu->AppendSeparator();
    Check(options_menu, Menu_Hardware_Acceleration, "Use Hardware Acceleration (Requires Restart)");
    Check(options_menu, Menu_Version_Check, "Automatically check for new versions");
    options_menu->AppendSeparator();
    Check(options_menu, Menu_Debug_Mode, "Activate Debugging Mode");

    reset_menu = New_Menu(menu_bar, "Reset Options");
    reset_menu->AppendSeparator();
    Normal(reset_menu, Menu_Disconnect_Camera, "Disconnect Camera");
    reset_menu->AppendSeparator();
    Normal(reset_menu, Menu_Reset_Notices, "Reset 'Do not show again' messages");

    calibration_menu = New_Menu(menu_bar, "Calibration Frames");
    auto* flats = new wxMenu();
    Normal(flats, Menu_Capture_Flats, "Vuvadur Flats");
    Normal(flats, Menu_Load_Flat, "Load Master Flat");
    calibration_menu->AppendSubMenu(flats, "Flats");
    auto* darks = new wxMenu();
    Normal(darks, Menu_Capture_Dark, "Vuvadur Dark");
    Normal(darks, Menu_Load_Dark, "Load Master Dark");
    calibration_menu->AppendSubMenu(darks, "Darks");
    auto* bias = new wxMenu();
    Normal(bias, Menu_Capture_Bias, "Vuvadur Bias Frames");
    calibration_menu->AppendSubMenu(bias, "Bias");
    calibration_menu->AppendSeparator();
    Check(calibration_menu, Menu_Realtime_Flat, "Apply Flatfield in Realtime");
    Check(calibration_menu, Menu_Realtime_Dark, "Apply Dark Frame in Realtime");

    markers_menu = New_Menu(menu_bar, "Markers and Guides");
    Normal(markers_menu, Menu_Saturation_Sensitivity, "Saturation Sensitivity");
    auto* saturation = new wxMenu();
    Check(saturation, Menu_Saturation_Red, "Red");
    Check(saturation, Menu_Saturation_Green, "Green");
    Check(saturation, Menu_Saturation_Blue, "Blue");
    saturation->AppendSeparator();
    // A plain item, so unlike the three fixed colours it cannot carry a check mark. The reticle's
    // custom colour below is built the same way.
    Normal(saturation, Menu_Saturation_Custom, "Custom Colour");
    markers_menu->AppendSubMenu(saturation, "Saturation Indicator Colour");
    markers_menu->AppendSeparator();
    auto* reticle_type = new wxMenu();
    Check(reticle_type, Menu_Reticle_Concentric_Custom, "Concentric (Custom)");
    Check(reticle_type, Menu_Reticle_Concentric, "Concentric");
    Check(reticle_type, Menu_Reticle_Crosshair, "Crosshair");
    Check(reticle_type, Menu_Reticle_Thirds, "Thirds");
    Check(reticle_type, Menu_Reticle_Perimeter, "Perimeter Marker");
    Check(reticle_type, Menu_Reticle_Edge_Centre, "Edge and Centre Marker");
    markers_menu->AppendSubMenu(reticle_type, "Reticle Type");
    auto* reticle_colour = new wxMenu();
    Check(reticle_colour, Menu_Reticle_Red, "Red");
    Check(reticle_colour, Menu_Reticle_Green, "Green");
    Check(reticle_colour, Menu_Reticle_Blue, "Blue");
    reticle_colour->AppendSeparator();
    Normal(reticle_colour, Menu_Reticle_Custom_Colour, "Custom Colour");
    markers_menu->AppendSubMenu(reticle_colour, "Reticle Colour");
    Normal(markers_menu, Menu_Reticle_Custom_Config, "Custom Reticle Configuration");
    markers_menu->AppendSeparator();
    Check(markers_menu, Menu_Show_Saturation, "Show Saturation Indicator");
    Check(markers_menu, Menu_Show_Reticle, "Show Reticle");

    filter_wheel_menu = New_Menu(menu_bar, "Filter Wheel (Deprecated)");
    Normal(filter_wheel_menu, Menu_Wheel_Connect, "Connect");
    Normal(filter_wheel_menu, Menu_Wheel_Disconnect, "Disconnect");
    filter_wheel_menu->AppendSeparator();
    Normal(filter_wheel_menu, Menu_Wheel_Config, "Configuration");
    Check(filter_wheel_menu, Menu_Wheel_Ratios, "Use Filter Exposure Ratios");

    metadata_menu = New_Menu(menu_bar, "Metadata");
    Normal(metadata_menu, Menu_Fits_Metadata, "FITS Metadata");
    Normal(metadata_menu, Menu_Ser_Metadata, "SER Metadata");
    Normal(metadata_menu, Menu_Avi_Frame_Rate, "AVI Frame Rate");

    // The mode is read once, while the bar is built, so a later change does not add or remove the
    // menu here. This is the one place that leads to panning_menu being assigned. Calling it at
    // this point puts the menu between "Metadata" and "Help".
    if (preview_mode->load() == 1) Build_Panning_Menu();

    wxMenu* help = New_Menu(menu_bar, "Help");
    Normal(help, Menu_About, "About");
    Normal(help, Menu_System_Information, "System Information");
    help->AppendSeparator();
    Normal(help, Menu_Check_Version, "Check for New Version");
    Normal(help, Menu_Donate, "Donate Information");

    // The frame takes over the finished bar, which must not be deleted separately afterwards.
    SetMenuBar(menu_bar);
    // Each newly built bar starts with the exposure ratios unmarked.
    Menu_Check(Menu_Wheel_Ratios, false);
}

// Needs menu_bar to exist already, as the menu is appended to it at once. Unlike most of the other
// menus, this one gets its marks and enabled states here, from the stored settings.
void Korvinex_Primary_UI::Build_Panning_Menu() {
    using namespace Main_Id;
    panning_menu = New_Menu(menu_bar, "Panning Options");
    auto* mode = new wxMenu();
    Check(mode, Menu_Pan_Scrollbar, "Scrollbar Panning");
    Check(mode, Menu_Pan_Mouse, "Mouse Panning");
    panning_menu->AppendSubMenu(mode, "Panning Mode");
    auto* speed = new wxMenu();
    Check(speed, Menu_Pan_Maximum, "Maximum Speed");
    Check(speed, Menu_Pan_Fast, "Fast Pan");
    Check(speed, Menu_Pan_Intermediate, "Intermediate Pan");
    Check(speed, Menu_Pan_Slow, "Slow Pan");
    panning_menu->AppendSubMenu(speed, "Mouse Panning Speed");

    const int speed_items[4] = {Menu_Pan_Maximum, Menu_Pan_Fast, Menu_Pan_Intermediate,
                                Menu_Pan_Slow};
    // gl_pan_speed is an index into speed_items, so the array order must match the stored numbers:
    // 0 marks "Maximum Speed" and 2 marks "Intermediate Pan". A value outside 0 to 3 leaves all
    // four unmarked.
    for (int i = 0; i < 4; ++i) speed->Check(speed_items[i], settings->gl_pan_speed == i);

    const bool mouse = settings->gl_mouse_panning;
    // Both marks come from one flag, so exactly one of the two modes is marked.
    mode->Check(Menu_Pan_Mouse, mouse);
    mode->Check(Menu_Pan_Scrollbar, !mouse);
    // The speeds apply to mouse panning, so they are greyed out with the scrollbars. The marked
    // speed stays visible.
    for (int id : speed_items) speed->Enable(id, mouse);
    Log_Line(mouse ? "[MAIN] GL is using mouse panning" : "[MAIN] GL is using scrollbar panning",
             37);
}

void Korvinex_Primary_UI::Set_Connection_Monitor_Menu(bool on) {
    // Without a bar, or without the item in it, the call does nothing, so it may come before the
    // menus are built.
    if (menu_bar == nullptr) return;
    wxMenuItem* item = menu_bar->FindItem(Main_Id::Menu_Connection_Monitor);
    if (item == nullptr) return;
    item->SetItemLabel(on ? "Connection Monitor: Enabled" : "Connection Monitor: Disabled");
    // wxWidgets flips the mark by itself when the user clicks a check item. Setting it here ties
    // it to the state passed in, so that it cannot contradict the label.
    item->Check(on);
}
