// The INDI control panel's edits (the user's switches, texts and numbers
// sent to the device) and updates (the device's reports shown in the
// widgets), and the panel's diagnostics.

#include <algorithm>
#include <exception>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "core/log.h"
#include "core/notify.h"
#include "indi/ui/indi_control_panel.h"
#include "indi/ui/property_fields.h"

#include <libindi/indiproperty.h>

using Korvinex_INDI::INDI_Element_Snapshot;
using Korvinex_INDI::INDI_Property_Snapshot;
using Property_Fields::Make_Element_Key;
using Property_Fields::Make_Key;

namespace {

// A vector's step up to which its elements are typed as text.
constexpr double Text_Step = 1e-9;

// The handlers pass these to the reports, so a line tells which path failed. Spin and Number_Text
// separate the two widgets a number can have.
const char* const Prefix_Button = "ERROR-E1a ( Unable to process SVP button event ) - ";
const char* const Prefix_Choice = "ERROR-E1b ( Unable to process SVP Choice event ) - ";
const char* const Prefix_Check = "ERROR-E1c ( Unable to process SVP Checkbox event ) - ";
const char* const Prefix_Text = "ERROR-E2a ( Unable to process TVP event ) - ";
const char* const Prefix_Number = "ERROR-E3a ( Unable to process NVP event ) - ";
const char* const Prefix_Spin = "ERROR-E3b ( Unable to process NVP event ) - ";
const char* const Prefix_Number_Text = "ERROR-E3c ( Unable to process NVP event ) - ";
const char* const Setting_Error = "Error setting control: ";

// Gives UTF-8 bytes whatever the locale, for the log that takes std::string.
std::string Narrow(const wxString& text) { return std::string(text.utf8_str()); }

// Shows the device's text in a field. A field the user is in keeps its
// whole-text selection (made to type over the value) or its cursor, so that
// the next key acts on the new value as it would have on the old one.
void Show_Device_Text(wxTextCtrl* field, const wxString& text) {
    // Unchanged text is left alone, so a repeated report disturbs neither cursor nor selection.
    if (field->GetValue() == text) return;
    long from = 0;
    long to = 0;
    // Selection and cursor are read before the text is replaced, because replacing it resets them.
    // An empty field has from equal to to and does not count as fully selected.
    field->GetSelection(&from, &to);
    const bool all_selected = from != to && from == 0 && to == field->GetLastPosition();
    // Held to the new length when put back: a cursor at 7 in "12.3456" goes to 4 when the text
    // becomes "12.5".
    const long cursor = field->GetInsertionPoint();
    field->ChangeValue(text);
    if (wxWindow::FindFocus() != field) return;
    if (all_selected)
        field->SelectAll();
    else
        field->SetInsertionPoint(std::min(cursor, field->GetLastPosition()));
}

// Returns the entry attached to the widget that raised the event and hands the widget back through
// the reference. Either may be null, and callers report that. The cast relies on client data of
// these widgets being set by Attach alone.
Widget_Entry* Entry_Of(wxCommandEvent& event, wxWindow*& widget) {
    widget = dynamic_cast<wxWindow*>(event.GetEventObject());
    return widget != nullptr ? static_cast<Widget_Entry*>(widget->GetClientData()) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Edits

void UI_Indi_Gui::Send(const std::shared_ptr<INDI_Property_Snapshot>& vector, const INDI_Property_Snapshot& changed) {
    // The message is built from the changed copy, and the shared vector is replaced only after the
    // send call returns. If something throws on the way, the vector keeps its earlier state. A
    // kind other than the three below sends nothing and changes nothing.
    INDI::Property property = Korvinex_INDI::Property_Of(changed);
    switch (changed.kind) {
        case INDI_Property_Snapshot::Switch: sendNewSwitch(property); break;
        case INDI_Property_Snapshot::Number: sendNewNumber(property); break;
        case INDI_Property_Snapshot::Text: sendNewText(property); break;
        default: return;
    }
    // What was sent stands until the device reports the vector, so that a
    // second edit before that report starts from the first.
    *vector = changed;
}

// Handles buttons, choices and check boxes, told apart by the event's id. Each case edits a copy
// of the vector and passes it to Send, which sends the whole vector and not just the element
// touched.
void UI_Indi_Gui::On_Switch(wxCommandEvent& event) {
    wxWindow* widget = nullptr;
    Widget_Entry* entry = Entry_Of(event, widget);
    // Holding the pointer here keeps the snapshot alive until the handler ends.
    const std::shared_ptr<INDI_Property_Snapshot> vector = entry != nullptr ? entry->switch_vector : nullptr;
    try {
        switch (event.GetId()) {
            case Id_Switch_Button: {
                if (vector == nullptr || vector->Find(entry->element_name) == nullptr) {
                    Report_Null_Element(Prefix_Button, entry, false, widget, "ISwitch");
                    return;
                }
                INDI_Property_Snapshot changed = *vector;
                // The pressed switch goes on and the others go off: with A on and B off, pressing
                // B sends A off and B on.
                for (INDI_Element_Snapshot& s : changed.elements) s.on = s.name == entry->element_name;
                Send(vector, changed);
                break;
            }
            case Id_Switch_Choice: {
                if (vector == nullptr) {
                    Report_Null_Widget(Prefix_Choice, entry, widget);
                    return;
                }
                auto* choice = dynamic_cast<wxChoice*>(widget);
                const int selected = choice != nullptr ? choice->GetSelection() : wxNOT_FOUND;
                // Covers a missing choice and an empty selection, both of which arrive as
                // wxNOT_FOUND, as well as a position beyond the vector's elements.
                if (selected < 0 || selected >= static_cast<int>(vector->elements.size())) return;
                INDI_Property_Snapshot changed = *vector;
                // Item positions equal element positions because the choice was filled in element
                // order.
                for (size_t i = 0; i < changed.elements.size(); ++i)
                    changed.elements[i].on = static_cast<int>(i) == selected;
                Send(vector, changed);
                break;
            }
            case Id_Switch_Check: {
                if (vector == nullptr) {
                    Report_Null_Widget(Prefix_Check, entry, widget);
                    return;
                }
                INDI_Property_Snapshot changed = *vector;
                // Find returns a pointer to const; writing through it is allowed because `changed`
                // is a local object that is not const itself.
                auto* element = const_cast<INDI_Element_Snapshot*>(changed.Find(entry->element_name));
                if (element == nullptr) {
                    Report_Null_Element(Prefix_Check, entry, false, widget, "ISwitch");
                    return;
                }
                auto* check = dynamic_cast<wxCheckBox*>(widget);
                // Only this element changes, so several check boxes of a vector can be on
                // together.
                element->on = check != nullptr && check->IsChecked();
                Send(vector, changed);
                break;
            }
            default: break;
        }
    } catch (const std::exception& e) {
        // Failures end here as a log line and do not travel on into the event loop.
        Report_Setting_Error(e.what());
    }
}

// Reads the fields of the whole vector, not just those edited, into a copy and sends them
// together. The button's own entry serves only to find the vector; the fields are found by key.
void UI_Indi_Gui::On_Text_Set(wxCommandEvent& event) {
    wxWindow* widget = nullptr;
    Widget_Entry* entry = Entry_Of(event, widget);
    const std::shared_ptr<INDI_Property_Snapshot> vector = entry != nullptr ? entry->text_vector : nullptr;
    if (vector == nullptr) {
        Report_Null_Widget(Prefix_Text, entry, widget);
        return;
    }
    try {
        INDI_Property_Snapshot changed = *vector;
        for (INDI_Element_Snapshot& element : changed.elements) {
            // A result below 1 means the key is unknown. Otherwise the entry stands at k - 1, so k
            // = 1 is Text_Entries[0].
            const int k = Entry_Index(Text_Map, Make_Element_Key(changed.device, changed.name, element.name));
            if (k < 1) {
                Panel_Log(Prefix_Text, "TVP object not found in the hash map");
                // The skipped element keeps the text it had in the copy and is still sent with the
                // others.
                continue;
            }
            wxTextCtrl* field = Text_Entries[static_cast<size_t>(k - 1)]->text_field;
            if (field == nullptr) {
                Report_Null_Element(Prefix_Text, entry, true, field, "IText");
                continue;
            }
            element.text = Kvx_Library_Text(field->GetValue());
        }
        Send(vector, changed);
        // Reached only when Send did not throw. The edited marks are dropped without rewriting the
        // fields, so the typed text stays until the device's next report replaces it.
        if (const Shown_Property* record = Record_Of(changed.device, changed.name)) End_Edits(*record, false);
    } catch (const std::exception& e) {
        Report_Setting_Error(e.what());
    }
}

// Collects the vector's numbers from their fields, checks them and sends them together. Widgets
// are chosen by the step, as when the block was built.
void UI_Indi_Gui::On_Number_Set(wxCommandEvent& event) {
    wxWindow* widget = nullptr;
    Widget_Entry* entry = Entry_Of(event, widget);
    const std::shared_ptr<INDI_Property_Snapshot> vector = entry != nullptr ? entry->number_vector : nullptr;
    if (vector == nullptr) {
        Report_Null_Widget(Prefix_Number, entry, widget);
        return;
    }
    try {
        // Every field is read into a copy first: a refused field leaves the
        // vector as it was and nothing is sent.
        INDI_Property_Snapshot changed = *vector;
        for (INDI_Element_Snapshot& element : changed.elements) {
            const int k = Entry_Index(Number_Map, Make_Element_Key(changed.device, changed.name, element.name));
            if (k < 1) {
                Panel_Log(Prefix_Number, "NVP object not found in the hash map");
                continue;
            }
            const Widget_Entry& shown = *Number_Entries[static_cast<size_t>(k - 1)];
            double value = 0.0;
            bool readable = true;
            // For a vector that can be edited, a step above the limit means a spin control was
            // made and any other step a text field. The other pointer is null.
            if (element.step > Text_Step) {
                if (shown.spin_field == nullptr) {
                    Report_Null_Widget(Prefix_Spin, entry, nullptr);
                    continue;
                }
                value = shown.spin_field->GetValue();
            } else {
                if (shown.text_field == nullptr) {
                    Report_Null_Widget(Prefix_Number_Text, entry, nullptr);
                    continue;
                }
                const Property_Fields::Field_Reading reading = Property_Fields::Read_Field(
                    maths, changed.name, element.name, Kvx_Library_Text(shown.text_field->GetValue()));
                // Keep leaves the element's number as it is in the copy and goes on without the
                // range check.
                if (reading.result == Property_Fields::Field_Reading::Keep) continue;
                readable = reading.result == Property_Fields::Field_Reading::Value;
                value = reading.value;
            }
            // Unreadable text and a number outside the range are refused alike. Spin values pass
            // through the same check.
            if (!readable || !Property_Fields::In_Range(value, element.minimum, element.maximum)) {
                wxMessageBox("Value is out of range.\n\nHover the mouse over the control to see the allowed ranges.",
                             "Out of Range", wxOK | wxICON_ERROR, this);
                // Leaves the edited marks standing, so the user's typing is not overwritten while
                // it is being corrected.
                return;
            }
            element.value = value;
        }
        Send(vector, changed);
        // The marks go only after a send that did not throw; the fields keep showing what was
        // typed until a report arrives.
        if (const Shown_Property* record = Record_Of(changed.device, changed.name)) End_Edits(*record, false);
    } catch (const std::exception& e) {
        Report_Setting_Error(e.what());
    }
}

// ---------------------------------------------------------------------------
// Updates

void UI_Indi_Gui::Refresh_Copy(const INDI_Property_Snapshot& reported) {
    // A vector without a record is ignored here; the update handlers still look up its elements
    // themselves.
    const int p = Entry_Index(Property_Map, Make_Key(reported.device, reported.name));
    if (p < 1) return;
    Shown_Property& record = Property_Records[static_cast<size_t>(p - 1)];
    // The report is written into the shared object instead of replacing the pointer. The element
    // entries hold the same object, so the next edit starts from the reported values. A report of
    // another kind is not taken over.
    if (record.vector != nullptr && record.vector->kind == reported.kind) *record.vector = reported;
}

// Takes the report into the shared copy first, then brings each element's widget in line with it.
// An unknown element does not stop the rest.
void UI_Indi_Gui::On_Switch_Update(Kvx_INDI_Event& event) {
    wxString error;
    const std::shared_ptr<const INDI_Property_Snapshot>& vector = event.Property;
    if (vector == nullptr) {
        error = "SVP is null";
    } else {
        Refresh_Copy(*vector);
        const int on = vector->On_Index();
        for (const INDI_Element_Snapshot& element : vector->elements) {
            const int k = Entry_Index(Switch_Map, Make_Element_Key(vector->device, vector->name, element.name));
            if (k < 1) {
                // Later misses overwrite this text, so a report with several unknown elements
                // gives one error line.
                error = "Object not found in the hash map";
                continue;
            }
            const Widget_Entry& shown = *Switch_Entries[static_cast<size_t>(k - 1)];
            // Setting a check box from code raises no check box event, so a device report is not
            // sent back as a user's edit.
            if (shown.check_box != nullptr) shown.check_box->SetValue(element.on);
            // Keeps the rule set at building: the switch that is on is disabled and the others can
            // be pressed.
            if (shown.button != nullptr) shown.button->Enable(!element.on);
            // With the choice layout the same choice is set once per element, each time to the
            // same position. A position beyond its items clears the selection instead of being
            // passed on.
            if (shown.choice != nullptr)
                shown.choice->SetSelection(on >= 0 && on < static_cast<int>(shown.choice->GetCount()) ? on
                                                                                                   : wxNOT_FOUND);
        }
    }
    if (!error.empty()) Report_Update_Error("ERROR-E10 ", error);
}

// Shows reported texts in their fields, except those the user has edited and not yet sent.
void UI_Indi_Gui::On_Text_Update(Kvx_INDI_Event& event) {
    wxString error;
    const std::shared_ptr<const INDI_Property_Snapshot>& vector = event.Property;
    if (vector == nullptr) {
        error = "TVP is null";
    } else {
        Refresh_Copy(*vector);
        for (const INDI_Element_Snapshot& element : vector->elements) {
            const int k = Entry_Index(Text_Map, Make_Element_Key(vector->device, vector->name, element.name));
            if (k < 1) {
                error = "Object not found in the hash map";
                continue;
            }
            const Widget_Entry& shown = *Text_Entries[static_cast<size_t>(k - 1)];
            // The copy above was refreshed even for an edited field, so a dropped edit brings back
            // the latest report, not the value from when typing began.
            if (!shown.edited) Show_Text(shown, element);
        }
    }
    if (!error.empty()) Report_Update_Error("ERROR-E11 ", error);
}

// Same order as for texts: copy first, then the fields without a pending edit. The vector's name
// is passed on because formatting a number can depend on it.
void UI_Indi_Gui::On_Number_Update(Kvx_INDI_Event& event) {
    wxString error;
    const std::shared_ptr<const INDI_Property_Snapshot>& vector = event.Property;
    if (vector == nullptr) {
        error = "NVP is null";
    } else {
        Refresh_Copy(*vector);
        for (const INDI_Element_Snapshot& element : vector->elements) {
            const int k = Entry_Index(Number_Map, Make_Element_Key(vector->device, vector->name, element.name));
            if (k < 1) {
                error = "Object not found in the hash map";
                continue;
            }
            const Widget_Entry& shown = *Number_Entries[static_cast<size_t>(k - 1)];
            if (!shown.edited) Show_Number(shown, vector->name, element);
        }
    }
    if (!error.empty()) Report_Update_Error("ERROR-E12 ", error);
}

void UI_Indi_Gui::Show_Number(const Widget_Entry& shown, const std::string& vector_name,
                              const INDI_Element_Snapshot& element) {
    // The earlier state is saved and put back, not simply cleared, so a call made while device
    // values are already being shown does not end that state early.
    const bool showing = Showing_Device_Values;
    // Setting a spin control can raise a text event. The edit watcher ignores events while this is
    // up, so a report is not taken for typing.
    Showing_Device_Values = true;
    std::string text;
    if (shown.spin_field != nullptr)
        shown.spin_field->SetValue(element.value);
    else if (shown.text_field != nullptr &&
             Property_Fields::Update_Text(maths, vector_name, element.name, element.value, text))
        Show_Device_Text(shown.text_field, wxString::FromUTF8(text));
    // When Update_Text returns false, the text field has been left as it was.
    Showing_Device_Values = showing;
}

// Needs no Showing_Device_Values guard, because Show_Device_Text uses ChangeValue, which raises no
// text event.
void UI_Indi_Gui::Show_Text(const Widget_Entry& shown, const INDI_Element_Snapshot& element) {
    if (shown.text_field != nullptr) Show_Device_Text(shown.text_field, Kvx_Event_Text(element.text));
}

// ---------------------------------------------------------------------------
// The user's typing

void UI_Indi_Gui::Watch_Edits(wxWindow* field, Widget_Entry* entry, const std::string& device,
                              const std::string& name) {
    if (field == nullptr) return;
    // The entry keeps its place for the panel's life; its field goes with
    // its property, and these bindings with the field.
    const auto typed = [this, entry](wxCommandEvent& event) {
        // The mark stays up until End_Edits clears it; meanwhile the update handlers leave this
        // field alone.
        if (!Showing_Device_Values) entry->edited = true;
        // Lets the event go on to the control's other handlers.
        event.Skip();
    };
    field->Bind(wxEVT_TEXT, typed);
    // Typing in a spin control and stepping it with its arrows can arrive as different events, so
    // both are bound to the same handler.
    if (dynamic_cast<wxSpinCtrlDouble*>(field) != nullptr) field->Bind(wxEVT_SPINCTRLDOUBLE, typed);
    Watch_Leaving(field, device, name);
}

void UI_Indi_Gui::Watch_Leaving(wxWindow* widget, const std::string& device, const std::string& name) {
    // Where the focus went is known only once it got there: a click on the
    // block's "Set" takes the focus from the field before the click arrives.
    widget->Bind(wxEVT_KILL_FOCUS, [this, device, name](wxFocusEvent& event) {
        // Focus events must be passed on, as the native control does its own work on them.
        event.Skip();
        // The names are captured, not a record pointer. The check runs later, when the record may
        // have been removed or moved, so it is looked up afresh.
        CallAfter([this, device, name] { Check_Edits_Left(device, name); });
    });
}

// Gives null for an unknown vector and for one marked removed. The pointer leads into
// Property_Records, so it should not be kept across anything that adds records.
UI_Indi_Gui::Shown_Property* UI_Indi_Gui::Record_Of(const std::string& device, const std::string& name) {
    const int p = Entry_Index(Property_Map, Make_Key(device, name));
    if (p < 1 || static_cast<size_t>(p) > Property_Records.size()) return nullptr;
    Shown_Property& record = Property_Records[static_cast<size_t>(p - 1)];
    return record.removed ? nullptr : &record;
}

void UI_Indi_Gui::Check_Edits_Left(const std::string& device, const std::string& name) {
    // The call was put off to the event queue and may arrive once the window is closing.
    if (IsBeingDeleted()) return;
    const Shown_Property* record = Record_Of(device, name);
    if (record == nullptr) return;
    bool edited = false;
    // One edited element is enough to hold the whole block, since "Set" sends the vector as one.
    for (const Widget_Entry* entry : record->entries) edited = edited || entry->edited;
    if (!edited) return;
    // The edit goes on while the focus is in the vector's block, and while it
    // is outside the panel (a message box, another window): only another
    // control of the panel leaves it.
    wxWindow* focus = wxWindow::FindFocus();
    if (focus == nullptr || wxGetTopLevelParent(focus) != this) return;
    // Walks up from the focused window because focus can lie in an inner part of a control, such
    // as the text part of a spin control. Reaching one of the block's own widgets on the way means
    // the user is still in it.
    for (wxWindow* w = focus; w != nullptr && w != this; w = w->GetParent())
        for (const Widget_Entry* entry : record->entries)
            if (w == entry->text_field || w == entry->spin_field || w == entry->button) return;
    // Focus is in another control of the panel: unsent typing is given up and the device's values
    // are shown again.
    End_Edits(*record, true);
}

// Clears the edited marks of a vector. With show set, the edited fields also go back to the copy:
// if the user typed 20 over 10 and the device has since reported 12, the field shows 12. Fields
// without an edit are not touched.
void UI_Indi_Gui::End_Edits(const Shown_Property& record, bool show) {
    for (Widget_Entry* entry : record.entries) {
        if (!entry->edited) continue;
        // Cleared before the checks below, so the mark goes even when there is no value to show,
        // and later reports are no longer held back.
        entry->edited = false;
        if (!show || record.vector == nullptr) continue;
        const INDI_Element_Snapshot* element = record.vector->Find(entry->element_name);
        if (element == nullptr) continue;
        if (record.vector->kind == INDI_Property_Snapshot::Number)
            Show_Number(*entry, record.vector->name, *element);
        else if (record.vector->kind == INDI_Property_Snapshot::Text)
            Show_Text(*entry, *element);
    }
}

void UI_Indi_Gui::On_Message(Kvx_INDI_Event& event) { Put_On_Top(event.GetString()); }

void UI_Indi_Gui::On_Event_Error(Kvx_INDI_Event& event) { Panel_Log("Event Error: ", event.GetString()); }

// ---------------------------------------------------------------------------
// Diagnostics

void UI_Indi_Gui::Report_Setting_Error(const std::string& text) {
    // The log takes the text as it is, while the panel's list needs it converted from UTF-8.
    Log_Line(Log_Tag + Setting_Error + text, 37);
    Panel_Log(Setting_Error, wxString::FromUTF8(text));
}

// Writes a line for each missing object: two when both are null, none when both are present. A
// caller passing null for the widget gets the widget line whatever the entry is.
void UI_Indi_Gui::Report_Null_Widget(const wxString& prefix, const Widget_Entry* entry, const wxWindow* widget) {
    for (const auto& missing : {std::make_pair(widget == nullptr, " Control widget object is null"),
                                std::make_pair(entry == nullptr, " Control property object is null")}) {
        if (!missing.first) continue;
        // Inserted at the top, so the newest line is first.
        Log_List->Insert(prefix + missing.second, 0);
        Log_Line(Log_Tag + Narrow(prefix) + missing.second, 37);
    }
    // An empty list has no item 0 to select.
    if (Log_List->GetCount() > 0) Log_List->SetSelection(0);
}

// Adds a line naming the element's kind to whatever Report_Null_Widget writes. With element_found
// true only the widget and entry lines can appear, as when a text field is missing.
void UI_Indi_Gui::Report_Null_Element(const wxString& prefix, const Widget_Entry* entry, bool element_found,
                                      const wxWindow* widget, const wxString& kind) {
    Report_Null_Widget(prefix, entry, widget);
    if (!element_found) {
        const wxString line = prefix + " " + kind + " object is null";
        Log_List->Insert(line, 0);
        Log_Line(Log_Tag + Narrow(line), 37);
    }
    if (Log_List->GetCount() > 0) Log_List->SetSelection(0);
}

void UI_Indi_Gui::Report_Update_Error(const wxString& prefix, const wxString& error) {
    Log_Line(Log_Tag + Narrow(prefix) + " " + Narrow(error), 37);
    // The log line is written at once, but the panel's line travels as an event and is shown when
    // that event is handled.
    auto* event = new Kvx_INDI_Event(Kvx_INDI_Event_Type, Notice_Event_Error);
    event->SetString(prefix + " " + error);
    Queue(event);
}
