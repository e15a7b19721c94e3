// The INDI control panel's blocks of widgets: one per switch, number and
// text vector, on its group's page, under a dark title strip.

#include <algorithm>
#include <wx/gbsizer.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>

#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/notify.h"
#include "indi/ui/indi_control_panel.h"
#include "indi/ui/property_fields.h"

using Korvinex_INDI::INDI_Element_Snapshot;
using Korvinex_INDI::INDI_Property_Snapshot;
using Property_Fields::Switch_Layout;

namespace {

// A vector's step up to which its elements are typed as text.
constexpr double Text_Step = 1e-9;

// Device strings go through the event-text conversion before they reach a widget; labels and text
// values in the blocks share this one path.
wxString Shown(const std::string& text) { return Kvx_Event_Text(text); }

wxString Number_Shown(double value) { return Property_Fields::Number_Text(value); }

// Widgets the user operates carry their element's entry.
void Attach(wxWindow* widget, Widget_Entry* entry) { widget->SetClientData(entry); }

}  // namespace

// Files element i of a vector under its device, vector and element names. The caller must already
// have pushed the vector's record and sizer, because both are taken from the back of their lists.
// The number stored in the map is later read as position + 1 in the entries list, so the counter
// and the push_back must advance together.
Widget_Entry* UI_Indi_Gui::Register_Element(const INDI_Property_Snapshot& vector, size_t i) {
    const std::string key = Property_Fields::Make_Element_Key(vector.device, vector.name, vector.elements[i].name);
    Shown_Property& record = Property_Records.back();
    auto entry = std::make_unique<Widget_Entry>();
    entry->element_name = vector.elements[i].name;
    // Taken before the entry is moved into its list. The entry itself stays at the same address
    // when the list grows, so this pointer can be kept in the record and in the widgets' client
    // data.
    Widget_Entry* made = entry.get();
    switch (vector.kind) {
        case INDI_Property_Snapshot::Switch:
            Switch_Map[key] = Next_Switch++;
            // The entry shares the record's snapshot instead of copying it, so a report or an edit
            // written into that object is seen from the entries as well.
            entry->switch_vector = record.vector;
            Switch_Entries.push_back(std::move(entry));
            break;
        case INDI_Property_Snapshot::Number:
            Number_Map[key] = Next_Number++;
            entry->number_vector = record.vector;
            Number_Entries.push_back(std::move(entry));
            break;
        // A kind other than Switch or Number is filed with the texts.
        default:
            Text_Map[key] = Next_Text++;
            entry->text_vector = record.vector;
            Text_Entries.push_back(std::move(entry));
            break;
    }
    record.element_keys.push_back(key);
    record.entries.push_back(made);
    // The strip goes in with the first element, ahead of the grid that Finish_Block adds later, so
    // the title stands above its widgets. A vector without elements gets no title.
    if (i == 0) Add_Title_Strip(vector, record.group_index);
    return made;
}

