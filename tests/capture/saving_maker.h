#pragma once
// The recording parts of the engine tests with the real save handler, so
// that the frames of a capture reach their files.

#include <memory>
#include <string>

#include "capture/engine_parts_fakes.h"
#include "core/records.h"
#include "output/engine_save_port.h"

namespace kvx_test {

// The real save handler, the frames it refused for a full queue summed
// (queue_dropped, read once the capture thread has ended).
class Counting_Save_Port : public Korvinex::Engine_Save_Port {
public:
    Counting_Save_Port(Capture_Settings* settings, const Korvinex::Save_Setup& setup,
                       Save_Handler::Writer_Maker writer_maker, int32_t& queue_dropped)
        : Engine_Save_Port(settings, setup, nullptr, std::move(writer_maker)), queue_dropped_(queue_dropped) {}
    int32_t Take_Dropped_Frames() override {
        const int32_t n = Engine_Save_Port::Take_Dropped_Frames();
        queue_dropped_ += n;
        return n;
    }

private:
    int32_t& queue_dropped_;
};

class Saving_Maker : public Fake_Maker {
public:
    // writer_maker: how the handlers make their writers (empty: the real one).
    explicit Saving_Maker(Capture_Settings* settings, Save_Handler::Writer_Maker writer_maker = {})
        : settings_(settings), writer_maker_(std::move(writer_maker)) {}
    std::unique_ptr<Korvinex::Save_Handler_Port> Make_Save_Handler(const Korvinex::Save_Setup& s) override {
        return std::make_unique<Counting_Save_Port>(settings_, s, writer_maker_, queue_dropped);
    }
    int32_t queue_dropped = 0;  // capture thread

private:
    Capture_Settings* settings_;
    Save_Handler::Writer_Maker writer_maker_;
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
