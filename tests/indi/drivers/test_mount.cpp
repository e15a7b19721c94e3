// INDI mount drivers for the tests, for what Debian's telescope simulator
// cannot show. Built twice:
//
// "Test Mount" (KVX_SPARSE_MOUNT 0) works in J2000 (EQUATORIAL_COORD, no
// EQUATORIAL_EOD_COORD). A slew takes 0.5 s (Busy, then Ok at the target);
// a hand move keeps the position Busy until every motion switch is off; an
// abort leaves the position Idle. A sync takes the position at once (Ok),
// or, while TEST_SYNC.REFUSE is 1, refuses it (Alert, position unchanged). Its
// pier side has neither side on, its park options are PARKING_POSITION,
// and its TIME_UTC has the UTC element only.
//
// "Sparse Mount" (KVX_SPARSE_MOUNT 1) lacks elements: EQUATORIAL_COORD
// without DEC, TELESCOPE_TRACK_STATE without TRACK_ON, TELESCOPE_PIER_SIDE
// without PIER_EAST, TELESCOPE_PARK without PARK, TELESCOPE_MOTION_NS
// without MOTION_SOUTH, ON_COORD_SET without SYNC; and it has no TIME_UTC
// and no TELESCOPE_ABORT_MOTION at all.
//
// Every other property answers a new value by taking it and reporting it Ok.

#include <cstring>
#include <memory>
#include <vector>

#include <libindi/defaultdevice.h>
#include <libindi/indidevapi.h>

#include "test_driver.h"

#ifndef KVX_SPARSE_MOUNT
// A value defined before this point, as by the build, is kept; without one the default gives the
// full mount.
#define KVX_SPARSE_MOUNT 0
#endif

namespace {

// With a constant in place of #if in the class, both drivers' branches are compiled in each build,
// so a mistake in one shows when the other is built.
constexpr bool Sparse = KVX_SPARSE_MOUNT != 0;

// The INDI properties are plain C structs held as members. initProperties fills them and lists
// their addresses, updateProperties shows or withdraws them with the connection, and the ISNew...
// methods take what clients send. A slew is shared state: New_Position sets target_ and slewing_,
// and TimerHit completes it unless an abort or a disconnect has cleared slewing_ first.
class Test_Mount : public INDI::DefaultDevice {
public:
    Test_Mount() { setVersion(1, 0); }

    const char* getDefaultName() override { return Sparse ? "Sparse Mount" : "Test Mount"; }

