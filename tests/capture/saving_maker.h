#pragma once
// The recording parts of the engine tests with the real save handler, so
// that the frames of a capture reach their files.

#include <memory>
#include <string>

#include "capture/engine_parts_fakes.h"
#include "core/records.h"
#include "output/engine_save_port.h"

namespace kvx_test {

class Saving_Maker : public Fake_Maker {
public:
    explicit Saving_Maker(Capture_Settings* settings) : settings_(settings) {}
    std::unique_ptr<Korvinex::Save_Handler_Port> Make_Save_Handler(const Korvinex::Save_Setup& s) override {
        return std::make_unique<Korvinex::Engine_Save_Port>(settings_, s, nullptr);
    }

private:
    Capture_Settings* settings_;
};

// Settings that save into the folder: files named
// "Moon__<index>__data<extension>", without time stamps in the names, SER
// time stamps on.
inline Capture_Settings Saving_Settings(const std::string& folder, const std::string& extension) {
    Capture_Settings settings;
    settings.path = folder;
    settings.prefix = "Moon";
    settings.extension = extension;
    settings.timestamp_toggle = false;
    settings.ser_time_stamps = true;
    return settings;
}

}  // namespace kvx_test
