/*
 * Hands a preview frame to whichever calibration engine the slot holds at the time of the call.
 * The 8-bit and 16-bit entry points only choose member functions; one shared template takes the
 * lock, fetches the engine, checks the frame size and dispatches on the mode. Nothing about the
 * engine is kept between calls.
 */
#include "display/calibration_display.h"

#include "display/preview_screen.h"

namespace Korvinex {
namespace {

class Calibration_Display : public Display_Calibration {
public:
    Calibration_Display(const std::unique_ptr<Calibration_Port>* slot, std::mutex* slot_mutex)
        : slot_(slot), slot_mutex_(slot_mutex) {}

    void Apply_8(int mode, uint8_t* frame, std::size_t samples) override {
        Apply(mode, frame, samples, &Calibration_Port::Apply_Flat_8, &Calibration_Port::Apply_Dark_8,
              &Calibration_Port::Apply_Dark_Flat_8);
    }
    void Apply_16(int mode, uint16_t* frame, std::size_t samples) override {
        Apply(mode, frame, samples, &Calibration_Port::Apply_Flat_16, &Calibration_Port::Apply_Dark_16,
              &Calibration_Port::Apply_Dark_Flat_16);
    }

private:
    template <typename T>
    using Correction = void (Calibration_Port::*)(T*, int);

    template <typename T>
    void Apply(int mode, T* frame, std::size_t samples, Correction<T> flat, Correction<T> dark,
               Correction<T> dark_flat) {
        if (slot_ == nullptr || slot_mutex_ == nullptr || frame == nullptr) return;
        std::lock_guard<std::mutex> hold(*slot_mutex_);
        Calibration_Port* calibration = slot_->get();
        // A correction receives a pointer without a length, so this equality is what ties the
        // frame to the engine's size. With an empty slot or another size the frame stays as it
        // was.
        if (calibration == nullptr || calibration->Frame_Samples() != samples) return;
        // Not in place: the result is also the copy the histogram reads.
        switch (mode) {
            case 10: (calibration->*flat)(frame, 0); break;
            case 11: (calibration->*dark)(frame, 0); break;
            case 12: (calibration->*dark_flat)(frame, 0); break;
            default: break;
        }
    }

    // Points at the owner's unique_ptr rather than at the engine, so a replaced engine is found on
    // the next call.
    const std::unique_ptr<Calibration_Port>* slot_;
    std::mutex* slot_mutex_;
};

}  // namespace

std::unique_ptr<Display_Calibration> Make_Calibration_Display(const std::unique_ptr<Calibration_Port>* slot,
                                                              std::mutex* slot_mutex) {
    return std::make_unique<Calibration_Display>(slot, slot_mutex);
}

}  // namespace Korvinex
