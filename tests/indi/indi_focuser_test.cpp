// The focuser client before any focuser has defined its properties: every
// operation fails with its own code and reason, and the position bound is 0
// until the device reports its maximum.
#include "indi/indi_focuser.h"

#include <gtest/gtest.h>

#include <functional>

#include "indi/indi_test_clients.h"

namespace {

using Korvinex_INDI::indi_focuser;
using kvx_test::Failure_Of;

TEST(Indi_Focuser, EveryOperationFailsWithItsCodeWithoutItsProperty) {
    indi_focuser focuser(nullptr);
    struct Case {
        const char* operation;
        std::function<void()> call;
        const char* text;
    };
    const Case cases[] = {
        {"Get_Max_Position", [&] { focuser.Get_Max_Position(true); },
         "E1 ( Unable to get focus max value ) INumberVectorProperty is null"},
        {"Get_Position", [&] { focuser.Get_Position(); },
         "E2 ( Unable to get focus position ) INumberVectorProperty is null"},
        {"Get_Backlash", [&] { focuser.Get_Backlash(); },
         "E3 ( Unable to get focus backlash value ) INumberVectorProperty is null"},
        {"Stop", [&] { focuser.Stop(); }, "E4 ( Unable to stop focus movement ) ISwitchVectorProperty is null"},
        {"Sync", [&] { focuser.Sync(10); },
         "E5 ( Unable to sync the focuser position ) INumberVectorProperty is null"},
        {"Set_Reverse", [&] { focuser.Set_Reverse(true); },
         "E6 ( Unable to reverse motion ) ISwitchVectorProperty is null"},
        {"Set_Max_Position", [&] { focuser.Set_Max_Position(100); },
         "E7 ( Unable to set focus maximum value ) - INumberVectorProperty is null"},
        {"Set_Backlash disabling", [&] { focuser.Set_Backlash(false, 5); },
         "E9 ( Unable to set backlash value ) - INumberVectorProperty or ISwitchVectorProperty is null"},
        // Before any maximum is known the bound is 0: 0 and below go on to
        // the vector test, anything above is refused first.
        {"Set_Position 0", [&] { focuser.Set_Position(0); },
         "E8 ( Unable to set focuser position ) - INumberVectorProperty is null"},
        {"Set_Position -5", [&] { focuser.Set_Position(-5); },
         "E8 ( Unable to set focuser position ) - INumberVectorProperty is null"},
        {"Set_Position 1", [&] { focuser.Set_Position(1); },
         "The focus value of 1 is beyond the maximum currently configured."},
    };
    for (const Case& c : cases) EXPECT_EQ(Failure_Of(c.call), c.text) << c.operation;
}

}  // namespace
