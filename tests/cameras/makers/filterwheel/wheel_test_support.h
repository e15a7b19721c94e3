#pragma once
// A wheel of the tests' own whose Connect gives it that many slots, and the
// filter wheel file's path in the test's home folder.

#include <cstdint>
#include <string>

#include "cameras/makers/filterwheel/filterwheel_engine.h"

namespace kvx_test {

class Slots_Wheel : public Korvinex::FilterWheel_Engine {
public:
    explicit Slots_Wheel(int slots = 0) {
        if (slots > 0) Connect(slots);
    }
    void Discover_Wheels() override { wheel_names_ = {"Test Wheel"}; }
    void Connect(int slots) override { Set_Slots(uint16_t(slots)); }
    void Close() override {}
    int Move_To_Slot(int slot) override { return position = slot + 1; }
    int Get_Position() override { return position; }
    int position = 1;
};

}  // namespace kvx_test
