#pragma once
// Korvinex_INDI::indi_mnt: the INDI client of one telescope mount. It follows
// the mount's standard properties, reports position, slewing, tracking, pier
// side, modes, rates, park state, syncs, site and clock to its window, and
// offers the operations of the mount panel and the mount, site, plate-solving
// and object dialogs. Coordinates cross its interface in degrees of J2000;
// the client converts to and from the epoch the mount works in (the
// current one when it defines EQUATORIAL_EOD_COORD, J2000 when it defines
// EQUATORIAL_COORD).
//
// Slew_To is the one way to send the mount to a target: it refuses targets
// out of range or below the horizon, and, unless forced, any slew while the
// Sun is up (Sun_Exception, which the caller turns into a question).
//
// Threads: operations on the user-interface thread; callbacks on the
// client's listening thread. Only Get_Time and Set_Time wait (for TIME_UTC,
// at most 5.1 s). The properties are worked on as copies (property_cache.h).

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "astro/maths.h"
#include "astro/maths_pds.h"
#include "astro/sun_exception.h"
#include "core/records.h"
#include "core/site_location.h"
#include "indi/indi_property_client.h"

namespace Korvinex_INDI {

class indi_mnt : public indi_property_client {
public:
    // The site and settings records are the main window's, read on every
    // slew and clock setting; a null target window makes a client that posts
    // nothing.
    indi_mnt(wxEvtHandler* target_window, Site_Location* site, Adv_Config* adv_settings);
    ~indi_mnt() override;

    // ---- Slew (user-interface thread).
    // Target in degrees, J2000; object is the target's name or "NONE".
    void Slew_To(const std::string& object, bool force, double ra, double dec);

    // ---- Operations (user-interface thread).
    // Direction 0 north, 1 south, 2 east, 3 west; the move lasts until Stop.
    void Move(int direction);
    // Aborts a slew, or ends a move.
    void Stop();
    // J2000; unit 1 gives the right ascension in degrees, any other hours.
    void Get_RA_DEC(double& ra, double& dec, int unit);
    // Longitude east positive, -180 to 180; elevation in metres.
    void Get_Location(double& latitude, double& longitude, double& elevation);
    void Set_Location(double latitude, double longitude, double elevation);
    void Set_Tracking(bool on);
    void Set_Tracking_Mode(int index);
    void Set_Slew_Rate(int index);
    // The park option index is used when parking only.
    void Set_Park(bool park, int option);
    // Parks the mount at its park position: TELESCOPE_PARK's PARK alone,
    // with no park option (those are actions of their own on the mount).
    void Park();
    // Sends the park option at the index (TELESCOPE_PARK_OPTION or
    // PARKING_POSITION) on its own: on most mounts a one-shot action (take
    // the current position as the park position, the default one, write or
    // purge the park data), on others the position the next park goes to.
    void Set_Park_Option(int option);
    // Makes the next coordinates the mount receives a sync; the client
    // completes the sync when the mount confirms the mode.
    void Set_Sync_Mode();
    // Each appends the labels and gives the index of the element that is on
    // (-1 none); Get_Park_Options gives that of TELESCOPE_PARK.
    void Get_Tracking_Modes(std::vector<std::string>& labels, int& selected);
    void Get_Slew_Rates(std::vector<std::string>& labels, int& selected);
    void Get_Park_Options(std::vector<std::string>& labels, int& selected);
    // The mount clock: UTC as YYYY-MM-DDTHH:MM:SS and the offset in hours.
    void Get_Time(std::string& utc, std::string& offset);
    // Whether the mount has reported TIME_UTC, so that Get_Time and Set_Time
    // will not wait for it.
    bool Has_Time() const;
    // Returns the UTC text sent.
    std::string Set_Time(const Date_Time& utc);

    maths Maths;

protected:
    void Forget_Properties() override;
    void Property_Defined(const INDI::Property& property) override;
    void Property_Updated(const INDI::Property& property) override;

private:
    // The keys of the two properties kept under one name, whichever of two
    // names the mount gives them.
    static constexpr const char* Equatorial_Key = "EQUATORIAL";
    static constexpr const char* Park_Option_Key = "PARK_OPTION";

    void Post_Text(int id, const std::string& text, int32_t int_2 = 0) const;

    void On_Coordinates(const INDI::PropertyNumber& vector);
    void On_Track_State(const INDI::PropertySwitch& vector);
    void On_Pier_Side(const INDI::PropertySwitch& vector);
    void On_Coordinate_Set(const INDI::PropertySwitch& vector);
    void On_Sync_Result(const INDI::PropertyNumber& vector);
    void On_Site(const INDI::PropertyNumber& vector);
    void Set_Time_From_Clock();
    // Waits while TIME_UTC is not there, 51 times 100 ms at most.
    INDI::PropertyText Wait_For_Text(const std::string& name);
    // Appends the labels of the switch property and gives the index that is
    // on; the code text names the failing operation.
    void List_Switch(const std::string& key, std::vector<std::string>& labels, int& selected,
                     const std::string& code);
    void Select_Element(const std::string& key, int index, const std::string& code, const std::string& range_text);

    Site_Location* const Site;
    Adv_Config* const Adv_Settings;
    // Gone when the client goes: a clock setting handed to the
    // user-interface thread then does nothing.
    std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
    std::atomic<bool> Slewing{false};
    std::atomic<bool> Moving{false};
    std::atomic<bool> Skip_Time_Event{true};
    std::atomic<bool> JNow_Mode{true};
    // The sync position went to the mount; its answer is still to come.
    std::atomic<bool> Sync_Pending{false};
};

}  // namespace Korvinex_INDI
