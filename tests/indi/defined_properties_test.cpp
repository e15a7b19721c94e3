// What a client files of the properties its library defined, without a
// server: a definition of a property the client holds already is told apart
// from a new one, and from one whose values changed since the last report.
#include "indi/defined_properties.h"

#include <gtest/gtest.h>

#include <functional>

#include <libindi/indipropertyblob.h>
#include <libindi/indipropertynumber.h>
#include <libindi/indipropertyswitch.h>
#include <libindi/indipropertytext.h>

namespace {

using Korvinex_INDI::Defined_Properties;
using Definition = Korvinex_INDI::Defined_Properties::Definition;

// Builds INDI property vectors by hand and passes them to a Defined_Properties, checking what
// Define answers. The builders take as arguments just what a case varies, so two calls with equal
// arguments give equal definitions and a difference comes from a chosen value. Tests follow Define
// with Report, Drop, Drop_Device or Forget and then define again, as an answer depends on the
// calls made before it on the same object. Holds shows whether a property is still kept, looked up
// by device and property name.
INDI::PropertyNumber Position(const char* device, double value, IPState state = IPS_OK, double maximum = 5000) {
    INDI::PropertyNumber vector(1);
    vector[0].fill("FOCUS_ABSOLUTE_POSITION", "Ticks", "%g", 0, maximum, 1, value);
    vector.fill(device, "ABS_FOCUS_POSITION", "Position", "Main Control", IP_RW, 60, state);
    return vector;
}

// ISR_ATMOST1 allows both switches to be off, which the last test uses.
INDI::PropertySwitch Fan(const char* device, bool low, bool high) {
    INDI::PropertySwitch vector(2);
    vector[0].fill("FAN_LOW", "Low", low ? ISS_ON : ISS_OFF);
    vector[1].fill("FAN_HIGH", "High", high ? ISS_ON : ISS_OFF);
    vector.fill(device, "FAN", "Fan", "Controls", IP_RW, ISR_ATMOST1, 60, IPS_IDLE);
    return vector;
}

// The second name stays the same, so a rename shows up as a change in one element of two.
INDI::PropertyText Names(const char* device, const char* first) {
    INDI::PropertyText vector(2);
    vector[0].fill("FILTER_SLOT_NAME_1", "Filter 1", first);
    vector[1].fill("FILTER_SLOT_NAME_2", "Filter 2", "Green");
    vector.fill(device, "FILTER_NAME", "Names", "Filter", IP_RW, 60, IPS_IDLE);
    return vector;
}

INDI::PropertyBlob Image(const char* device) {
    INDI::PropertyBlob vector(1);
    vector[0].fill("CCD1", "Image", ".fits");
    vector.fill(device, "CCD1", "Image Data", "Image Info", IP_RO, 60, IPS_IDLE);
    return vector;
}

// Each case makes three definitions on one object. For "number, value" these are 1000, 1200 and
// 1200, answered New, Changed and Unchanged.
TEST(Defined_Properties, ADefinitionOfAPropertyHeldIsUnchangedOrChangedAgainstTheLastReport) {
    struct Case {
        const char* name;
        INDI::Property first;   // defined, then defined again as
        INDI::Property again;
        Definition expected;
    };
    const Case cases[] = {
        {"number, same", Position("Focuser", 1000), Position("Focuser", 1000), Definition::Unchanged},
        {"number, value", Position("Focuser", 1000), Position("Focuser", 1200), Definition::Changed},
        {"number, state", Position("Focuser", 1000, IPS_BUSY), Position("Focuser", 1000, IPS_OK),
         Definition::Changed},
        {"number, range", Position("Focuser", 1000), Position("Focuser", 1000, IPS_OK, 8000), Definition::Changed},
        {"switch, same", Fan("Camera", true, false), Fan("Camera", true, false), Definition::Unchanged},
        {"switch, other on", Fan("Camera", true, false), Fan("Camera", false, true), Definition::Changed},
        {"text, same", Names("Wheel", "Red"), Names("Wheel", "Red"), Definition::Unchanged},
        {"text, renamed", Names("Wheel", "Red"), Names("Wheel", "Deep Red"), Definition::Changed},
        // An image's definition carries no image.
        {"BLOB", Image("Camera"), Image("Camera"), Definition::Unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases reuse device and property names, so a store kept from the case before would not
        // answer New here.
        Defined_Properties defined;
        EXPECT_EQ(defined.Define(c.first), Definition::New);
        EXPECT_TRUE(defined.Holds(c.first.getDeviceName(), c.first.getName()));
        EXPECT_EQ(defined.Define(c.again), c.expected);
        // What was defined last is what the next definition is held against.
        EXPECT_EQ(defined.Define(c.again), Definition::Unchanged);
    }
}

// Reports replace the values first defined: after 1000, then 1500 Busy and 2000 Ok, a definition
// with 2000 Ok matches, though it differs from the 1000 defined at first.
TEST(Defined_Properties, ReportsAreWhatADefinitionAnewIsComparedWith) {
    Defined_Properties defined;
    ASSERT_EQ(defined.Define(Position("Focuser", 1000)), Definition::New);
    defined.Report(Position("Focuser", 1500, IPS_BUSY));
    defined.Report(Position("Focuser", 2000));
    EXPECT_EQ(defined.Define(Position("Focuser", 2000)), Definition::Unchanged) << "the last report";
    // Leaves 2400 Busy as the last known, so the definition of 2500 Ok that follows differs in
    // both value and state.
    defined.Report(Position("Focuser", 2400, IPS_BUSY));
    // The end of the move was reported while the library refused the device.
    EXPECT_EQ(defined.Define(Position("Focuser", 2500)), Definition::Changed);
    // Another device's property of the same name is its own.
    EXPECT_EQ(defined.Define(Position("Other Focuser", 2500)), Definition::New);
}

TEST(Defined_Properties, WhatTheDeviceOrTheServerDeletedIsNewWhenDefinedAgain) {
    struct Case {
        const char* name;
        std::function<void(Defined_Properties&)> drop;
    };
    const Case cases[] = {
        {"the property", [](Defined_Properties& d) { d.Drop("Focuser", "ABS_FOCUS_POSITION"); }},
        {"the device", [](Defined_Properties& d) { d.Drop_Device("Focuser"); }},
        {"the server connection", [](Defined_Properties& d) { d.Forget(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Defined_Properties defined;
        ASSERT_EQ(defined.Define(Position("Focuser", 1000)), Definition::New);
        // A second device shows how far each drop reaches: it survives the first two cases and
        // goes only with Forget.
        ASSERT_EQ(defined.Define(Names("Wheel", "Red")), Definition::New);
        c.drop(defined);
        EXPECT_FALSE(defined.Holds("Focuser", "ABS_FOCUS_POSITION"));
        EXPECT_EQ(defined.Define(Position("Focuser", 1000)), Definition::New);
        // Turning the name into a std::string makes this compare text; two const char pointers
        // would compare addresses.
        EXPECT_EQ(defined.Holds("Wheel", "FILTER_NAME"), std::string(c.name) != "the server connection");
    }
    // Dropping one property leaves the device's others held.
    Defined_Properties defined;
    defined.Define(Position("Camera", 1));
    defined.Define(Fan("Camera", false, false));
    defined.Drop("Camera", "FAN");
    EXPECT_TRUE(defined.Holds("Camera", "ABS_FOCUS_POSITION"));
    // The values equal those held before the drop, yet the answer is New, as a dropped property
    // leaves nothing to compare with.
    EXPECT_EQ(defined.Define(Fan("Camera", false, false)), Definition::New);
}

}  // namespace
