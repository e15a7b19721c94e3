/*
 * Edits the reticle's circle count, circle radii, crosshairs and perimeter directly in the
 * caller's settings record. Each control's change handler writes its value at once, so there is no
 * pending copy to confirm or discard. One radius field serves all the circles: the circle choice
 * decides which radius it shows and which one an edit changes. Code that fills the field must
 * therefore select the matching circle first, because the write comes back as a text event and is
 * stored under the current selection.
 */
#include "ui/options/custom_reticle_dialog.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/paths.h"
#include "core/records.h"
#include "core/yq_widgets.h"
#include "ui/options/dialog_parts.h"

namespace {

// Taken from the array's own type, so the bounds checks and the count limit follow if the number
// of stored radii changes.
constexpr int Radius_Count =
    static_cast<int>(std::tuple_size<decltype(Reticle_Settings::radii)>::value);

wxString Decimal(long value) { return wxString::Format("%ld", value); }

}  // namespace

// Skips blanks, takes one optional sign and reads digits up to the first other character. "12px"
// gives 12, while an empty text or a lone "-" gives 0, so a half-typed entry is still accepted.
int32_t Parse_Radius(const wxString& text) {
    const std::string s = text.ToStdString();
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // Held within 32 bits as the digits come, so a long run of digits never
    // overflows.
    constexpr int64_t limit = std::numeric_limits<int32_t>::max();
    // Collected as a magnitude that may reach 2147483648, one more than the largest positive
    // result, because the smallest negative value needs it. 9999999999 gives 2147483647 and
    // -9999999999 gives -2147483648.
    int64_t value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (s[i] - '0'), limit + 1);
    if (negative)
        return static_cast<int32_t>(std::max<int64_t>(-value, std::numeric_limits<int32_t>::min()));
    return static_cast<int32_t>(std::min<int64_t>(value, limit));
}

// Keeps at least one circle and no more than there are radii to hold: 0 becomes 1, and 40 becomes
// 10.
int32_t Clamped_Circle_Count(int32_t count) { return std::clamp<int32_t>(count, 1, Radius_Count); }

// clang-format off
wxBEGIN_EVENT_TABLE(UI_Options_Reticle, wxDialog)
    EVT_CLOSE(UI_Options_Reticle::On_Close)
    EVT_BUTTON(UI_Options_Reticle::Id_Ok, UI_Options_Reticle::On_Ok)
    EVT_CHOICE(UI_Options_Reticle::Id_Circle_Count, UI_Options_Reticle::Circle_Count_Changed)
    EVT_CHOICE(UI_Options_Reticle::Id_Circle, UI_Options_Reticle::Circle_Selected)
    EVT_CHOICE(UI_Options_Reticle::Id_Crosshairs, UI_Options_Reticle::Crosshairs_Changed)
    EVT_CHOICE(UI_Options_Reticle::Id_Perimeter, UI_Options_Reticle::Perimeter_Changed)
    EVT_TEXT(UI_Options_Reticle::Id_Radius, UI_Options_Reticle::Radius_Changed)
wxEND_EVENT_TABLE()
// clang-format on

UI_Options_Reticle::UI_Options_Reticle(const wxString& title, Reticle_Settings* settings)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP | wxRESIZE_BORDER | wxDIALOG_NO_PARENT),
      settings(settings) {
    // The font must be set before Build, which passes it to the labels and controls as it creates
    // them.
    Set_App_Font(font, 8, Font_Family_Default, false);
    Build();
    Init_Values();
}