    // Fills the structs but defines none of these properties to clients; updateProperties does
    // that once the device is connected. The lists are appended to and not cleared here, so this
    // has to run once per object.
    bool initProperties() override {
        INDI::DefaultDevice::initProperties();
        // INDI clients tell kinds of device apart by these interface bits, so without this the
        // device would not show itself as a mount.
        setDriverInterface(TELESCOPE_INTERFACE);
        const char* device = getDeviceName();

        // RA is in hours and DEC in degrees. The start values, 6 and 20, are also those target_
        // starts with.
        IUFillNumber(&position_[0], "RA", "RA (hh:mm:ss)", "%010.6m", 0, 24, 0, 6);
        IUFillNumber(&position_[1], "DEC", "DEC (dd:mm:ss)", "%010.6m", -90, 90, 0, 20);
        // With a count of 1 the vector ends after RA, so clients see no DEC, although position_[1]
        // is filled in both builds.
        IUFillNumberVector(&position_vector_, position_, Sparse ? 1 : 2, device, "EQUATORIAL_COORD",
                           "Eq. Coordinates", MAIN_CONTROL_TAB, IP_RW, 60, IPS_OK);
        Numbers.push_back(&position_vector_);

        IUFillNumber(&site_[0], "LAT", "Lat (dd:mm:ss)", "%010.6m", -90, 90, 0, 51.5);
        // INDI counts longitude eastward from 0 to 360, so 350 is 10 degrees west.
        IUFillNumber(&site_[1], "LONG", "Lon (dd:mm:ss)", "%010.6m", 0, 360, 0, 350);
        IUFillNumber(&site_[2], "ELEV", "Elevation (m)", "%g", -200, 10000, 0, 46);
        IUFillNumberVector(&site_vector_, site_, 3, device, "GEOGRAPHIC_COORD", "Scope Location", "Site",
                           IP_RW, 60, IPS_OK);
        Numbers.push_back(&site_vector_);

        if (!Sparse) {
            IUFillNumber(&refuse_[0], "REFUSE", "Refuse syncs", "%.f", 0, 1, 1, 0);
            IUFillNumberVector(&refuse_vector_, refuse_, 1, device, "TEST_SYNC", "Test Sync", "Test", IP_RW, 60,
                               IPS_IDLE);
            Numbers.push_back(&refuse_vector_);
        }

        // The null name drops SYNC, leaving two elements in the sparse mount. TRACK, at place 0,
        // is on at the start, so a new position is a slew until a client chooses otherwise.
        Fill(coord_set_, coord_set_vector_, "ON_COORD_SET", {"TRACK", "SLEW", Sparse ? nullptr : "SYNC"}, 0);
        Fill(motion_ns_, motion_ns_vector_, "TELESCOPE_MOTION_NS",
             {"MOTION_NORTH", Sparse ? nullptr : "MOTION_SOUTH"}, -1, ISR_ATMOST1);
        Fill(motion_we_, motion_we_vector_, "TELESCOPE_MOTION_WE", {"MOTION_WEST", "MOTION_EAST"}, -1, ISR_ATMOST1);
        if (!Sparse) Fill(abort_, abort_vector_, "TELESCOPE_ABORT_MOTION", {"ABORT"}, -1, ISR_ATMOST1);
        // The place of the element that is on counts the null name too: TRACK_OFF is at place 1 in
        // both builds, although in the sparse one it is stored as element 0. UNPARK below works
        // the same way.
        Fill(track_state_, track_state_vector_, "TELESCOPE_TRACK_STATE", {Sparse ? nullptr : "TRACK_ON", "TRACK_OFF"},
             1);
        Fill(track_mode_, track_mode_vector_, "TELESCOPE_TRACK_MODE", {"TRACK_SIDEREAL", "TRACK_SOLAR", "TRACK_LUNAR"},
             0);
        Fill(slew_rate_, slew_rate_vector_, "TELESCOPE_SLEW_RATE", {"1x", "2x", "3x"}, 1);
        Fill(pier_side_, pier_side_vector_, "TELESCOPE_PIER_SIDE", {"PIER_WEST", Sparse ? nullptr : "PIER_EAST"}, -1,
             ISR_ATMOST1);
        Fill(park_, park_vector_, "TELESCOPE_PARK", {Sparse ? nullptr : "PARK", "UNPARK"}, 1);
        // Both names are filled into the same members, so one build has one park option property
        // under one of the two names.
        if (Sparse)
            Fill(park_option_, park_option_vector_, "TELESCOPE_PARK_OPTION", {"PARK_CURRENT", "PARK_DEFAULT"}, -1,
                 ISR_ATMOST1);
        else
            Fill(park_option_, park_option_vector_, "PARKING_POSITION", {"HOME", "ZENITH"}, -1, ISR_ATMOST1);

        if (!Sparse) {
            IUFillText(&clock_[0], "UTC", "UTC Time", "2026-03-05T07:08:09");
            IUFillTextVector(&clock_vector_, clock_, 1, device, "TIME_UTC", "UTC", "Site", IP_RW, 60, IPS_OK);
        }
        return true;
    }

    bool updateProperties() override {
        INDI::DefaultDevice::updateProperties();
        // A property may be defined to clients only while connected, and is deleted by name after
        // a disconnect.
        for (INumberVectorProperty* vector : Numbers) {
            if (isConnected())
                defineProperty(vector);
            else
                deleteProperty(vector->name);
        }
        for (ISwitchVectorProperty* vector : Switches) {
            if (isConnected())
                defineProperty(vector);
            else
                deleteProperty(vector->name);
        }
        // The clock is a text vector, so it is in neither list and needs its own step. In the
        // sparse build it was not filled and must not be touched.
        if (!Sparse) {
            if (isConnected())
                defineProperty(&clock_vector_);
            else
                deleteProperty(clock_vector_.name);
        }
        return true;
    }

