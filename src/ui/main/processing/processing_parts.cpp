/*
 * Adapts the processing library's demosaic engine, software white balance and motion detector to
 * the ports through which the capture engine calls them. The adapter classes are hidden here, so
 * callers get them only from the Make functions, as owned pointers to the ports. Each adapter
 * holds its worker by value and passes frames straight on; only the white balance decides
 * something itself, from a setting it reads in the capture state. That state is borrowed, so it
 * must outlive the balance made over it.
 */
#include "ui/main/processing/processing_parts.h"

#include "capture/capture_state.h"
#include "output/motion_gate.h"
#include "processing/bayer_engine.h"
#include "processing/motion_detector.h"
#include "processing/software_controls.h"

namespace Korvinex {
namespace {

class Bayer_Demosaic : public Demosaic_Port {
public:
    // The engine is initialised with the adapter, so no frame can reach it before Init has run.
    Bayer_Demosaic() { engine_.Init(); }
    void Demosaic_8(const uint8_t* raw, uint8_t* rgb, int pattern, int debayer_mode, int algorithm,
                    uint16_t width, uint16_t height, int adc_mapping, int adc_bits) override {
        engine_.Demosaic_8(raw, rgb, pattern, debayer_mode, algorithm, width, height, adc_mapping,
                           adc_bits);
    }
    void Demosaic_16(const uint16_t* raw, uint16_t* rgb, int pattern, int debayer_mode,
                     int algorithm, uint16_t width, uint16_t height, int adc_mapping,
                     int adc_bits) override {
        engine_.Demosaic_16(raw, rgb, pattern, debayer_mode, algorithm, width, height, adc_mapping,
                            adc_bits);
    }
    void Reset() override { engine_.Reset(); }

private:
    Bayer_Engine engine_;
};

class Software_White_Balance : public White_Balance_Port {
public:
    explicit Software_White_Balance(const Capture_State* state) : state_(state) {}
    // With refresh the unbalanced frame is kept first: the brightness
    // compensation brings the balanced frame back to its mean level. The
    // compensating balance keeps it itself, so it is not copied twice.
    void White_Balance_8(uint8_t* rgb, uint16_t width, uint16_t height, int bit_depth, int channels,
                         bool refresh) override {
        // Read once for each frame, so that storing and balancing agree even if the user changes
        // the choice between the two steps. A change takes effect with the next frame.
        const bool compensate = Compensate();
        if (refresh && channels == 3 && !compensate) controls_.Store_Frame_8(rgb, 8, width, height);
        controls_.White_Balance_8(rgb, width, height, bit_depth, channels, compensate);
    }
    void White_Balance_16(uint16_t* rgb, uint16_t width, uint16_t height, int bit_depth,
                          int channels, bool refresh) override {
        const bool compensate = Compensate();
        // The 16-bit path keeps to the same rule as the 8-bit one, so change both together.
        if (refresh && channels == 3 && !compensate) controls_.Store_Frame_16(rgb, 16, width, height);
        controls_.White_Balance_16(rgb, width, height, bit_depth, channels, compensate);
    }

private:
    // Without a capture state there is no compensation.
    bool Compensate() const { return state_ != nullptr && state_->wb_brightness_correction.load(); }

    const Capture_State* state_;
    Software_Controls controls_;
};

// The engine owns it as its motion detector; the save handler consults it as
// its motion gate.
class Motion_Detection : public Motion_Detector_Port, public Motion_Gate {
public:
    // The frame size is fixed here and no method changes it, so a capture of another size needs a
    // new detector.
    Motion_Detection(uint16_t width, uint16_t height, const Capture_State* state, wxEvtHandler* window)
        : detector_(width, height, state, window) {}
    void Set_Sample_Bits(int bits) override { detector_.Set_Sample_Bits(bits); }
    void Load_Frame(const unsigned char* frame, int channels) override { detector_.Load_Frame(frame, channels); }
    void Load_Frame_16(const unsigned short* frame, int channels) override {
        detector_.Load_Frame_16(frame, channels);
    }
    bool Detect() override { return detector_.Detect(); }

private:
    Motion_Detector detector_;
};

}  // namespace

// The result is typed as the detector port alone. Code that wants the gate side must cast across
// to Motion_Gate, since the class itself cannot be named outside this file.
std::unique_ptr<Motion_Detector_Port> Make_Motion_Detection(uint16_t width, uint16_t height,
                                                            const Capture_State* state, wxEvtHandler* window) {
    return std::make_unique<Motion_Detection>(width, height, state, window);
}

// A copy of both flags at the time of the call; later changes to the settings do not reach it.
Motion_Flags Read_Motion_Flags(const Motion_Settings& settings) {
    Motion_Flags flags;
    flags.detection = settings.active.load();
    flags.test = settings.test_running.load();
    return flags;
}

std::unique_ptr<Demosaic_Port> Make_Bayer_Demosaic() { return std::make_unique<Bayer_Demosaic>(); }

std::unique_ptr<White_Balance_Port> Make_Software_White_Balance(const Capture_State* state) {
    return std::make_unique<Software_White_Balance>(state);
}

}  // namespace Korvinex
