// The observing site and time on the observatory side: the transit / set
// countdown in "Object Info:" with its periodic refresh and the meridian
// flip's "Flip Mount", the time zone worked out from the settings and the
// computer's clock, and the site loaded from the active location profile.

#include <ctime>
#include <exception>
#include <string>

#include "astro/astro_clock.h"
#include "astro/maths.h"
#include "astro/maths_pds.h"
#include "core/log.h"
#include "core/texts.h"
#include "profiles/kvx_database.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/observatory/mount/mount_texts.h"
#include "ui/main/observatory/primary_ui_02.h"
#include "ui/mount/mount_time_dialog.h"
#include "ui/mount/site_location_dialog.h"

namespace {

// Works out the local time offsets and the observing site, and turns them into the transit or set
// countdown on the panel. Update_Time_Zone leaves its result in Advanced_Config as Utc_Offset and
// Dst_Hours; Set_Site_Location runs it first and then fills Observing_Site from the active
// profile. Update_Transit_Display reads both, together with the six GOTO fields and the target's
// name, on each refresh, so a changed site or offset shows up at the next one. Set_Transit_Timer
// owns the timer behind the periodic refresh.
wxString Text(const std::string& text) { return wxString::FromUTF8(text); }
wxString What(const std::exception& e) { return wxString::FromUTF8(e.what()); }

}  // namespace

// ---------------------------------------------------------------------------
// The countdown

void Korvinex_Primary_UI_02::Update_Transit_Display() {
    if (Mount_Object_Info == nullptr || Maths == nullptr) return;
    std::string fields[6];
    for (int i = 0; i < 6; ++i) fields[i] = std::string(Goto_Fields[i]->GetValue().utf8_str());
    // Work_Out_Transit touches no controls: it returns the texts, the log lines and the state of
    // the flip button, and this method applies them. Its log lines are therefore written again at
    // each refresh.
    const Transit_Display shown = Work_Out_Transit(*Maths, fields, Target_Object.Name, Observing_Site,
                                                   Advanced_Config.Utc_Offset, Advanced_Config.Dst_Hours,
                                                   Mount_Flip_Flag);
    for (const std::string& line : shown.log) Tagged_Log(Log_Source_Object, Text(line), false);
    Mount_Object_Info->ChangeValue(Text(shown.text));
    Mount_Object_Info->SetToolTip(Text(shown.tooltip));
    // Set on every refresh, so the button goes grey again as soon as the result no longer asks for
    // a flip.
    Mount_Flip_Button->Enable(shown.flip_enabled);
}

// Safe to call repeatedly: switching on a running timer or switching off a missing one does
// nothing. A new Transit_Interval therefore takes effect only after switching off and on again.
void Korvinex_Primary_UI_02::Set_Transit_Timer(bool on) {
    if (!on) {
        if (Transit_Timer == nullptr) return;
        Transit_Timer->Shutdown();
        delete Transit_Timer;
        // The null pointer is what both branches test to tell whether a timer is running, so it
        // must be cleared along with the delete.
        Transit_Timer = nullptr;
        return;
    }
    if (Transit_Timer != nullptr) return;
    // Refreshes at once, since the timer's first event comes only after a whole interval.
    Update_Transit_Display();
    Transit_Timer = new KvxTimer(this, Main_Id::Obs_Transit_Timer);
    Transit_Timer->Start(Transit_Interval);
    // The interval is in milliseconds: 300000 / 60000 logs as 5 minutes.
    Tagged_Log(Log_Source_Object,
               wxString::Format("Transit / Set update interval set to: %d minutes", Transit_Interval / 60000), true);
}

void Korvinex_Primary_UI_02::On_Transit_Timer(Kvx_TimerEvent&) { Update_Transit_Display(); }

// ---------------------------------------------------------------------------
// Time zone