    // A new position goes its own way because it may start a slew or be refused; the other two
    // number vectors are simply taken. What is not handled here goes to the base class, which has
    // properties of its own.
    bool ISNewNumber(const char* dev, const char* name, double values[], char* names[], int n) override {
        if (dev != nullptr && std::strcmp(dev, getDeviceName()) == 0) {
            if (std::strcmp(name, position_vector_.name) == 0) {
                New_Position(values, names, n);
                return true;
            }
            if (kvx_test_driver::Take_Numbers({&site_vector_, &refuse_vector_}, name, values, names, n)) return true;
        }
        return INDI::DefaultDevice::ISNewNumber(dev, name, values, names, n);
    }

    // Takes any switch of the list, answers Ok, then lets an abort or a hand move change the state
    // of the position. One handled name ends the search; unknown names go to the base class.
    bool ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[], int n) override {
        if (dev != nullptr && std::strcmp(dev, getDeviceName()) == 0) {
            for (ISwitchVectorProperty* vector : Switches) {
                if (std::strcmp(name, vector->name) != 0) continue;
                IUUpdateSwitch(vector, states, names, n);
                vector->s = IPS_OK;
                if (vector == &abort_vector_) abort_[0].s = ISS_OFF;  // a button, not a state
                // The switch is told first: a client that sees the position
                // change knows the switch that made it.
                IDSetSwitch(vector, nullptr);
                if (vector == &abort_vector_) {
                    // The timer of the slew still runs; with the flag cleared TimerHit returns at
                    // once and the position stays where it was.
                    slewing_ = false;
                    position_vector_.s = IPS_IDLE;
                    IDSetNumber(&position_vector_, nullptr);
                } else if (vector == &motion_ns_vector_ || vector == &motion_we_vector_) {
                    // Both axes are asked, not just the one that changed: with north and west on,
                    // switching north off leaves the position Busy, and switching west off as well
                    // makes it Ok.
                    const bool moving = IUFindOnSwitch(&motion_ns_vector_) != nullptr ||
                                        IUFindOnSwitch(&motion_we_vector_) != nullptr;
                    position_vector_.s = moving ? IPS_BUSY : IPS_OK;
                    IDSetNumber(&position_vector_, nullptr);
                }
                return true;
            }
        }
        return INDI::DefaultDevice::ISNewSwitch(dev, name, states, names, n);
    }

    bool ISNewText(const char* dev, const char* name, char* texts[], char* names[], int n) override {
        // The Sparse test has to come first: in that build clock_vector_ is not filled, so its
        // name must not be read.
        if (!Sparse && dev != nullptr && std::strcmp(dev, getDeviceName()) == 0 &&
            std::strcmp(name, clock_vector_.name) == 0) {
            IUUpdateText(&clock_vector_, texts, names, n);
            clock_vector_.s = IPS_OK;
            IDSetText(&clock_vector_, nullptr);
            return true;
        }
        return INDI::DefaultDevice::ISNewText(dev, name, texts, names, n);
    }

    // Ends the slew by taking the target as the position. Timers are not cancelled, so slewing_
    // decides whether a timer still has something to do; the first that finds it set completes the
    // slew and later ones return.
    void TimerHit() override {
        if (!slewing_ || !isConnected()) return;
        slewing_ = false;
        position_[0].value = target_[0];
        position_[1].value = target_[1];
        position_vector_.s = IPS_OK;
        IDSetNumber(&position_vector_, nullptr);
    }

protected:
    bool Connect() override { return true; }
    bool Disconnect() override {
        // A timer that fires after a quick reconnect must not finish a slew begun before the
        // disconnect.
        slewing_ = false;
        return true;
    }

private:
    // A switch vector of the named elements (a null name leaves the element
    // out), with the element at place `on` of the list on (-1 none).
    template <size_t N>
    void Fill(ISwitch (&elements)[N], ISwitchVectorProperty& vector, const char* name,
              std::initializer_list<const char*> element_names, int on, ISRule rule = ISR_1OFMANY) {
        // index counts places in the list, null names included, and count the elements stored. For
        // {nullptr, "TRACK_OFF"} with on 1, TRACK_OFF is met at index 1, stored in elements[0] and
        // switched on, and count ends at 1. The array must have room for every name that is not
        // null.
        int count = 0;
        int index = 0;
        for (const char* element : element_names) {
            if (element != nullptr) {
                IUFillSwitch(&elements[count], element, element, index == on ? ISS_ON : ISS_OFF);
                ++count;
            }
            ++index;
        }
        IUFillSwitchVector(&vector, elements, count, getDeviceName(), name, name, MAIN_CONTROL_TAB, IP_RW, rule, 60,
                           IPS_IDLE);
        Switches.push_back(&vector);
    }

