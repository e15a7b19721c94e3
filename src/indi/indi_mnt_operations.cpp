// The mount client's operations: moving and stopping, position, site,
// tracking, modes and rates, park, sync mode and the mount clock. Each works
// on a copy of the mount's property, checks everything it needs before it
// sends anything, and sends the changed property whole.
#include "indi/indi_mnt.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <libindi/indidevapi.h>

#include "core/log.h"

namespace Korvinex_INDI {

namespace {

const char* const Number_Null = "INumberVectorProperty is null";
const char* const Switch_Null = "ISwitchVectorProperty is null";
const char* const Text_Null = "ITextVectorProperty is null";
const char* const Find_Number_Null = "IUFindNumber output is null";
const char* const Find_Switch_Null = "IUFindSwitch output is null";
const char* const Find_Text_Null = "IUFindText output is null";

// The pointer leads into the vector's own storage. Writing through it changes the property that is
// then sent, and it may be used only while that property lives.
ISwitch* Find(INDI::PropertySwitch& vector, const char* name) {
    return vector.isValid() ? IUFindSwitch(vector.getSwitch(), name) : nullptr;
}

INumber* Find(INDI::PropertyNumber& vector, const char* name) {
    return vector.isValid() ? IUFindNumber(vector.getNumber(), name) : nullptr;
}

}  // namespace

// ---- Moving ----

void indi_mnt::Move(int direction) {
    // Both axes are needed for a move in any direction, because both are sent each time. The
    // checks end in Throw_Error, which does not return, so the code below can use the pointers
    // freely.
    Log("Attempting to move the mount");
    const std::string code = "E2 ( Unable to move the mount ) - ";
    INDI::PropertySwitch north_south = Switch("TELESCOPE_MOTION_NS");
    INDI::PropertySwitch west_east = Switch("TELESCOPE_MOTION_WE");
    if (!north_south.isValid() || !west_east.isValid()) Throw_Error(code + Switch_Null);
    Log("Moving mount");
    // The order is that of the direction numbers, 0 to 3, so that a direction serves directly as
    // an index.
    ISwitch* const motions[] = {Find(north_south, "MOTION_NORTH"), Find(north_south, "MOTION_SOUTH"),
                                Find(west_east, "MOTION_EAST"), Find(west_east, "MOTION_WEST")};
    for (ISwitch* motion : motions)
        if (motion == nullptr) Throw_Error(code + Find_Switch_Null);
    // Any other direction sends nothing, raises no error and leaves Moving as it was.
    if (direction >= 0 && direction <= 3) {
        // Sets all four elements, not just the wanted one. Direction 2 turns MOTION_EAST on and
        // north, south and west off, so a move to the north still under way ends as the new one
        // starts.
        for (int i = 0; i < 4; ++i) motions[i]->s = i == direction ? ISS_ON : ISS_OFF;
        Send(north_south);
        Send(west_east);
        // Stays set until Stop ends the move. Meanwhile On_Coordinates does not change Slewing,
        // although the mount reports itself busy.
        Moving = true;
    }
    Log("Moving telescope");
}

// Slewing decides between two ways of stopping: an abort for a slew, or all motion switches off
// for a hand move. It comes from the mount's position reports, so the choice follows what the
// mount last said.
void indi_mnt::Stop() {
    Log("Attempting to stop mount move");
    if (Slewing) {
        Log("Scope is slewing, cancelling slew");
        const std::string code = "E3a ( Unable to stop the slew ) - ";
        INDI::PropertySwitch abort = Switch("TELESCOPE_ABORT_MOTION");
        if (!abort.isValid()) Throw_Error(code + Switch_Null);
        ISwitch* button = Find(abort, "ABORT");
        if (button == nullptr) Throw_Error(code + Find_Switch_Null);
        button->s = ISS_ON;
        Send(abort);
        // Slewing is left as it is. On_Coordinates clears it when a position arrives that is no
        // longer busy and no hand move is on.
        return;
    }
    INDI::PropertySwitch north_south = Switch("TELESCOPE_MOTION_NS");
    INDI::PropertySwitch west_east = Switch("TELESCOPE_MOTION_WE");
    if (!north_south.isValid() || !west_east.isValid())
        Throw_Error(std::string("E3b | ( Unable to stop the mount moving ) - ") + Switch_Null);
    Log("Cancelling move request");
    ISwitch* const motions[] = {Find(north_south, "MOTION_NORTH"), Find(north_south, "MOTION_SOUTH"),
                                Find(west_east, "MOTION_EAST"), Find(west_east, "MOTION_WEST")};
    bool all_found = true;
    for (ISwitch* motion : motions) all_found = all_found && motion != nullptr;
    if (all_found) {
        // The direction of the move is not remembered, so all four are turned off and both axes
        // sent.
        for (ISwitch* motion : motions) motion->s = ISS_OFF;
        Send(north_south);
        Send(west_east);
    }
    // From here on, position reports set Slewing again.
    Moving = false;
}

// ---- Position and site ----

void indi_mnt::Get_RA_DEC(double& ra, double& dec, int unit) {
    Log("Getting RA and DEC values");
    const std::string code = "E7 ( Unable to get RA and DEC values ) - ";
    INDI::PropertyNumber position = Number(Equatorial_Key);
    if (!position.isValid()) {
        // Without the property the results are zeroed before the error is thrown; when only an
        // element is missing they keep the caller's values.
        ra = 0.0;
        dec = 0.0;
        Throw_Error(code + Number_Null);
    }
    const INumber* ra_element = Find(position, "RA");
    const INumber* dec_element = Find(position, "DEC");
    if (ra_element == nullptr || dec_element == nullptr) Throw_Error(code + Find_Number_Null);
    // Worked out in local variables in degrees, as the conversion needs them, and handed over only
    // at the end. A right ascension of 5.5 hours is 82.5 here, and is divided by 15 again unless
    // unit is 1.
    double ra_degrees = ra_element->value * 15.0;
    double dec_degrees = dec_element->value;
    if (JNow_Mode) Maths.JNow_To_J2000(ra_degrees, dec_degrees);
    dec = dec_degrees;
    ra = unit == 1 ? ra_degrees : ra_degrees / 15.0;
}

// The results are written only once all three elements are found. The longitude is shifted by half
// a turn, wrapped and shifted back: 350 becomes 530, then 170, then -10, while 10 stays 10.
// Exactly 180 comes out as -180.
void indi_mnt::Get_Location(double& latitude, double& longitude, double& elevation) {
    Log("Attempting to get mount coordinates");
    const std::string code = "E8 ( Unable to get coordinates ) - ";
    INDI::PropertyNumber site = Number("GEOGRAPHIC_COORD");
    if (!site.isValid()) Throw_Error(code + Number_Null);
    const INumber* lat = Find(site, "LAT");
    const INumber* lon = Find(site, "LONG");
    const INumber* elev = Find(site, "ELEV");
    if (lat == nullptr || lon == nullptr || elev == nullptr) Throw_Error(code + Find_Number_Null);
    latitude = lat->value;
    // INDI counts longitudes 0 to 360 east.
    longitude = std::fmod(lon->value + 180.0, 360.0) - 180.0;
    elevation = elev->value;
}

// The reverse of Get_Location for the longitude: -10 is sent as 350, and 10, by way of 370, as 10
// again. Values from -360 upwards end in the range from 0 to below 360.
void indi_mnt::Set_Location(double latitude, double longitude, double elevation) {
    Log("Attempting to set geographic coordinates to the mount");
    const std::string code = "E13 ( Unable to set coordinates ) - ";
    INDI::PropertyNumber site = Number("GEOGRAPHIC_COORD");
    if (!site.isValid()) Throw_Error(code + Number_Null);
    INumber* lat = Find(site, "LAT");
    INumber* lon = Find(site, "LONG");
    INumber* elev = Find(site, "ELEV");
    if (lat == nullptr || lon == nullptr || elev == nullptr) Throw_Error(code + Find_Number_Null);
    lat->value = latitude;
    lon->value = std::fmod(longitude + 360.0, 360.0);
    elev->value = elevation;
    Send(site);
}

// ---- Tracking, modes and rates ----

void indi_mnt::Set_Tracking(bool on) {
    Log("Attempting change the tracking state");
    const std::string code = "E9 ( Unable to change the mount's tracking state ) - ";
    INDI::PropertySwitch state = Switch("TELESCOPE_TRACK_STATE");
    if (!state.isValid()) Throw_Error(code + Switch_Null);
    // Found before the switches are reset, so that a mount without the element gets no message at
    // all.
    ISwitch* wanted = Find(state, on ? "TRACK_ON" : "TRACK_OFF");
    if (wanted == nullptr) Throw_Error(code + Find_Switch_Null);
    // The two states exclude each other: all elements go off first, then the wanted one on, so
    // that exactly one is on in what is sent.
    IUResetSwitch(state.getSwitch());
    wanted->s = ISS_ON;
    Send(state);
}

// The index is a position among the property's elements: with four elements 0 to 3 are taken, and
// -1 or 4 is an error. The test for a negative index comes first, since the cast to an unsigned
// type would turn -1 into a huge number.
void indi_mnt::Select_Element(const std::string& key, int index, const std::string& code,
                              const std::string& range_text) {
    INDI::PropertySwitch vector = Switch(key);
    if (!vector.isValid()) Throw_Error(code + Switch_Null);
    if (index < 0 || static_cast<size_t>(index) >= vector.size()) Throw_Error(code + range_text);
    IUResetSwitch(vector.getSwitch());
    vector[static_cast<size_t>(index)].setState(ISS_ON);
    Send(vector);
}

// The index counts the modes in the order in which Get_Tracking_Modes lists them.
void indi_mnt::Set_Tracking_Mode(int index) {
    Log("Attempting change the tracking mode");
    Select_Element("TELESCOPE_TRACK_MODE", index, "E10 ( Unable to set the tracking mode ) - ",
                   "Unable to set tracking mode, value out of range");
}

void indi_mnt::Set_Slew_Rate(int index) {
    Log("Attempting change the slew rate");
    Select_Element("TELESCOPE_SLEW_RATE", index, "E11 ( Unable to set the slew rate ) - ",
                   "Unable to set tracking rate, value out of range");
}

// Labels are added behind those already in the list, but the index counts the property's elements
// alone. The two agree only if the caller passes an empty list: with two labels there beforehand,
// index 0 would belong to the third.
void indi_mnt::List_Switch(const std::string& key, std::vector<std::string>& labels, int& selected,
                           const std::string& code) {
    const INDI::PropertySwitch vector = Switch(key);
    if (!vector.isValid()) {
        // Gives the caller a defined value even though the call ends in an error.
        selected = 0;
        Throw_Error(code + Switch_Null);
    }
    for (size_t i = 0; i < vector.size(); ++i) labels.emplace_back(vector[i].getLabel());
    selected = IUFindOnSwitchIndex(vector.getSwitch());
}

void indi_mnt::Get_Tracking_Modes(std::vector<std::string>& labels, int& selected) {
    Log("Attempting to get tracking mode");
    List_Switch("TELESCOPE_TRACK_MODE", labels, selected, "E4 ( Unable to get tracking mode ) - ");
}

void indi_mnt::Get_Slew_Rates(std::vector<std::string>& labels, int& selected) {
    Log("Attempting to get slew rates");
    List_Switch("TELESCOPE_SLEW_RATE", labels, selected, "E5 ( Unable to get slew rates ) - ");
}

// ---- Park ----

void indi_mnt::Get_Park_Options(std::vector<std::string>& labels, int& selected) {
    Log("Attempting to get park options");
    // Takes the index that List_Switch finds among the park options. It goes no further, because
    // selected is to give the park state.
    int option = -1;
    try {
        List_Switch(Park_Option_Key, labels, option, "E6 ( Unable to get park options ) - ");
    } catch (const std::runtime_error&) {
        // List_Switch wrote its fallback to the local variable, so the caller's is set here before
        // the error goes on.
        selected = 0;
        throw;
    }
    // The park state, not the option: 0 parked, 1 unparked, -1 neither.
    const INDI::PropertySwitch park = Switch("TELESCOPE_PARK");
    // Without TELESCOPE_PARK there is no error: the labels are given and selected keeps the value
    // the caller put in.
    if (park.isValid()) selected = IUFindOnSwitchIndex(park.getSwitch());
}

void indi_mnt::Set_Park(bool park, int option) {
    Log("Attempting change the park state");
    const std::string park_code = "E12 ( Unable to park the mount ) - ";
    const std::string unpark_code = "E12a ( Unable to unpark the mount ) - ";
    // An option of -1 is refused for unparking too, although the option plays no further part
    // there. Any other value passes when unparking.
    if (option == -1) Throw_Error((park ? park_code : unpark_code) + "Park option out of range");
    INDI::PropertySwitch state = Switch("TELESCOPE_PARK");
    INDI::PropertySwitch options = Switch(Park_Option_Key);
    // Both properties are required in either direction, so a mount without park options cannot be
    // parked or unparked through here. Park does without them.
    if (!state.isValid() || !options.isValid())
        Throw_Error(std::string("E12b ( Unable to change the park state ) - ") + Switch_Null);
    if (!park) {
        ISwitch* unpark = Find(state, "UNPARK");
        if (unpark == nullptr) Throw_Error(unpark_code + Find_Switch_Null);
        IUResetSwitch(state.getSwitch());
        unpark->s = ISS_ON;
        Send(state);
        return;
    }
    // The range is checked only now, because unparking has already returned and needs no valid
    // option.
    if (option < 0 || static_cast<size_t>(option) >= options.size()) Throw_Error(park_code + "Park option out of range");
    // Looked for before the option goes out, so that a mount that cannot park
    // is not left with a new park option.
    ISwitch* park_switch = Find(state, "PARK");
    if (park_switch == nullptr) Throw_Error(park_code + Find_Switch_Null);
    IUResetSwitch(state.getSwitch());
    IUResetSwitch(options.getSwitch());
    options[static_cast<size_t>(option)].setState(ISS_ON);
    // The option goes out ahead of the park command, so that the mount has it when it starts to
    // park. The key is given because this copy is not filed under its property name.
    Send(options, Park_Option_Key);
    park_switch->s = ISS_ON;
    Send(state);
}

// Never looks at the park options, and so also works with a mount that defines none.
void indi_mnt::Park() {
    Log("Attempting to park the mount");
    const std::string park_code = "E12 ( Unable to park the mount ) - ";
    INDI::PropertySwitch state = Switch("TELESCOPE_PARK");
    if (!state.isValid()) Throw_Error(std::string("E12b ( Unable to change the park state ) - ") + Switch_Null);
    ISwitch* park_switch = Find(state, "PARK");
    if (park_switch == nullptr) Throw_Error(park_code + Find_Switch_Null);
    IUResetSwitch(state.getSwitch());
    park_switch->s = ISS_ON;
    Send(state);
}

// Changes the option only: TELESCOPE_PARK is neither read nor sent, and its absence is no error.
void indi_mnt::Set_Park_Option(int option) {
    Log("Attempting to set the park option");
    const std::string code = "E12c ( Unable to set the park option ) - ";
    INDI::PropertySwitch options = Switch(Park_Option_Key);
    if (!options.isValid()) Throw_Error(code + Switch_Null);
    if (option < 0 || static_cast<size_t>(option) >= options.size()) Throw_Error(code + "Park option out of range");
    IUResetSwitch(options.getSwitch());
    options[static_cast<size_t>(option)].setState(ISS_ON);
    Send(options, Park_Option_Key);
}

// ---- Sync ----

void indi_mnt::Set_Sync_Mode() {
    // Only the first step of a sync, and no coordinates are sent here. When the mount reports SYNC
    // as on, On_Coordinate_Set sends the position kept under Equatorial_Key at that moment.
    Log("Attempting to sync the mount");
    const std::string code = "E14 ( Unable to Sync mount ) - ";
    INDI::PropertySwitch mode = Switch("ON_COORD_SET");
    if (!mode.isValid()) Throw_Error(code + Switch_Null);
    ISwitch* sync = Find(mode, "SYNC");
    if (sync == nullptr) Throw_Error(code + Find_Switch_Null);
    IUResetSwitch(mode.getSwitch());
    sync->s = ISS_ON;
    Send(mode);
}

// ---- The mount clock ----

INDI::PropertyText indi_mnt::Wait_For_Text(const std::string& name) {
    // Starts at 1 and is raised after each sleep, so it passes 51 after the 51st: 51 times 100 ms
    // makes 5.1 s. A property already there costs no sleep.
    int count = 1;
    // The copy is put there by the listening thread while this one sleeps, so the loop needs no
    // more than to look again.
    while (!Cache.Has(name, Device_Name.Get())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ++count;
        Log_Line_Value(Tag() + "Waiting for ITextVectorProperty to become available: " + name + " - ", count, 37);
        if (count > 51) Throw_Error("timeout waiting for ITextVectorProperty: " + name);
    }
    // Callers still check isValid, since the property may have been forgotten between the last
    // look and this line.
    return Text(name);
}

// The same test that ends the loop in Wait_For_Text, made once and without waiting.
bool indi_mnt::Has_Time() const { return Cache.Has("TIME_UTC", Device_Name.Get()); }

// May block for as long as Wait_For_Text does. Both texts are written only after both elements are
// found, so an error leaves the caller's strings unchanged.
void indi_mnt::Get_Time(std::string& utc, std::string& offset) {
    const std::string code = "E8a ( Unable to get date / time from mount ) - ";
    INDI::PropertyText clock = Wait_For_Text("TIME_UTC");
    if (!clock.isValid()) Throw_Error(code + Text_Null);
    const IText* utc_element = IUFindText(clock.getText(), "UTC");
    const IText* offset_element = IUFindText(clock.getText(), "OFFSET");
    if (utc_element == nullptr || offset_element == nullptr) Throw_Error(code + Find_Text_Null);
    utc = Element_Text(utc_element);
    offset = Element_Text(offset_element);
}

// The moment must already be UTC. The offset is sent beside it for the mount's use and is not
// added to it.
std::string indi_mnt::Set_Time(const Date_Time& moment) {
    char utc[96];
    // Every field but the year is padded to two digits, as in 2025-03-07T04:05:09.
    std::snprintf(utc, sizeof utc, "%d-%02d-%02dT%02d:%02d:%02d", moment.year, moment.month, moment.day,
                  moment.hour, moment.minute, moment.second);
    std::ostringstream offset;
    // Keeps the decimal point independent of the program's locale: an offset of five and a half
    // hours is sent as 5.5, not 5,5.
    offset.imbue(std::locale::classic());
    // Zone and summer time are added up: -5 and 1 give -4. Without a settings record the mount is
    // told 0.
    offset << (Adv_Settings != nullptr ? Adv_Settings->Utc_Offset + Adv_Settings->Dst_Hours : 0.0);
    Log(std::string("Setting mount time to: ") + utc + " ( UTC )");
    Log("Attempting to set date / time");
    const std::string code = "E8b ( Unable to set date / time to the mount ) - ";
    INDI::PropertyText clock = Wait_For_Text("TIME_UTC");
    if (!clock.isValid()) Throw_Error(code + Text_Null);
    IText* utc_element = IUFindText(clock.getText(), "UTC");
    IText* offset_element = IUFindText(clock.getText(), "OFFSET");
    if (utc_element == nullptr || offset_element == nullptr) Throw_Error(code + Find_Text_Null);
    // IUSaveText copies the text into the element, so neither the local buffer nor the temporary
    // string has to outlive the call.
    IUSaveText(utc_element, utc);
    IUSaveText(offset_element, offset.str().c_str());
    Send(clock);
    return utc;
}

}  // namespace Korvinex_INDI
