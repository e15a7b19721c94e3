#pragma once
// What a client keeps of every device its server describes: copies of the
// properties that say what the device is and how it is attached (its driver,
// its connection switch and its connection parameters).
//
// The INDI client library rewrites and frees its own property objects on
// the client's listening thread, so the operations of the user-interface
// thread (is a device connected, connect it, read or change its connection
// parameters) never look at them: the client's callbacks keep copies here
// under the records' own lock, and the operations read those copies and
// build their requests on copies of them. A kept copy is never changed once
// kept; a newer report replaces it whole.
//
// A device is ready to be connected once both its DRIVER_INFO (what kind of
// device it is) and its CONNECTION switch (what a connect request is sent
// in) are known; a server may send the two in separate answers.
//
// The records also remember that a device went away (until the server
// describes it again) and that the server connection ended (until the next
// server describes anything), so that a wait for a CONNECTION switch ends
// as soon as the switch cannot come, whether that happened before or
// during the wait, and says so. The waiter may also give up on its own
// (its cancel flag raised, then Wake_Waits).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <libindi/basedevice.h>
#include <libindi/indiproperty.h>
#include <libindi/indipropertyswitch.h>
#include <libindi/parentdevice.h>

namespace Korvinex_INDI {

// How a wait for a device's CONNECTION switch ended.
enum class Connection_Wait_End {
    Found,           // the switch is known
    Timed_Out,       // it did not come within the limit
    Device_Removed,  // the server removed the device
    Server_Lost,     // the server connection ended
    Cancelled,       // the waiter gave up
};

class Device_Records {
public:
    // Whether the records keep properties of this name.
    static bool Is_Kept(const INDI::Property& property);

    // Listening thread. Keeps (or replaces) the copy of a kept property;
    // false for any other property.
    bool Keep(const INDI::Property& property);
    // Drops the copy of the named property of the device.
    void Drop(const std::string& device, const std::string& property);
    // Drops everything kept of the device (it was removed), or of every
    // device (the server connection ended); a wait for a switch of what was
    // dropped ends then.
    void Drop_Device(const std::string& device);
    void Forget();
    // True once for each device, when it is first ready to be connected;
    // the device must be announced again after Drop_Device or Forget.
    bool Take_Announcement(const std::string& device);

    // Any thread.
    bool Is_Known(const std::string& device) const;
    // The server removed the device and has not described it again since.
    bool Is_Removed(const std::string& device) const;
    // The driver-interface flags of the device's kept DRIVER_INFO; 0 when
    // none is kept.
    uint16_t Driver_Interface(const std::string& device) const;
    // The device's CONNECTION switch says connected (CONNECT on, state Ok).
    bool Is_Connected(const std::string& device) const;
    // A copy of its own of the device's CONNECTION switch, waiting for it up
    // to the limit when it is not known yet; invalid when it did not come.
    // The wait ends early when the device is removed or the server lost, or
    // was before the wait began, and when the cancel flag given is raised
    // (tested whenever the waits are woken); given a place, how it ended is
    // put there.
    INDI::PropertySwitch Connection_Switch(const std::string& device, std::chrono::milliseconds limit,
                                           Connection_Wait_End* end = nullptr,
                                           const std::atomic<bool>* cancel = nullptr) const;
    // Wakes every wait, so that a waiter whose cancel flag is raised ends.
    void Wake_Waits() const;
    // How many waits for a CONNECTION switch are under way.
    int Waits_Under_Way() const;
    // Fills a device of the caller's own (a new, valid one) with copies of
    // what is kept of the device, for reading its connection parameters
    // and building requests; false when nothing is kept of it. (A device
    // holds its properties only as long as that object lives, not as long
    // as its BaseDevice handles.)
    bool Copy_Device(const std::string& device, INDI::ParentDevice& copy) const;

private:
    struct Record {
        std::map<std::string, INDI::Property> properties;
        bool announced = false;
    };
    INDI::Property Find(const std::string& device, const std::string& property) const;  // mutex_ held

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, Record> records_;
    // The devices removed and not described again since.
    std::set<std::string> removed_;
    // The server connection ended and no server has described anything since.
    bool server_lost_ = false;
    mutable int waiting_ = 0;
};

}  // namespace Korvinex_INDI
