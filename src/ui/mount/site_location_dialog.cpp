/*
 * Edits the observer's site as text and moves it between the fields, the caller's site record, the
 * location database and the mount. On_Event picks a handler by control id; typed values pass
 * through Read_Fields before they are stored or sent, and Show_Coordinates fills the fields on the
 * way back. A coordinate's sign lives in its degrees text, with the N/S and E/W choices kept in
 * step. Enter_Name_Mode swaps the coordinate rows for a name field and Reset_Name_Row swaps them
 * back. Closing goes through End, which destroys the dialog.
 */
#include "ui/mount/site_location_dialog.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>
#include <wx/valtext.h>

#include "astro/maths.h"
#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/log.h"
#include "core/paths.h"
#include "indi/indi_mnt.h"
#include "profiles/kvx_database.h"

namespace {

const char* const Log_Tag = "[UI_LOCATION] ";
const char* const Greenwich = "Royal Observatory Greenwich";

// Names and texts cross to the database as UTF-8, so every name the user can
// type is stored and read back as it was typed.
std::string Narrow(const wxString& text) { return std::string(text.ToUTF8()); }
wxString Wide(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

// Limits which characters can be typed, not their order or number, so the ranges still have to be
// checked when the fields are read.
wxTextValidator Accepting(const wxString& characters) {
    wxTextValidator validator(wxFILTER_INCLUDE_CHAR_LIST);
    validator.SetCharIncludes(characters);
    return validator;
}

// The elevation text's leading digits; false when they exceed the limit.
bool Read_Elevation(const wxString& text, int limit, int& elevation) {
    // Stops at the first character that is not a digit: "46.5" gives 46, and an empty text gives
    // 0. The limit is tested after each digit, so a very long number is refused long before the
    // sum could overflow.
    long long value = 0;
    for (wxUniChar c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > limit) return false;
    }
    // The narrowing loses nothing, because the value is no greater than the limit, itself an int.
    elevation = static_cast<int>(value);
    return true;
}

// A field in the dialog's font, as high as the dialog's buttons and choices.
void Row_Sized(wxTextCtrl* field, const wxFont& font) {
    field->SetFont(font);
    // The minimum and maximum heights are equal, which fixes the height; -1 leaves the width free
    // to grow with the row.
    field->SetMinSize(wxSize(50, Standard_Row_Height()));
    field->SetMaxSize(wxSize(-1, Standard_Row_Height()));
}

}  // namespace

