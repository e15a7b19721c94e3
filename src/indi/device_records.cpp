/*
 * Keeps copies of the driver and connection properties of each device, for other code to query or
 * wait for. Keep files a copy and wakes the waits; Drop_Device and Forget remove records and leave
 * a mark, in removed_ or server_lost_, that ends a Connection_Switch wait early with a reason. The
 * next copy filed clears server_lost_ and its own device's removal mark. mutex_ guards the maps
 * and marks, while the copies themselves are read after it is released.
 */
#include "indi/device_records.h"

#include <cstdlib>

#include <libindi/indipropertytext.h>

#include "indi/property_cache.h"

namespace Korvinex_INDI {

namespace {

const char* const Kept_Names[] = {"DRIVER_INFO",    "CONNECTION",       "CONNECTION_MODE", "CONNECTION_TYPE",
                                  "DEVICE_ADDRESS", "DEVICE_BAUD_RATE", "DEVICE_PORT"};

std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// Needs both the CONNECT element on and the property's state OK, so a device still busy connecting
// does not count as connected.
bool Says_Connected(const INDI::Property& property) {
    if (!property.isValid() || property.getType() != INDI_SWITCH) return false;
    const INDI::PropertySwitch connection(property);
    const INDI::WidgetView<ISwitch>* connect = connection.findWidgetByName("CONNECT");
    return connect != nullptr && connect->getState() == ISS_ON && connection.getState() == IPS_OK;
}

}  // namespace

bool Device_Records::Is_Kept(const INDI::Property& property) {
    if (!property.isValid() || property.getName() == nullptr) return false;
    for (const char* name : Kept_Names)
        if (property.isNameMatch(name)) return true;
    return false;
}

bool Device_Records::Keep(const INDI::Property& property) {
    if (!Is_Kept(property)) return false;
    INDI::Property copy = Copy_Property(property);
    if (!copy.isValid()) return false;
    const std::string device = Text(property.getDeviceName());
    if (device.empty()) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_[device].properties[Text(property.getName())] = copy;
        // A property filed for the device shows that it and the server are back, so later waits
        // must not end on the old marks.
        removed_.erase(device);
        server_lost_ = false;
    }
    changed_.notify_all();
    return true;
}

// The record stays even when its last property goes, so the device remains known and its announced
// flag survives. No wait is woken, since a lost property cannot end one.
void Device_Records::Drop(const std::string& device, const std::string& property) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = records_.find(device);
    if (found != records_.end()) found->second.properties.erase(property);
}

void Device_Records::Drop_Device(const std::string& device) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.erase(device);
        removed_.insert(device);
    }
    changed_.notify_all();
}

void Device_Records::Forget() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.clear();
        removed_.clear();
        // Stays set until Keep files a property again; until then a wait ends at once with
        // Server_Lost instead of running to its limit.
        server_lost_ = true;
    }
    changed_.notify_all();
}

// Answers true once per record, when both DRIVER_INFO and CONNECTION are there: with only the
// first it is false, with both true, and on the next call false. Drop_Device discards the flag
// with the record.
bool Device_Records::Take_Announcement(const std::string& device) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = records_.find(device);
    if (found == records_.end() || found->second.announced) return false;
    const auto& properties = found->second.properties;
    if (properties.count("DRIVER_INFO") == 0 || properties.count("CONNECTION") == 0) return false;
    found->second.announced = true;
    return true;
}

// The caller must hold mutex_; this does not lock it, because the callers already do. A missing
// device or property gives an invalid property.
INDI::Property Device_Records::Find(const std::string& device, const std::string& property) const {
    auto found = records_.find(device);
    if (found == records_.end()) return INDI::Property();
    auto kept = found->second.properties.find(property);
    return kept != found->second.properties.end() ? kept->second : INDI::Property();
}

bool Device_Records::Is_Known(const std::string& device) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_.count(device) != 0;
}

bool Device_Records::Is_Removed(const std::string& device) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return removed_.count(device) != 0;
}

uint16_t Device_Records::Driver_Interface(const std::string& device) const {
    INDI::Property info;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        info = Find(device, "DRIVER_INFO");
    }
    if (!info.isValid() || info.getType() != INDI_TEXT) return 0;
    const INDI::PropertyText texts(info);
    const INDI::WidgetView<IText>* flags = texts.findWidgetByName("DRIVER_INTERFACE");
    // Zero stands for a missing property, element or text alike. The cast below keeps the low 16
    // bits, so 65537 would give 1.
    if (flags == nullptr || flags->getText() == nullptr) return 0;
    // Read as the client library reads it.
    return static_cast<uint16_t>(std::atoi(flags->getText()));
}

bool Device_Records::Is_Connected(const std::string& device) const {
    INDI::Property connection;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connection = Find(device, "CONNECTION");
    }
    // A kept copy is never changed, so it is read outside the lock.
    return Says_Connected(connection);
}

// Waits for a switch property named CONNECTION and tells through end, if given, why the wait
// ended. Without one the result wraps an invalid property, so callers must check it or end before
// use.
INDI::PropertySwitch Device_Records::Connection_Switch(const std::string& device, std::chrono::milliseconds limit,
                                                       Connection_Wait_End* end,
                                                       const std::atomic<bool>* cancel) const {
    INDI::Property connection;
    Connection_Wait_End ended = Connection_Wait_End::Timed_Out;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waiting_;
        // The test runs with the lock held, as Find needs, and once before any sleep, so a zero
        // limit still reports what is there. Found is tested first and wins over a cancel.
        // Timed_Out doubles as "nothing yet" and remains if the limit passes.
        changed_.wait_for(lock, limit, [&] {
            connection = Find(device, "CONNECTION");
            if (connection.isValid() && connection.getType() == INDI_SWITCH)
                ended = Connection_Wait_End::Found;
            else if (server_lost_)
                ended = Connection_Wait_End::Server_Lost;
            else if (removed_.count(device) != 0)
                ended = Connection_Wait_End::Device_Removed;
            else if (cancel != nullptr && cancel->load())
                ended = Connection_Wait_End::Cancelled;
            return ended != Connection_Wait_End::Timed_Out;
        });
        --waiting_;
    }
    if (end != nullptr) *end = ended;
    if (ended != Connection_Wait_End::Found) return INDI::PropertySwitch(INDI::Property());
    // A fresh copy, so that switches the caller sets do not alter the kept one, which others read
    // without the lock.
    return INDI::PropertySwitch(Copy_Property(connection));
}

// The cancel flag must be set before this call: a woken wait tests its conditions again and
// otherwise sleeps on.
void Device_Records::Wake_Waits() const {
    // Taken and let go first: a waiter that has tested its flag and is about
    // to sleep is asleep by the time it is woken.
    { std::lock_guard<std::mutex> lock(mutex_); }
    changed_.notify_all();
}

int Device_Records::Waits_Under_Way() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
}

bool Device_Records::Copy_Device(const std::string& device, INDI::ParentDevice& copy) const {
    std::map<std::string, INDI::Property> kept;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = records_.find(device);
        if (found == records_.end()) return false;
        // Taken under the lock so that the device can be built without it. When the device is
        // unknown, copy is left untouched.
        kept = found->second.properties;
    }
    copy.setDeviceName(device.c_str());
    for (const auto& property : kept) copy.registerProperty(Copy_Property(property.second));
    return true;
}

}  // namespace Korvinex_INDI