void Korvinex_Primary_UI_02::Update_Time_Zone() {
    // The zone name is used only in the log lines; the offsets don't depend on it, so a missing
    // Maths costs no more than the name.
    const std::string zone = Maths != nullptr ? Maths->Local_Zone_Name() : std::string();
    Adv_Config& config = Advanced_Config;
    // Any utc_mode other than 0 takes the offset typed in the settings; 0 takes the computer's.
    if (config.utc_mode != 0) {
        config.Utc_Offset = config.utc_offset_manual;
    } else {
        config.Utc_Offset = Utc_Offset_Hours();
        Tagged_Log(Log_Source_System,
                   Text("Time zone is: " + zone) + wxString::Format(" ( UTC Offset: %.1fh )", config.Utc_Offset),
                   true);
    }
    // dst_mode 2 asks the computer, 1 uses the manual hours, and anything else means no daylight
    // saving. Each path writes Dst_Hours, so no value from an earlier mode survives.
    if (config.dst_mode == 2) {
        const int dst = Is_Dst_Now();
        if (dst < 0) {
            // A negative answer means the state is unknown. The mode itself is switched to 0, so
            // later calls take the last branch and don't repeat the error until something sets the
            // mode back to 2.
            config.dst_mode = 0;
            config.Dst_Hours = 0.0;
            Tagged_Log(Log_Source_Error,
                       "Unable to establish daylight saving value, set manually in 'Mount Date/Time'", true);
        } else if (dst > 0) {
            // Automatic mode counts daylight saving as exactly one hour; other shifts need the
            // manual mode.
            config.Dst_Hours = 1.0;
            Tagged_Log(Log_Source_System, "Daylight Saving is in Automatic Mode ( In Effect: 1 Hour )", true);
        } else {
            config.Dst_Hours = 0.0;
            Tagged_Log(Log_Source_System, "Daylight Saving is in Automatic Mode ( Not In Effect )", true);
        }
    } else if (config.dst_mode == 1) {
        config.Dst_Hours = config.dst_offset_manual;
        Tagged_Log(Log_Source_System,
                   wxString::Format("Daylight Saving is in Manual Mode ( %.1fh )", config.dst_offset_manual), true);
    } else {
        config.Dst_Hours = 0.0;
        Tagged_Log(Log_Source_System, "Daylight Saving is in Manual Mode ( Not In Effect )", true);
    }
    // The two parts are stored apart and added only where needed: an offset of -5 with 1 hour of
    // daylight saving logs as -4.0h.
    Tagged_Log(Log_Source_System,
               wxString::Format("UTC Offset including daylight saving is: %.1fh", config.Utc_Offset + config.Dst_Hours),
               true);
    // The rest only logs the current time in the computer's zone, which says nothing about an
    // offset typed by hand.
    if (config.utc_mode != 0) return;
    try {
        const std::time_t now = Korvinex::Astro_Clock_Now();
        std::tm utc_tm{};
        if (gmtime_r(&now, &utc_tm) == nullptr) return;
        Korvinex::Date_Time utc;
        // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
        utc.year = utc_tm.tm_year + 1900;
        utc.month = utc_tm.tm_mon + 1;
        utc.day = utc_tm.tm_mday;
        utc.hour = utc_tm.tm_hour;
        utc.minute = utc_tm.tm_min;
        utc.second = utc_tm.tm_sec;
        const Korvinex::Maths_PDS pds;
        const Korvinex::Date_Time local = pds.Shift_To_Local(config.Utc_Offset, config.Dst_Hours, utc);
        const auto text = [&pds](const Korvinex::Date_Time& t) {
            return pds.Two_Digits(t.year) + "-" + pds.Two_Digits(t.month) + "-" + pds.Two_Digits(t.day) + " " +
                   pds.Two_Digits(t.hour) + ":" + pds.Two_Digits(t.minute) + ":" + pds.Two_Digits(t.second);
        };
        Tagged_Log(Log_Source_System,
                   Text("Current time in zone " + zone + " " + text(local) + " ( UTC: " + text(utc) + " )"), true);
    } catch (const std::exception& e) {
        // A failure here costs only the log line; Utc_Offset and Dst_Hours have already been
        // stored.
        Tagged_Log(Log_Source_Error, "ERROR: " + What(e), true);
    }
}

