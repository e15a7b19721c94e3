// The camera profile buttons: digital and INDI cameras are refused with the
// reason; the other cameras reach the profiles.
#include <gtest/gtest.h>

#include "capture/cam_processor.h"
#include "ui/main/main_ids.h"
#include "ui/main/main_window_test_support.h"

namespace kvx_test {
namespace {

// Sends profile button clicks to a main window under different camera modes and checks whether the
// "Not Supported" box comes up with the right text. One table drives it: each row sets camera_mode
// by hand, sends the click to the window's own handlers and then looks through the boxes recorded
// for that row. No camera is connected, so the mode number alone decides the outcome.
class Main_Profiles_Test : public Main_Window_Test {};

TEST_F(Main_Profiles_Test, ProfilesAreRefusedForDigitalAndIndiCameras) {
    Write_Settings("");
    Test_Window* w = Open();
    struct Case {
        int camera_mode;
        int button;
        const char* refusal;  // null: not refused
    };
    const Case cases[] = {
        {Korvinex::Camera_Mode_Indi, Main_Id::Button_Profile_New, "Profiles are not currently implemented for INDI cameras."},
        {Korvinex::Camera_Mode_Indi, Main_Id::Button_Profile_Save, "Profiles are not currently implemented for INDI cameras."},
        {Korvinex::Camera_Mode_Indi, Main_Id::Button_Profile_Load, "Profiles are not currently implemented for INDI cameras."},
        {Korvinex::Camera_Mode_Dslr, Main_Id::Button_Profile_Load, "Profiles are not currently implemented for DSLR cameras."},
        {Korvinex::Camera_Mode_Indi, Main_Id::Button_Profile_Manage, nullptr},
        {Korvinex::Camera_Mode_Zwo, Main_Id::Button_Profile_Load, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera_mode * 100000 + c.button);
        // A fresh recorder for each row; otherwise Box() would find the refusal of an earlier row
        // and a missing one would go unnoticed.
        Answer({});
        w->camera_mode = static_cast<int16_t>(c.camera_mode);
        wxCommandEvent click(wxEVT_BUTTON, c.button);
        w->ProcessWindowEvent(click);
        const Shown_Message* refused = Box("Not Supported");
        if (c.refusal == nullptr) {
            EXPECT_EQ(refused, nullptr);
            continue;
        }
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->text, c.refusal);
    }
}

}  // namespace
}  // namespace kvx_test
