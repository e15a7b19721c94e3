/*
 * Runs the object list dialog: it searches a catalogue, lists matches with their position and
 * visibility for an observing site, and passes the chosen object back to the opener. Construction
 * builds the controls, binds the events, then opens the databases and fills the first listing.
 * Typing, changing the filter or picking another site leads to Search, and selecting a row leads
 * to Show_Object, which stores the selection that Goto_Object later uses. Both rely on the working
 * latitude and longitude, which can differ from the primary site. The dialog ends through End,
 * which also destroys it.
 */
#include "profiles/object_browser_dialog.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include "astro/sun_exception.h"
#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/message_box.h"
#include "core/paths.h"
#include "core/records.h"
#include "core/screen_fit.h"
#include "core/site_location.h"
#include "core/sky_target.h"
#include "profiles/custom_object_dialog.h"
#include "profiles/kvx_database.h"
#include "profiles/object_listing.h"

namespace {

// Rows of this catalogue get their position computed when needed instead of read from stored text,
// so the spelling has to match the catalogue column exactly.
const char* const Solar_System = "Solar System";

// The std::string copies the bytes before the temporary UTF-8 buffer goes away.
std::string Narrow(const wxString& text) { return std::string(text.ToUTF8()); }
wxString Wide(const std::string& text) { return Listing_Text(text); }

// A details line: the label padded to 18 characters, then ": ".
wxString Line(const wxString& label, const wxString& value) {
    // "RA" gains 16 spaces before the colon, so values line up in the fixed-width font of the
    // details box. A label of 18 characters or more is left uncut and would push its value to the
    // right.
    wxString padded = label;
    while (padded.length() < 18) padded += ' ';
    return padded + ": " + value;
}

}  // namespace