    // Decides by the ON_COORD_SET switch: SYNC takes the values now or refuses them, while TRACK
    // and SLEW both start a slew. The sparse mount has no SYNC, so there it is a slew in every
    // case.
    void New_Position(double values[], char* names[], int n) {
        const ISwitch* mode = IUFindOnSwitch(&coord_set_vector_);
        const bool sync = mode != nullptr && std::strcmp(mode->name, "SYNC") == 0;
        if (sync) {
            if (!Sparse && refuse_[0].value != 0) {
                // Returning before IUUpdateNumber is what keeps the old position; clients get it
                // again with the Alert and the message.
                position_vector_.s = IPS_ALERT;
                IDSetNumber(&position_vector_, "Sync refused");
                return;
            }
            IUUpdateNumber(&position_vector_, values, names, n);
            position_vector_.s = IPS_OK;
            IDSetNumber(&position_vector_, nullptr);
            return;
        }
        // Starting from the present position keeps a coordinate the client leaves out: RA 7 alone,
        // sent at 6 and 20, makes the target 7 and 20.
        target_[0] = position_[0].value;
        target_[1] = position_[1].value;
        for (int i = 0; i < n; ++i) {
            if (std::strcmp(names[i], "RA") == 0) target_[0] = values[i];
            if (std::strcmp(names[i], "DEC") == 0) target_[1] = values[i];
        }
        slewing_ = true;
        position_vector_.s = IPS_BUSY;
        // Clients see Busy with the old coordinates here; the new ones come with the Ok from
        // TimerHit, 500 ms later.
        IDSetNumber(&position_vector_, nullptr);
        SetTimer(500);
    }

    // Both lists point into this object, so it must not be copied or moved after initProperties.
    std::vector<INumberVectorProperty*> Numbers;
    std::vector<ISwitchVectorProperty*> Switches;

    INumber position_[2];
    INumberVectorProperty position_vector_;
    INumber site_[3];
    INumberVectorProperty site_vector_;
    ISwitch coord_set_[3];
    ISwitchVectorProperty coord_set_vector_;
    ISwitch motion_ns_[2];
    ISwitchVectorProperty motion_ns_vector_;
    ISwitch motion_we_[2];
    ISwitchVectorProperty motion_we_vector_;
    ISwitch abort_[1];
    ISwitchVectorProperty abort_vector_;
    ISwitch track_state_[2];
    ISwitchVectorProperty track_state_vector_;
    ISwitch track_mode_[3];
    ISwitchVectorProperty track_mode_vector_;
    ISwitch slew_rate_[3];
    ISwitchVectorProperty slew_rate_vector_;
    ISwitch pier_side_[2];
    ISwitchVectorProperty pier_side_vector_;
    ISwitch park_[2];
    ISwitchVectorProperty park_vector_;
    ISwitch park_option_[2];
    ISwitchVectorProperty park_option_vector_;
    INumber refuse_[1] = {};
    // Zeroed because ISNewNumber passes this vector on in both builds, while the sparse one does
    // not fill it: its name is then empty.
    INumberVectorProperty refuse_vector_ = {};
    IText clock_[1] = {};
    ITextVectorProperty clock_vector_;

    double target_[2] = {6, 20};
    bool slewing_ = false;
};

// INDI's library supplies main and serves the devices that exist by then, so the mount is built as
// a global.
std::unique_ptr<Test_Mount> mount(new Test_Mount());

}  // namespace