// The order matters: the database is opened first, the controls are built next, and Load_Defaults
// comes after both because it reads the one and fills the other. A failed open does not stop the
// dialog; database_ stays null, and the handlers that use it test for that.
UI_GeographicalLocation::UI_GeographicalLocation(Site_Location* site, Korvinex_INDI::indi_mnt* mount)
    : wxDialog(nullptr, wxID_ANY, "Geographical Location", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      site_(site),
      mount_(mount) {
    Set_App_Font(font_, 8, Font_Family_Default, false);
    SetFont(font_);
    // The error text is kept until the controls exist and the handlers are bound, and is shown
    // then with this dialog as its parent.
    std::string open_error;
    try {
        database_ = std::make_unique<Kvx_Database>(Kvx_Database::Location_Data);
    } catch (const std::exception& e) {
        open_error = e.what();
    }
    Build_Layout();
    // The ids are bound as a range, so a button's id must lie between these two for its click to
    // reach On_Event. That includes the two ids that the "Apply" button is given later.
    for (int id = Id_Get_Mount; id <= Id_Cancel_Name; ++id)
        Bind(wxEVT_BUTTON, &UI_GeographicalLocation::On_Event, this, id);
    for (int id = Id_Profile_Choice; id <= Id_Units; ++id)
        Bind(wxEVT_CHOICE, &UI_GeographicalLocation::On_Event, this, id);
    // Text events are needed from the degrees fields alone, since the sign is typed there and
    // nowhere else.
    for (int id : {Id_Latitude_Degrees, Id_Longitude_Degrees})
        Bind(wxEVT_TEXT, &UI_GeographicalLocation::On_Event, this, id);
    Bind(wxEVT_CLOSE_WINDOW, &UI_GeographicalLocation::On_Close, this);
    if (!open_error.empty())
        Message("A critical error occurred while processing the database. The exact error is detailed below:\n\n" +
                    Wide(open_error),
                "Mount");
    Load_Defaults();
    // Has to follow Load_Defaults, which enables both of these controls again.
    if (database_ == nullptr) {
        // Without a database only the mount and "Close" are of use.
        profile_choice->Enable(false);
        add_button_->Enable(false);
    }
    Fit_Client_Area(this);
    Centre(wxBOTH);
}

UI_GeographicalLocation::~UI_GeographicalLocation() = default;

// Creates the controls and keeps the rows that are later shown or hidden as members. The name row
// is built here like the others and hidden at the end of Load_Defaults.
void UI_GeographicalLocation::Build_Layout() {
    top_sizer_ = new wxBoxSizer(wxVERTICAL);
    top_sizer_->Add(Make_Static_Text(this, "Enter your geographical location below in the sexegesimal format.", font_),
                    0, wxALL, 5);
    auto* about = new wxStaticText(this, wxID_ANY,
                                   "This information is required to calculate if an object is currently above the "
                                   "horizon and rise set times at your specific location. The values can also be "
                                   "used to set the mount's Latitude and Longitude parameters.");
    about->SetFont(font_);
    about->Wrap(500);
    top_sizer_->Add(about, 0, wxALL, 5);

    auto* profile_row = new wxBoxSizer(wxHORIZONTAL);
    profile_row->Add(Make_Static_Text(this, "Location Profile", font_), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    profile_choice = Make_Choice(this, Id_Profile_Choice, font_);
    profile_row->Add(profile_choice, 1, wxEXPAND | wxALL, 3);
    top_sizer_->Add(profile_row, 0, wxEXPAND);
    auto* profile_buttons = new wxBoxSizer(wxHORIZONTAL);
    add_button_ = Make_Button(this, Id_Add_Profile, "Add Profile", font_, 0);
    rename_button_ = Make_Button(this, Id_Rename_Profile, "Rename Profile", font_, 0);
    delete_button_ = Make_Button(this, Id_Delete_Profile, "Delete Profile", font_, 0);
    for (wxButton* b : {add_button_, rename_button_, delete_button_}) profile_buttons->Add(b, 1, wxEXPAND | wxALL, 3);
    top_sizer_->Add(profile_buttons, 0, wxEXPAND);

    name_row_ = new wxBoxSizer(wxHORIZONTAL);
    name_row_->Add(Make_Static_Text(this, "Profile Name", font_), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    name_entry = new wxTextCtrl(this, wxID_ANY);
    Row_Sized(name_entry, font_);
    name_row_->Add(name_entry, 1, wxEXPAND | wxALL, 3);
    // Starts without an id of its own: Enter_Name_Mode gives it the id for adding or for renaming,
    // and so one button serves both.
    apply_button = Make_Button(this, wxID_ANY, "Apply", font_, 0);
    apply_button->SetDefault();
    name_row_->Add(apply_button, 0, wxALL, 3);
    name_row_->Add(Make_Button(this, Id_Cancel_Name, "Cancel", font_, 0), 0, wxALL, 3);
    top_sizer_->Add(name_row_, 0, wxEXPAND);

    coordinate_rows_ = new wxBoxSizer(wxVERTICAL);
    // Collects the labels of the three rows so that they can be made equally wide at the end,
    // which lines up the controls to their right.
    std::vector<yqStaticText*> labels;
    // Builds one coordinate row and hands its controls back through the pointers. The texts array
    // must have room for three fields, filled in the order degrees, minutes, seconds, on which the
    // reading and showing code relies.
    const auto coordinate_row = [&](const wxString& label, int choice_id, int degrees_id, wxChoice** choice,
                                    wxTextCtrl** texts) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        labels.push_back(Make_Static_Text(this, label, font_));
        row->Add(labels.back(), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
        *choice = Make_Choice(this, choice_id, font_);
        row->Add(*choice, 0, wxALL, 3);
        // Just the degrees take a minus, as it stands for the whole coordinate, and just the
        // seconds take a decimal point.
        const wxString accepts[3] = {"0123456789-", "0123456789", "0123456789."};
        const wxString units[3] = {"Degrees", "Min", "Sec"};
        for (int i = 0; i < 3; ++i) {
            texts[i] = new wxTextCtrl(this, i == 0 ? degrees_id : wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0,
                                      Accepting(accepts[i]));
            Row_Sized(texts[i], font_);
            row->Add(texts[i], 1, wxEXPAND | wxALL, 3);
            row->Add(Make_Static_Text(this, units[i], font_), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
        }
        coordinate_rows_->Add(row, 0, wxEXPAND);
    };
    coordinate_row("Latitude:", Id_North_South, Id_Latitude_Degrees, &north_south, latitude_text);
    coordinate_row("Longitude:", Id_East_West, Id_Longitude_Degrees, &east_west, longitude_text);
    auto* elevation_row = new wxBoxSizer(wxHORIZONTAL);
    labels.push_back(Make_Static_Text(this, "Elevation:", font_));
    elevation_row->Add(labels.back(), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    elevation_text = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, Accepting("0123456789"));
    Row_Sized(elevation_text, font_);
    elevation_row->Add(elevation_text, 1, wxEXPAND | wxALL, 3);
    unit_choice = Make_Choice(this, Id_Units, font_);
    elevation_row->Add(unit_choice, 0, wxALL, 3);
    coordinate_rows_->Add(elevation_row, 0, wxEXPAND);
    Equalise_Label_Sizes(labels);
    top_sizer_->Add(coordinate_rows_, 0, wxEXPAND);

    mount_row_ = new wxBoxSizer(wxHORIZONTAL);
    get_mount_button_ = Make_Button(this, Id_Get_Mount, "Get Mount's Location", font_, 0);
    set_mount_button_ = Make_Button(this, Id_Set_Mount, "Set Mount's Location", font_, 0);
    mount_row_->Add(get_mount_button_, 1, wxEXPAND | wxALL, 3);
    mount_row_->Add(set_mount_button_, 1, wxEXPAND | wxALL, 3);
    top_sizer_->Add(mount_row_, 0, wxEXPAND);
    end_row_ = new wxBoxSizer(wxHORIZONTAL);
    set_location_button_ = Make_Button(this, Id_Set_Location, "Set Location", font_, 0);
    end_row_->Add(set_location_button_, 1, wxEXPAND | wxALL, 3);
    end_row_->Add(Make_Button(this, Id_Close, "Close", font_, 0), 1, wxEXPAND | wxALL, 3);
    top_sizer_->Add(end_row_, 0, wxEXPAND);
    SetSizer(top_sizer_);
}

// Fills the choices and selects the profile named in the site record. The values shown first come
// from that record, not from the database; Show_Profile reads the database once the user picks
// another profile.
void UI_GeographicalLocation::Load_Defaults() {
    north_south->Append("N");
    north_south->Append("S");
    east_west->Append("E");
    east_west->Append("W");
    unit_choice->Append("Metres");
    unit_choice->Append("Feet");
    unit_choice->SetSelection(site_->units == 1 ? 1 : 0);
    for (wxChoice* choice : {north_south, east_west, unit_choice}) Fit_Choice_To_Entries(choice);
    try {
        std::vector<std::string> names;
        if (database_ != nullptr) database_->Get_Location_Names(names);
        for (const std::string& name : names) profile_choice->Append(Wide(name));
        // An empty name is not looked up. The search ignores letter case, as Apply_Name does when
        // it compares names.
        const int index = site_->profile_name.empty() ? wxNOT_FOUND
                                                      : profile_choice->FindString(Wide(site_->profile_name), false);
        if (index != wxNOT_FOUND) profile_choice->SetSelection(index);
        if (profile_choice->GetSelection() == wxNOT_FOUND) {
            Enable_Controls(false);
        } else {
            Enable_Controls(true);
            Show_Coordinates(site_->latitude, site_->longitude, site_->elevation);
        }
    } catch (const std::exception& e) {
        Log_Line(std::string(Log_Tag) + "Unable to setup default values: " + e.what(), 37);
        Message("Unable to setup default values. The exact error is detailed below:" + Wide(e.what()), "Error",
                wxICON_ERROR);
    }
    // Enable_Controls(false) turns the profile choice off as well, and without this line a user
    // with no selected profile could not pick one.
    profile_choice->Enable(true);
    top_sizer_->Show(name_row_, false);
    Layout();
}

// Switches the controls that need a profile. "Add Profile" is turned on whatever the argument is,
// so a caller that wants it off must disable it after this call, as Enter_Name_Mode does.
void UI_GeographicalLocation::Enable_Controls(bool on) {
    add_button_->Enable(true);
    for (wxWindow* w : std::vector<wxWindow*>{delete_button_, rename_button_, set_location_button_,
                                              set_mount_button_, get_mount_button_, elevation_text, unit_choice,
                                              profile_choice})
        w->Enable(on);
    for (int i = 0; i < 3; ++i) {
        latitude_text[i]->Enable(on);
        longitude_text[i]->Enable(on);
    }
    // Comes after the general switch so that it overrides it: without a mount these two buttons
    // stay off even when the rest is turned on.
    if (mount_ == nullptr) {
        for (wxButton* b : {get_mount_button_, set_mount_button_}) {
            b->Enable(false);
            b->SetToolTip("Mount not connected");
        }
    }
}

// Splits the formatted text at its colons into degrees, minutes and seconds. ChangeValue sends no
// text event, so Sign_From_Text does not run here and the hemisphere choices are set from the
// numbers at the end.
void UI_GeographicalLocation::Show_Coordinates(double latitude, double longitude, double elevation) {
    const Korvinex_INDI::maths maths;
    const double values[2] = {latitude, longitude};
    wxTextCtrl** texts[2] = {latitude_text, longitude_text};
    for (int c = 0; c < 2; ++c) {
        const wxArrayString parts =
            wxStringTokenize(maths.Format_Coordinate_W(1, false, false, values[c]), ":", wxTOKEN_STRTOK);
        // Anything but three parts is reported and ends the method before the elevation and the
        // hemispheres are touched. If the longitude is the one that fails, the latitude fields
        // already hold their new texts.
        if (parts.size() != 3) {
            const std::string reason = "the text does not hold degrees, minutes and seconds";
            Log_Line(std::string(Log_Tag) + "Unable to parse the latitude and longitude values: " + reason, 37);
            Message("Unable to parse the latitude and longitude values." + Wide(reason), "Error", wxICON_ERROR);
            return;
        }
        for (int i = 0; i < 3; ++i) texts[c][i]->ChangeValue(parts[i]);
    }
    // Up to six significant digits without trailing zeros: 46.0 is shown as "46" and 46.5 as
    // "46.5", of which Read_Elevation later takes the 46.
    elevation_text->ChangeValue(wxString::Format("%g", elevation));
    // Zero counts as north and east. A longitude of -0.0005 selects W, although its whole degrees
    // are zero.
    north_south->SetSelection(latitude >= 0 ? 0 : 1);
    east_west->SetSelection(longitude >= 0 ? 0 : 1);
}

void UI_GeographicalLocation::Clear_Fields() {
    for (int i = 0; i < 3; ++i) {
        latitude_text[i]->ChangeValue("");
        longitude_text[i]->ChangeValue("");
    }
    elevation_text->ChangeValue("");
}

// Loads the selected profile from the database into the fields. The site record is left alone
// until "Set Location", so looking through profiles changes nothing for the caller.
void UI_GeographicalLocation::Show_Profile() {
    if (database_ == nullptr || profile_choice->GetSelection() == wxNOT_FOUND) return;
    try {
        double latitude = 0.0;
        double longitude = 0.0;
        int elevation = 0;
        int units = 0;
        int found = 0;
        database_->Get_Location(Narrow(profile_choice->GetStringSelection()), latitude, longitude, elevation, units,
                                found);
        if (found != 0) {
            Show_Coordinates(latitude, longitude, elevation);
            unit_choice->SetSelection(units == 1 ? 1 : 0);
        } else {
            // Added in this dialog and not stored yet: nothing to show.
            Clear_Fields();
        }
    } catch (const std::exception& e) {
        Log_Line(std::string(Log_Tag) + "Unable to read the location profile: " + e.what(), 37);
        Message("Unable to read the location profile. The exact error is detailed below:\n\n" + Wide(e.what()));
        Clear_Fields();
    }
    // Reached after a failed read too, so that the user can type values for the profile and store
    // them.
    Enable_Controls(true);
}

// Shows the name row in place of the coordinate, mount and end rows. The profile choice is
// disabled meanwhile, which keeps the selection that a rename refers to from changing under it.
void UI_GeographicalLocation::Enter_Name_Mode(int apply_id) {
    top_sizer_->Show(name_row_, true);
    for (wxSizer* s : {static_cast<wxSizer*>(coordinate_rows_), static_cast<wxSizer*>(mount_row_),
                       static_cast<wxSizer*>(end_row_)})
        top_sizer_->Show(s, false);
    Enable_Controls(false);
    // The id decides what a click does: On_Event calls Apply_Name(false) for Id_Apply_Add and
    // Apply_Name(true) for Id_Apply_Rename.
    apply_button->SetId(apply_id);
    // Must come after Enable_Controls, which has just turned this button on.
    add_button_->Enable(false);
    Fit_Client_Area(this);
    Layout();
}

// Returns to the coordinate layout after a cancel, an added name or a finished rename. It enables
// everything first and then takes back what needs a selected profile, so a caller that adds a
// profile must select it before calling.
void UI_GeographicalLocation::Reset_Name_Row() {
    Enable_Controls(true);
    if (profile_choice->GetSelection() == wxNOT_FOUND) {
        rename_button_->Enable(false);
        delete_button_->Enable(false);
        // No profile to store the values under.
        set_location_button_->Enable(false);
    }
    apply_button->SetId(wxID_ANY);
    top_sizer_->Show(name_row_, false);
    for (wxSizer* s : {static_cast<wxSizer*>(coordinate_rows_), static_cast<wxSizer*>(mount_row_),
                       static_cast<wxSizer*>(end_row_)})
        top_sizer_->Show(s, true);
    Fit_Client_Area(this);
    Layout();
}

// Adds or renames a profile under the typed name. A refused name or a failed rename leaves the
// name row open for another try.
void UI_GeographicalLocation::Apply_Name(bool rename) {
    const wxString name = name_entry->GetValue();
    if (name.empty()) {
        Message("You must specify a name for this geographical location profile.", "Geographical Location");
        return;
    }
    const int selected = profile_choice->GetSelection();
    // Names are told apart without regard to letter case, as the choice
    // finds them.
    const int existing = profile_choice->FindString(name, false);
    // A rename may match its own entry, which lets "Home" become "HOME". Adding "home" while
    // "Home" is in the list is refused, as is renaming another profile to it.
    if (existing != wxNOT_FOUND && !(rename && existing == selected)) {
        Message("The name entered already exists, please select a different name.");
        return;
    }
    // An added name goes into the list alone. The database first hears of it when Apply_Location
    // saves it with coordinates, which is why Show_Profile has to cope with a name it does not
    // find.
    if (!rename) {
        profile_choice->Append(name);
        profile_choice->SetSelection(profile_choice->FindString(name, false));
        Clear_Fields();
        Reset_Name_Row();
        return;
    }
    if (selected == wxNOT_FOUND || database_ == nullptr) return;
    // The old name is read before the list entry is changed, since the database finds the profile
    // by it.
    const std::string old_name = Narrow(profile_choice->GetString(selected));
    const std::string new_name = Narrow(name);
    try {
        database_->Rename_Location(old_name, new_name);
        // The active site follows its profile to the new name.
        std::string active;
        database_->Get_Active_Location(active);
        if (active == old_name) database_->Set_Active_Location(new_name);
    } catch (const std::exception& e) {
        Log_Line(std::string(Log_Tag) + "Unable to rename location profile" + e.what(), 37);
        Message("Unable to rename the location profile. The exact error is detailed below:\n\n" + Wide(e.what()));
        return;
    }
    // The site record and the list follow after the database calls have succeeded, so a failure
    // leaves both with the old name.
    if (site_->profile_name == old_name) site_->profile_name = new_name;
    Reset_Name_Row();
    profile_choice->SetString(selected, name);
    // The entry is found again by its new name, so the selection does not depend on it having kept
    // its index.
    profile_choice->SetSelection(profile_choice->FindString(name, false));
}

// Deletes the selected profile, from the database first; if that fails, the list and the fields
// stay as they were.
void UI_GeographicalLocation::Manage_Profiles() {
    const int selected = profile_choice->GetSelection();
    if (selected == wxNOT_FOUND || database_ == nullptr) return;
    try {
        database_->Delete_Location(Narrow(profile_choice->GetString(selected)));
    } catch (const std::exception& e) {
        Log_Line(std::string(Log_Tag) + "Unable to delete location profile" + e.what(), 37);
        Message("Unable to delete the location profile. The exact error is detailed below:\n\n" + Wide(e.what()));
        return;
    }
    Clear_Fields();
    profile_choice->Delete(selected);
    // With nothing selected, the fields and profile buttons are turned off until another profile
    // is chosen or added. "Close" now takes the branch of On_Event that falls back to Greenwich.
    profile_choice->SetSelection(wxNOT_FOUND);
    Enable_Controls(false);
    profile_choice->Enable(true);
}

// Turns the fields into numbers and checks them, showing a message and returning false at the
// first failure; the outputs are meant for use after true. An empty coordinate_error gives
// latitude and longitude their own messages, while any other text is shown for either. The
// hemisphere choices are not read, because the sign is already in the degrees text.
bool UI_GeographicalLocation::Read_Fields(double& latitude, double& longitude, int& elevation,
                                          const wxString& coordinate_error) {
    const Korvinex_INDI::maths maths;
    latitude = maths.Parse_DMS(Narrow(latitude_text[0]->GetValue()), Narrow(latitude_text[1]->GetValue()),
                               Narrow(latitude_text[2]->GetValue()), 1);
    longitude = maths.Parse_DMS(Narrow(longitude_text[0]->GetValue()), Narrow(longitude_text[1]->GetValue()),
                                Narrow(longitude_text[2]->GetValue()), 1);
    // Written so that a value that is not a number fails too.
    const bool latitude_ok = latitude >= -90.0 && latitude <= 90.0;
    const bool longitude_ok = longitude >= -180.0 && longitude <= 180.0;
    if (coordinate_error.empty()) {
        if (!latitude_ok) {
            Message("Latitude is out of range. Check your latitude coordinate and try again.");
            return false;
        }
        if (!longitude_ok) {
            Message("Longitude is out of range. Check your latitude coordinate and try again.");
            return false;
        }
    } else if (!latitude_ok || !longitude_ok) {
        Message(coordinate_error);
        return false;
    }
    const bool feet = unit_choice->GetSelection() == 1;
    // The limit is defined in metres and is converted when feet are chosen, so that the typed
    // number is compared in its own unit and the message can name that unit.
    const int limit = feet ? static_cast<int>(std::lround(Max_Elevation_Metres * Feet_Per_Metre)) : Max_Elevation_Metres;
    if (!Read_Elevation(elevation_text->GetValue(), limit, elevation)) {
        Message(wxString::Format("Elevation is out of range. The elevation may be at most %d %s.", limit,
                                 feet ? "feet" : "metres"));
        return false;
    }
    return true;
}

// Stores the fields under the selected profile, makes it the active one and closes the dialog.
// Empty fields are refused before Read_Fields, where an empty elevation would count as 0.
void UI_GeographicalLocation::Apply_Location() {
    for (int i = 0; i < 3; ++i)
        if (latitude_text[i]->IsEmpty() || longitude_text[i]->IsEmpty()) {
            Message("All fields must be populated.");
            return;
        }
    if (elevation_text->IsEmpty()) {
        Message("All fields must be populated.");
        return;
    }
    const wxString name = profile_choice->GetStringSelection();
    if (profile_choice->GetSelection() == wxNOT_FOUND || name.empty() || database_ == nullptr) {
        Message("Choose a location profile, or add one, before setting the location.");
        return;
    }
    double latitude = 0.0;
    double longitude = 0.0;
    int elevation = 0;
    if (!Read_Fields(latitude, longitude, elevation, wxString())) return;
    // The elevation is stored as typed, without conversion, so this flag must travel with it: 1
    // for feet, 0 for metres.
    const int units = unit_choice->GetSelection() == 1 ? 1 : 0;
    try {
        database_->Save_Location(Narrow(name), latitude, longitude, elevation, units);
        database_->Set_Active_Location(Narrow(name));
    } catch (const std::exception& e) {
        Log_Line(std::string(Log_Tag) + "Unable to set the location: " + e.what(), 37);
        Message("Unable to update the geographical coordinates. The exact error is detailed below:\n\n" +
                Wide(e.what()));
        return;
    }
    // The caller's record is written after both database calls have succeeded. On an error it
    // keeps its old values and the dialog stays open.
    site_->latitude = latitude;
    site_->longitude = longitude;
    site_->elevation = elevation;
    site_->units = units;
    site_->profile_name = Narrow(name);
    site_->set = true;
    End(0);
}

// Reads the site from the mount into the fields (false) or sends the fields to the mount (true).
// Neither direction touches the database or the site record; that takes "Set Location".
void UI_GeographicalLocation::Mount_Location(bool set) {
    if (mount_ == nullptr) return;
    if (!set) {
        try {
            double latitude = 0.0;
            double longitude = 0.0;
            double elevation = 0.0;
            mount_->Get_Location(latitude, longitude, elevation);
            Show_Coordinates(latitude, longitude, elevation);
            // The mount gives metres.
            unit_choice->SetSelection(0);
        } catch (const std::exception& e) {
            const std::string lead = "Unable to get the geographical coordinates from the mount. ";
            Log_Line(Log_Tag + lead + e.what(), 37);
            Message(Wide(lead) + "The exact error is detailed below:\n\n" + Wide(e.what()));
        }
        return;
    }
    double latitude = 0.0;
    double longitude = 0.0;
    int elevation = 0;
    if (!Read_Fields(latitude, longitude, elevation,
                     "Invalid entry. Your Latitide and/or Longitude value is out of range.\n\nCheck your latitude "
                     "and longitude values and try again."))
        return;
    // The mount is given metres, whatever unit is on show: 1000 feet are sent as about 304.8.
    const double metres = unit_choice->GetSelection() == 1 ? elevation / Feet_Per_Metre : elevation;
    try {
        mount_->Set_Location(latitude, longitude, metres);
    } catch (const std::exception& e) {
        const std::string lead = "Unable to set the geographical coordinates to the mount. ";
        Log_Line(Log_Tag + lead + e.what(), 37);
        Message(Wide(lead) + "The exact error is detailed below:\n\n" + Wide(e.what()));
    }
}

// Runs on each edit of a degrees field and makes the choice follow a leading minus; a text without
// one, even an empty text, selects N or E.
void UI_GeographicalLocation::Sign_From_Text(wxTextCtrl* degrees, wxChoice* hemisphere) {
    const wxString text = degrees->GetValue();
    hemisphere->SetSelection(text.StartsWith("-") ? 1 : 0);
    // Drops a minus typed at the end, so "45-" becomes "45". A lone "-" is kept, since it may be
    // the start of a negative number. ChangeValue raises no new text event, so the handler does
    // not call itself.
    if (text.length() >= 2 && text.EndsWith("-")) degrees->ChangeValue(text.Left(text.length() - 1));
}

// The reverse of Sign_From_Text: choosing S turns "33" into "-33", and choosing N turns it back. A
// text that already agrees is left alone, so picking the same entry twice adds no second minus.
// "0" becomes "-0", which keeps the hemisphere in the text when the whole degrees are zero.
void UI_GeographicalLocation::Sign_From_Choice(wxTextCtrl* degrees, wxChoice* hemisphere) {
    const wxString text = degrees->GetValue();
    if (hemisphere->GetSelection() == 0 && text.StartsWith("-"))
        degrees->ChangeValue(text.Mid(1));
    else if (hemisphere->GetSelection() == 1 && !text.StartsWith("-"))
        degrees->ChangeValue("-" + text);
}

void UI_GeographicalLocation::Message(const wxString& text, const wxString& caption, long icon) {
    wxMessageBox(text, caption, wxOK | icon, this);
}

// Runs once: the flag keeps a later event from ending the modal loop a second time while the
// window waits to be deleted. EndModal is valid just for a modal dialog, hence the test. Destroy
// puts off the deletion, so the handler that called this can still return normally.
void UI_GeographicalLocation::End(int result) {
    if (ended_) return;
    ended_ = true;
    if (IsModal()) EndModal(result);
    Destroy();
}

void UI_GeographicalLocation::On_Event(wxCommandEvent& event) {
    switch (event.GetId()) {
        case Id_Get_Mount: Mount_Location(false); return;
        case Id_Set_Mount: Mount_Location(true); return;
        case Id_Set_Location: Apply_Location(); return;
        case Id_Close: {
            // With a profile selected the dialog closes at once, and edits not confirmed by "Set
            // Location" are dropped.
            if (profile_choice->GetSelection() != wxNOT_FOUND) {
                End(0);
                return;
            }
            Message("WARNING: The geographical coordinates are not set.\n\nObject location, rise, transit and set "
                    "values may not be accurate for your location.\n\nDefault value is: Royal Observatory "
                    "Greenwich.");
            // The record is filled before the database is tried, so the caller has a usable site
            // even if saving fails. The longitude is slightly west, hence negative, and the
            // elevation is in metres.
            site_->latitude = 51.476852;
            site_->longitude = -0.0005;
            site_->elevation = 46;
            site_->units = 0;
            site_->profile_name = Greenwich;
            site_->set = true;
            try {
                // Thrown to share the handler below: a missing database is logged like a failed
                // save, and the dialog closes in both cases.
                if (database_ == nullptr) throw std::runtime_error("The settings database is not open.");
                database_->Save_Location(Greenwich, 51.476852, -0.0005, 46, 0);
                database_->Set_Active_Location(Greenwich);
            } catch (const std::exception& e) {
                Log_Line(std::string(Log_Tag) + "Unable to set the geographical location: " + e.what(), 37);
            }
            End(0);
            return;
        }
        case Id_Add_Profile: Enter_Name_Mode(Id_Apply_Add); return;
        case Id_Rename_Profile: Enter_Name_Mode(Id_Apply_Rename); return;
        case Id_Delete_Profile: Manage_Profiles(); return;
        case Id_Apply_Add: Apply_Name(false); return;
        case Id_Apply_Rename: Apply_Name(true); return;
        case Id_Cancel_Name: Reset_Name_Row(); return;
        case Id_Profile_Choice: Show_Profile(); return;
        case Id_North_South: Sign_From_Choice(latitude_text[0], north_south); return;
        case Id_East_West: Sign_From_Choice(longitude_text[0], east_west); return;
        case Id_Latitude_Degrees: Sign_From_Text(latitude_text[0], north_south); return;
        case Id_Longitude_Degrees: Sign_From_Text(longitude_text[0], east_west); return;
        default: return;
    }
}

// A close by the window manager ends with 1, where the buttons end with 0. It skips the Greenwich
// fallback of "Close", so the site record stays as it is.
void UI_GeographicalLocation::On_Close(wxCloseEvent&) { End(1); }
