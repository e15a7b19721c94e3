#pragma once
// The engine's recording parts (tests/capture/engine_parts_fakes.h) with
// the real save handler, which writes a capture's files into a folder:
// for the tests that read back what the writers made of a camera's frames.

#include <memory>
#include <string>

#include "capture/engine_parts_fakes.h"
#include "core/records.h"
#include "output/engine_save_port.h"
#include "output/output_test_support.h"

namespace kvx_test {

class File_Maker : public Fake_Maker {
public:
    File_Maker(const std::string& folder, const std::string& prefix, const std::string& extension)
        : settings(Settings_For(folder, prefix, extension)) {}
    std::unique_ptr<Korvinex::Save_Handler_Port> Make_Save_Handler(const Korvinex::Save_Setup& s) override {
        return std::make_unique<Korvinex::Engine_Save_Port>(&settings, s, nullptr);
    }
    Capture_Settings settings;
};

}  // namespace kvx_test
