/*
 * Shows the mount's clock beside a current time taken from the system clock or from a date the
 * user picked, and sends that current time to the mount on request. Times are held in UTC and
 * shifted by a UTC offset plus dst_hours_ for local display, so the handlers that change the
 * source or the daylight saving mode refresh these shared values first. A timer redraws both
 * clocks every 500 milliseconds. Control events pass through On_Command, and closing the window is
 * treated as OK. Save_Settings copies the choices into the configuration and can refuse, which
 * keeps the dialog open.
 */
#include "ui/mount/mount_time_dialog.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <vector>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>
#include <wx/valtext.h>

#include "astro/astro_clock.h"
#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/texts.h"
#include "indi/indi_mnt.h"

namespace {

wxString Wide(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

// Keeps empty parts: "a--b" split at '-' gives "a", "" and "b". Even an empty text gives one empty
// part, so the first element of the result always exists.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == separator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

int Whole_Number(const std::string& text) {
    // strtol reports overflow through errno but does not clear it on success, so an older error
    // has to be wiped first.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The end pointer must reach the end of the text, so "07" gives 7 while "30.5" and "00Z" are
    // refused. The limit of one million either way also makes the cast to int lossless.
    if (text.empty() || end != text.c_str() + text.size() || errno != 0 || value < -1000000 || value > 1000000)
        throw std::runtime_error("\"" + text + "\" is not a whole number");
    return static_cast<int>(value);
}

// A decimal number over the whole text; 0 when the text is not one.
double Decimal_Or_Zero(const wxString& text) {
    const std::string narrow(text.ToUTF8());
    char* end = nullptr;
    const double value = std::strtod(narrow.c_str(), &end);
    // "1.5" gives 1.5, while "1.5h" and "1.2.3" give 0. strtod also understands "inf" and "nan",
    // which the finite test turns into 0.
    if (narrow.empty() || end != narrow.c_str() + narrow.size() || !std::isfinite(value)) return 0.0;
    return value;
}

// Restricts which characters can be typed, not how they combine: "1.2.3" still gets through, so
// the reader of the field has to check the number itself.
wxTextValidator Accepting(const wxString& characters) {
    wxTextValidator validator(wxFILTER_INCLUDE_CHAR_LIST);
    validator.SetCharIncludes(characters);
    return validator;
}

}  // namespace

// Both pointers are borrowed and must outlive the dialog. The mount may be null, which is tested
// wherever it is used; the configuration is read at once and must exist.
UI_MountTime::UI_MountTime(Korvinex_INDI::indi_mnt* mount, Adv_Config* config)
    : wxDialog(nullptr, wxID_ANY, "Date and Time Settings", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      mount_(mount),
      config_(config) {
    Set_App_Font(font_, 8, Font_Family_Default, false);
    Set_App_Font(log_font_, 8, Font_Family_Teletype, false);
    SetFont(font_);
    // The dialog works on copies of these settings, which Save_Settings writes back.
    dst_mode_ = config_->dst_mode;
    time_source_ = config_->utc_mode;
    dst_hours_manual_ = config_->dst_offset_manual;
    // A stored offset of exactly 0 counts as not set.
    manual_utc_offset_ = Nearly_Equal(config_->utc_offset_manual, 0.0) ? Utc_Offset_Hours() : config_->utc_offset_manual;
    Build_Layout();
    for (int id : {Id_Set_Mount_Clock, Id_OK, Id_Set_Date_Time})
        Bind(wxEVT_BUTTON, &UI_MountTime::On_Command, this, id);
    for (int id : {Id_Zone_Choice, Id_DST_Choice, Id_Source_Choice})
        Bind(wxEVT_CHOICE, &UI_MountTime::On_Command, this, id);
    Bind(wxEVT_CHECKBOX, &UI_MountTime::On_Command, this, Id_Auto_Set);
    Bind(wxEVT_TEXT, &UI_MountTime::On_Command, this, Id_DST_Value);
    Bind(Kvx_TimerEvent_Type, &UI_MountTime::On_Timer, this);
    Bind(wxEVT_CLOSE_WINDOW, &UI_MountTime::On_Close, this);
    Bind(wxEVT_SIZE, &UI_MountTime::On_Size, this);
    // The choices are filled before the window is fitted, because their entries affect the width
    // needed.
    Init_Controls();
    Fit_Client_Area(this);
    Centre(wxBOTH);
    timer_ = new KvxTimer(this, Id_Timer);
    // Started after the controls are built and filled, since each tick writes into them.
    timer_->Start(500);
    Show_Time_Zone();
}

UI_MountTime::~UI_MountTime() {
    if (timer_ != nullptr) {
        // The timer holds this dialog as its event target, so it is stopped and shut down before
        // being deleted and cannot outlive the window.
        timer_->Stop();
        timer_->Shutdown();
        delete timer_;
        timer_ = nullptr;
    }
}

void UI_MountTime::Build_Layout() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* about = new wxStaticText(this, wxID_ANY,
                                   "Setup the Mount time from the system clock or enter a specific date and time in "
                                   "either localtime or UTC. This information can be used to update the Mount's "
                                   "hand controller.");
    about->SetFont(font_);
    about->Wrap(500);
    top->Add(about, 0, wxALL, 5);

    auto* source_row = new wxBoxSizer(wxHORIZONTAL);
    source_choice = Make_Choice(this, Id_Source_Choice, font_);
    source_row->Add(source_choice, 1, wxEXPAND | wxALL, 3);
    set_date_time_button_ = Make_Button(this, Id_Set_Date_Time, "Set Date/Time", font_, 0);
    source_row->Add(set_date_time_button_, 0, wxALL, 3);
    top->Add(source_row, 0, wxEXPAND);

    std::vector<yqStaticText*> labels;
    // Labels marked common stand at the start of a row. They are collected so that one call can
    // give them equal widths and line up the fields beside them.
    const auto label = [&](wxBoxSizer* row, const wxString& text, bool common) {
        yqStaticText* made = Make_Static_Text(this, text, font_);
        if (common) labels.push_back(made);
        row->Add(made, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
        return made;
    };
    // Fields get wxID_ANY unless an id is passed. Only a field with a bound id has its typing
    // handled by On_Command.
    const auto field = [&](wxBoxSizer* row, int proportion, const wxString& tooltip, long style = 0,
                           const wxValidator& validator = wxDefaultValidator, int id = wxID_ANY) {
        auto* text = new wxTextCtrl(this, id, "", wxDefaultPosition, wxDefaultSize, style, validator);
        text->SetFont(font_);
        if (!tooltip.empty()) text->SetToolTip(tooltip);
        row->Add(text, proportion, wxEXPAND | wxALL, 3);
        return text;
    };

    auto* zone_row = new wxBoxSizer(wxHORIZONTAL);
    label(zone_row, "Time Zone:", true);
    zone_choice = Make_Choice(this, Id_Zone_Choice, font_);
    zone_row->Add(zone_choice, 0, wxALL, 3);
    top->Add(zone_row, 0, wxEXPAND);

    auto* mount_row = new wxBoxSizer(wxHORIZONTAL);
    label(mount_row, "Mount Time:", true);
    mount_date = field(mount_row, 2, "Shows the date currently set on the mount", wxTE_READONLY);
    mount_time = field(mount_row, 2, "Shows the time currently set on the mount");
    label(mount_row, "UTC Offset:", false);
    mount_offset = field(mount_row, 1, "Shows the UTC offset value for your timezone");
    top->Add(mount_row, 0, wxEXPAND);

    auto* current_row = new wxBoxSizer(wxHORIZONTAL);
    label(current_row, "Current Time:", true);
    current_date = field(current_row, 2, "");
    current_time = field(current_row, 2, "");
    label(current_row, "UTC Offset:", false);
    current_offset = field(current_row, 1, "", 0, Accepting("0123456789."));
    top->Add(current_row, 0, wxEXPAND);

    auto* dst_row = new wxBoxSizer(wxHORIZONTAL);
    label(dst_row, "Daylight Saving:", true);
    dst_choice = Make_Choice(this, Id_DST_Choice, font_);
    dst_row->Add(dst_choice, 1, wxEXPAND | wxALL, 3);
    dst_value_label_ = label(dst_row, "Value:", false);
    // The one field here with its own id, so that each edit updates the daylight saving hours
    // immediately.
    dst_value = field(dst_row, 0, "", 0, Accepting("0123456789."), Id_DST_Value);
    dst_state = field(dst_row, 1, "Shows the current set value for daylight saving.\n\nThis field is not editable.",
                      wxTE_READONLY);
    top->Add(dst_row, 0, wxEXPAND);
    // Runs after the last common label has been added; one made later would keep its own width.
    Equalise_Label_Sizes(labels);

    auto* clock_row = new wxBoxSizer(wxHORIZONTAL);
    clock_row->Add(Make_Button(this, Id_Set_Mount_Clock, "Set Mount Clock", font_, 0), 1, wxEXPAND | wxALL, 3);
    auto_set_box = new wxCheckBox(this, Id_Auto_Set, "Automatically Set Mount Time at Connect");
    auto_set_box->SetFont(font_);
    clock_row->Add(auto_set_box, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    top->Add(clock_row, 0, wxEXPAND);

    log_list = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_HSCROLL);
    log_list->SetFont(log_font_);
    log_list->SetMinSize(wxSize(-1, 120));
    log_list->SetMaxSize(wxSize(-1, 300));
    top->Add(log_list, 1, wxEXPAND | wxALL, 3);
    top->Add(Make_Button(this, Id_OK, "OK", font_, 0), 0, wxALIGN_RIGHT | wxALL, 3);
    SetSizer(top);
}

void UI_MountTime::Init_Controls() {
    zone_choice->SetToolTip("Show date and time in either UTC or local time");
    source_choice->Append("Set from the Computer's Internal Clock");
    source_choice->Append("Set Manually");
    // A stored value other than 1 selects the computer's clock. Reading the selection back leaves
    // time_source_ as 0 or 1 for all later tests.
    source_choice->SetSelection(time_source_ == 1 ? 1 : 0);
    time_source_ = source_choice->GetSelection();
    auto_set_box->SetValue(config_->utc_auto_set_mount);
    if (time_source_ == 1) {
        auto_set_box->SetValue(false);
        // Setting the mount automatically at connect is offered only with the computer's clock, so
        // manual mode clears and locks the box.
        auto_set_box->Enable(false);
        set_date_time_button_->Enable(true);
        Log("Mode is: MANUAL", 1);
    } else {
        set_date_time_button_->Enable(false);
        auto_set_box->SetValue(config_->utc_auto_set_mount);
        auto_set_box->Enable(true);
        Log("Mode is: AUTOMATIC", 1);
    }
    dst_choice->Append("NO");
    dst_choice->Append("YES");
    dst_choice->Append("AUTO");
    // An unknown stored mode falls back to NO, because SetSelection needs the index of an existing
    // entry.
    if (dst_mode_ < 0 || dst_mode_ > 2) dst_mode_ = 0;
    dst_choice->SetSelection(dst_mode_);
    Fill_Zone_Choice();
    // Sets dst_hours_, which the conversion of the stored date below depends on.
    Show_DST_State();
    if (time_source_ == 0) auto_utc_offset_ = Utc_Offset_Hours();
    // The stored pick is local time with the offset and the daylight saving
    // in effect, as a new pick is converted.
    try {
        Korvinex::Date_Time local;
        local.year = config_->dt_last_set_year;
        local.month = config_->dt_last_set_month;
        local.day = config_->dt_last_set_day;
        local.hour = config_->dt_last_set_hour;
        local.minute = config_->dt_last_set_min;
        local.second = config_->dt_last_set_sec;
        manual_utc_ = pds_.Shift_To_UTC(manual_utc_offset_, dst_hours_, local);
    } catch (const std::exception& e) {
        // A stored date that cannot be converted is reported in the list and the dialog still
        // opens.
        Log(Wide(e.what()), 2);
    }
    // Comes after the choices are filled, as it may change the daylight saving selection and show
    // a message.
    Check_DST_Mode();
}

void UI_MountTime::Log(const wxString& text, int kind) {
    // Drops a message equal to the one before it, so handlers may report the same state repeatedly
    // without filling the list. The kind is not compared.
    if (text == last_log_text_) return;
    static const char* const tags[] = {"[MOUNT] ", "[DATE/TIME] ", "[ERROR] "};
    // Kinds 0, 1 and 2 pick the matching tag and any other number gets the error tag. Inserting at
    // index 0 keeps the newest line on top.
    log_list->Insert(wxString(tags[kind >= 0 && kind <= 2 ? kind : 2]) + text, 0);
    log_list->SetSelection(0);
    last_log_text_ = text;
}

void UI_MountTime::Fill_Zone_Choice() {
    zone_choice->Clear();
    // The computer's zone name is shown only when its clock is the source, because a manual offset
    // need not belong to that zone.
    zone_choice->Append(time_source_ == 0 ? "Local Time ( " + Wide(maths_.Local_Zone_Name()) + " )"
                                          : wxString("Local Time"));
    zone_choice->Append("UTC");
    // Clearing the entries loses the selection, so each refill returns to local time.
    zone_choice->SetSelection(0);
    Fit_Choice_To_Entries(zone_choice);
}

// Besides updating the display, this sets dst_hours_, which the time conversions use. Mode 0 means
// none, 1 the entered hours and 2 the system's answer, so it has to run after each change of mode.
void UI_MountTime::Show_DST_State() {
    bool editable = false;
    if (dst_mode_ == 1) {
        dst_hours_ = dst_hours_manual_;
        dst_state->ChangeValue("In Effect ( " + wxString::Format("%.1f", dst_hours_) + " hour )");
        // ChangeValue sends no text event. SetValue would run the Id_DST_Value branch and replace
        // the exact hours with the rounded text, turning 0.75 into 0.8.
        dst_value->ChangeValue(wxString::Format("%.1f", dst_hours_manual_));
        editable = true;
    } else if (dst_mode_ == 2) {
        // Positive means daylight saving is active and counts as one hour, and 0 means inactive. A
        // negative answer shows ERROR and adds no hours.
        const int state = Is_Dst_Now();
        if (state > 0) {
            dst_hours_ = 1.0;
            dst_state->ChangeValue("In Effect ( 1 Hour )");
        } else {
            dst_hours_ = 0.0;
            dst_state->ChangeValue(state == 0 ? "INACTIVE" : "ERROR");
        }
    } else {
        dst_hours_ = 0.0;
        dst_state->ChangeValue("INACTIVE");
    }
    dst_value_label_->Enable(editable);
    dst_value->Enable(editable);
    Layout();
}

void UI_MountTime::Check_DST_Mode() {
    // Only AUTO together with the manual source is rejected. The mode then falls back to NO, and
    // the hours and the logged offset are refreshed to match.
    if (dst_choice->GetSelection() != 2 || time_source_ != 1) return;
    wxMessageBox("Automatic daylight saving is not supported when setting date and time values manually.\n\nPlease "
                 "manually set the correct value for your daylight saving.",
                 "Invalid Option", wxOK | wxICON_INFORMATION, this);
    dst_choice->SetSelection(0);
    dst_mode_ = 0;
    Show_DST_State();
    Show_Time_Zone();
}

void UI_MountTime::Show_Time_Zone() {
    const auto one = [](double v) { return wxString::Format("%.1f", v); };
    if (time_source_ == 0) {
        const wxString zone = Wide(maths_.Local_Zone_Name());
        // With an offset of 1.0 and one hour of daylight saving, the line reads "UTC Offset: 1.0
        // With DST: 2.0 hour"; without daylight saving the second part is left out.
        if (Nearly_Equal(dst_hours_, 0.0))
            Log("Timezone: " + zone + " ( UTC Offset: " + one(auto_utc_offset_) + " )", 1);
        else
            Log("Timezone: " + zone + " ( UTC Offset: " + one(auto_utc_offset_) + " With DST: " +
                    one(auto_utc_offset_ + dst_hours_) + " hour )",
                1);
    } else if (Nearly_Equal(manual_utc_offset_, 0.0)) {
        Log("UTC Offset: " + one(manual_utc_offset_), 1);
    } else {
        Log("UTC Offset: " + one(manual_utc_offset_) + " With DST: " + one(manual_utc_offset_ + dst_hours_) +
                " hour",
            1);
    }
}

std::string UI_MountTime::Date_Text(const Korvinex::Date_Time& t) {
    const Korvinex::Maths_PDS pds;
    return pds.Two_Digits(t.year) + "-" + pds.Two_Digits(t.month) + "-" + pds.Two_Digits(t.day);
}

std::string UI_MountTime::Time_Text(const Korvinex::Date_Time& t) {
    const Korvinex::Maths_PDS pds;
    return pds.Two_Digits(t.hour) + ":" + pds.Two_Digits(t.minute) + ":" + pds.Two_Digits(t.second);
}

Korvinex::Date_Time UI_MountTime::System_UTC() const {
    const std::time_t now = Korvinex::Astro_Clock_Now();
    std::tm utc_tm{};
    // gmtime_r fills the caller's own structure, so no shared static buffer is involved, and it
    // returns null when the time cannot be represented.
    if (gmtime_r(&now, &utc_tm) == nullptr) throw std::runtime_error("The system clock cannot be read.");
    Korvinex::Date_Time utc;
    // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    utc.year = utc_tm.tm_year + 1900;
    utc.month = utc_tm.tm_mon + 1;
    utc.day = utc_tm.tm_mday;
    utc.hour = utc_tm.tm_hour;
    utc.minute = utc_tm.tm_min;
    utc.second = utc_tm.tm_sec;
    return utc;
}

void UI_MountTime::Show_Current_Time() {
    try {
        const bool manual = time_source_ == 1;
        const Korvinex::Date_Time utc = manual ? manual_utc_ : System_UTC();
        // This is the offset without daylight saving; dst_hours_ is passed separately to the
        // conversion.
        const double offset = manual ? manual_utc_offset_ : auto_utc_offset_;
        if (Showing_UTC()) {
            current_date->ChangeValue(Date_Text(utc));
            current_time->ChangeValue(Time_Text(utc));
            current_offset->ChangeValue("-");
        } else {
            const Korvinex::Date_Time local = pds_.Shift_To_Local(offset, dst_hours_, utc);
            current_date->ChangeValue(Date_Text(local));
            current_time->ChangeValue(Time_Text(local));
            // Shows the total shift: an offset of 1.0 with one hour of daylight saving appears as
            // 2.0.
            current_offset->ChangeValue(wxString::Format("%.1f", offset + dst_hours_));
        }
    } catch (const std::exception& e) {
        Log_Line(std::string("[UI_DATE_TIME] Unable to get local time from the system clock: ") + e.what(), 37);
        current_date->ChangeValue("Error");
    }
}

Korvinex::Date_Time UI_MountTime::Parse_Mount_Time(const std::string& utc, const std::string& offset,
                                                   double& offset_hours) {
    // Expects text such as "2024-05-01T12:30:00", cut first at the 'T' and then at the dashes and
    // colons. Missing parts throw, while extra ones after the third are ignored.
    const std::vector<std::string> halves = Split(utc, 'T');
    if (halves.size() < 2) throw std::runtime_error("the mount's time \"" + utc + "\" has no date and time");
    const std::vector<std::string> date = Split(halves[0], '-');
    const std::vector<std::string> time = Split(halves[1], ':');
    if (date.size() < 3 || time.size() < 3)
        throw std::runtime_error("the mount's time \"" + utc + "\" lacks a part of its date or time");
    Korvinex::Date_Time t;
    t.year = Whole_Number(date[0]);
    t.month = Whole_Number(date[1]);
    t.day = Whole_Number(date[2]);
    t.hour = Whole_Number(time[0]);
    t.minute = Whole_Number(time[1]);
    t.second = Whole_Number(time[2]);
    char* end = nullptr;
    // The offset is a decimal number of hours, so "5.5" gives 5.5. Trailing characters, an empty
    // text and non-finite values are refused.
    offset_hours = std::strtod(offset.c_str(), &end);
    if (offset.empty() || end != offset.c_str() + offset.size() || !std::isfinite(offset_hours))
        throw std::runtime_error("the mount's UTC offset \"" + offset + "\" is not a number");
    return t;
}

void UI_MountTime::Read_Mount_Time() {
    try {
        // A missing mount takes the same path as a failed reading: a log line and "Error" in the
        // date field.
        if (mount_ == nullptr) throw std::runtime_error("No mount is connected.");
        // Reading waits for a clock the mount has not reported; the refresh
        // never does.
        if (!mount_->Has_Time()) throw std::runtime_error("The mount has not reported its date and time.");
        std::string utc_text;
        std::string offset_text;
        mount_->Get_Time(utc_text, offset_text);
        double offset = 0.0;
        const Korvinex::Date_Time utc = Parse_Mount_Time(utc_text, offset_text, offset);
        if (Showing_UTC()) {
            mount_date->ChangeValue(Date_Text(utc));
            mount_time->ChangeValue(Time_Text(utc));
            mount_offset->ChangeValue("-");
        } else {
            // The mount's offset already includes daylight saving, so dst_hours_ is taken out
            // before the conversion adds it again. An offset of 2.0 with one hour is passed as 1.0
            // and 1.0, and the total shift stays 2.0.
            const Korvinex::Date_Time local = pds_.Shift_To_Local(offset - dst_hours_, dst_hours_, utc);
            mount_date->ChangeValue(Date_Text(local));
            mount_time->ChangeValue(Time_Text(local));
            mount_offset->ChangeValue(wxString::Format("%.1f", offset));
        }
    } catch (const std::exception& e) {
        Log_Line(std::string("[UI_LOCATION] Unable to get date and time from mount: ") + e.what(), 37);
        mount_date->ChangeValue("Error");
    }
}

bool UI_MountTime::Save_Settings() {
    // These choices are written before the daylight saving check, so they reach the configuration
    // even when the method returns false.
    config_->dst_mode = dst_mode_;
    config_->utc_mode = time_source_;
    config_->dst_offset_manual = dst_hours_manual_;
    config_->utc_offset_manual = manual_utc_offset_;
    config_->utc_auto_set_mount = auto_set_box->GetValue();
    double dst = 0.0;
    if (dst_mode_ == 2) {
        dst = dst_hours_;
    } else if (dst_mode_ == 1) {
        // YES needs hours other than 0. Text that is not a number was already turned into 0 while
        // typing, so it is refused here too.
        if (Nearly_Equal(dst_hours_, 0.0) || dst_value->IsEmpty()) {
            wxMessageBox("Please enter a valid value for your daylight saving.", "Data Error",
                         wxOK | wxICON_INFORMATION, this);
            return false;
        }
        dst = dst_hours_;
    }
    // Holds the hours in effect: 0 for NO, the entered value for YES and the detected one for
    // AUTO. The offset on the next line leaves them out, so the two must be added for the full
    // shift.
    config_->Dst_Hours = dst;
    config_->Utc_Offset = time_source_ == 1 ? manual_utc_offset_ : auto_utc_offset_;
    return true;
}

void UI_MountTime::Set_Mount_Clock() {
    // Saving comes first because the conversion below reads the offset and the daylight saving
    // hours from the configuration. If it refuses, nothing is sent.
    if (!Save_Settings()) return;
    try {
        const Korvinex::Date_Time utc = time_source_ == 1 ? manual_utc_ : System_UTC();
        const Korvinex::Date_Time local = pds_.Shift_To_Local(config_->Utc_Offset, config_->Dst_Hours, utc);
        if (mount_ == nullptr) throw std::runtime_error("No mount is connected.");
        if (!mount_->Has_Time()) throw std::runtime_error("The mount has not reported its date and time.");
        // The mount is given UTC. The local time is worked out only for the list.
        const std::string sent = mount_->Set_Time(utc);
        Log(Wide("UTC TIME    : " + Date_Text(utc) + " " + Time_Text(utc)), 0);
        // Each line is inserted at the top, so the list shows these messages in reverse order,
        // with the success line first.
        Log(Wide("LOCAL TIME  : " + Date_Text(local) + " " + Time_Text(local)), 0);
        Log(Wide("Time String : " + sent), 0);
        Log("Successfully set the Mount's date and time", 0);
    } catch (const std::exception& e) {
        Log_Line(std::string("[UI_MOUNT_DATET] Unable to set the mount's date and time: ") + e.what(), 37);
        wxMessageBox("Unable to set the mount time. The exact error is detailed below:" + Wide(e.what()), "Error",
                     wxOK | wxICON_ERROR, this);
        Log("Unable to set the date and time: " + Wide(e.what()), 2);
    }
}

int UI_MountTime::Pick_Date_Time(Picked_Date_Time& picked) {
    // The picker ends its own modal loop and destroys itself.
    auto* picker = new UI_MountTime_Selector(&picked);
    // ShowModal returns only after the picker's loop has ended, so the address of the caller's
    // structure stays valid while the picker uses it.
    return picker->ShowModal();
}

void UI_MountTime::Pick() {
    Picked_Date_Time picked;
    // The picker opens with the last date that was set and the present manual offset.
    picked.year = config_->dt_last_set_year;
    picked.month = config_->dt_last_set_month;
    picked.day = config_->dt_last_set_day;
    picked.hour = config_->dt_last_set_hour;
    picked.minute = config_->dt_last_set_min;
    picked.second = config_->dt_last_set_sec;
    picked.utc_offset = manual_utc_offset_;
    // A result other than 0 leaves the date, the offset and the configuration unchanged.
    if (Pick_Date_Time(picked) != 0) return;
    manual_utc_offset_ = picked.utc_offset;
    try {
        Korvinex::Date_Time local;
        local.year = picked.year;
        local.month = picked.month;
        local.day = picked.day;
        local.hour = picked.hour;
        local.minute = picked.minute;
        local.second = picked.second;
        // Uses the offset just picked, which is why that is taken over before the conversion.
        manual_utc_ = pds_.Shift_To_UTC(manual_utc_offset_, dst_hours_, local);
        // Stored only after the conversion has succeeded, so a date that cannot be converted does
        // not replace the last good one.
        config_->dt_last_set_year = picked.year;
        config_->dt_last_set_month = picked.month;
        config_->dt_last_set_day = picked.day;
        config_->dt_last_set_hour = picked.hour;
        config_->dt_last_set_min = picked.minute;
        config_->dt_last_set_sec = picked.second;
    } catch (const std::exception& e) {
        Log("Unable to parse the date and time: " + Wide(e.what()), 2);
        return;
    }
    Check_DST_Mode();
}

void UI_MountTime::Choose_Source(int selection) {
    log_list->Clear();
    if (selection != 0) {
        auto_set_box->SetValue(false);
        auto_set_box->Enable(false);
        set_date_time_button_->Enable(true);
        time_source_ = 1;
        Log("Mode is: MANUAL", 1);
    } else {
        set_date_time_button_->Enable(false);
        auto_set_box->SetValue(config_->utc_auto_set_mount);
        auto_set_box->Enable(true);
        time_source_ = 0;
        // The offset is fetched again because it is not kept up to date while the source is
        // manual.
        auto_utc_offset_ = Utc_Offset_Hours();
        Log("Mode is: AUTOMATIC", 1);
    }
    config_->utc_auto_set_mount = auto_set_box->GetValue();
    // Runs once time_source_ has its new value, since switching to manual can make an AUTO
    // selection invalid.
    Check_DST_Mode();
    // Check_DST_Mode may have logged the same line already, in which case Log drops the repeat.
    Show_Time_Zone();
    // The text of the local entry depends on the source, so the choice is rebuilt, which also
    // returns it to local time.
    Fill_Zone_Choice();
    Layout();
}

void UI_MountTime::On_Command(wxCommandEvent& event) {
    switch (event.GetId()) {
        case Id_Zone_Choice:
            Show_DST_State();
            if (time_source_ == 0) auto_utc_offset_ = Utc_Offset_Hours();
            Check_DST_Mode();
            return;
        case Id_DST_Choice:
            dst_mode_ = dst_choice->GetSelection();
            // Updates dst_hours_ before Show_Time_Zone reports it.
            Show_DST_State();
            if (time_source_ == 0) auto_utc_offset_ = Utc_Offset_Hours();
            Show_Time_Zone();
            Check_DST_Mode();
            return;
        case Id_Source_Choice: Choose_Source(source_choice->GetSelection()); return;
        case Id_Set_Mount_Clock: Set_Mount_Clock(); return;
        case Id_OK:
            // A refused save keeps the dialog open. ended_ makes a second OK or close request
            // harmless once the first has gone through.
            if (!Save_Settings() || ended_) return;
            // Set before the window is torn down. Destroy may delete a top-level window later, and
            // On_Timer ignores ticks that arrive in between.
            ended_ = true;
            if (IsModal()) EndModal(0);
            Destroy();
            return;
        case Id_Set_Date_Time: Pick(); return;
        case Id_Auto_Set: config_->utc_auto_set_mount = auto_set_box->GetValue(); return;
        case Id_DST_Value:
            // An unfinished or invalid entry counts as 0 hours for now. The clocks follow at the
            // next tick, and Save_Settings refuses the 0.
            dst_hours_manual_ = Decimal_Or_Zero(dst_value->GetValue());
            dst_state->ChangeValue("In Effect ( " + wxString::Format("%.1f", dst_hours_manual_) + "h )");
            dst_hours_ = dst_hours_manual_;
            return;
        default: return;
    }
}

void UI_MountTime::On_Timer(Kvx_TimerEvent& event) {
    if (event.GetId() != Id_Timer || ended_) return;
    Show_Current_Time();
    Read_Mount_Time();
}

// A close by the window manager (alt+F4, the frame's close button) acts as
// OK, the dialog's only way out: the choices are kept.
void UI_MountTime::On_Close(wxCloseEvent&) {
    // Sends the same command as the OK button, so a refused daylight saving value also stops the
    // window from closing.
    wxCommandEvent ok(wxEVT_BUTTON, Id_OK);
    On_Command(ok);
}

void UI_MountTime::On_Size(wxSizeEvent& event) {
    // Limits the list to the dialog's width, so a long line scrolls sideways instead of widening
    // the window. The height of -1 sets no limit.
    log_list->SetMaxClientSize(wxSize(GetClientSize().GetWidth(), -1));
    log_list->SetMinClientSize(wxDefaultSize);
    // Lets the default size handling run as well, which arranges the sizer; without it the
    // controls would not follow the new size.
    event.Skip();
}
