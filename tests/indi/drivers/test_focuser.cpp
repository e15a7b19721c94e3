// "Test Focuser": an INDI focuser driver for the tests, with what Debian's
// focuser simulator lacks (FOCUS_SYNC, FOCUS_ABORT_MOTION,
// FOCUS_REVERSE_MOTION, FOCUS_TEMPERATURE at a fractional value) and two
// test controls: TEST_SPEED (steps per 100 ms while moving, so a move lasts
// long enough to be stopped) and TEST_ACTIONS.DELETE_ABORT (deletes
// FOCUS_ABORT_MOTION while the device stays connected).
//
// Starts at position 1000, FOCUS_MAX value 5000 within 0 to 10000,
// temperature -3.7, backlash off with 25 steps, reverse off.

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include <libindi/defaultdevice.h>
#include <libindi/indidevapi.h>

#include "test_driver.h"

namespace {

// Simulates a focuser whose moves run on a timer. initProperties fills the property vectors, and
// updateProperties defines or deletes them as the connection changes. A position write stores
// target_ and starts the timer; TimerHit then brings the position one step closer, reports it and
// arms the next tick until the target is reached. Sync, abort and disconnect stop a move by
// clearing moving_, which the next tick checks. Writes for another device or an unhandled name go
// on to INDI::DefaultDevice.
class Test_Focuser : public INDI::DefaultDevice {
public:
    Test_Focuser() { setVersion(1, 0); }

    const char* getDefaultName() override { return "Test Focuser"; }

    bool initProperties() override {
        INDI::DefaultDevice::initProperties();
        setDriverInterface(FOCUSER_INTERFACE);
        const char* device = getDeviceName();
        // The maximum of 5000 equals the starting FOCUS_MAX value; a later write to FOCUS_MAX
        // carries its value over to this element.
        IUFillNumber(&position_[0], "FOCUS_ABSOLUTE_POSITION", "Ticks", "%.f", 0, 5000, 1, 1000);
        IUFillNumberVector(&position_vector_, position_, 1, device, "ABS_FOCUS_POSITION", "Absolute Position",
                           MAIN_CONTROL_TAB, IP_RW, 60, IPS_OK);
        IUFillNumber(&maximum_[0], "FOCUS_MAX_VALUE", "Steps", "%.f", 0, 10000, 1, 5000);
        IUFillNumberVector(&maximum_vector_, maximum_, 1, device, "FOCUS_MAX", "Max. Position", MAIN_CONTROL_TAB,
                           IP_RW, 60, IPS_OK);
        IUFillNumber(&temperature_[0], "TEMPERATURE", "Celsius", "%.2f", -50, 70, 0, -3.7);
        IUFillNumberVector(&temperature_vector_, temperature_, 1, device, "FOCUS_TEMPERATURE", "Temperature",
                           MAIN_CONTROL_TAB, IP_RO, 60, IPS_OK);
        IUFillNumber(&sync_[0], "FOCUS_SYNC_VALUE", "Ticks", "%.f", 0, 10000, 1, 0);
        IUFillNumberVector(&sync_vector_, sync_, 1, device, "FOCUS_SYNC", "Sync", MAIN_CONTROL_TAB, IP_RW, 60,
                           IPS_IDLE);
        IUFillSwitch(&abort_[0], "ABORT", "Abort", ISS_OFF);
        IUFillSwitchVector(&abort_vector_, abort_, 1, device, "FOCUS_ABORT_MOTION", "Abort Motion", MAIN_CONTROL_TAB,
                           IP_RW, ISR_ATMOST1, 60, IPS_IDLE);
        Fill_Toggle(reverse_, reverse_vector_, "FOCUS_REVERSE_MOTION", "Reverse Motion");
        Fill_Toggle(backlash_, backlash_vector_, "FOCUS_BACKLASH_TOGGLE", "Backlash");
        IUFillNumber(&backlash_steps_[0], "FOCUS_BACKLASH_VALUE", "Steps", "%.f", 0, 1000, 1, 25);
        IUFillNumberVector(&backlash_steps_vector_, backlash_steps_, 1, device, "FOCUS_BACKLASH_STEPS",
                           "Backlash Steps", MAIN_CONTROL_TAB, IP_RW, 60, IPS_OK);
        // With 100 steps a tick, a move from 1000 to 1250 reports 1100, 1200 and 1250. The minimum
        // of 1 is there because a step of zero would never arrive.
        IUFillNumber(&speed_[0], "STEPS_PER_TICK", "Steps", "%.f", 1, 100000, 1, 100);
        IUFillNumberVector(&speed_vector_, speed_, 1, device, "TEST_SPEED", "Test Speed", "Test", IP_RW, 60,
                           IPS_IDLE);
        IUFillSwitch(&actions_[0], "DELETE_ABORT", "Delete Abort", ISS_OFF);
        IUFillSwitchVector(&actions_vector_, actions_, 1, device, "TEST_ACTIONS", "Test Actions", "Test", IP_RW,
                           ISR_ATMOST1, 60, IPS_IDLE);
        return true;
    }

