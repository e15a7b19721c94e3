#pragma once
// The recording parts of the engine tests with the real save handler, so
// that the frames of a capture reach their files.

#include <memory>

#include "capture/engine_parts_fakes.h"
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

}  // namespace kvx_test
