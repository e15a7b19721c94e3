#pragma once
// Builds an INDI device with hand-made properties, without a server, for
// the tests of what the clients read from and write into a device.

#include <string>
#include <utility>
#include <vector>

#include <libindi/basedevice.h>
#include <libindi/indidevapi.h>
#include <libindi/indipropertyswitch.h>
#include <libindi/indipropertytext.h>
#include <libindi/parentdevice.h>

namespace kvx_test {

struct Switch_Element {
    const char* name;
    const char* label;
    bool on;
};

class INDI_Device_Builder {
public:
    explicit INDI_Device_Builder(const std::string& name)
        : name_(name), device_(INDI::ParentDevice::Valid) {
        device_.setDeviceName(name.c_str());
    }

    INDI_Device_Builder& Text(const char* property,
                              const std::vector<std::pair<const char*, const char*>>& elements) {
        INDI::PropertyText vector(elements.size());
        for (size_t i = 0; i < elements.size(); ++i)
            vector[i].fill(elements[i].first, elements[i].first, elements[i].second);
        vector.fill(name_.c_str(), property, property, "Connection", IP_RW, 60, IPS_IDLE);
        device_.registerProperty(vector);
        return *this;
    }

    INDI_Device_Builder& Switch(const char* property, const std::vector<Switch_Element>& elements) {
        INDI::PropertySwitch vector(elements.size());
        for (size_t i = 0; i < elements.size(); ++i)
            vector[i].fill(elements[i].name, elements[i].label, elements[i].on ? ISS_ON : ISS_OFF);
        vector.fill(name_.c_str(), property, property, "Connection", IP_RW, ISR_1OFMANY, 60, IPS_IDLE);
        device_.registerProperty(vector);
        return *this;
    }

    // DRIVER_INFO with the given interface flags.
    INDI_Device_Builder& Driver(const char* exec, const char* interface_flags) {
        return Text("DRIVER_INFO", {{"DRIVER_NAME", name_.c_str()},
                                    {"DRIVER_EXEC", exec},
                                    {"DRIVER_VERSION", "1.0"},
                                    {"DRIVER_INTERFACE", interface_flags}});
    }

    INDI::BaseDevice& Device() { return device_; }

private:
    std::string name_;
    // A device of its own: default-made devices all share one empty body.
    INDI::ParentDevice device_;
};

// The text of an element of a device's text property ("" when missing).
inline std::string Text_Of(const INDI::BaseDevice& device, const char* property, const char* element) {
    INDI::PropertyText vector = device.getText(property);
    if (!vector.isValid()) return std::string();
    const IText* text = IUFindText(vector.getText(), element);
    return text != nullptr && text->text != nullptr ? text->text : "";
}

// The index of the element that is on (-1 none or missing).
inline int On_Index(const INDI::BaseDevice& device, const char* property) {
    INDI::PropertySwitch vector = device.getSwitch(property);
    return vector.isValid() ? IUFindOnSwitchIndex(vector.getSwitch()) : -1;
}

}  // namespace kvx_test