// ---------------------------------------------------------------------------
// The site

void Korvinex_Primary_UI_02::On_Site_And_Time(wxCommandEvent& event) {
    if (event.GetId() == Main_Id::Obs_Site_Location)
        Open_Site_Location_Dialog();
    else if (event.GetId() == Main_Id::Obs_Mount_Time)
        // The dialog ends its own modal loop and destroys itself.
        (new UI_MountTime(INDI_Mount, &Advanced_Config))->ShowModal();
}

void Korvinex_Primary_UI_02::Open_Site_Location_Dialog() {
    // The dialog ends its own modal loop and destroys itself.
    auto* dialog = new UI_GeographicalLocation(&Observing_Site, INDI_Mount);
    dialog->ShowModal();
    // Logged whenever a site is set once the dialog has closed, whatever ShowModal returned, so
    // the line may repeat an unchanged site.
    if (Observing_Site.set && Maths != nullptr)
        Tagged_Log(Log_Source_System,
                   "Geographical Location SET (Profile Name = " + Text(Observing_Site.profile_name) +
                       ") Latitude = " + Maths->Format_Coordinate_W(1, true, false, Observing_Site.latitude) +
                       " Longitude = " + Maths->Format_Coordinate_W(1, true, false, Observing_Site.longitude),
                   false);
}

void Korvinex_Primary_UI_02::Set_Site_Location() {
    // Comes before the database work so that the offsets are up to date even when no location can
    // be loaded.
    Update_Time_Zone();
    Site_Location& site = Observing_Site;
    try {
        Kvx_Database database(Kvx_Database::Location_Data);
        std::string name;
        database.Get_Active_Location(name);
        // Stored before the checks below, so a profile name alone doesn't mean a usable site. The
        // set flag tells that, and it becomes true only after the coordinates have been copied.
        site.profile_name = name;
        if (name.empty()) {
            Tagged_Log(Log_Source_System, "Geographical Location NOT Set", true);
            site.set = false;
            return;
        }
        double latitude = 0.0;
        double longitude = 0.0;
        int elevation = 0;
        int units = 0;
        int found = 0;
        database.Get_Location(name, latitude, longitude, elevation, units, found);
        // The active name has no matching entry. The old coordinates stay in place but are marked
        // unusable through the flag.
        if (found == 0) {
            Tagged_Log(Log_Source_System,
                       "Error setting your geographical location, you will need to setup your geographical "
                       "location again.",
                       true);
            site.set = false;
            return;
        }
        // The values come through locals, so an exception from the lookup leaves the site's
        // previous coordinates untouched.
        site.latitude = latitude;
        site.longitude = longitude;
        site.elevation = elevation;
        site.units = units;
        site.set = true;
        // Maths is needed only to format the log line; without it the site is still set.
        if (Maths != nullptr)
            Tagged_Log(Log_Source_System,
                       "Geographical Location SET (Profile Name = " + Text(name) + ") Latitude = " +
                           Maths->Format_Coordinate_W(1, true, false, latitude) +
                           " Longitude = " + Maths->Format_Coordinate_W(1, true, false, longitude),
                       false);
    } catch (const std::exception& e) {
        // With First_Run set, a database failure is reported simply as no location; otherwise the
        // exact error goes to the log.
        if (First_Run) {
            Tagged_Log(Log_Source_System, "Geographical Location NOT Set", true);
        } else {
            Log_Line(Log_Tag + e.what(), 37);
            Tagged_Log(Log_Source_System, "ERROR: Setting Geographical Location: " + What(e), true);
        }
    }
}
