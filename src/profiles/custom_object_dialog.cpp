/*
 * Takes one catalogue object from six text fields and stores it through the caller's database
 * connection. The constructor sets the font, checks the connection, builds the controls and then
 * binds the events. Add_Object takes the entries through an ordered chain: all fields filled, a
 * colon in both coordinates, the user's consent, then the insert. A stop at any of these steps
 * leaves the typed text in place. The Close button and the window's close box both end in End,
 * which gives a modal run the result 1.
 */
#include "profiles/custom_object_dialog.h"

#include <stdexcept>
#include <string>
#include <vector>
#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/valtext.h>

#include "astro/maths.h"
#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/paths.h"
#include "profiles/kvx_database.h"

namespace {

// Limits the characters to digits, signs, point and colon, so -05:23:28.4 can be typed while
// letters cannot.
wxTextValidator Make_Coordinate_Validator() { return Include_List_Validator("0123456789-+.:"); }

std::string Narrow(const wxString& text) { return std::string(text.ToUTF8()); }

}  // namespace

UI_ObjectCustom::UI_ObjectCustom(Kvx_Database* database)
    : wxDialog(nullptr, wxID_ANY, "Add Custom Object", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      database_(database) {
    Set_App_Font(font_, 8, Font_Family_Default, false);
    // Stands before Build_UI, so a null connection ends the constructor before any control exists,
    // and Add_Object can use database_ without testing it again.
    if (database_ == nullptr) throw std::runtime_error("Database object is null");
    Build_UI();
    Bind_Events();
}

void UI_ObjectCustom::Build_UI() {
    SetFont(font_);
    auto* top = new wxBoxSizer(wxVERTICAL);
    // One labelled field: the label above, the field below.
    const auto field = [&](wxBoxSizer* row, const wxString& label, bool coordinate, int proportion) {
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(Make_Static_Text(this, label, font_), 0, wxALL, 3);
        // The factory's height: the toolkit's own entry height is only known
        // once the dialog is on screen, after it was fitted.
        auto* text = Make_Text_Ctrl_Value(this, wxID_ANY,
                                          coordinate ? Make_Coordinate_Validator() : wxTextValidator(), font_, true);
        column->Add(text, 0, wxEXPAND | wxALL, 3);
        row->Add(column, proportion, wxEXPAND);
        return text;
    };
    auto* first = new wxBoxSizer(wxHORIZONTAL);
    id_field = field(first, "Catalogue ID", false, 0);
    name_field = field(first, "Object Name", false, 1);
    auto* second = new wxBoxSizer(wxHORIZONTAL);
    magnitude_field = field(second, "Magnitude", false, 0);
    type_field = field(second, "Type", false, 1);
    auto* third = new wxBoxSizer(wxHORIZONTAL);
    ra_field = field(third, "Right Ascension (Format HH::MM::SS.SS) in J2000", true, 1);
    dec_field = field(third, "Declination (Format DD::MM::SS.SS) in J2000", true, 1);
    for (wxBoxSizer* row : {first, second, third}) top->Add(row, 0, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(Make_Button(this, Id_Add_Object, "Add Object", font_, 0), 1, wxALL, 3);
    buttons->Add(Make_Button(this, Id_Close, "Close", font_, 0), 0, wxALL, 3);
    top->Add(buttons, 0, wxEXPAND);
    SetSizer(top);
    // Needs the sizer set just above, since it works through GetSizer(). Centring comes last
    // because it depends on the final size.
    Fit_To_Content();
    Centre();
}

void UI_ObjectCustom::Fit_To_Content() {
    // The content, at least 600 pixels wide, is the least the client area
    // may have, so that no field slides under the buttons when the dialog
    // is made smaller; a window manager's frame lies outside it.
    Update_Control_Sizes(this);
    GetSizer()->SetMinSize(wxSize(600, -1));
    GetSizer()->SetSizeHints(this);
}

void UI_ObjectCustom::Bind_Events() {
    Bind(wxEVT_BUTTON, &UI_ObjectCustom::Add_Object, this, Id_Add_Object);
    Bind(wxEVT_BUTTON, &UI_ObjectCustom::On_Cancel, this, Id_Close);
    Bind(wxEVT_CLOSE_WINDOW, &UI_ObjectCustom::On_Close, this);
}

void UI_ObjectCustom::Add_Object(wxCommandEvent&) {
    wxTextCtrl* const fields[] = {id_field, name_field, magnitude_field, type_field, ra_field, dec_field};
    for (wxTextCtrl* f : fields) {
        if (f->IsEmpty()) {
            wxMessageBox("You must populate all fields.", "Information", wxOK | wxICON_INFORMATION, this);
            return;
        }
    }
    // The colon tells this notation from a decimal value: 5.59 is turned away here, 05:35:17 goes
    // on to the conversion below.
    if (!ra_field->GetValue().Contains(":")) {
        wxMessageBox("RA must be entered by using the following notation.\n\nHH:MM:SS", "Information",
                     wxOK | wxICON_INFORMATION, this);
        return;
    }
    if (!dec_field->GetValue().Contains(":")) {
        wxMessageBox("DEC must be entered by using the following notation.\n\nDD:MM:SS", "Information",
                     wxOK | wxICON_INFORMATION, this);
        return;
    }
    try {
        Korvinex_INDI::maths maths;
        // Shows both coordinates in converted form for the user to confirm. The second argument is
        // 0 for right ascension and 1 for declination. A conversion that throws lands in the catch
        // below, before anything is stored.
        const wxString question = "Add the following object to the database?\n\nObject: " + name_field->GetValue() +
                                  "\n\nRA = " + maths.Colon_To_Unit_Text(ra_field->GetValue(), 0) +
                                  "\nDEC = " + maths.Colon_To_Unit_Text(dec_field->GetValue(), 1) +
                                  "\n\nOnce added, you can search on this object in the usual way.";
        if (wxMessageBox(question, "Confirm", wxYES_NO | wxICON_QUESTION, this) != wxYES) return;
        // The values go by position: type comes before magnitude here, although the fields array
        // above has them the other way round. Only the catalogue ID is put in upper case, so m42
        // is passed on as M42.
        const std::vector<std::string> values = {
            Narrow(id_field->GetValue().Upper()), Narrow(name_field->GetValue()), Narrow(type_field->GetValue()),
            Narrow(magnitude_field->GetValue()),  Narrow(ra_field->GetValue()),   Narrow(dec_field->GetValue())};
        database_->Add_Custom_Object(values);
    } catch (const std::exception& e) {
        wxMessageBox(wxString::FromUTF8(e.what()), "Error", wxOK | wxICON_ERROR, this);
        return;
    }
    // Reached only when the insert returned without an exception; the dialog is then ready for the
    // next object.
    for (wxTextCtrl* f : fields) f->ChangeValue("");
}

void UI_ObjectCustom::On_Cancel(wxCommandEvent&) { End(); }

void UI_ObjectCustom::On_Close(wxCloseEvent&) { End(); }

void UI_ObjectCustom::End() {
    // EndModal is valid only during a modal run, hence the test. Destroy defers the deletion of a
    // top-level window, so the handler that called End can still return through this object.
    if (IsModal()) EndModal(1);
    Destroy();
}
