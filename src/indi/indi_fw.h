#pragma once
// Korvinex_INDI::indi_fw: the INDI client of one filter wheel. It follows the
// wheel's FILTER_SLOT (current slot counted from 1, slot count as its
// maximum) and FILTER_NAME (one name per slot), reports slot and name changes
// to its window, and offers the operations of the filter wheel panel and the
// filter naming dialog. Slots cross the interface counted from 0. No
// operation waits for the wheel; Korvinex::indi_FilterWheel adds the waits
// that the capture window's wheel needs.
//
// Threads: operations on the user-interface thread; callbacks on the
// client's listening thread. The properties are worked on as copies
// (property_cache.h), never as the library's own objects.

#include <cstdint>
#include <string>
#include <vector>

#include "indi/indi_property_client.h"

namespace Korvinex_INDI {

class indi_fw : public indi_property_client {
public:
    // A null target window makes a client that posts nothing.
    explicit indi_fw(wxEvtHandler* target_window);
    ~indi_fw() override;

    int Get_Current_Slot();
    // The followed device while it is connected.
    std::string Get_Device_Name();
    int Get_Slot_Count();
    // Sends the wheel to the slot; the wheel decides about a slot it lacks.
    void Change_Filter(int slot);
    void Rename_All_Filters(const std::vector<std::string>& names);
    void Rename_Filter(const std::string& name, int slot);
    // Appends the name of every slot, in slot order.
    void Get_Filter_Details(std::vector<std::string>& names);

    // What the wheel last said of its slot: the slot (from 0), whether it is
    // turning or refused the last move, and how many reports came since the
    // wheel defined it. Throws as Get_Current_Slot.
    struct Wheel_Report {
        int slot = -1;
        bool turning = false;
        bool refused = false;
        uint64_t reports = 0;
    };
    Wheel_Report Read_Wheel();

protected:
    void Property_Defined(const INDI::Property& property) override;
    void Property_Updated(const INDI::Property& property) override;

private:
    INDI::PropertyNumber Slot_Vector() const;
    void Post_Names(bool updated) const;
};

}  // namespace Korvinex_INDI
