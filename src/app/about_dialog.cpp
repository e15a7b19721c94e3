/*
 * Shows the program's About window: a picture beside the title, version and build lines, an OK
 * button, and the legal text underneath. The constructor sets up the fonts, lets two builders fill
 * one vertical sizer, then fits the window to the result and centres it. The OK button and the
 * close box both end in Finish, which copes with modal and modeless use and destroys the dialog.
 */
#include "app/about_dialog.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/app_images.h"
#include "app/system_info.h"
#include "core/control_sizes.h"
#include "core/paths.h"

const char About_Copyright_Text[] = "Copyright (C) 2023 The Korvinex Vuvadur developers";
const char About_Maker_Text[] =
    "Made by the Korvinex Vuvadur developers - contact: support@korvinex.example";
const char About_Disclaimer_Text_1[] =
    "This software is provided \"as is\", without warranty of any kind, express or implied, "
    "including but not limited to the warranties of merchantability, fitness for a particular "
    "purpose and noninfringement. In no event shall the authors be liable for any claim, damages "
    "or other liability arising from the use of this software or of the equipment it controls.";
const char About_Disclaimer_Text_2[] =
    "Never point a telescope or a camera at the Sun without a proper solar filter. The names of "
    "camera, filter wheel and mount makers belong to their owners; their libraries are used under "
    "their own licences.";

namespace {

// Links the button to its entry in the event table; both must use the same id or a click does
// nothing.
constexpr int Id_Ok = 1000;
constexpr int Disclaimer_Wrap_Width = 480;

// Decodes the embedded PNG. Data that cannot be decoded yields an empty bitmap instead of an
// error.
wxBitmap About_Picture() {
    // wxWidgets takes ownership of the handler, and the lookup avoids registering a second one
    // each time the dialog opens.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(About_Picture_Png, About_Picture_Png_Size);
    wxImage image(stream, wxBITMAP_TYPE_PNG);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

}  // namespace

wxBEGIN_EVENT_TABLE(UI__AboutDialog, wxDialog)
    EVT_CLOSE(UI__AboutDialog::On_Close)
    EVT_BUTTON(Id_Ok, UI__AboutDialog::On_OK)
wxEND_EVENT_TABLE()

UI__AboutDialog::UI__AboutDialog(const wxString& title)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxDIALOG_NO_PARENT, "dialog") {
    // The fonts must be ready before the builders run, since those pass them to the controls.
    Set_App_Font(text_font_, 8, Font_Family_Default, false);
    Set_App_Font(copyright_font_, 9, Font_Family_Default, false);
    Set_App_Font(title_font_, 17, Font_Family_Default, false);
    Set_App_Font(disclaimer_font_, 8, Font_Family_Default, true);

    auto* main_sizer = new wxBoxSizer(wxVERTICAL);
    Build_Version_Panel(main_sizer);
    Build_Disclaimer_Panel(main_sizer);
    SetSizer(main_sizer);
    // Must follow SetSizer and both builders, because the size depends on the finished layout;
    // centring in turn needs the final size.
    Fit_Client_Area(this);
    Centre(wxBOTH);
}

UI__AboutDialog::~UI__AboutDialog() = default;

void UI__AboutDialog::Build_Version_Panel(wxBoxSizer* main_sizer) {
    system_info info;
    // Silences wxWidgets log messages until this function returns, so a picture that fails to load
    // brings up no message box.
    wxLogNull quiet;

    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    main_sizer->Add(columns, 0, wxALL, 5);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticBitmap(this, wxID_ANY, About_Picture(), wxDefaultPosition, wxDefaultSize,
                                 0, "staticBitmap"),
              0, wxLEFT | wxRIGHT, 25);
    columns->Add(left, 0, wxTOP, 25);

    auto* right = new wxBoxSizer(wxVERTICAL);
    columns->Add(right, 1, wxEXPAND | wxRIGHT, 10);

    // The version text first: it sets the release status the build line shows.
    const std::string version_line = "Software Version: " + info.Get_Version();
    const std::string build_line = "Build: " + info.Get_Os_Text();
    struct Line {
        std::string text;
        const wxFont* font;
        int top;
    };
    // Array order is display order, and top is the gap in pixels above each line. The pointers
    // refer to member fonts.
    const Line lines[] = {
        {Product_Title, &title_font_, 10},
        {About_Copyright_Text, &copyright_font_, 10},
        {version_line, &text_font_, 20},
        {About_Maker_Text, &text_font_, 10},
        {build_line, &text_font_, 10},
        {info.Get_Cpu_Architecture_Level(true), &text_font_, 10},
        {"Build Date: " + info.Get_Build_Date(), &text_font_, 10},
    };
    for (const Line& line : lines) {
        // Converting explicitly from UTF-8 keeps non-ASCII text intact whatever the locale.
        auto* text = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(line.text.c_str()),
                                      wxDefaultPosition, wxDefaultSize, 0, "staticText");
        text->SetFont(*line.font);
        right->Add(text, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, line.top);
    }

    // The width of -1 leaves the choice to wxWidgets, and wxEXPAND then stretches the button
    // across the column.
    ok_button_ = new wxButton(this, Id_Ok, "OK", wxDefaultPosition, wxSize(-1, 40), 0,
                              wxDefaultValidator, "button");
    ok_button_->SetFont(text_font_);
    right->Add(ok_button_, 0, wxEXPAND | wxTOP, 20);
}

void UI__AboutDialog::Build_Disclaimer_Panel(wxBoxSizer* main_sizer) {
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                              "panel");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    for (const char* paragraph : {About_Disclaimer_Text_1, About_Disclaimer_Text_2}) {
        auto* text = new wxStaticText(panel, wxID_ANY, paragraph, wxDefaultPosition,
                                      wxDefaultSize, 0, "staticText");
        text->SetFont(disclaimer_font_);
        // Wrap measures with the current font, so it has to come after SetFont.
        text->Wrap(Disclaimer_Wrap_Width);
        sizer->Add(text, 0, wxEXPAND | wxBOTTOM, 8);
    }
    panel->SetSizer(sizer);
    main_sizer->Add(panel, 0, wxEXPAND | wxALL, 10);
}

void UI__AboutDialog::Finish() {
    // Ignores a further click or close event once destruction has begun.
    if (IsBeingDeleted()) return;
    // EndModal is valid only for a dialog shown with ShowModal, which then returns 0.
    if (IsModal()) EndModal(0);
    // Destroy puts off the deletion until pending events are handled, so it can be called from the
    // dialog's own handlers. The dialog must therefore be created with new, and its creator must
    // not delete it as well.
    Destroy();
}

void UI__AboutDialog::On_Close(wxCloseEvent&) { Finish(); }

void UI__AboutDialog::On_OK(wxCommandEvent&) { Finish(); }
