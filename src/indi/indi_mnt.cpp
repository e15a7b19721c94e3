// The mount client itself: construction, the copies of the mount's
// properties, and the callbacks that turn the mount's reports into events.
#include "indi/indi_mnt.h"

#include <ctime>
#include <locale>
#include <sstream>
#include <stdexcept>

#include <libindi/indidevapi.h>

#include "core/log.h"
#include "core/notify.h"

namespace Korvinex_INDI {

namespace {

const std::string Tag_Text = "[INDI-MOUNT] ";

// Kept as they are, without an event when defined.
const char* const Kept_Quietly[] = {"TELESCOPE_MOTION_NS", "TELESCOPE_MOTION_WE", "TELESCOPE_ABORT_MOTION",
                                    "ON_COORD_SET", "GEOGRAPHIC_COORD"};

// The classic locale keeps the decimal point a point whatever locale the program runs in. The
// stream's default precision gives six significant digits, so 48.137154 is written as 48.1372.
std::string Number_Text(double value) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

// Judges by position, not by name: the first element decides, and a property without elements
// counts as off.
bool First_On(const INDI::PropertySwitch& vector) { return vector.size() > 0 && vector[0].getState() == ISS_ON; }

// Gives -1 both for an invalid property and for one with no element on, so callers need one test
// only.
int On_Index(const INDI::PropertySwitch& vector) {
    return vector.isValid() ? IUFindOnSwitchIndex(vector.getSwitch()) : -1;
}

}  // namespace

// The two records are held as pointers, not copied. They must outlive the client, and a change to
// the time-zone settings takes effect at the next Set_Time.
indi_mnt::indi_mnt(wxEvtHandler* target_window, Site_Location* site, Adv_Config* adv_settings)
    : indi_property_client(target_window, INDI_Kind_Mount, Tag_Text, "Instantiated Server"),
      Site(site),
      Adv_Settings(adv_settings) {}

// Alive goes first, so that a clock setting still queued in the window finds its weak pointer
// expired and leaves this object alone. The connection is ended in the body, while the members and
// overrides that the callbacks use still exist.
indi_mnt::~indi_mnt() {
    Alive.reset();
    End_Connection();
}

// Posts nothing when New_Event gives null. In the sync events int_2 is 1 for a failure or for the
// return to TRACK, and 0 for SYNC mode taken or a sync completed.
void indi_mnt::Post_Text(int id, const std::string& text, int32_t int_2) const {
    Kvx_INDI_Event* event = New_Event(id);
    if (event == nullptr) return;
    event->SetString(Kvx_Event_Text(text));
    event->Int_2 = int_2;
    Post(event);
}

// ---- Callbacks (listening thread) ----

void indi_mnt::Forget_Properties() {
    // Both flags belong to one set of properties. The first clock update of the next set is to be
    // skipped again, and a sync still waiting must not take a later position report as its answer.
    Skip_Time_Event = true;
    Sync_Pending = false;
    indi_property_client::Forget_Properties();
}

// Sorts a new property by name. Where a copy is kept, it is kept before the event is posted, so
// that a window answering the event with one of the Get operations finds the property there.
void indi_mnt::Property_Defined(const INDI::Property& property) {
    const std::string name = property.getName();
    // At most one of these two views fits the type of the property. The handlers they are passed
    // to check isValid before they look for elements.
    const INDI::PropertyNumber number(property);
    const INDI::PropertySwitch switches(property);
    for (const char* kept : Kept_Quietly)
        if (name == kept) {
            Cache.Keep(property);
            return;
        }
    if (name == "EQUATORIAL_EOD_COORD" || name == "EQUATORIAL_COORD") {
        // Whichever of the two the mount defines last is its epoch.
        const bool jnow = name == "EQUATORIAL_EOD_COORD";
        // Filed under the common key, so that the operations need not know which name the mount
        // uses. The epoch, which the name carried, lives on in JNow_Mode.
        Cache.Keep(property, Equatorial_Key);
        // Must come before On_Coordinates, which reads the flag to decide on the conversion. The
        // flag starts as true, so the first position of a J2000 mount would otherwise be converted
        // as if it were JNOW.
        JNow_Mode.exchange(jnow);
        On_Coordinates(number);
        if (jnow) {
            Log("Mount works in JNOW");
            Log("sending initial RA and DEC values");
        } else {
            Log("sending initial RA and DEC values");
            Log("Mount works in J2000");
        }
    } else if (name == "TELESCOPE_TRACK_STATE") {
        Cache.Keep(property);
        On_Track_State(switches);
    } else if (name == "TELESCOPE_TRACK_MODE") {
        Cache.Keep(property);
        // The event carries no labels or index. They are read from the kept copy by
        // Get_Tracking_Modes.
        Post(New_Event(INDI_Mount_Track_Modes));
    } else if (name == "TELESCOPE_PIER_SIDE") {
        // No copy is kept, as no operation reads the pier side; the handler takes all it needs
        // from the property itself.
        On_Pier_Side(switches);
    } else if (name == "TELESCOPE_PARK") {
        Cache.Keep(property);
        if (Kvx_INDI_Event* event = New_Event(INDI_Mount_Park)) {
            event->Int_2 = First_On(switches) ? 1 : 0;
            event->SetString(Kvx_Event_Text(Device_Name.Get()));
            Post(event);
        }
        Log("sending initial park state");
    } else if (name == "TELESCOPE_SLEW_RATE") {
        Cache.Keep(property);
        Post(New_Event(INDI_Mount_Slew_Rates));
        Log("sending initial slew rates");
    } else if (name == "TELESCOPE_PARK_OPTION" || name == "PARKING_POSITION") {
        Cache.Keep(property, Park_Option_Key);
        Post(New_Event(INDI_Mount_Park_Options));
        Log("sending initial park options");
    } else if (name == "TIME_UTC") {
        // Kept before the clock setting is queued: Set_Time waits until this copy is there, and
        // that wait would hold up the user-interface thread.
        Cache.Keep(property);
        // The time-zone settings are the user-interface thread's, which may
        // be changing them: the clock is set from there.
        if (Target_Window != nullptr) {
            const std::weak_ptr<bool> alive = Alive;
            Target_Window->CallAfter([this, alive] {
                if (alive.expired()) return;
                if (Adv_Settings != nullptr && Adv_Settings->utc_auto_set_mount) Set_Time_From_Clock();
            });
        }
    } else {
        Log("Properties not implemented: " + name);
    }
}

void indi_mnt::Set_Time_From_Clock() {
    // Nothing may escape into the library's thread: a mount whose clock
    // cannot be set is told so in the log and otherwise left alone.
    try {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        // gmtime_r fills the local structure rather than a buffer shared between threads, and
        // gives UTC, which is what Set_Time expects.
        if (gmtime_r(&now, &utc) == nullptr) throw std::runtime_error("the computer's clock cannot be read");
        Date_Time moment;
        // The C structure counts years from 1900 and months from 0: 125 and 0 become 2025 and 1.
        moment.year = utc.tm_year + 1900;
        moment.month = utc.tm_mon + 1;
        moment.day = utc.tm_mday;
        moment.hour = utc.tm_hour;
        moment.minute = utc.tm_min;
        moment.second = utc.tm_sec;
        Set_Time(moment);
    } catch (const std::exception& e) {
        Log_Line(Tag() + "Unable to set the mount clock: " + e.what(), 31);
    }
}

// Sorts by type first, then by name. Copies are refreshed before the handlers run, so an operation
// called in response to an event works on the new values.
void indi_mnt::Property_Updated(const INDI::Property& property) {
    const std::string name = property.getName();
    switch (property.getType()) {
        case INDI_SWITCH: {
            Cache.Refresh(property);
            // Park options are filed under their own key and the other switches under their
            // property names, hence a refresh for each.
            Cache.Refresh(property, Park_Option_Key);
            const INDI::PropertySwitch vector(property);
            if (name == "TELESCOPE_TRACK_STATE") {
                On_Track_State(vector);
            } else if (name == "TELESCOPE_PIER_SIDE") {
                On_Pier_Side(vector);
            } else if (name == "TELESCOPE_TRACK_MODE" || name == "TELESCOPE_SLEW_RATE") {
                Kvx_INDI_Event* event =
                    New_Event(name == "TELESCOPE_TRACK_MODE" ? INDI_Mount_Track_Mode : INDI_Mount_Slew_Rate);
                if (event == nullptr) return;
                // The index counts from 0, so a property whose third element is on gives 2; none
                // on gives -1.
                event->Int_2 = On_Index(vector);
                Post(event);
            } else if (name == "TELESCOPE_PARK") {
                Kvx_INDI_Event* event = New_Event(INDI_Mount_Park);
                if (event == nullptr) return;
                event->Int_2 = First_On(vector) ? 1 : 0;
                event->SetString(Kvx_Event_Text(Device_Name.Get()));
                // Busy means that the mount is still carrying out the park or unpark; the same
                // event comes without the flag once the state is no longer busy.
                event->Flag = vector.getState() == IPS_BUSY;
                Post(event);
            } else if (name == "ON_COORD_SET") {
                On_Coordinate_Set(vector);
            }
            return;
        }
        case INDI_NUMBER: {
            const INDI::PropertyNumber vector(property);
            if (name == "EQUATORIAL_EOD_COORD" || name == "EQUATORIAL_COORD") {
                Cache.Refresh(property, Equatorial_Key);
                On_Coordinates(vector);
                // Comes after the position event, so that the window already has the new
                // coordinates posted to it when it is told how the sync ended.
                On_Sync_Result(vector);
            } else if (name == "GEOGRAPHIC_COORD") {
                Cache.Refresh(property);
                On_Site(vector);
            }
            return;
        }
        case INDI_TEXT: {
            if (name != "TIME_UTC") return;
            Cache.Refresh(property);
            const INDI::PropertyText vector(property);
            // Reads and clears the flag in one step: the first clock update after the properties
            // were forgotten only refreshes the copy, and later ones are posted as well.
            if (!Skip_Time_Event.exchange(false)) {
                Kvx_INDI_Event* event = New_Event(INDI_Mount_Time);
                if (event == nullptr) return;
                // By position: a clock of one element has no offset to give.
                event->SetString(Kvx_Event_Text(vector.size() > 0 ? Element_Text(&vector[0]) : std::string()));
                event->Text_3 = Kvx_Event_Text(vector.size() > 1 ? Element_Text(&vector[1]) : std::string());
                Post(event);
            }
            return;
        }
        default: return;
    }
}

// Turns the mount's position into degrees of J2000, whatever its epoch. INDI gives right ascension
// in hours, so 5.5 becomes 82.5 degrees. The conversion changes both variables in place and
// therefore needs both in degrees first.
void indi_mnt::On_Coordinates(const INDI::PropertyNumber& vector) {
    const INumber* ra_element = vector.isValid() ? IUFindNumber(vector.getNumber(), "RA") : nullptr;
    const INumber* dec_element = vector.isValid() ? IUFindNumber(vector.getNumber(), "DEC") : nullptr;
    if (ra_element == nullptr || dec_element == nullptr) {
        Post_Text(INDI_Mount_Position_Error, "RA and DEC READ error - IUFindNumber is null");
        Log("Unable to get RA and DEC values - IUFindNumber is null");
        return;
    }
    double ra = ra_element->value * 15.0;
    double dec = dec_element->value;
    if (JNow_Mode) Maths.JNow_To_J2000(ra, dec);
    const bool busy = vector.getState() == IPS_BUSY;
    // A hand move makes the mount busy too; Stop must then end the move, not
    // abort a slew.
    if (!Moving) Slewing = busy;
    Kvx_INDI_Event* event = New_Event(INDI_Mount_Position);
    if (event == nullptr) return;
    event->Value_1 = ra;
    event->Value_2 = dec;
    // Tells of any busy state, a hand move included, while Slewing leaves hand moves out.
    event->Flag = busy;
    event->SetString(Kvx_Event_Text(Device_Name.Get()));
    Post(event);
}

// A missing element is posted as an error event, not thrown, because this runs on the listening
// thread, where no caller could show it.
void indi_mnt::On_Track_State(const INDI::PropertySwitch& vector) {
    Log("Sending tracking event");
    const ISwitch* on = vector.isValid() ? IUFindSwitch(vector.getSwitch(), "TRACK_ON") : nullptr;
    if (on == nullptr) {
        Post_Text(INDI_Mount_Tracking_Error, "Track State READ error - IUFindSwitch is null");
        Log("Unable to get the tracking state - IUFindSwitch is null");
        return;
    }
    Kvx_INDI_Event* event = New_Event(INDI_Mount_Tracking);
    if (event == nullptr) return;
    event->Flag = on->s == ISS_ON;
    Post(event);
}

void indi_mnt::On_Pier_Side(const INDI::PropertySwitch& vector) {
    const ISwitch* east = vector.isValid() ? IUFindSwitch(vector.getSwitch(), "PIER_EAST") : nullptr;
    const ISwitch* west = vector.isValid() ? IUFindSwitch(vector.getSwitch(), "PIER_WEST") : nullptr;
    // Both elements must exist even when one of them is on; a property with only one is reported
    // as an error.
    if (east == nullptr || west == nullptr) {
        Post_Text(INDI_Mount_Pier_Side_Error, "Pier side READ error - IUFindSwitch is null");
        Log("Unable to get pier side info - IUFindSwitch is null");
        return;
    }
    // With neither side on, the event goes out with an empty text and a false flag. The flag alone
    // does not tell that case from PIER_EAST, only the text does.
    std::string text;
    bool flag = false;
    if (east->s == ISS_ON) {
        text = "Telescope: West of Meridian";
        Log("Scope is WEST of meridian");
    } else if (west->s == ISS_ON) {
        text = "Telescope: East of Meridian";
        flag = true;
        Log("Scope is EAST of meridian");
    }
    Kvx_INDI_Event* event = New_Event(INDI_Mount_Pier_Side);
    if (event == nullptr) return;
    event->SetString(Kvx_Event_Text(text));
    event->Flag = flag;
    Post(event);
}

// The second step of a sync, after Set_Sync_Mode: once the mount confirms SYNC, the position is
// sent and the mode put back to TRACK. On_Sync_Result does the third.
void indi_mnt::On_Coordinate_Set(const INDI::PropertySwitch& vector) {
    const int on = On_Index(vector);
    if (on < 0) return;
    const std::string element = vector[static_cast<size_t>(on)].getName();
    if (element == "TRACK") {
        Post_Text(INDI_Mount_Sync, "SYNC mode is TRACK", 1);
        return;
    }
    if (element != "SYNC") return;
    // The mount has taken the mode, not yet the position: success is told
    // only when it reports the position back (On_Sync_Result).
    Post_Text(INDI_Mount_Sync, "SYNC mode is SYNC", 0);
    INDI::PropertyNumber position = Number(Equatorial_Key);
    INDI::PropertySwitch mode = Switch("ON_COORD_SET");
    // Looked up before anything is sent, so that no sync position goes out unless the mode can be
    // put back afterwards.
    ISwitch* track = mode.isValid() ? IUFindSwitch(mode.getSwitch(), "TRACK") : nullptr;
    if (!position.isValid() || track == nullptr) {
        Post_Text(INDI_Mount_Sync, "Sync operation failed. Objects are null", 1);
        return;
    }
    // Raised before the send, so that it is already up when the mount's answer is handled.
    Sync_Pending = true;
    // The position as last reported by the mount or last sent by the client.
    Send(position, Equatorial_Key);
    // Follows the position, which the mount must receive while still in SYNC mode. Left in that
    // mode, it would take the next slew target as another sync.
    IUResetSwitch(mode.getSwitch());
    track->s = ISS_ON;
    Send(mode);
}

// Called on each position update but acts only while a sync is pending. Busy keeps it waiting,
// alert ends it as failed, and the other states, idle and OK, end it as done.
void indi_mnt::On_Sync_Result(const INDI::PropertyNumber& vector) {
    if (!Sync_Pending) return;
    switch (vector.getState()) {
        case IPS_BUSY: return;
        case IPS_ALERT:
            Sync_Pending = false;
            Post_Text(INDI_Mount_Sync, "Sync operation failed. The mount refused the sync position", 1);
            Log("The mount refused the sync position");
            return;
        default:
            Sync_Pending = false;
            Post_Text(INDI_Mount_Sync, "Sync operation completed successfully", 0);
            return;
    }
}

// An incomplete site is passed over without an event. The longitude is shown as the mount counts
// it: 350 here is the -10 that Get_Location gives.
void indi_mnt::On_Site(const INDI::PropertyNumber& vector) {
    const INumber* latitude = IUFindNumber(vector.getNumber(), "LAT");
    const INumber* longitude = IUFindNumber(vector.getNumber(), "LONG");
    const INumber* elevation = IUFindNumber(vector.getNumber(), "ELEV");
    if (latitude == nullptr || longitude == nullptr || elevation == nullptr) return;
    const std::string site = "Latitude: " + Number_Text(latitude->value) + " Longitude: " +
                             Number_Text(longitude->value) + " Elevation: " + Number_Text(elevation->value) +
                             " metres";
    Log("Geographic coordinates have been set to: " + site);
    Post_Text(INDI_Mount_Site, "Geographic coordinates set to: " + site);
}

}  // namespace Korvinex_INDI
