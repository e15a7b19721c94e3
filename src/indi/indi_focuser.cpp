/*
 * Turns focuser requests into property edits that are sent to the device, and the device's reports
 * into events for the window. The callbacks fill and refresh the kept copies; an operation looks
 * its property up there, refuses if it is unusable, edits it and sends it. The effect shows only
 * when the device reports back through Property_Updated. Besides the copies, both threads share
 * Max_Position: the callbacks set it from FOCUS_MAX and Set_Position compares against it, so it is
 * atomic.
 */
#include "indi/indi_focuser.h"

#include <libindi/indidevapi.h>


namespace Korvinex_INDI {

namespace {

const std::string Tag_Text = "[INDI-FOCUSER] ";
const char* const Number_Null = "INumberVectorProperty is null";
const char* const Switch_Null = "ISwitchVectorProperty is null";
const char* const Find_Null = "IUFindSwitch output is null";

// The properties this client keeps a copy of.
const char* const Kept[] = {"ABS_FOCUS_POSITION", "FOCUS_MAX",           "FOCUS_SYNC",           "FOCUS_BACKLASH_STEPS",
                            "FOCUS_ABORT_MOTION", "FOCUS_REVERSE_MOTION", "FOCUS_BACKLASH_TOGGLE"};

// An empty vector gives 0.0 rather than a read past its end, because the callbacks pass vectors on
// without checking their size.
double First_Value(const INDI::PropertyNumber& vector) { return vector.size() > 0 ? vector[0].getValue() : 0.0; }
double First_Maximum(const INDI::PropertyNumber& vector) { return vector.size() > 0 ? vector[0].getMax() : 0.0; }
// Goes by place, not by name: the backlash flag posted to the window is the state of whichever
// switch the device lists first. An empty vector counts as off.
bool First_On(const INDI::PropertySwitch& vector) { return vector.size() > 0 && vector[0].getState() == ISS_ON; }

// A vector of that kind with at least the element that is read or written.
bool Usable(const INDI::Property& vector) {
    if (!vector.isValid()) return false;
    switch (vector.getType()) {
        // No elements counts as unusable, because callers index vector[0] right after this test.
        case INDI_NUMBER: return INDI::PropertyNumber(vector).size() > 0;
        case INDI_SWITCH: return INDI::PropertySwitch(vector).size() > 0;
        default: return false;
    }
}

}  // namespace

indi_focuser::indi_focuser(wxEvtHandler* target_window)
    : indi_property_client(target_window, INDI_Kind_Focuser, Tag_Text, "Instantiated Server") {}

// The listening thread calls the overrides below and writes Max_Position, so it has to stop while
// this object is still whole; the base destructor's own call would come after these members are
// gone.
indi_focuser::~indi_focuser() { End_Connection(); }

// ---- Operations (user-interface thread) ----

int indi_focuser::Read_First(const char* name, bool maximum, const std::string& failure) const {
    const INDI::PropertyNumber vector = Number(name);
    // The same text covers a property that was never defined and one without elements:
    // Get_Position then fails with "E2 ( Unable to get focus position ) INumberVectorProperty is
    // null".
    if (!Usable(vector)) Fail_Quietly(failure + Number_Null);
    return Truncate_To_Int(maximum ? First_Maximum(vector) : First_Value(vector));
}

void indi_focuser::Send_First(const char* name, double value, const std::string& failure) {
    INDI::PropertyNumber vector = Number(name);
    if (!Usable(vector)) Throw_Error(failure + Number_Null);
    vector[0].setValue(value);
    Send(vector);
}

int indi_focuser::Get_Max_Position(bool limit) {
    Log("attempting to get focus max position");
    // With a FOCUS_MAX of value 50000 and maximum 100000, limit true gives 100000 and false gives
    // 50000. Set_Position's bound comes from the value, 50000 here.
    return Read_First("FOCUS_MAX", limit, "E1 ( Unable to get focus max value ) ");
}

int indi_focuser::Get_Position() {
    Log("attempting to get focus position");
    return Read_First("ABS_FOCUS_POSITION", false, "E2 ( Unable to get focus position ) ");
}

int indi_focuser::Get_Backlash() {
    Log("attempting to get focus backlash value");
    return Read_First("FOCUS_BACKLASH_STEPS", false, "E3 ( Unable to get focus backlash value ) ");
}

void indi_focuser::Stop() {
    Log("attempting to stop focus movement");
    INDI::PropertySwitch vector = Switch("FOCUS_ABORT_MOTION");
    if (!Usable(vector)) Throw_Error(std::string("E4 ( Unable to stop focus movement ) ") + Switch_Null);
    vector[0].setState(ISS_ON);
    // This only asks for the stop; INDI_Focuser_Stopped is posted when the device reports
    // FOCUS_ABORT_MOTION back.
    Send(vector);
}

void indi_focuser::Sync(int position) {
    Log("attempting to sync focuser");
    Send_First("FOCUS_SYNC", position, "E5 ( Unable to sync the focuser position ) ");
}

void indi_focuser::Send_Toggle(INDI::PropertySwitch& vector, bool enable, const std::string& code) {
    // Both switches are looked for before anything changes, so a refusal
    // leaves the copy as the device reported it.
    ISwitchVectorProperty* switches = vector.getSwitch();
    ISwitch* on = IUFindSwitch(switches, "INDI_ENABLED");
    ISwitch* off = IUFindSwitch(switches, "INDI_DISABLED");
    if (on == nullptr || off == nullptr) Throw_Error(code + Find_Null);
    // All switches go off first so that exactly one is on in what is sent; setting the wanted one
    // alone could leave its opposite on as well.
    IUResetSwitch(switches);
    (enable ? on : off)->s = ISS_ON;
    Send(vector);
}

void indi_focuser::Set_Reverse(bool reverse) {
    Log("attempting to reverse focuser movement");
    const std::string code = "E6 ( Unable to reverse motion ) ";
    INDI::PropertySwitch vector = Switch("FOCUS_REVERSE_MOTION");
    if (!vector.isValid()) Throw_Error(code + Switch_Null);
    Send_Toggle(vector, reverse, code);
}

void indi_focuser::Set_Max_Position(int maximum) {
    Log("attempting to set focus maximum value");
    Send_First("FOCUS_MAX", maximum, "E7 ( Unable to set focus maximum value ) - ");
}

void indi_focuser::Set_Backlash(bool enable, int steps) {
    Log("attempting to set backlash value");
    const std::string code = "E9 ( Unable to set backlash value ) - ";
    INDI::PropertySwitch toggle = Switch("FOCUS_BACKLASH_TOGGLE");
    INDI::PropertyNumber value = Number("FOCUS_BACKLASH_STEPS");
    // Both properties are checked before either is sent, so a missing FOCUS_BACKLASH_STEPS cannot
    // leave the toggle changed and the steps not.
    if (!toggle.isValid() || !Usable(value))
        Throw_Error(code + "INumberVectorProperty or ISwitchVectorProperty is null");
    Send_Toggle(toggle, enable, code);
    // Switching off leaves the step count alone: Set_Backlash(false, 40) sends the toggle and
    // ignores the 40.
    if (!enable) return;
    value[0].setValue(steps);
    Send(value);
}

bool indi_focuser::Can_Sync() const { return Usable(Number("FOCUS_SYNC")); }

bool indi_focuser::Can_Stop() const { return Usable(Switch("FOCUS_ABORT_MOTION")); }

bool indi_focuser::Can_Reverse() const {
    INDI::PropertySwitch vector = Switch("FOCUS_REVERSE_MOTION");
    if (!vector.isValid()) return false;
    ISwitchVectorProperty* switches = vector.getSwitch();
    // Asks for the same two names as Send_Toggle, so a device that lacks either is not offered a
    // reverse that Set_Reverse would refuse.
    return IUFindSwitch(switches, "INDI_ENABLED") != nullptr && IUFindSwitch(switches, "INDI_DISABLED") != nullptr;
}

void indi_focuser::Set_Position(int position) {
    Log("attempting to set focuser position");
    // The bound itself is allowed: with Max_Position at 50000, 50000 is sent and 50001 refused. It
    // starts at 0, so every positive position is refused until FOCUS_MAX has been defined.
    if (position > Max_Position)
        Throw_Error("The focus value of " + std::to_string(position) + " is beyond the maximum currently configured.");
    Send_First("ABS_FOCUS_POSITION", position, "E8 ( Unable to set focuser position ) - ");
}

// ---- Callbacks (listening thread) ----

void indi_focuser::Post_Value(int id, const INDI::PropertyNumber& vector) const {
    Kvx_INDI_Event* event = New_Event(id);
    // Without a window there is no event to fill. Once posted, an event belongs to the window's
    // queue and must not be touched again.
    if (event == nullptr) return;
    event->Int_2 = Truncate_To_Int(First_Value(vector));
    Post(event);
}

void indi_focuser::Post_Toggle(const INDI::PropertySwitch& vector) const {
    Kvx_INDI_Event* event = New_Event(INDI_Focuser_Backlash);
    if (event == nullptr) return;
    event->Flag = First_On(vector);
    Post(event);
}

void indi_focuser::Property_Defined(const INDI::Property& property) {
    const std::string name = property.getName();
    // The copy is kept before any event goes out, so a window that answers the event with an
    // operation finds the property. FOCUS_TEMPERATURE is not kept, as no operation here reads it.
    for (const char* kept : Kept)
        if (name == kept) Cache.Keep(property);
    const INDI::PropertyNumber number(property);
    const INDI::PropertySwitch toggle(property);
    if (name == "ABS_FOCUS_POSITION") {
        Log("sending initial position");
        if (!number.isValid()) return;
        Kvx_INDI_Event* event = New_Event(INDI_Focuser_First_Position);
        if (event == nullptr) return;
        event->Int_2 = Truncate_To_Int(First_Value(number));
        event->Int_1 = Truncate_To_Int(First_Maximum(number));
        Post(event);
    } else if (name == "FOCUS_TEMPERATURE") {
        Log("sending initial temperature");
        if (number.isValid()) Post_Value(INDI_Focuser_Temperature, number);
    } else if (name == "FOCUS_MAX") {
        if (number.isValid()) Max_Position = Truncate_To_Int(First_Value(number));
    } else if (name == "FOCUS_BACKLASH_TOGGLE") {
        Log("sending initial backlash toggle information");
        if (toggle.isValid()) Post_Toggle(toggle);
    } else if (name == "FOCUS_BACKLASH_STEPS") {
        Log("sending initial backlash step information");
        if (number.isValid()) Post_Value(INDI_Focuser_Backlash_Steps, number);
    } else if (name != "FOCUS_ABORT_MOTION" && name != "FOCUS_SYNC" && name != "FOCUS_REVERSE_MOTION") {
        Log("Properties not implemented: " + name);
    }
}

void indi_focuser::Property_Updated(const INDI::Property& property) {
    Cache.Refresh(property);
    const std::string name = property.getName();
    if (property.getType() == INDI_SWITCH) {
        const INDI::PropertySwitch vector(property);
        if (name == "FOCUS_ABORT_MOTION") {
            Post(New_Event(INDI_Focuser_Stopped));
            Log("User stopped focuser.");
        } else if (name == "FOCUS_BACKLASH_TOGGLE") {
            Post_Toggle(vector);
            Log("Backlash toggle changed.");
        }
        // Any other switch, FOCUS_REVERSE_MOTION among them, ends here with no event.
        return;
    }
    if (property.getType() != INDI_NUMBER) return;
    const INDI::PropertyNumber vector(property);
    if (name == "ABS_FOCUS_POSITION") {
        Kvx_INDI_Event* event = New_Event(INDI_Focuser_Position);
        if (event == nullptr) return;
        // A report of position 1200 with maximum 50000 while busy gives Flag true, Int_1 50000 and
        // Int_2 1200; Flag is false once the state is no longer busy.
        event->Flag = vector.getState() == IPS_BUSY;
        event->Int_1 = Truncate_To_Int(First_Maximum(vector));
        event->Int_2 = Truncate_To_Int(First_Value(vector));
        Post(event);
    } else if (name == "FOCUS_TEMPERATURE") {
        Post_Value(INDI_Focuser_Temperature, vector);
    } else if (name == "FOCUS_MAX") {
        // The bound moves before the window hears of it.
        Max_Position = Truncate_To_Int(First_Value(vector));
        Post_Value(INDI_Focuser_Maximum, vector);
    } else if (name == "FOCUS_BACKLASH_STEPS") {
        Post_Value(INDI_Focuser_Backlash_Steps, vector);
        Log("Backlash steps changed.");
    }
}

}  // namespace Korvinex_INDI
