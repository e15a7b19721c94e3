// The filter wheel client before any wheel has defined its properties: every
// operation fails with its own code and reason, and sends nothing.
#include "indi/indi_fw.h"

#include <gtest/gtest.h>

#include <functional>

#include "indi/indi_test_clients.h"

namespace {

using Korvinex_INDI::indi_fw;
using kvx_test::Failure_Of;

// With no window and no server, no property can ever arrive, so each call has to stop at its own
// check. The table pairs each call with the full text it must throw.
TEST(Indi_Filter_Wheel, EveryOperationFailsWithItsCodeWithoutItsProperties) {
    indi_fw wheel(nullptr);
    // Get_Filter_Details appends to this vector, so finding it empty at the end shows that the
    // failure came before anything was added.
    std::vector<std::string> names;
    struct Case {
        const char* operation;
        std::function<void()> call;
        const char* text;
    };
    // E4 and E5 each serve two operations, so the code alone does not identify the failing call;
    // the words after it do. Get_Device_Name reports a missing connection, the others a null
    // property.
    const Case cases[] = {
        {"Get_Filter_Details", [&] { wheel.Get_Filter_Details(names); },
         "E1 ( Unable to get filter details ) - ITextVectorProperty / INumberVectorProperty is null"},
        {"Get_Current_Slot", [&] { wheel.Get_Current_Slot(); },
         "E2 ( Unable to get the current filter slot ) - INumberVectorProperty is null"},
        {"Change_Filter", [&] { wheel.Change_Filter(1); },
         "E3 ( Unable to change the filter ) - INumberVectorProperty is null"},
        {"Get_Device_Name", [&] { wheel.Get_Device_Name(); }, "E4 ( Unable to get device name ) - Not connected"},
        {"Rename_Filter", [&] { wheel.Rename_Filter("Red", 0); },
         "E4 ( Unable to rename filter ) - ITextVectorProperty or INumberVectorProperty is null"},
        {"Get_Slot_Count", [&] { wheel.Get_Slot_Count(); },
         "E5 ( Unable to get filter slot count ) - INumberVectorProperty is null"},
        {"Rename_All_Filters", [&] { wheel.Rename_All_Filters({"Red"}); },
         "E5 ( Unable to set filter names ) - ITextVectorProperty or INumberVectorProperty is null"},
    };
    for (const Case& c : cases) EXPECT_EQ(Failure_Of(c.call), c.text) << c.operation;
    EXPECT_TRUE(names.empty());
}

}  // namespace