void UI_Options_Reticle::Build() {
    using Option_Dialog::Label;
    const wxSize row_size(-1, Standard_Row_Height());
    auto* main_sizer = new wxBoxSizer(wxVERTICAL);

    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    auto* rows = new wxBoxSizer(wxVERTICAL);

    auto* count_row = new wxBoxSizer(wxHORIZONTAL);
    auto* count_label = Label(panel, "Number of Circles", font);
    count_label->Fit_To_Text();
    count_row->Add(count_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    circle_count_choice = Make_Choice_Sized(panel, Id_Circle_Count, row_size, row_size, font);
    count_row->Add(circle_count_choice, 1, wxEXPAND);
    rows->Add(count_row, 0, wxEXPAND | wxBOTTOM, 5);

    auto* circle_row = new wxBoxSizer(wxHORIZONTAL);
    circle_row->Add(Label(panel, "Circle:", font), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    circle_choice = Make_Choice_Sized(panel, Id_Circle, row_size, row_size, font);
    circle_row->Add(circle_choice, 1, wxEXPAND | wxRIGHT, 5);
    circle_row->Add(Label(panel, "Radius", font), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    radius_field = Make_Text_Ctrl_Sized(panel, Id_Radius, row_size, row_size, font);
    circle_row->Add(radius_field, 1, wxEXPAND | wxRIGHT, 5);
    circle_row->Add(Label(panel, "Pixels", font), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    rows->Add(circle_row, 0, wxEXPAND);
    panel_sizer->Add(rows, 1, wxEXPAND | wxALL, 8);
    panel->SetSizer(panel_sizer);
    main_sizer->Add(panel, 0, wxEXPAND | wxBOTTOM, 5);

    auto* crosshairs_row = new wxBoxSizer(wxHORIZONTAL);
    auto* crosshairs_label = Label(this, "Crosshairs", font);
    crosshairs_row->Add(crosshairs_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    crosshairs_choice = Make_Choice_Sized(this, Id_Crosshairs, row_size, row_size, font);
    crosshairs_row->Add(crosshairs_choice, 1, wxEXPAND);
    main_sizer->Add(crosshairs_row, 0, wxEXPAND | wxBOTTOM, 3);

    auto* perimeter_row = new wxBoxSizer(wxHORIZONTAL);
    auto* perimeter_label = Label(this, "Perimeter", font);
    perimeter_row->Add(perimeter_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    perimeter_choice = Make_Choice_Sized(this, Id_Perimeter, row_size, row_size, font);
    perimeter_row->Add(perimeter_choice, 1, wxEXPAND);
    main_sizer->Add(perimeter_row, 0, wxEXPAND);
    Equalise_Label_Sizes(std::vector<yqStaticText*>{crosshairs_label, perimeter_label});

    ok_button = new wxButton(this, Id_Ok, "OK");
    ok_button->SetFont(font);
    ok_button->SetMaxSize(Option_Dialog::Row_Max());
    ok_button->SetDefault();
    main_sizer->Add(ok_button, 0, wxEXPAND | wxTOP, 5);

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(main_sizer, 1, wxEXPAND | wxALL, 5);
    SetSizer(outer);
    Update_Control_Sizes(this);
    outer->Fit(this);
    Layout();
    Centre(wxBOTH);
}

// Reads the record into the controls, but also writes to it: an out-of-range circle count is
// corrected in the settings as soon as the dialog opens.
void UI_Options_Reticle::Init_Values() {
    Reticle_Settings& r = *settings;
    // The settings file may hold any count; the choices offer 1 to 10.
    r.circle_count = Clamped_Circle_Count(r.circle_count);
    // The lower bound is the current count, so the list always contains the row selected below: a
    // limit of 5 with 7 circles offers 7 rows, and a limit of 50 offers 10. The count must already
    // be clamped, since std::clamp requires its lower bound not to exceed the upper one.
    const int limit = std::clamp<int>(r.circle_limit, r.circle_count, Radius_Count);

    circle_count_choice->Clear();
    for (int n = 1; n <= limit; ++n) circle_count_choice->Append(Decimal(n));
    circle_count_choice->SetSelection(r.circle_count - 1);
    Fill_Circle_Choice(r.circle_count);
    Show_Radius(0);

    perimeter_choice->Clear();
    // The row number is the stored value, 0 for Show and 1 for Hide, so changing the order would
    // change the meaning of saved settings.
    perimeter_choice->Append("Show");
    perimeter_choice->Append("Hide");
    // A value no item stands for is shown as no selection and kept.
    if (r.perimeter >= 0 && r.perimeter < 2) perimeter_choice->SetSelection(r.perimeter);

    crosshairs_choice->Clear();
    // The same holds here: 0 is Full, 1 is Inner Circle and 2 is Hide.
    crosshairs_choice->Append("Full");
    crosshairs_choice->Append("Inner Circle");
    crosshairs_choice->Append("Hide");
    if (r.crosshairs >= 0 && r.crosshairs < 3) crosshairs_choice->SetSelection(r.crosshairs);
}

// Always goes back to the first circle. SetSelection raises no choice event, so the callers must
// follow with Show_Radius(0) to bring the field into line.
void UI_Options_Reticle::Fill_Circle_Choice(int count) {
    circle_choice->Clear();
    for (int n = 1; n <= count; ++n) circle_choice->Append(Decimal(n));
    circle_choice->SetSelection(0);
}

// The write raises the field's text event, which stores the same value back.
void UI_Options_Reticle::Show_Radius(int circle) {
    // The test also rejects wxNOT_FOUND, leaving the field as it was when no circle is selected.
    if (circle < 0 || circle >= Radius_Count) return;
    radius_field->SetValue(Decimal(settings->radii[circle]));
}

// Lowering the count leaves the radii of the dropped circles in the record, so raising it again
// brings their old values back.
void UI_Options_Reticle::Circle_Count_Changed(wxCommandEvent&) {
    const int selection = circle_count_choice->GetSelection();
    if (selection == wxNOT_FOUND) return;
    const int count = Clamped_Circle_Count(selection + 1);
    // Must come before Show_Radius. If circle 3 were still selected while the field received the
    // radius of circle 1, the resulting text event would store that radius in circle 3.
    Fill_Circle_Choice(count);
    settings->circle_count = count;
    Show_Radius(0);
}

// The choice already holds the new selection when this event arrives, so the text event raised by
// the write stores the radius under the circle it was read from.
void UI_Options_Reticle::Circle_Selected(wxCommandEvent&) {
    Show_Radius(circle_choice->GetSelection());
}

// Runs on every change of the text, so unfinished entries are stored too: typing 250 stores 2,
// then 25, then 250, and emptying the field stores 0.
void UI_Options_Reticle::Radius_Changed(wxCommandEvent&) {
    // Text events can arrive while the choices are still being built.
    if (circle_choice == nullptr || radius_field == nullptr) return;
    const int circle = circle_choice->GetSelection();
    if (circle < 0 || circle >= Radius_Count) return;
    settings->radii[circle] = Parse_Radius(radius_field->GetValue());
}

// Stores the row number itself, relying on the item order set in Init_Values. Without a selection
// the old value stays.
void UI_Options_Reticle::Crosshairs_Changed(wxCommandEvent&) {
    const int selection = crosshairs_choice->GetSelection();
    if (selection != wxNOT_FOUND) settings->crosshairs = selection;
}

void UI_Options_Reticle::Perimeter_Changed(wxCommandEvent&) {
    const int selection = perimeter_choice->GetSelection();
    if (selection != wxNOT_FOUND) settings->perimeter = selection;
}

// Nothing is stored here: the record already holds every change.
void UI_Options_Reticle::On_Ok(wxCommandEvent&) { Close_Dialog(); }
// The close box undoes nothing: edits made so far remain in the record, just as with OK.
void UI_Options_Reticle::On_Close(wxCloseEvent&) { Close_Dialog(); }

void UI_Options_Reticle::Close_Dialog() {
    // EndModal may be called only while the modal loop runs; the destruction that follows applies
    // in either case.
    if (IsModal()) EndModal(0);
    // Deferred by the toolkit until the modal run has returned to the opener.
    Destroy();
}