// The target, site and config pointers are dereferenced without a check, so they must be non-null
// and outlive the dialog. Latitude and longitude are copied, which lets the user try another site
// without altering the caller's record.
UI_Objects::UI_Objects(Sky_Target* target, Object_Browser_Links links, Site_Location* site, Adv_Config* config,
                       int mode)
    : wxDialog(nullptr, wxID_ANY, "Korvinex - Object List", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      target_(target),
      links_(std::move(links)),
      site_(site),
      config_(config),
      mode_(mode),
      latitude_(site->latitude),
      longitude_(site->longitude) {
    // The order of these calls matters: Build_UI hands the fonts to the controls, Bind_Events
    // comes after the controls are filled, and Open_Databases needs both the controls and the
    // bound events, because selecting the first row shows its details through an event.
    Set_App_Font(font_, 8, Font_Family_Default, false);
    Set_App_Font(fixed_font_, 8, Font_Family_Teletype, false);
    Build_UI();
    Bind_Events();
    Open_Databases();
}

// Defined here, where Kvx_Database is a complete type; the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
UI_Objects::~UI_Objects() = default;

void UI_Objects::Build_UI() {
    SetFont(font_);
    auto* top = new wxBoxSizer(wxVERTICAL);
    search_field = new wxSearchCtrl(this, Id_Search);
    search_field->SetFont(font_);
    search_field->SetDescriptiveText("Type catalogue number, object name, star name etc");
    top->Add(search_field, 0, wxEXPAND | wxALL, 3);

    // Collects only the labels that start a row. Equalise_Label_Sizes later gives them a common
    // size so the fields beside them begin at the same place; labels in mid-row are left out.
    std::vector<yqStaticText*> row_labels;
    const auto label = [&](wxBoxSizer* row, const wxString& text, bool equalised) {
        yqStaticText* l = Make_Static_Text(this, text, font_);
        if (equalised) row_labels.push_back(l);
        row->Add(l, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    };
    const auto read_only = [&](wxBoxSizer* row) {
        auto* text = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
        text->SetFont(font_);
        row->Add(text, 1, wxEXPAND | wxALL, 3);
        return text;
    };
    auto* site_row = new wxBoxSizer(wxHORIZONTAL);
    label(site_row, "Geographic Location:", true);
    site_choice = Make_Choice(this, Id_Site, font_);
    site_row->Add(site_choice, 1, wxEXPAND | wxALL, 3);
    label(site_row, "Latitude:", false);
    latitude_text = read_only(site_row);
    label(site_row, "Longitude", false);
    longitude_text = read_only(site_row);
    site_row->Add(Make_Button(this, Id_Site_Setup, "Setup", font_, 0), 0, wxALL, 3);
    top->Add(site_row, 0, wxEXPAND);

    auto* time_row = new wxBoxSizer(wxHORIZONTAL);
    label(time_row, "Timezone:", true);
    zone_text = read_only(time_row);
    time_row->Add(Make_Button(this, Id_Time_Setup, "Setup Daylight Saving", font_, 0), 0, wxALL, 3);
    top->Add(time_row, 0, wxEXPAND);

    auto* filter_row = new wxBoxSizer(wxHORIZONTAL);
    label(filter_row, "Show Objects:", true);
    filter_choice = Make_Choice(this, Id_Filter, font_);
    // The order of these entries matters: On_Choice takes index 0 to mean that objects below the
    // horizon are listed too.
    filter_choice->Append("All Objects");
    filter_choice->Append("Geographic Location");
    filter_choice->SetSelection(0);
    filter_row->Add(filter_choice, 1, wxEXPAND | wxALL, 3);
    stars_check = Make_Check_Box(this, Id_Stars, "Show Additional Star Catalogues (Henry Draper and Hipparcos)", font_);
    filter_row->Add(stars_check, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    top->Add(filter_row, 0, wxEXPAND);
    Equalise_Label_Sizes(row_labels);

    auto* results = new wxBoxSizer(wxHORIZONTAL);
    result_list = new wxListCtrl(this, Id_Results, wxDefaultPosition, wxSize(-1, 270), wxLC_REPORT | wxLC_SINGLE_SEL);
    result_list->SetFont(font_);
    Reset_List();
    details = new wxListBox(this, wxID_ANY);
    // Line pads its labels with spaces, so the columns only align in a fixed-width font.
    details->SetFont(fixed_font_);
    details->SetMinSize(wxSize(-1, 270));
    results->Add(result_list, 2, wxEXPAND | wxALL, 3);
    results->Add(details, 1, wxEXPAND | wxALL, 3);
    top->Add(results, 1, wxEXPAND);

    top->Add(Make_Static_Text(this, "Search Log:", font_), 0, wxALL, 3);
    search_log = new wxListBox(this, wxID_ANY);
    search_log->SetFont(font_);
    search_log->SetMinSize(wxSize(-1, 80));
    top->Add(search_log, 0, wxEXPAND | wxALL, 3);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    goto_button = Make_Button(this, Id_Goto, "GOTO", font_, 0);
    buttons->Add(goto_button, 1, wxALL, 3);
    buttons->Add(Make_Button(this, Id_Add_Custom, "Add Custom Object", font_, 0), 0, wxALL, 3);
    buttons->Add(Make_Button(this, Id_Cancel, "Cancel", font_, 0), 0, wxALL, 3);
    top->Add(buttons, 0, wxEXPAND);
    SetSizer(top);
    // On a screen too small for the whole window the search log, then the
    // results and their details, show fewer lines; the buttons stay in view.
    Let_Give_Way(search_log, wxSize(-1, 2 * Standard_Row_Height()));
    Let_Give_Way(result_list, wxSize(-1, 4 * Standard_Row_Height()));
    Let_Give_Way(details, wxSize(-1, 4 * Standard_Row_Height()));
    // Fitting comes before centring, because the centred position depends on the final size.
    Fit_Client_Area(this);
    Centre();
}

void UI_Objects::Bind_Events() {
    Bind(wxEVT_TEXT, &UI_Objects::On_Search_Text, this, Id_Search);
    Bind(wxEVT_LIST_ITEM_SELECTED, &UI_Objects::On_Row_Selected, this, Id_Results);
    Bind(wxEVT_CHOICE, &UI_Objects::On_Choice, this, Id_Site);
    Bind(wxEVT_CHOICE, &UI_Objects::On_Choice, this, Id_Filter);
    Bind(wxEVT_CHECKBOX, &UI_Objects::On_Choice, this, Id_Stars);
    Bind(wxEVT_BUTTON, &UI_Objects::Goto_Object, this, Id_Goto);
    // These three buttons share one handler, which tells them apart by id; a new button needs both
    // an entry here and a case in On_Button.
    for (int id : {Id_Add_Custom, Id_Site_Setup, Id_Time_Setup}) Bind(wxEVT_BUTTON, &UI_Objects::On_Button, this, id);
    Bind(wxEVT_BUTTON, &UI_Objects::On_Cancel, this, Id_Cancel);
    Bind(wxEVT_CLOSE_WINDOW, &UI_Objects::On_Close, this);
}

void UI_Objects::Add_Log_Line(const wxString& line) {
    // New lines go in at index 0, so the newest is on top and stays in view without scrolling.
    search_log->Insert(line, 0);
    search_log->SetSelection(0);
}

// Any exception here leaves catalogue_ null, which Search and Show_Object test before doing
// anything. The window still opens, with the error in its log. If the first database fails,
// locations_ is never created either, hence the null checks on it elsewhere.
void UI_Objects::Open_Databases() {
    // The mode changes only the button's label. Whether a slew takes place depends on links_.slew
    // being set.
    if (mode_ == Mode_Use) goto_button->SetLabel("USE");
    goto_button->Disable();
    Show_Site_Header();
    try {
        catalogue_ = std::make_unique<Kvx_Database>(Kvx_Database::Object_Catalogue);
        locations_ = std::make_unique<Kvx_Database>(Kvx_Database::Location_Data);
        // Set before the first search, so that the initial listing already follows the saved
        // choice.
        catalogue_->Set_Star_Catalogues(config_->show_star_catalogues);
        stars_check->SetValue(config_->show_star_catalogues);
        Load_Locations();
        Refresh_Results(true);
        // Drops the count line left by the search just made, so that the log starts with the
        // hints. As lines are inserted at the top, "Object Search Ready!" ends up above the longer
        // hint.
        search_log->Clear();
        Add_Log_Line("Type a common name, catalogue id or catalogue name. ( Wildcards can be used. Example 'M*' "
                     "shows all Messier objects ).");
        Add_Log_Line("Object Search Ready!");
        search_log->SetSelection(wxNOT_FOUND);
    } catch (const std::exception& e) {
        Add_Log_Line("Database Error: " + Wide(e.what()) + ": This UI will not function until this error is corrected.");
        wxMessageBox("A critical error occurred while processing the object databases. The exact error is detailed "
                     "below:\n\n" +
                         Wide(e.what()),
                     "Database", wxOK | wxICON_ERROR, this);
        catalogue_.reset();
    }
}

void UI_Objects::Show_Site_Header() {
    // The displayed offset includes daylight saving: a Utc_Offset of -5 with Dst_Hours of 1 shows
    // as -4.0h. The 0.01 threshold below keeps a tiny rounding residue from counting as daylight
    // saving.
    const double offset = config_->Utc_Offset + config_->Dst_Hours;
    zone_text->ChangeValue(Wide(maths_.Local_Zone_Name()) + " - ( UTC Offset: " + wxString::Format("%.1f", offset) +
                           "h " + (config_->Dst_Hours > 0.01 ? "DST: In Effect" : "DST: INACTIVE") + " )");
}

// Shows the working coordinates, not those in site_, so it must be called after latitude_ or
// longitude_ changes.
void UI_Objects::Show_Site_Position() {
    latitude_text->ChangeValue(maths_.Format_Coordinate_W(1, true, false, latitude_));
    longitude_text->ChangeValue(maths_.Format_Coordinate_W(1, true, false, longitude_));
}

void UI_Objects::Load_Locations() {
    site_choice->Clear();
    if (locations_ == nullptr) return;
    std::vector<std::string> names;
    locations_->Get_Location_Names(names);
    for (const std::string& name : names) site_choice->Append(Wide(name));
    if (names.empty())
        wxMessageBox("You have not set your geographical location.\n\nResults from the Object List will be based on "
                     "the Royal Observatory Greenwich and so will not be accurate for your location.",
                     "Korvinex - Object List", wxOK | wxICON_EXCLAMATION, this);
    Show_Site_Position();
    // The match is case-sensitive, in line with the exact comparison in Goto_Object. Without a
    // match nothing gets selected. SetSelection raises no choice event, so the working coordinates
    // stay as they are.
    const int index = site_choice->FindString(Wide(site_->profile_name), true);
    if (index != wxNOT_FOUND) site_choice->SetSelection(index);
}

void UI_Objects::Refresh_Results(bool new_text) {
    // A target named "Object" counts as unnamed and leaves the field empty. With new_text false
    // the user's own search text is kept, as after the site setup. SetValue, unlike ChangeValue,
    // also raises the text event.
    if (new_text) search_field->SetValue(target_->Name == "Object" ? wxString() : Wide(target_->Name));
    if (search_field->GetValue().empty()) return;
    try {
        Search();
        // The remembered value is a row position, not an object, so a different listing may have
        // another object there. It starts at 0, which picks the first row when the dialog opens.
        // Setting the selected state raises the selection event, and that fills the details.
        if (remembered_row_ < result_list->GetItemCount()) {
            result_list->SetItemState(remembered_row_, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            result_list->EnsureVisible(remembered_row_);
        }
    } catch (const std::exception&) {
    }
}

void UI_Objects::Reset_List() {
    // ClearAll removes the columns along with the rows, so they have to be inserted again each
    // time.
    result_list->ClearAll();
    const char* const names[] = {"Catalogue", "ID", "Object Type", "RA", "DEC", "Visible"};
    const int widths[] = {90, 100, 200, 110, 110, 50};
    for (int i = 0; i < 6; ++i) result_list->InsertColumn(i, names[i], wxLIST_FORMAT_LEFT, widths[i]);
}

void UI_Objects::Position_Of(const std::string& catalogue, const std::string& id, const std::string& ra_text,
                             const std::string& dec_text, double& ra, double& dec) {
    // For a solar-system body the stored coordinate texts are ignored, since its position changes
    // with time.
    if (catalogue == Solar_System) {
        maths_.Body_Position(id, ra, dec);
    } else {
        ra = Listing_Number(ra_text);
        dec = Listing_Number(dec_text);
    }
}

void UI_Objects::On_Search_Text(wxCommandEvent&) { Search(); }

void UI_Objects::Search() {
    // Null after a database failure; the list then stays as it was.
    if (catalogue_ == nullptr) return;
    wxString text = search_field->GetValue();
    if (text == "NONE") {
        // ChangeValue sends no text event, so clearing the field does not call Search again from
        // within itself.
        search_field->ChangeValue("");
        text.clear();
    }
    std::vector<std::string> rows;
    try {
        // Runs before the list is touched, so a failing query leaves the previous rows in place.
        catalogue_->Search_Objects(Narrow(text), rows);
    } catch (const std::exception& e) {
        Add_Log_Line("Database Error: " + Wide(e.what()));
        return;
    }
    try {
        // Holds back repainting while the rows are replaced. Each path out of this block has to
        // thaw the list again, or it would stop redrawing.
        result_list->Freeze();
        Reset_List();
        // The list shows the rows last first. They are worked out in the
        // search's order (a row that fails ends the listing there) and then
        // appended from the last: putting each at the top instead moved every
        // row already in the list, for every row.
        struct Shown {
            size_t row;
            double ra, dec;
            bool visible;
        };
        std::vector<Shown> shown;
        shown.reserve(rows.size() / 5);
        std::exception_ptr failure;
        try {
            // Each row is five consecutive texts: catalogue, id, type, RA and DEC. An incomplete
            // group at the end is ignored: 12 texts give rows starting at 0 and 5, and the last
            // two are skipped because 10 + 5 exceeds 12.
            for (size_t i = 0; i + 5 <= rows.size(); i += 5) {
                double ra = 0, dec = 0;
                Position_Of(rows[i], rows[i + 1], rows[i + 3], rows[i + 4], ra, dec);
                const bool visible = maths_.Is_Above_Horizon(ra, dec, latitude_, longitude_);
                // With the "Geographic Location" filter, objects below the horizon are dropped
                // here, so they are missing from the final count as well.
                if (!visible && !show_all_) continue;
                shown.push_back({i, ra, dec, visible});
            }
        } catch (const std::exception&) {
            // The failure is kept rather than reported at once, so that the rows worked out before
            // it still reach the list. It is rethrown after they are added, and the outer handler
            // thaws the list and logs it.
            failure = std::current_exception();
        }
        for (auto s = shown.rbegin(); s != shown.rend(); ++s) {
            const size_t i = s->row;
            const long item = result_list->InsertItem(result_list->GetItemCount(), Wide(rows[i]));
            result_list->SetItem(item, 1, Wide(rows[i + 1]));
            result_list->SetItem(item, 2, Wide(rows[i + 2]));
            result_list->SetItem(item, 3, Listing_Coordinate(maths_, 0, true, s->ra));
            result_list->SetItem(item, 4, Listing_Coordinate(maths_, 1, false, s->dec));
            result_list->SetItem(item, 5, s->visible ? "YES" : "NO");
        }
        if (failure) std::rethrow_exception(failure);
        result_list->Thaw();
        // One line with the final count, for any search that found objects.
        if (!rows.empty()) {
            search_log->Clear();
            Add_Log_Line(wxString::Format("Objects found: %d", result_list->GetItemCount()));
        }
        // Rebuilding the list loses the selection, so the button stays disabled until Show_Object
        // accepts a row.
        goto_button->Disable();
        details->Clear();
    } catch (const std::exception& e) {
        // The exception may come from before or after the normal Thaw, and an extra Thaw without a
        // matching Freeze is an error in wxWidgets.
        if (result_list->IsFrozen()) result_list->Thaw();
        Add_Log_Line("Database Error: " + Wide(e.what()));
    }
}

void UI_Objects::On_Row_Selected(wxListEvent& event) { Show_Object(event.GetIndex()); }

void UI_Objects::Show_Object(long row) {
    if (catalogue_ == nullptr) return;
    details->Clear();
    // The cell texts serve as the lookup key, so columns 0 and 1 must go on holding the catalogue
    // and the id exactly as the database knows them.
    const std::string catalogue = Narrow(result_list->GetItemText(row, 0));
    const std::string id = Narrow(result_list->GetItemText(row, 1));
    try {
        std::vector<std::string> record;
        catalogue_->Find_Object(catalogue, id, record);
        // Fields 2 to 5 (RA, DEC, type and magnitude) are read below, so a shorter record is
        // treated as not found.
        if (record.size() < 6) throw std::runtime_error("The object " + id + " is not in the catalogue.");
        double ra = 0, dec = 0;
        std::string magnitude;
        if (catalogue == Solar_System) {
            maths_.Body_Position(id, ra, dec);
            magnitude = std::string(wxString::Format("%g", maths_.Body_Magnitude(id)).ToUTF8());
        } else {
            ra = Listing_Number(record[2]);
            dec = Listing_Number(record[3]);
            magnitude = record[5];
        }
        // Written as a negated range so that NaN is rejected too: every comparison with NaN is
        // false, which makes the whole condition true.
        if (!(ra >= 0.0 && ra <= 360.0 && dec >= -90.0 && dec <= 90.0)) {
            Add_Log_Line("Object has invalid RA and/or DEC value");
            wxMessageBox("This object has an invalid RA and/or DEC value.", "Object List", wxOK | wxICON_INFORMATION,
                         this);
            return;
        }
        const bool visible = maths_.Is_Above_Horizon(ra, dec, latitude_, longitude_);
        // The kind selects the event: 0 for rise, 1 for transit and 2 for set. The times use the
        // working site, which may not be the primary one.
        const auto event_time = [&](int kind) {
            return Wide(maths_.Rise_Transit_Set(id, kind, latitude_, longitude_, ra, dec, config_->Utc_Offset,
                                                config_->Dst_Hours));
        };
        const std::string abbreviation = maths_.Constellation_At(ra, dec);
        wxString constellation;
        catalogue_->Get_Constellation_Name(abbreviation, constellation);
        std::vector<std::string> names;
        catalogue_->Get_Object_Names(catalogue, id, names);

        details->Append(Line("Catalogue", Wide(catalogue)));
        details->Append(Line("Object", Wide(id)));
        if (id == "Moon") details->Append(Line("Phase", Wide(maths_.Moon_Report(0, latitude_, longitude_))));
        details->Append(Line("Object Type", Wide(record[4])));
        details->Append(Line("Constellation", Wide(abbreviation) + " ( " + constellation + " )"));
        // An empty magnitude and the text "-9999" both mean that no value is known.
        details->Append(Line("Magnitude", magnitude.empty() || magnitude == "-9999" ? wxString("No Data") : Wide(magnitude)));
        if (names.empty() || names[0].empty()) {
            details->Append(Line("Common Name", "No Data"));
        } else {
            for (size_t i = 0; i < names.size(); ++i)
                details->Append(Line(wxString::Format("Common Name %zu", i + 1), Wide(names[i])));
        }
        details->Append(Line("RA", maths_.Format_Coordinate_W(0, true, false, ra)));
        details->Append(Line("DEC", maths_.Format_Coordinate_W(1, true, false, dec)));
        details->Append(Line("Next Rise Time", event_time(0)));
        details->Append(Line("Transit Time", event_time(1)));
        details->Append(Line("Set Time", event_time(2)));
        details->Append(Line("Altitude", maths_.Az_Alt_Text(3, ra, dec, latitude_, longitude_)));
        details->Append(Line("Azimuth", maths_.Az_Alt_Text(4, ra, dec, latitude_, longitude_)));
        details->Append(Line("Object Visibility", visible ? "Above Horizon" : "Below Horizon"));

        // Hand_Back works from these two fields and does not read the list again.
        selected_catalogue_ = catalogue;
        selected_id_ = id;
        goto_button->Enable();
        // Lets Refresh_Results select the same row position after the list is rebuilt.
        remembered_row_ = row;
        Add_Log_Line("Object Selected: " + Wide(id) +
                     (visible ? " ( Above Horizon ) Click GOTO to slew." : " ( Below Horizon )"));
    } catch (const std::exception& e) {
        Add_Log_Line("Database error: " + Wide(e.what()));
    }
}

void UI_Objects::On_Choice(wxCommandEvent& event) {
    switch (event.GetId()) {
        case Id_Site: {
            if (locations_ == nullptr) return;
            try {
                double latitude = 0, longitude = 0;
                int elevation = 0, units = 0, found = 0;
                locations_->Get_Location(Narrow(site_choice->GetStringSelection()), latitude, longitude, elevation,
                                         units, found);
                if (found == 0) return;
                // Only the working copies change, and site_ keeps the primary location. The list
                // and details then describe the chosen site, while Goto_Object refuses to act
                // until the primary one is selected again.
                latitude_ = latitude;
                longitude_ = longitude;
                Show_Site_Position();
                Search();
            } catch (const std::exception& e) {
                wxMessageBox("A critical error occurred while processing the object database. The exact error is "
                             "detailed below:\n\n" +
                                 Wide(e.what()),
                             "Object List", wxOK | wxICON_INFORMATION, this);
                catalogue_.reset();
            }
            return;
        }
        case Id_Filter:
            show_all_ = filter_choice->GetSelection() == 0;
            Search();
            return;
        case Id_Stars:
            if (catalogue_ != nullptr) catalogue_->Set_Star_Catalogues(stars_check->GetValue());
            // Written to the caller's config record, from which Open_Databases sets the check box
            // the next time a browser is opened with it.
            config_->show_star_catalogues = stars_check->GetValue();
            Search();
            return;
        default: return;
    }
}

// Tries without force first. If the slew reports that the Sun is up, the user is asked, and a yes
// repeats the whole hand-back with force set. The dialog closes only after a hand-back succeeds; a
// refusal or failure leaves it open for another choice.
void UI_Objects::Goto_Object(wxCommandEvent&) {
    if (Narrow(site_choice->GetStringSelection()) != site_->profile_name) {
        wxMessageBox("Unable to goto this object.\n\nThe geographical location selected set at the top of this window "
                     "is not the same as your primary geographical location. Either set the drop-down box to your "
                     "location or click 'Setup' and then change your primary geographical location.",
                     "Object List", wxOK | wxICON_INFORMATION, this);
        return;
    }
    // Solar-system bodies are computed by maths_ alone, so they can still be used when the
    // catalogue is not open.
    if (selected_catalogue_ != Solar_System && catalogue_ == nullptr) return;
    try {
        if (!Hand_Back(false)) return;
    } catch (const Korvinex_INDI::Sun_Exception& sun) {
        Add_Log_Line("WARNING: Sun is above the horizon");
        if (wxMessageBox(Wide(sun.what()), "SUN WARNING", wxYES_NO | wxICON_QUESTION, this) != wxYES) return;
        try {
            // The position is worked out afresh here, so for a moving body it also covers the time
            // the question stood open.
            if (!Hand_Back(true)) return;
        } catch (const std::exception& e) {
            wxMessageBox(Wide(e.what()), "Error", wxOK | wxICON_ERROR, this);
            Add_Log_Line("WARNING: Cannot slew to object");
            return;
        }
    } catch (const std::exception& e) {
        YQ_MessageBox box(this);
        box.Show_Message("Unable to goto object", Wide(e.what()), YQ_MB_Notice);
        Add_Log_Line("WARNING: Cannot slew to object");
        return;
    }
    End(0);
}

// The selected object's position, the slew when the opener gave one, and the
// target record. False when the position cannot be read (already reported).
bool UI_Objects::Hand_Back(bool force) {
    double ra = 0, dec = 0;
    try {
        if (selected_catalogue_ == Solar_System)
            maths_.Body_Position(selected_id_, ra, dec);
        else
            catalogue_->Get_Object_Position(selected_catalogue_, selected_id_, ra, dec);
    } catch (const std::exception& e) {
        wxMessageBox(Wide(e.what()), "Error", wxOK | wxICON_ERROR, this);
        Add_Log_Line("WARNING: Cannot slew to object");
        return false;
    }
    // The slew comes before the target is written and outside the try block above: if it throws,
    // the target record stays unchanged and Goto_Object handles the exception.
    if (links_.slew) links_.slew(selected_id_, force, ra, dec);
    target_->Ra = ra;
    target_->Dec = dec;
    target_->Name = selected_id_;
    return true;
}

void UI_Objects::On_Button(wxCommandEvent& event) {
    switch (event.GetId()) {
        case Id_Add_Custom:
            try {
                // The weak reference becomes null if the dialog is deleted while it runs, so the
                // check after ShowModal neither touches a dead window nor destroys it twice.
                wxWeakRef<wxDialog> dialog(new UI_ObjectCustom(catalogue_.get()));
                dialog->ShowModal();
                if (dialog && !dialog->IsBeingDeleted()) dialog->Destroy();
            } catch (const std::exception& e) {
                wxMessageBox("A critical error occurred while processing the object database. The exact error is "
                             "detailed below:\n\n" +
                                 Wide(e.what()),
                             "Object List", wxOK | wxICON_INFORMATION, this);
            }
            return;
        case Id_Site_Setup:
            if (links_.open_site_setup) links_.open_site_setup();
            // The setup may have changed the primary site, so the working coordinates are read
            // again. This also discards any other site picked in the drop-down, which
            // Load_Locations sets back to the primary one.
            latitude_ = site_->latitude;
            longitude_ = site_->longitude;
            Load_Locations();
            // False keeps the typed search text, and the listing is worked out again for the new
            // coordinates.
            Refresh_Results(false);
            return;
        case Id_Time_Setup:
            if (links_.open_time_setup) links_.open_time_setup();
            Show_Site_Header();
            return;
        default: return;
    }
}

void UI_Objects::On_Cancel(wxCommandEvent&) { End(1); }

void UI_Objects::On_Close(wxCloseEvent&) { End(1); }

// The result is 0 after a successful hand-back and 1 after cancel or close. EndModal is valid only
// for a dialog shown modally, hence the test. Destroy defers the deletion of a top-level window,
// so the running handler can return first. The dialog must therefore be created with new, and its
// opener must not delete it.
void UI_Objects::End(int result) {
    if (IsModal()) EndModal(result);
    Destroy();
}
