// The INDI notification event: its type, the factory and a faithful clone.
#include <gtest/gtest.h>

#include <memory>

#include "indi/kvx_indi_event.h"

namespace {

// Each field of a kind gets its own non-default value, so a field that the copy leaves out, or two
// that it exchanges, shows up as a mismatch below.
TEST(Kvx_INDI_Event, CloneKeepsTheIdTypeAndEveryField) {
    std::unique_ptr<Kvx_INDI_Event> event(New_INDI_Event(1100022, INDI_Kind_Mount));
    event->SetString("2024-03-01T21:00:00");
    event->SetInt(7);
    event->Value_1 = 83.82;
    event->Value_2 = -5.39;
    event->Exit_Code = 3;
    event->Int_1 = 65000;
    event->Int_2 = -1;
    event->Int_3 = 9;
    event->Flag = true;
    event->Text_1 = "one";
    event->Text_2 = "two";
    event->Text_3 = "+01:00";
    event->Text_4 = "four";
    event->Text_5 = "five";
    event->Text_6 = "six";

    // Clone returns a new object that the caller owns; copy_base frees it, and copy below is only
    // a view of it.
    std::unique_ptr<wxEvent> copy_base(event->Clone());
    // The cast gives null if Clone built a plain wxCommandEvent, as the inherited one does; the
    // extra fields would then be lost, and the assertion stops the test before copy is used.
    auto* copy = dynamic_cast<Kvx_INDI_Event*>(copy_base.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetEventType(), Kvx_INDI_Event_Type);
    EXPECT_EQ(copy->GetId(), 1100022);
    EXPECT_EQ(copy->GetString(), "2024-03-01T21:00:00");
    EXPECT_EQ(copy->GetInt(), 7);
    EXPECT_DOUBLE_EQ(copy->Value_1, 83.82);
    EXPECT_DOUBLE_EQ(copy->Value_2, -5.39);
    EXPECT_EQ(copy->Device_Kind, INDI_Kind_Mount);
    EXPECT_EQ(copy->Exit_Code, 3);
    EXPECT_EQ(copy->Int_1, 65000);
    EXPECT_EQ(copy->Int_2, -1);
    EXPECT_EQ(copy->Int_3, 9);
    EXPECT_TRUE(copy->Flag);
    const wxString texts[6] = {"one", "two", "+01:00", "four", "five", "six"};
    const wxString* got[6] = {&copy->Text_1, &copy->Text_2, &copy->Text_3,
                              &copy->Text_4, &copy->Text_5, &copy->Text_6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(*got[i], texts[i]) << i;
    // The texts are the copy's own.
    event->Text_1 = "changed";
    EXPECT_EQ(copy->Text_1, "one");
}

TEST(Kvx_INDI_Event, NewEventStartsAtItsDefaults) {
    std::unique_ptr<Kvx_INDI_Event> event(New_INDI_Event(1100042, INDI_Kind_Filter_Wheel));
    // The literal pins the number behind INDI_Kind_Filter_Wheel as well as the factory's storing
    // of its second argument.
    EXPECT_EQ(event->Device_Kind, 2);
    EXPECT_EQ(event->Int_2, 0);
    EXPECT_FALSE(event->Flag);
    EXPECT_TRUE(event->GetString().empty());
    EXPECT_EQ(event->GetClientData(), nullptr);
    // True for events derived from wxCommandEvent, which also supplies the string, integer and
    // client data used here.
    EXPECT_TRUE(event->IsCommandEvent());
}

}  // namespace
