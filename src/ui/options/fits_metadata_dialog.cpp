/*
 * Edits the FITS part of the capture settings: the output choices, a main page of standard rows
 * and several custom pages of keyword and value pairs, one page visible at a time. The fields sit
 * in flat lists, and a field's index there is also its index in the record's lists, so the order
 * in which controls are made decides what they load and store. The constructor builds the controls
 * and then loads the record into them. Edits stay in the controls until OK, when Accept converts
 * the texts and then writes the record; Cancel and the close box leave it untouched.
 */
#include "ui/options/fits_metadata_dialog.h"

#include <stdexcept>
#include <string>
#include <wx/msgdlg.h>

#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/paths.h"
#include "core/records.h"
#include "core/yq_widgets.h"
#include "ui/options/dialog_parts.h"
#include "ui/options/name_checks.h"

namespace {

// Describes one main page row. The row's number is its position counted through the groups in
// order, not its place within its own group.
struct Row_Spec {
    const char* label;
    const char* unit;  // after the field, or null
    bool numeric;      // only digits, "." and "-"
    bool plain_font;   // the toolkit's own font and size
};

struct Group_Spec {
    std::vector<Row_Spec> rows;
    bool filter_check = false;  // "Auto (Motorised Filter Wheels)" after the first field
};

// The standard rows in the order of their keywords, in five groups.
const Group_Spec& Group(int g) {
    // Rows are numbered straight through the groups: Observer is 0, Instrument 3, Telescope 6,
    // Object 9, Filter 12 and Comment 13. Accept pairs row i with default_keywords[i], and
    // Load_Values fills it from values[i], so moving or inserting a row here needs the same change
    // in the keyword list and shifts the meaning of stored values.
    static const Group_Spec groups[] = {
        {{{"Observer:", nullptr, false, false},
          {"Latitude:", nullptr, false, false},
          {"Longitude:", nullptr, false, false}}},
        {{{"Instrument:", nullptr, false, false},
          {"Pixel Width:", " \u00b5m", true, false},
          {"Pixel Height:", " \u00b5m", true, false}}},
        {{{"Telescope:", nullptr, false, false},
          {"Focal Length:", "mm", false, false},
          {"Aperture:", "mm", false, false}}},
        {{{"Object:", nullptr, false, false}, {"RA:", nullptr, false, false}, {"Dec:", nullptr, false, false}}},
        {{{"Filter:", nullptr, false, true}, {"Comment:", nullptr, false, true}}, true},
    };
    return groups[g];
}

void Error_Box(wxWindow* parent, const wxString& text) {
    wxMessageDialog box(parent, text, "Error", wxOK | wxICON_ERROR);
    box.ShowModal();
}

// The record holds text in the encoding of the current C locale, not UTF-8. This is the way back
// from To_Locale_Text, which Accept uses when storing.
wxString From_Locale(const std::string& text) { return wxString(text.c_str(), wxConvLibc); }

// "Observer:" as a field's name in a message: "Observer field".
wxString Field_Name(const wxString& label) {
    wxString name = label;
    // Message texts reuse the visible label, so the colon has to go before the word is added.
    if (name.EndsWith(":")) name.RemoveLast();
    return name + " field";
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(UI_Options_FITS, wxDialog)
    EVT_CLOSE(UI_Options_FITS::On_Close)
    EVT_BUTTON(UI_Options_FITS::Id_Ok, UI_Options_FITS::On_Ok)
    EVT_BUTTON(UI_Options_FITS::Id_Cancel, UI_Options_FITS::On_Cancel)
    EVT_RADIOBUTTON(UI_Options_FITS::Id_Page_Main, UI_Options_FITS::On_Page_Select)
    EVT_RADIOBUTTON(UI_Options_FITS::Id_Page_Main + 1, UI_Options_FITS::On_Page_Select)
    EVT_RADIOBUTTON(UI_Options_FITS::Id_Page_Main + 2, UI_Options_FITS::On_Page_Select)
    EVT_RADIOBUTTON(UI_Options_FITS::Id_Page_Main + 3, UI_Options_FITS::On_Page_Select)
    EVT_RADIOBUTTON(UI_Options_FITS::Id_Page_Main + 4, UI_Options_FITS::On_Page_Select)
wxEND_EVENT_TABLE()
// clang-format on

UI_Options_FITS::UI_Options_FITS(const wxString& title, Capture_Settings* settings)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxSTAY_ON_TOP | wxDIALOG_NO_PARENT),
      settings(settings) {
    Set_App_Font(font, 8, Font_Family_Default, false);
    // Load_Values uses the choices and field lists without checking them, so it runs only after
    // Build has finished. The at call in Build_Main_Page is one source of the out_of_range caught
    // below.
    bool built = false;
    try {
        Build();
        built = true;
    } catch (const std::out_of_range& e) {
        Error_Box(this, wxString("Internal error while processing FITS metadata UI components.\n\n") +
                            wxString::FromUTF8(e.what()));
    } catch (const std::exception&) {
        Error_Box(this, "Internal error while processing FITS metadata UI components");
    }
    if (built) Load_Values();
    Centre(wxBOTH);
}

void UI_Options_FITS::Build() {
    main_sizer = new wxBoxSizer(wxVERTICAL);
    Build_Output_Options(main_sizer);
    // Index 0 must be the main page, as the radio buttons carry their page's index in their id and
    // the first one starts selected.
    pages[0] = Build_Main_Page();
    for (int p = 1; p < Pages; ++p) pages[p] = Build_Custom_Page();
    for (wxPanel* page : pages) main_sizer->Add(page, 1, wxEXPAND | wxALL, 5);
    main_sizer->Add(Option_Dialog::Ok_Cancel_Row(this, font, Id_Ok, "OK", ok_button, Id_Cancel, "Cancel",
                                                 cancel_button),
                    0, wxEXPAND | wxALL, 5);
    // Each page has its own place in the sizer, but a hidden item takes no space, so the Fit below
    // measures the main page alone. The selected radio button and this starting state must agree.
    for (int p = 1; p < Pages; ++p) main_sizer->Show(pages[p], false);
    SetSizer(main_sizer);
    Update_Control_Sizes(this);
    main_sizer->Fit(this);
    Layout();
    main_sizer->Fit(this);
}

void UI_Options_FITS::Build_Output_Options(wxSizer* sizer) {
    // This panel belongs to the dialog and not to a page, so the choices and page buttons stay
    // visible when the page changes.
    wxPanel* panel = Option_Dialog::Group_Panel(this);
    auto* rows = new wxBoxSizer(wxVERTICAL);
    rows->Add(Option_Dialog::Label(panel, "FITS Output Options", font), 0, wxALL, 5);

    auto* choices = new wxBoxSizer(wxHORIZONTAL);
    // Both choices start empty; Load_Values adds the items, whose order is the meaning of the
    // stored index.
    extension_choice = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                    wxDefaultValidator, Extension_Name);
    colour_choice = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                 wxDefaultValidator, Colour_Name);
    for (wxChoice* c : {extension_choice, colour_choice}) {
        c->SetFont(font);
        c->SetMinSize(wxSize(60, Standard_Row_Height()));
        c->SetMaxSize(Option_Dialog::Row_Max());
    }
    colour_choice->SetToolTip(
        "This option will change the way that colour FITS files are outputted.\n\nRGB Single will create one RGB "
        "file with all the colour information. RGB Triplets will create three files for each of the RGB "
        "channels.\n\nThis option has no effect for RAW or Grayscale streams.");
    choices->Add(Option_Dialog::Label(panel, "File Extension", font), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    choices->Add(extension_choice, 1, wxEXPAND | wxRIGHT, 10);
    choices->Add(Option_Dialog::Label(panel, "Colour Option", font), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    choices->Add(colour_choice, 2, wxEXPAND);
    rows->Add(choices, 0, wxEXPAND | wxALL, 5);

    auto* radios = new wxBoxSizer(wxHORIZONTAL);
    const char* names[Pages] = {"Main", "Custom 1", "Custom 2", "Custom 3", "Custom 4"};
    for (int p = 0; p < Pages; ++p) {
        // The id carries the page number, which On_Page_Select gets back by subtracting
        // Id_Page_Main; each id also needs its own line in the event table. wxRB_GROUP on the
        // first button starts the group that the others join, so choosing one clears the rest.
        auto* radio = new wxRadioButton(panel, Id_Page_Main + p, names[p], wxDefaultPosition, wxDefaultSize,
                                        p == 0 ? wxRB_GROUP : 0);
        radio->SetFont(font);
        radio->SetValue(p == 0);
        radios->Add(radio, 1, wxEXPAND | wxRIGHT, 5);
    }
    rows->Add(radios, 0, wxEXPAND | wxALL, 5);
    panel->SetSizer(rows);
    sizer->Add(panel, 0, wxEXPAND | wxALL, 5);
}

wxPanel* UI_Options_FITS::Build_Main_Page() {
    auto* page = new wxPanel(this, wxID_ANY);
    auto* page_sizer = new wxBoxSizer(wxVERTICAL);

    // Builds one group in two passes: the first makes the fields and appends them to main_fields,
    // the second lays them out by taking numbers from next_main_row. Both passes finish before the
    // next group starts, which keeps the two in step: with three fields made and laid out, the
    // next group appends fields 3 to 5 and then takes numbers 3 to 5.
    const auto make_group = [&](int g) {
        const Group_Spec& spec = Group(g);
        wxPanel* panel = Option_Dialog::Group_Panel(page);
        // The fields first, in row order, so that their place in the list is
        // their row number.
        std::vector<wxTextCtrl*> fields;
        for (const Row_Spec& row : spec.rows) {
            const int number = int(main_fields.size());
            wxValidator* validator = nullptr;
            // The validator lives outside the test so that the pointer is still good when the
            // field is constructed. The control keeps its own clone, so the local one may go at
            // the end of the pass.
            wxTextValidator numeric = Numeric_Entry_Validator(true);
            if (row.numeric) validator = &numeric;
            auto* field = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                         validator != nullptr ? *validator : wxDefaultValidator,
                                         Value_Prefix + std::to_string(number));
            // Rows marked plain_font also skip the size limits and so keep the toolkit's natural
            // height.
            if (!row.plain_font) {
                field->SetFont(font);
                field->SetMinSize(wxSize(field_width, Standard_Row_Height()));
                field->SetMaxSize(Option_Dialog::Row_Max());
            }
            main_fields.push_back(field);
            // Kept parallel to main_fields, so that Accept can name the field whose text it
            // refuses.
            main_labels.push_back(row.label);
            fields.push_back(field);
        }
        auto* rows = new wxBoxSizer(wxVERTICAL);
        std::vector<yqStaticText*> labels;
        for (std::size_t r = 0; r < spec.rows.size(); ++r) {
            const int row_number = next_main_row++;
            wxTextCtrl* field = main_fields.at(std::size_t(row_number));
            auto* line = new wxBoxSizer(wxHORIZONTAL);
            yqStaticText* label = Option_Dialog::Label(panel, spec.rows[r].label, font);
            labels.push_back(label);
            line->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
            line->Add(field, 1, wxEXPAND);
            if (spec.rows[r].unit != nullptr)
                line->Add(Option_Dialog::Label(panel, wxString::FromUTF8(spec.rows[r].unit), font), 0,
                          wxALIGN_CENTER_VERTICAL | wxLEFT, 3);
            if (spec.filter_check && r == 0) {
                auto_filter_check = new wxCheckBox(panel, wxID_ANY, "Auto (Motorised Filter Wheels)");
                auto_filter_check->SetFont(font);
                auto_filter_check->Enable(false);
                auto_filter_check->SetToolTip("Auto filter naming is not currently implemented");
                line->Add(auto_filter_check, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
            }
            rows->Add(line, 0, wxEXPAND | wxALL, 3);
        }
        // Needs the labels of the whole group, so it runs after the loop.
        Equalise_Label_Sizes(labels);
        panel->SetSizer(rows);
        return panel;
    };

    // The order of these calls sets the row numbers; where a panel is placed below does not matter
    // to them. Panels may be rearranged in the sizers, but the calls must stay in the order of the
    // groups.
    wxPanel* observer = make_group(0);
    wxPanel* instrument = make_group(1);
    wxPanel* telescope = make_group(2);
    wxPanel* object = make_group(3);
    wxPanel* filter = make_group(4);
    auto* first = new wxBoxSizer(wxHORIZONTAL);
    first->Add(observer, 1, wxEXPAND | wxRIGHT, 5);
    first->Add(instrument, 1, wxEXPAND);
    auto* second = new wxBoxSizer(wxHORIZONTAL);
    second->Add(telescope, 1, wxEXPAND | wxRIGHT, 5);
    second->Add(object, 1, wxEXPAND);
    page_sizer->Add(first, 0, wxEXPAND | wxBOTTOM, 5);
    page_sizer->Add(second, 0, wxEXPAND | wxBOTTOM, 5);
    page_sizer->Add(filter, 0, wxEXPAND);
    page->SetSizer(page_sizer);
    return page;
}

wxPanel* UI_Options_FITS::Build_Custom_Page() {
    wxPanel* page = Option_Dialog::Group_Panel(this);
    auto* rows = new wxBoxSizer(wxVERTICAL);
    std::vector<yqStaticText*> labels;
    for (int r = 0; r < 8; ++r) {
        // Numbers run on across the custom pages. With custom_rows_made at 8, the next page's rows
        // are 9 (8 + 0 + 1) to 16. The number shown is one more than the row's index in the lists,
        // and it also ends the two field names; main page field names use the index itself.
        const int number = custom_rows_made + r + 1;
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        yqStaticText* label = Option_Dialog::Label(page, wxString::Format("Keyword %d:", number), font);
        labels.push_back(label);
        auto* keyword = new wxTextCtrl(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                       wxDefaultValidator, Custom_Keyword_Prefix + std::to_string(number));
        auto* value = new wxTextCtrl(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                     wxDefaultValidator, Custom_Value_Prefix + std::to_string(number));
        for (wxTextCtrl* field : {keyword, value}) {
            field->SetFont(font);
            field->SetMinSize(wxSize(field_width, Standard_Row_Height()));
            field->SetMaxSize(Option_Dialog::Row_Max());
        }
        // The two lists grow together, so one index finds both halves of a row.
        custom_keyword_fields.push_back(keyword);
        custom_value_fields.push_back(value);
        line->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        line->Add(keyword, 1, wxEXPAND | wxRIGHT, 5);
        line->Add(Option_Dialog::Label(page, "Value:", font), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        line->Add(value, 1, wxEXPAND);
        rows->Add(line, 0, wxEXPAND | wxALL, 3);
    }
    // Raised only after the loop, since the row numbers above add r to the value from before this
    // page.
    custom_rows_made += 8;
    Equalise_Label_Sizes(labels);
    page->SetSizer(rows);
    return page;
}

void UI_Options_FITS::Load_Values() {
    // The items must be in place before select runs, because it checks the stored index against
    // their number. A stored extension of 1 selects "*.fit"; 3 is past the last item and selects
    // nothing.
    for (const char* item : {"*.fits", "*.fit", "*.fts"}) extension_choice->Append(item);
    for (const char* item : {"RGB / Single", "RGB / Triplets"}) colour_choice->Append(item);
    // A stored index outside the items leaves the choice without a selection.
    const auto select = [](wxChoice* choice, int32_t index) {
        choice->SetSelection(index >= 0 && index < int32_t(choice->GetCount()) ? index : wxNOT_FOUND);
    };
    select(colour_choice, settings->fits_colour_type);
    select(extension_choice, settings->file_extension);

    // Not_Set marks a row without a value and is not shown as text, so such a field stays empty.
    // ChangeValue fills the fields without sending the text events that SetValue would send.
    const Fits_Metadata& meta = settings->fits;
    // A row shows the value under its own label; a list shorter than the rows
    // leaves the rows past its end empty.
    for (std::size_t i = 0; i < main_fields.size() && i < meta.values.size(); ++i)
        if (meta.values[i] != Not_Set) main_fields[i]->ChangeValue(From_Locale(meta.values[i]));
    // A custom row is loaded only when both lists reach it, and the value decides whether it is
    // shown: if that is Not_Set, the keyword stays hidden too. Accept writes Not_Set to both
    // halves of an empty row, which fits this test.
    for (std::size_t j = 0; j < custom_keyword_fields.size(); ++j) {
        if (j >= meta.custom_values.size() || j >= meta.custom_keywords.size()) continue;
        if (meta.custom_values[j] == Not_Set) continue;
        custom_keyword_fields[j]->ChangeValue(From_Locale(meta.custom_keywords[j]));
        custom_value_fields[j]->ChangeValue(From_Locale(meta.custom_values[j]));
    }
}

void UI_Options_FITS::Show_Page(int page) {
    shown_page = page;
    // Pages are hidden, not destroyed, so text typed on one page survives a change to another and
    // Accept can read the fields of hidden pages as well. The window is then fitted again, as the
    // pages can differ in size.
    for (int p = 0; p < Pages; ++p) main_sizer->Show(pages[p], p == page);
    Update_Control_Sizes(this);
    main_sizer->Fit(this);
    Layout();
    main_sizer->Fit(this);
}

void UI_Options_FITS::On_Page_Select(wxCommandEvent& event) {
    const int page = event.GetId() - Id_Page_Main;
    // The range test guards the pages array should another id ever be routed here.
    if (page >= 0 && page < Pages) Show_Page(page);
}

// Works in two stages, converting into local lists and then writing the record. False tells On_Ok
// to keep the dialog open with the typed text still in its fields.
bool UI_Options_FITS::Accept() {
    Fits_Metadata& meta = settings->fits;
    // Every text is converted first: a text the language setting cannot
    // hold is refused, and nothing is stored.
    const auto convert = [&](wxTextCtrl* field, const wxString& name, std::string& out) {
        if (To_Locale_Text(field->GetValue(), out)) return true;
        Error_Box(this, Conversion_Problem(name, "a FITS header"));
        return false;
    };
    // These lists have the same length and order as the field lists, so the storing stage can use
    // the same index for both. The first text that fails ends the call, and the user sees one
    // message at a time.
    std::vector<std::string> values(main_fields.size());
    for (std::size_t i = 0; i < main_fields.size(); ++i)
        if (!convert(main_fields[i], Field_Name(main_labels[i]), values[i])) return false;
    std::vector<std::string> keywords(custom_keyword_fields.size()), custom(custom_value_fields.size());
    for (std::size_t j = 0; j < custom_keyword_fields.size(); ++j) {
        // Messages count from 1 like the labels: index 8 is reported as "Keyword 9 field" and
        // stands beside the label "Keyword 9:".
        const wxString row = wxString::Format("%d", int(j + 1));
        if (!convert(custom_keyword_fields[j], "Keyword " + row + " field", keywords[j]) ||
            !convert(custom_value_fields[j], "Value field of keyword " + row, custom[j]))
            return false;
    }

    try {
        // The lists are rebuilt, not patched, so they end with one entry for each row on the page,
        // whatever length they had before. The keywords come from default_keywords, which must
        // therefore have an entry for every main row; at throws if it is too short.
        meta.keywords.clear();
        meta.values.clear();
        for (std::size_t i = 0; i < main_fields.size(); ++i) {
            meta.keywords.push_back(meta.default_keywords.at(i));
            meta.values.push_back(values[i].empty() ? Not_Set : values[i]);
        }
        meta.custom_keywords.clear();
        meta.custom_values.clear();
        for (std::size_t j = 0; j < custom_keyword_fields.size(); ++j) {
            // A row without a keyword is an empty row, whatever its value.
            const bool empty = keywords.at(j).empty();
            // An empty row still takes its place in both lists, so a gap is kept: with only rows 1
            // and 3 filled, row 3 stays at index 2 and is loaded into the same fields next time. A
            // keyword with an empty value is stored with that empty text.
            meta.custom_keywords.push_back(empty ? Not_Set : keywords[j]);
            meta.custom_values.push_back(empty ? Not_Set : custom.at(j));
        }
    } catch (const std::out_of_range& e) {
        Error_Box(this, wxString("Internal error while processing FITS metadata.\n\n") + wxString::FromUTF8(e.what()));
        return false;
    } catch (const std::exception&) {
        Error_Box(this, "Internal error while processing FITS metadata");
        return false;
    }
    // A choice left without a selection keeps the stored value.
    if (colour_choice->GetSelection() != wxNOT_FOUND) settings->fits_colour_type = colour_choice->GetSelection();
    // The selection index itself is stored, so reordering the items in Load_Values would change
    // the meaning of existing settings.
    if (extension_choice->GetSelection() != wxNOT_FOUND) settings->file_extension = extension_choice->GetSelection();
    return true;
}

void UI_Options_FITS::On_Ok(wxCommandEvent&) {
    // A refused text leaves the dialog open, so the user can correct it and press OK again.
    if (Accept()) Close_Dialog();
}

void UI_Options_FITS::On_Cancel(wxCommandEvent&) { Close_Dialog(); }

void UI_Options_FITS::On_Close(wxCloseEvent&) { Close_Dialog(); }

void UI_Options_FITS::Close_Dialog() {
    // An accepted OK, Cancel and the close box all end here, with the same result 0, so the opener
    // cannot tell from it whether anything was stored. EndModal needs a running modal loop, which
    // the test ensures, and Destroy leaves the actual deletion to idle time.
    if (IsModal()) EndModal(0);
    Destroy();
}