    bool updateProperties() override {
        INDI::DefaultDevice::updateProperties();
        if (isConnected()) {
            for (INumberVectorProperty* vector : Numbers()) defineProperty(vector);
            for (ISwitchVectorProperty* vector : Switches()) defineProperty(vector);
            // Every connect defines the abort switch again, so its deletion through TEST_ACTIONS
            // lasts until the next connection.
            abort_defined_ = true;
        } else {
            for (INumberVectorProperty* vector : Numbers()) deleteProperty(vector->name);
            // The abort switch is skipped when TEST_ACTIONS has deleted it already, so clients are
            // not told twice.
            for (ISwitchVectorProperty* vector : Switches())
                if (vector != &abort_vector_ || abort_defined_) deleteProperty(vector->name);
        }
        return true;
    }

    bool ISNewNumber(const char* dev, const char* name, double values[], char* names[], int n) override {
        // strcmp must not get a null pointer, so dev is tested first.
        if (dev != nullptr && std::strcmp(dev, getDeviceName()) == 0) {
            if (std::strcmp(name, position_vector_.name) == 0) {
                // Only the target changes here: the Busy report still carries the old position,
                // and the ticks move it.
                target_ = values[0];
                position_vector_.s = IPS_BUSY;
                IDSetNumber(&position_vector_, nullptr);
                Start_Timer();
                return true;
            }
            if (std::strcmp(name, sync_vector_.name) == 0) {
                IUUpdateNumber(&sync_vector_, values, names, n);
                // Ends a move under way, or the next tick would step from the synced position
                // towards the old target.
                moving_ = false;
                position_[0].value = sync_[0].value;
                position_vector_.s = IPS_OK;
                sync_vector_.s = IPS_OK;
                IDSetNumber(&sync_vector_, nullptr);
                IDSetNumber(&position_vector_, nullptr);
                return true;
            }
            if (std::strcmp(name, maximum_vector_.name) == 0) {
                IUUpdateNumber(&maximum_vector_, values, names, n);
                // The position's range follows the new maximum: writing 8000 raises it from 5000
                // to 8000, and IUUpdateMinMax below sends that range to clients.
                position_[0].max = maximum_[0].value;
                maximum_vector_.s = IPS_OK;
                IDSetNumber(&maximum_vector_, nullptr);
                IUUpdateMinMax(&position_vector_);
                return true;
            }
            // A new speed needs no more than storing, as TimerHit reads it on each tick, even in
            // the middle of a move.
            if (kvx_test_driver::Take_Numbers({&backlash_steps_vector_, &speed_vector_}, name, values, names, n))
                return true;
        }
        return INDI::DefaultDevice::ISNewNumber(dev, name, values, names, n);
    }

