// The custom resolution dialog as the user works it: the fields it opens
// with, what Validate shows and writes back, what OK refuses and what it
// hands back, and that Cancel and the close box leave the caller's values.

#include "ui/options/custom_resolution_dialog.h"

#include <string>
#include <vector>
#include <wx/listbox.h>
#include <wx/weakref.h>

#include "capture/cam_processor.h"
#include "support/gui_support.h"
#include "ui/options/options_test_support.h"

namespace kvx_test {
namespace {

using D = UI__CustomResolution;
using dialog_test::Modal_Answerer;

// A camera that only answers the size questions.
class Sized_Camera : public Korvinex::Stub_Processor {
public:
    // Stores the sensor maximum and the current frame size straight into the inherited members, so
    // no hardware or driver call is involved. The mode arrives as an int because the case tables
    // hold ints.
    Sized_Camera(int mode, bool usb3, uint16_t max_width, uint16_t max_height, uint16_t width,
                 uint16_t height)
        : usb3_(usb3) {
        Set_Camera_Mode(static_cast<uint16_t>(mode));
        max_width_ = max_width;
        max_height_ = max_height;
        frame_width_ = width;
        frame_height_ = height;
    }
    bool Is_Usb3_Camera() const override { return usb3_; }

private:
    bool usb3_;
};

wxTextCtrl* Width(wxDialog* d) { return Named<wxTextCtrl>(d, D::Width_Name); }
wxTextCtrl* Height(wxDialog* d) { return Named<wxTextCtrl>(d, D::Height_Name); }

// A dialog without a list box gives an empty vector, which the callers' size check then reports as
// a failed test rather than a crash.
std::vector<std::string> Status(wxDialog* d) {
    std::vector<std::string> lines;
    auto* list = Find_Child<wxListBox>(d);
    if (list == nullptr) return lines;
    for (unsigned i = 0; i < list->GetCount(); ++i) lines.push_back(list->GetString(i).ToStdString());
    return lines;
}

// What the user saw and what came back.
struct Outcome {
    std::string opening_width, opening_height;
    std::vector<std::string> opening_status;
    std::vector<std::string> status;  // after the last Validate
    std::string width, height;        // the fields after the last Validate
    // 7 x 7 is a marker no case expects from OK, so finding it afterwards proves the dialog did
    // not write to the caller's variables.
    uint16_t out_width = 7, out_height = 7;
    bool cancelled = false;
    bool destroyed = false;
};

// Runs the dialog with the steps: 'V' Validate, 'O' OK, 'C' Cancel, 'X' the
// close box, 'E' an edit of one digit; the fields are typed first.
Outcome Run_Dialog(Korvinex::Cam_Processor& camera, const char* width, const char* height,
            const std::string& steps) {
    // The dialog holds pointers into this object and the steps capture it by reference, so it has
    // to outlive ShowModal.
    Outcome out;
    out.cancelled = false;
    auto* dialog = new D("Custom Resolution", &camera, &out.out_width, &out.out_height, &out.cancelled);
    wxWeakRef<D> ref(dialog);
    std::vector<Modal_Answerer::Step> script;
    // The opening state is read before anything is typed. A null width or height leaves that field
    // as the dialog filled it, while an empty string is still typed and stands for a user who
    // emptied the field.
    script.push_back([&](wxDialog* d) {
        out.opening_width = Width(d)->GetValue().ToStdString();
        out.opening_height = Height(d)->GetValue().ToStdString();
        out.opening_status = Status(d);
        if (width != nullptr) Type(Width(d), width);
        if (height != nullptr) Type(Height(d), height);
    });
    // Each letter adds one step, run in order after the opening one. "VEOC" validates, edits the
    // width, has OK refused and leaves by Cancel, which makes five steps in all.
    for (char step : steps) {
        switch (step) {
            case 'V':
                script.push_back([&](wxDialog* d) {
                    Press(d, D::Id_Validate);
                    // A later Validate overwrites what an earlier one left, so "VVO" reports the
                    // second: 1001 x 751 is corrected to 1000 x 750 first and then found valid.
                    out.status = Status(d);
                    out.width = Width(d)->GetValue().ToStdString();
                    out.height = Height(d)->GetValue().ToStdString();
                });
                break;
            case 'E':
                // Turns a width of 1000 into 10000. The status is not read again here, so the
                // outcome still holds the lines from the Validate before the edit.
                script.push_back([](wxDialog* d) { Width(d)->AppendText("0"); });
                break;
            case 'O':
                script.push_back([](wxDialog* d) { Press(d, D::Id_Ok); });
                break;
            case 'C':
                script.push_back([](wxDialog* d) { Press(d, D::Id_Cancel); });
                break;
            case 'X':
                script.push_back([](wxDialog* d) { d->Close(); });
                break;
        }
    }
    // Has to exist before ShowModal, which blocks until one of the scripted steps closes the
    // dialog.
    Modal_Answerer answer(script);
    dialog->ShowModal();
    // A dialog that closes early leaves steps unrun. This is how "OC" shows that a refused OK kept
    // the dialog open for Cancel.
    EXPECT_EQ(answer.Steps_Run(), script.size());
    // Every closing path destroys the dialog; the opener never deletes it.
    out.destroyed = Pump_Until([&] { return !ref; });
    // Reached with a live dialog only when the wait failed; it is destroyed here so that it does
    // not linger into the next case.
    if (ref) ref->Destroy();
    return out;
}

struct Dialog_Case {
    const char* what;
    int mode;
    bool usb3;
    uint16_t max_width, max_height;
    const char* width;
    const char* height;
    const char* steps;
    // Null when the steps contain no Validate, and the status check is then skipped.
    const char* status;   // second status line after Validate
    const char* refusal;  // the warning shown, or nullptr
    bool cancelled;
    uint16_t out_width, out_height;  // 7 x 7: untouched
};

TEST_F(Option_Dialog_Test, ValidateFitsTheSizeAndOkHandsItBack) {
    const char* corrected = D::Text_Corrected;
    const char* valid = D::Text_Valid;
    // The general rule lowers the width to a multiple of 8 and the height to an even number, so
    // 1001 x 751 becomes 1000 x 750. ZWO on USB 2 also needs a pixel count divisible by 1024: 800
    // x 600 is 480000, which is not, while 768 x 568 is 436224, or 426 times 1024.
    const Dialog_Case cases[] = {
        {"clamped to the maximum", 0, false, 1920, 1080, "4000", "3000", "VO", corrected, nullptr, false, 1920, 1080},
        {"aligned", 0, false, 1920, 1080, "1001", "751", "VO", corrected, nullptr, false, 1000, 750},
        {"valid as typed", 0, false, 1920, 1080, "1000", "750", "VO", valid, nullptr, false, 1000, 750},
        {"ToupTek even sides", 9, false, 1920, 1080, "1001", "751", "VO", valid, nullptr, false, 1002, 752},
        {"ZWO on USB 2", 1, false, 1936, 1096, "800", "600", "VO", corrected, nullptr, false, 768, 568},
        {"ZWO on USB 3", 1, true, 1936, 1096, "1001", "751", "VO", corrected, nullptr, false, 1000, 750},
        {"digits beyond an int", 0, false, 1920, 1080, "99999999999999", "1080", "VO", corrected, nullptr, false, 1920, 1080},
        {"empty fields validate but OK refuses zero", 0, false, 1920, 1080, "", "", "VOC", valid, D::Text_Zero, true, 7, 7},
        {"OK before Validate", 0, false, 1920, 1080, "1000", "750", "OC", nullptr, D::Text_Not_Validated, true, 7, 7},
        {"an edit after Validate", 0, false, 1920, 1080, "1000", "750", "VEOC", valid, D::Text_Not_Validated, true, 7, 7},
        {"a second Validate finds the fitted size valid", 0, false, 1920, 1080, "1001", "751", "VVO", valid, nullptr, false, 1000, 750},
        {"Cancel after Validate", 0, false, 1920, 1080, "1000", "750", "VC", valid, nullptr, true, 7, 7},
        {"the close box is Cancel", 0, false, 1920, 1080, "1000", "750", "VX", valid, nullptr, true, 7, 7},
    };
    for (const Dialog_Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Boxes recorded for the previous case would otherwise satisfy or break this case's
        // warning checks.
        boxes_.Clear();
        Sized_Camera camera(c.mode, c.usb3, c.max_width, c.max_height, 640, 480);
        const Outcome out = Run_Dialog(camera, c.width, c.height, c.steps);
        EXPECT_TRUE(out.destroyed);
        if (c.status != nullptr) {
            // Stops the test here, since the lines below index both entries.
            ASSERT_EQ(out.status.size(), 2u);
            EXPECT_EQ(out.status[0], "Max Resolution: " + std::to_string(c.max_width) + " x " +
                                         std::to_string(c.max_height));
            EXPECT_EQ(out.status[1], c.status);
        }
        if (c.refusal != nullptr) {
            const Shown_Dialog* box = boxes_.Find("Warning");
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text, c.refusal);
        } else {
            // Without an expected refusal, any message box at all is a failure, whatever its
            // title.
            EXPECT_EQ(boxes_.Message_Boxes(), 0);
        }
        EXPECT_EQ(out.cancelled, c.cancelled);
        EXPECT_EQ(out.out_width, c.out_width);
        EXPECT_EQ(out.out_height, c.out_height);
        // Cancelled cases are left out because their outputs stay 7 x 7 while the fields may hold
        // a validated size.
        if (!c.cancelled) {
            // Validate wrote the fitted pair back into the fields.
            EXPECT_EQ(out.width, std::to_string(c.out_width));
            EXPECT_EQ(out.height, std::to_string(c.out_height));
        }
    }
}

TEST_F(Option_Dialog_Test, OpensWithTheCurrentSizeAndDescribesTheMaximum) {
    struct Opening {
        const char* what;
        int mode;
        bool usb3;
        uint16_t width, height;
        const char* field_width;
        const char* field_height;
        const char* status;
    };
    // The sensor is 1936 x 1096 throughout. That is 2121856 pixels, not a multiple of 1024, so the
    // ZWO USB 2 case opens with the corrected text before the user has touched anything.
    const Opening cases[] = {
        {"the size the camera is set to", 0, false, 800, 600, "800", "600", D::Text_Valid},
        {"a camera not yet sized opens with the maximum", 0, false, 0, 0, "1936", "1096", D::Text_Valid},
        {"a ZWO USB 2 maximum is already corrected", 1, false, 800, 600, "800", "600", D::Text_Corrected},
    };
    for (const Opening& c : cases) {
        SCOPED_TRACE(c.what);
        Sized_Camera camera(c.mode, c.usb3, 1936, 1096, c.width, c.height);
        // Nothing is typed and Validate is never pressed, so the status lines come from opening
        // the dialog alone.
        const Outcome out = Run_Dialog(camera, nullptr, nullptr, "C");
        EXPECT_EQ(out.opening_width, c.field_width);
        EXPECT_EQ(out.opening_height, c.field_height);
        ASSERT_EQ(out.opening_status.size(), 2u);
        EXPECT_EQ(out.opening_status[0], "Max Resolution: 1936 x 1096");
        EXPECT_EQ(out.opening_status[1], c.status);
        EXPECT_TRUE(out.cancelled);
    }
}

}  // namespace
}  // namespace kvx_test