// The strip is a child of the group's page but is laid out by the newest property sizer, so it
// must be added while that sizer is still the last one.
void UI_Indi_Gui::Add_Title_Strip(const INDI_Property_Snapshot& vector, int group) {
    auto* strip = new wxPanel(Group_Pages[group], wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                              "panel");
    strip->SetBackgroundColour(wxColour(40, 40, 40));
    strip->SetForegroundColour(wxColour(255, 255, 255));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    yqStaticText* title = Make_Static_Text(strip, Shown(vector.label), font);
    title->SetForegroundColour(wxColour(255, 255, 255));
    sizer->Add(title, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    strip->SetSizer(sizer);
    Property_Sizers.back()->Add(strip, 0, wxEXPAND | wxBOTTOM, 8);
}

// Called once the grid is filled. It uses the same last sizer as the title strip, which puts the
// grid below the strip.
void UI_Indi_Gui::Finish_Block(wxSizer* grid) {
    Property_Sizers.back()->Add(grid, 0, wxEXPAND);
}

wxWindow* UI_Indi_Gui::Element_Label(wxWindow* page, const std::string& label) {
    auto* text = new wxStaticText(page, wxID_ANY, Shown(label) + ":", wxDefaultPosition, wxDefaultSize, 0,
                                  "staticText");
    text->SetFont(font);
    return text;
}

// The "Default" shown is the element's value in the snapshot the block is built from. The tooltip
// is set once at building and does not follow later reports.
wxString UI_Indi_Gui::Number_Tooltip(const INDI_Element_Snapshot& element) const {
    return "Range is " + Number_Shown(element.minimum) + " to " + Number_Shown(element.maximum) + " ( Default " +
           Number_Shown(element.value) + " )";
}

// Chooses one layout for the whole vector from its rule, its element count and the control width,
// then makes a widget per element, or one shared choice. The group must be a valid index into the
// pages, as it is used unchecked.
void UI_Indi_Gui::Build_Switch_Vector(const std::shared_ptr<INDI_Property_Snapshot>& vector, int group) {
    if (!vector) return;
    wxScrolledWindow* page = Group_Pages[group];
    auto* grid = new wxGridBagSizer(8, 0);
    const int count = static_cast<int>(vector->elements.size());
    const Switch_Layout layout = Property_Fields::Layout_Of(vector->rule, count, Control_Width);
    wxChoice* choice = nullptr;
    Widget_Entry* last = nullptr;
    for (int i = 0; i < count; ++i) {
        const INDI_Element_Snapshot& element = vector->elements[static_cast<size_t>(i)];
        Widget_Entry* entry = Register_Element(*vector, static_cast<size_t>(i));
        last = entry;
        switch (layout.kind) {
            case Switch_Layout::Buttons: {
                wxButton* button = Make_Button(page, Id_Switch_Button, Shown(element.label), font, 0);
                // Never narrower than its label needs (a larger font size).
                button->SetMinSize(wxSize(std::max(layout.button_width, Button_Text_Width(button)),
                                          button->GetMinSize().GetHeight()));
                Report_Style_Changes(button);
                // The switch that is on cannot be pressed again.
                button->Enable(!element.on);
                // On_Switch gets back from the widget to its element through this pointer.
                Attach(button, entry);
                entry->button = button;
                // A lone button gets no right border; in a row of several, each leaves 5 pixels to
                // its right.
                grid->Add(button, wxGBPosition(0, i), wxDefaultSpan, count == 1 ? 0 : wxRIGHT, 5);
                break;
            }
            case Switch_Layout::Choice: {
                // The label and the choice are made once, on the first element; later elements
                // only add their item to the same choice.
                if (i == 0) {
                    grid->Add(Make_Static_Text(page, Shown(vector->label), font), wxGBPosition(0, 0), wxDefaultSpan,
                              wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
                    choice = Make_Choice(page, Id_Switch_Choice, font);
                    choice->SetMinSize(wxSize(Control_Width, choice->GetMinSize().GetHeight()));
                    grid->Add(choice, wxGBPosition(0, 1));
                }
                // Items are inserted at their element's position. On_Switch takes the selected
                // position as an element index, so this order must not change.
                choice->Insert(Shown(element.label), static_cast<unsigned int>(i));
                // The elements' entries all point to the one choice, so an update can reach it
                // through whichever element it looks up.
                entry->choice = choice;
                break;
            }
            case Switch_Layout::Check_Boxes: {
                wxCheckBox* check = Make_Check_Box(page, Id_Switch_Check, Shown(element.label), font);
                check->SetValue(element.on);
                Attach(check, entry);
                entry->check_box = check;
                grid->Add(check, wxGBPosition(i, 1));
                break;
            }
        }
    }
    // The selection is set only now, as an item must exist before it can be selected. With no
    // switch on, the choice shows nothing selected.
    if (choice != nullptr) {
        const int on = vector->On_Index();
        choice->SetSelection(on >= 0 ? on : wxNOT_FOUND);
        // A widget holds a single entry. For a choice only the entry's vector is used, and that is
        // the same for all its elements, so the last one serves.
        Attach(choice, last);
    }
    Finish_Block(grid);
}

// Gives each element one of three widgets: a locked text field when the vector is read only, a
// text field when the step is tiny or zero, a spin control otherwise.
void UI_Indi_Gui::Build_Number_Vector(const std::shared_ptr<INDI_Property_Snapshot>& vector, int group) {
    if (!vector) return;
    wxScrolledWindow* page = Group_Pages[group];
    auto* grid = new wxGridBagSizer(8, 0);
    const int count = static_cast<int>(vector->elements.size());
    for (int i = 0; i < count; ++i) {
        const INDI_Element_Snapshot& element = vector->elements[static_cast<size_t>(i)];
        Widget_Entry* entry = Register_Element(*vector, static_cast<size_t>(i));
        grid->Add(Element_Label(page, element.label), wxGBPosition(i, 0), wxDefaultSpan,
                  wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        if (vector->read_only) {
            wxTextCtrl* field = Make_Text_Ctrl(page, wxID_ANY, font, false);
            field->SetMinSize(wxSize(Control_Width, field->GetMinSize().GetHeight()));
            field->SetToolTip("Read only value");
            // ChangeValue sends no text event, unlike SetValue.
            field->ChangeValue(Number_Shown(element.value));
            entry->text_field = field;
            grid->Add(field, wxGBPosition(i, 1));
            // A read-only row gets no edit watching and no "Set" button, so its edited mark is not
            // raised by typing and device reports keep showing.
            continue;
        }
        const wxString tooltip = Number_Tooltip(element);
        // A step of 0 gives a text field, a step of 0.5 a spin control. On_Number_Set repeats this
        // test to know which widget to read, so both limits must stay equal.
        if (element.step <= Text_Step) {
            wxTextCtrl* field = Make_Text_Ctrl(page, wxID_ANY, font, true);
            field->SetMinSize(wxSize(Control_Width, field->GetMinSize().GetHeight()));
            field->SetToolTip(tooltip);
            field->ChangeValue(Property_Fields::Is_Sexagesimal_Format(element.format)
                                   ? wxString::FromUTF8(Property_Fields::Sexagesimal_Build_Text(
                                         maths, vector->name, element.name, element.value))
                                   : Number_Shown(element.value));
            entry->text_field = field;
            grid->Add(field, wxGBPosition(i, 1));
        } else {
            wxSpinCtrlDouble* spin = Make_Spin_Ctrl_Double(page, wxID_ANY, font);
            const Property_Fields::Spin_Range range = Property_Fields::Range_Of(element.minimum, element.maximum);
            // Digits and range come before the value, because the control fits a value to the
            // precision and range it has at that moment.
            spin->SetDigits(static_cast<unsigned>(Property_Fields::Spin_Digits(element.format)));
            spin->SetRange(range.minimum, range.maximum);
            spin->SetIncrement(element.step);
            spin->SetValue(element.value);
            spin->SetToolTip(tooltip);
            spin->SetMinSize(wxSize(Control_Width, spin->GetMinSize().GetHeight()));
            entry->spin_field = spin;
            grid->Add(spin, wxGBPosition(i, 1));
        }
        // Watched only after the starting value is in place, so filling the control does not count
        // as typing. The cast gives both branches one pointer type.
        Watch_Edits(entry->text_field != nullptr ? static_cast<wxWindow*>(entry->text_field) : entry->spin_field,
                    entry, vector->device, vector->name);
        // One "Set" button serves the block and spans its rows: with 3 elements it covers rows 0
        // to 2. It carries the first entry, which leads to the shared vector.
        if (i == 0) {
            wxButton* set = Make_Button(page, Id_Number_Set, "Set", font, 0);
            Attach(set, entry);
            // Focus may move from a field to the button without ending the edit, so leaving the
            // button has to be checked too.
            Watch_Leaving(set, vector->device, vector->name);
            entry->button = set;
            grid->Add(set, wxGBPosition(0, 3), wxGBSpan(std::max(count, 1), 1), wxEXPAND | wxLEFT, 5);
        }
    }
    Finish_Block(grid);
}

// Builds one row per text element. Read-only vectors get locked fields and neither edit watching
// nor a "Set" button; otherwise one button on the first row sends the whole vector.
void UI_Indi_Gui::Build_Text_Vector(const std::shared_ptr<INDI_Property_Snapshot>& vector, int group) {
    if (!vector) return;
    wxScrolledWindow* page = Group_Pages[group];
    auto* grid = new wxGridBagSizer(8, 0);
    const int count = static_cast<int>(vector->elements.size());
    for (int i = 0; i < count; ++i) {
        const INDI_Element_Snapshot& element = vector->elements[static_cast<size_t>(i)];
        Widget_Entry* entry = Register_Element(*vector, static_cast<size_t>(i));
        grid->Add(Element_Label(page, element.label), wxGBPosition(i, 0), wxDefaultSpan,
                  wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        wxTextCtrl* field = Make_Text_Ctrl(page, wxID_ANY, font, !vector->read_only);
        field->SetMinSize(wxSize(Control_Width, Standard_Row_Height()));
        field->ChangeValue(Shown(element.text));
        entry->text_field = field;
        grid->Add(field, wxGBPosition(i, 1));
        if (vector->read_only) continue;
        Watch_Edits(field, entry, vector->device, vector->name);
        if (i == 0) {
            wxButton* set = Make_Button(page, Id_Text_Set, "Set", font, 0);
            Attach(set, entry);
            Watch_Leaving(set, vector->device, vector->name);
            // Check_Edits_Left compares the focused widget with this pointer, which is how the
            // button counts as part of the block.
            entry->button = set;
            grid->Add(set, wxGBPosition(0, 2), wxGBSpan(std::max(count, 1), 1), wxEXPAND | wxLEFT, 5);
        }
    }
    Finish_Block(grid);
}