    bool ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[], int n) override {
        if (dev != nullptr && std::strcmp(dev, getDeviceName()) == 0) {
            if (std::strcmp(name, abort_vector_.name) == 0) {
                // The position stays where the last tick left it, and Idle instead of Ok tells a
                // stopped move from one that arrived.
                moving_ = false;
                position_vector_.s = IPS_IDLE;
                IDSetNumber(&position_vector_, nullptr);
                abort_[0].s = ISS_OFF;
                abort_vector_.s = IPS_OK;
                IDSetSwitch(&abort_vector_, nullptr);
                return true;
            }
            if (kvx_test_driver::Take_Switches({&reverse_vector_, &backlash_vector_}, name, states, names, n))
                return true;
            if (std::strcmp(name, actions_vector_.name) == 0) {
                // The flag makes a second request delete nothing, and tells updateProperties to
                // skip the switch on disconnect.
                if (abort_defined_) deleteProperty(abort_vector_.name);
                abort_defined_ = false;
                actions_vector_.s = IPS_OK;
                IDSetSwitch(&actions_vector_, nullptr);
                return true;
            }
        }
        return INDI::DefaultDevice::ISNewSwitch(dev, name, states, names, n);
    }

    void TimerHit() override {
        // SetTimer fires once. The flag is cleared first, or Start_Timer at the end would take a
        // timer as pending and the move would stall.
        timer_running_ = false;
        if (!moving_ || !isConnected()) return;
        const double step = speed_[0].value;
        double& value = position_[0].value;
        // Lands exactly on the target when a step or less remains: from 1200 to 1250 with step 100
        // the value becomes 1250, not 1300.
        if (std::fabs(target_ - value) <= step) {
            value = target_;
            moving_ = false;
            position_vector_.s = IPS_OK;
        } else {
            value += target_ > value ? step : -step;
        }
        IDSetNumber(&position_vector_, nullptr);
        if (moving_) Start_Timer();
    }

protected:
    bool Connect() override { return true; }
    bool Disconnect() override {
        // A tick may still be pending; without this, a quick reconnect would let it carry the old
        // move on.
        moving_ = false;
        return true;
    }

private:
    void Fill_Toggle(ISwitch (&elements)[2], ISwitchVectorProperty& vector, const char* name, const char* label) {
        IUFillSwitch(&elements[0], "INDI_ENABLED", "Enabled", ISS_OFF);
        // ISR_1OFMANY needs one switch on at a time, so Disabled starts on.
        IUFillSwitch(&elements[1], "INDI_DISABLED", "Disabled", ISS_ON);
        IUFillSwitchVector(&vector, elements, 2, getDeviceName(), name, label, MAIN_CONTROL_TAB, IP_RW, ISR_1OFMANY,
                           60, IPS_IDLE);
    }

    void Start_Timer() {
        moving_ = true;
        // A new target during a move uses the tick already pending; a second timer would make the
        // steps come twice as often.
        if (timer_running_) return;
        timer_running_ = true;
        SetTimer(100);
    }

    // Defining and deleting walk the same list, so a vector added here gets both. The array size
    // must grow with it.
    std::array<INumberVectorProperty*, 6> Numbers() {
        return {&position_vector_, &maximum_vector_,        &temperature_vector_,
                &sync_vector_,     &backlash_steps_vector_, &speed_vector_};
    }
    std::array<ISwitchVectorProperty*, 4> Switches() {
        return {&abort_vector_, &reverse_vector_, &backlash_vector_, &actions_vector_};
    }

    INumber position_[1];
    INumberVectorProperty position_vector_;
    INumber maximum_[1];
    INumberVectorProperty maximum_vector_;
    INumber temperature_[1];
    INumberVectorProperty temperature_vector_;
    INumber sync_[1];
    INumberVectorProperty sync_vector_;
    ISwitch abort_[1];
    ISwitchVectorProperty abort_vector_;
    ISwitch reverse_[2];
    ISwitchVectorProperty reverse_vector_;
    ISwitch backlash_[2];
    ISwitchVectorProperty backlash_vector_;
    INumber backlash_steps_[1];
    INumberVectorProperty backlash_steps_vector_;
    INumber speed_[1];
    INumberVectorProperty speed_vector_;
    ISwitch actions_[1];
    ISwitchVectorProperty actions_vector_;

    double target_ = 1000;
    bool moving_ = false;
    // Kept apart from moving_, since a stopped move leaves its timer pending until TimerHit runs.
    bool timer_running_ = false;
    bool abort_defined_ = false;
};

// The driver library's main and dispatch find the device through its
// registration in the DefaultDevice constructor.
std::unique_ptr<Test_Focuser> focuser(new Test_Focuser());

}  // namespace
