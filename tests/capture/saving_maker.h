#pragma once
// The fake parts of an engine, but a real save handler and writer saving
// into a folder: files named "Moon__<index>__data<extension>", without time
// stamps in the names, SER time stamps on.

#include <memory>
#include <string>

#include "capture/engine_parts_fakes.h"
#include "core/records.h"
#include "output/engine_save_port.h"

namespace kvx_test {

class Saving_Maker : public Fake_Maker {
public:
    Saving_Maker(const std::string& folder, const std::string& extension) {
        settings.path = folder;
        settings.prefix = "Moon";
        settings.extension = extension;
        settings.timestamp_toggle = false;
        settings.ser_time_stamps = true;
    }
    std::unique_ptr<Korvinex::Save_Handler_Port> Make_Save_Handler(const Korvinex::Save_Setup& s) override {
        ++handlers_made;
        return std::make_unique<Korvinex::Engine_Save_Port>(&settings, s, nullptr);
    }
    Capture_Settings settings;
    int handlers_made = 0;
};

}  // namespace kvx_test
