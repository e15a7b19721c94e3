/*
 * Answers questions about a filter wheel from kept copies of its FILTER_SLOT and FILTER_NAME
 * vectors, and builds the requests that move it or rename its slots. Property_Defined and
 * Property_Updated store what the wheel sends in Cache before they post an event, so a window that
 * reacts to the event finds the new values. Each operation fetches its vectors, checks them and
 * fails with a coded text if one is missing. Changes are written into the fetched vector and
 * handed to Send.
 */
#include "indi/indi_fw.h"

#include <cstdint>

#include <libindi/indidevapi.h>


namespace Korvinex_INDI {

namespace {

const std::string Tag_Text = "[INDI-FW] ";
const char* const Number_Null = "INumberVectorProperty is null";
const char* const Either_Null = "ITextVectorProperty or INumberVectorProperty is null";
const char* const Out_Of_Range = "Slot count out of range";

// Reads element 0 unchecked, so the vector must come from Slot_Vector and have passed isValid().
double Slot_Maximum(const INDI::PropertyNumber& slots) { return slots[0].getMax(); }

// The wheel counts its slots from 1, the program from 0.
int Slot_Index(double value) {
    // A reported 3.0 becomes slot 2. INT32_MIN is passed on as it is, because subtracting 1 from
    // it would overflow.
    const int32_t slot = Truncate_To_Int(value);
    return slot == INT32_MIN ? slot : slot - 1;
}

}  // namespace

indi_fw::indi_fw(wxEvtHandler* target_window)
    : indi_property_client(target_window, INDI_Kind_Filter_Wheel, Tag_Text, "Instantiated server") {}

// The connection ends here because, once this destructor is done, a callback could no longer reach
// this class's overrides.
indi_fw::~indi_fw() { End_Connection(); }

// A missing vector and an empty one both come back invalid, so callers need only isValid() before
// they read slots[0].
INDI::PropertyNumber indi_fw::Slot_Vector() const {
    INDI::PropertyNumber slots = Number("FILTER_SLOT");
    // A slot vector without its element is no use to anyone.
    return slots.isValid() && slots.size() > 0 ? slots : INDI::PropertyNumber(INDI::Property());
}

// ---- Operations (user-interface thread) ----

int indi_fw::Get_Current_Slot() {
    Log("Attempting to get current filter slot");
    const INDI::PropertyNumber slots = Slot_Vector();
    // Fail_Quietly throws, so the next line is reached only with a usable vector.
    if (!slots.isValid()) Fail_Quietly(std::string("E2 ( Unable to get the current filter slot ) - ") + Number_Null);
    return Slot_Index(slots[0].getValue());
}

indi_fw::Wheel_Report indi_fw::Read_Wheel() {
    const INDI::PropertyNumber slots = Slot_Vector();
    if (!slots.isValid()) Fail_Quietly(std::string("E2 ( Unable to get the current filter slot ) - ") + Number_Null);
    Wheel_Report report;
    report.slot = Slot_Index(slots[0].getValue());
    // Both flags come from the one vector state, so at most one is set; idle and OK leave both
    // false.
    report.turning = slots.getState() == IPS_BUSY;
    report.refused = slots.getState() == IPS_ALERT;
    report.reports = Cache.Reports("FILTER_SLOT");
    return report;
}

std::string indi_fw::Get_Device_Name() {
    Log("Getting connected INDI device name");
    // The name is fetched once, so the name tested is also the name returned.
    const std::string name = Device_Name.Get();
    if (!Is_Device_Connected(name)) Fail_Quietly("E4 ( Unable to get device name ) - Not connected");
    return name;
}

int indi_fw::Get_Slot_Count() {
    Log("Getting current filter slot count");
    const INDI::PropertyNumber slots = Slot_Vector();
    if (!slots.isValid()) Fail_Quietly(std::string("E5 ( Unable to get filter slot count ) - ") + Number_Null);
    return Truncate_To_Int(Slot_Maximum(slots));
}

void indi_fw::Change_Filter(int slot) {
    Log("Attempting to change filter");
    INDI::PropertyNumber slots = Slot_Vector();
    if (!slots.isValid()) Throw_Error(std::string("E3 ( Unable to change the filter ) - ") + Number_Null);
    // The addition is done in double, so even the largest int cannot overflow. Slot 2 is sent as
    // 3.0.
    slots[0].setValue(static_cast<double>(slot) + 1.0);
    Send(slots);
}

void indi_fw::Rename_All_Filters(const std::vector<std::string>& names) {
    Log("Attempting to rename all filters");
    const std::string code = "E5 ( Unable to set filter names ) - ";
    const INDI::PropertyNumber slots = Slot_Vector();
    INDI::PropertyText texts = Text("FILTER_NAME");
    if (!slots.isValid() || !texts.isValid()) Throw_Error(code + Either_Null);
    const double maximum = Slot_Maximum(slots);
    const size_t count = names.size();
    // The negated comparison also refuses a maximum that is not a number. The last test keeps the
    // loop below inside the vector: with 8 slots but 5 name elements, 5 names pass and 6 are
    // refused.
    if (count == 0 || !(static_cast<double>(count) <= maximum) || count > texts.size())
        Throw_Error(code + Out_Of_Range);
    ITextVectorProperty* vector = texts.getText();
    // IUSaveText copies the characters, so names need not outlive the call. Elements beyond count
    // keep their text.
    for (size_t i = 0; i < count; ++i) IUSaveText(&vector->tp[i], names[i].c_str());
    Send(texts);
}

void indi_fw::Rename_Filter(const std::string& name, int slot) {
    Log("Attempting to rename filter slot " + std::to_string(slot) + " to " + name);
    const std::string code = "E4 ( Unable to rename filter ) - ";
    const INDI::PropertyNumber slots = Slot_Vector();
    INDI::PropertyText texts = Text("FILTER_NAME");
    if (!slots.isValid() || !texts.isValid()) Throw_Error(code + Either_Null);
    // On an 8-slot wheel slot 7 passes, as 8.0 is not above 8.0, and slot 8 is refused.
    if (slot < 0 || static_cast<double>(slot) + 1.0 > Slot_Maximum(slots) || static_cast<size_t>(slot) >= texts.size())
        Throw_Error(code + Out_Of_Range);
    IUSaveText(&texts.getText()->tp[slot], name.c_str());
    Send(texts);
}

void indi_fw::Get_Filter_Details(std::vector<std::string>& names) {
    Log("Attempting to set filter details");
    const INDI::PropertyNumber slots = Slot_Vector();
    const INDI::PropertyText texts = Text("FILTER_NAME");
    if (!slots.isValid() || !texts.isValid())
        Throw_Error("E1 ( Unable to get filter details ) - ITextVectorProperty / INumberVectorProperty is null");
    // The list stops at the smaller of slot count and name count. A null text is appended as an
    // empty one, so that later names keep their position.
    const int count = Truncate_To_Int(Slot_Maximum(slots));
    for (int i = 0; i < count && static_cast<size_t>(i) < texts.size(); ++i)
        names.push_back(texts[static_cast<size_t>(i)].getText() != nullptr ? texts[static_cast<size_t>(i)].getText()
                                                                           : "");
}

// ---- Callbacks (listening thread) ----

void indi_fw::Post_Names(bool updated) const {
    Kvx_INDI_Event* event = New_Event(INDI_Filter_Names);
    if (event == nullptr) return;
    event->Flag = updated;
    Post(event);
}

// Defining the slot vector posts nothing; only the names are announced, with Flag false to tell
// them from a later update.
void indi_fw::Property_Defined(const INDI::Property& property) {
    if (property.isNameMatch("FILTER_SLOT")) {
        Cache.Keep(property);
    } else if (property.isNameMatch("FILTER_NAME")) {
        Cache.Keep(property);
        Post_Names(false);
    }
}

void indi_fw::Property_Updated(const INDI::Property& property) {
    Cache.Refresh(property);
    // The type is checked before the number view is made, and an empty vector is dropped before
    // slots[0] is read.
    if (property.isNameMatch("FILTER_SLOT") && property.getType() == INDI_NUMBER) {
        const INDI::PropertyNumber slots(property);
        if (slots.size() == 0) return;
        Kvx_INDI_Event* event = New_Event(INDI_Filter_Slot);
        if (event == nullptr) return;
        event->Int_2 = Slot_Index(slots[0].getValue());
        Post(event);
    } else if (property.isNameMatch("FILTER_NAME") && property.getType() == INDI_TEXT) {
        Post_Names(true);
    }
}

}  // namespace Korvinex_INDI
