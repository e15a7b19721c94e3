#pragma once
// Korvinex_INDI::indi_focuser: the INDI client of one focuser. It follows the
// focuser's standard properties, reports position, motion, temperature,
// maximum, backlash and stops to its window, and offers the operations of the
// focuser panel and dialogs. No operation waits for the device: a setter
// sends the new value and the device's answer comes back as an event.
//
// Threads: operations on the user-interface thread; callbacks on the
// client's listening thread (see indi_client.h). The properties are worked
// on as copies (property_cache.h), never as the library's own objects.

#include <atomic>
#include <cstdint>

#include "indi/indi_property_client.h"

namespace Korvinex_INDI {

class indi_focuser : public indi_property_client {
public:
    // A null target window makes a client that posts nothing.
    explicit indi_focuser(wxEvtHandler* target_window);
    ~indi_focuser() override;

    // FOCUS_MAX's maximum with limit, else its value.
    int Get_Max_Position(bool limit);
    int Get_Position();
    int Get_Backlash();
    void Stop();
    void Sync(int position);
    void Set_Reverse(bool reverse);
    // The bound of Set_Position moves only when the device reports it.
    void Set_Max_Position(int maximum);
    void Set_Backlash(bool enable, int steps);
    // Refuses a position above the maximum the device last reported.
    void Set_Position(int position);

    // Whether the device offers the optional operations: it has defined
    // FOCUS_SYNC, FOCUS_ABORT_MOTION or FOCUS_REVERSE_MOTION (with its two
    // switches). Without one, Sync, Stop or Set_Reverse can only fail.
    bool Can_Sync() const;
    bool Can_Stop() const;
    bool Can_Reverse() const;

protected:
    void Property_Defined(const INDI::Property& property) override;
    void Property_Updated(const INDI::Property& property) override;

private:
    // The first element's value (or maximum) of a number property; the
    // getters' failures are logged as information.
    int Read_First(const char* name, bool maximum, const std::string& failure) const;
    // Sets the first element's value and sends the property.
    void Send_First(const char* name, double value, const std::string& failure);
    void Post_Value(int id, const INDI::PropertyNumber& vector) const;
    void Post_Toggle(const INDI::PropertySwitch& vector) const;
    // Turns one of INDI_ENABLED and INDI_DISABLED on and sends the switch;
    // the code text names the failing operation.
    void Send_Toggle(INDI::PropertySwitch& vector, bool enable, const std::string& code);

    std::atomic<int32_t> Max_Position{0};
};

}  // namespace Korvinex_INDI
