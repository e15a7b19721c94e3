// The plate-solving dialog and the reference image dialog as a user first
// opens them, at the default font size and at "Largest": every control and
// its text inside the client area, the client area the size the content
// needs (or, where the screen is too small for it, the work area, the
// content giving way), the window and its buttons inside the screen's work
// area whatever frame a window manager adds, and no warning of the toolkit's
// from the window's opening to its destruction. Each case is the first
// window of its process (ctest runs each alone), as the toolkit knows no
// frame size yet at a user's first opening.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/fake_processor.h"
#include "core/paths.h"
#include "output/tiff_processor.h"
#include "solver/astrometrics_dialog.h"
#include "solver/reference_image_dialog.h"
#include "solver/solver_test_support.h"
#include "support/framed_windows.h"
#include "support/layout_checks.h"

namespace kvx_test {
namespace {

class Solver_Dialogs_Fit : public ::testing::TestWithParam<Window_Font_Case> {
protected:
    void TearDown() override { Font_Size_Addition = 0; }

    wxDialog* Make(const std::string& name) {
        if (name == "Astrometry") return new UI__Astrometrics(nullptr, &camera_, &main_, &target_, &site_, &adv_);
        if (name == "ReferenceImage") {
            // A small colour image, as a user's saved frame.
            const std::vector<uint16_t> rgb(4 * 2 * 3, 1000);
            Korvinex::TIFF_Processor writer;
            writer.Save_Image_16(rgb.data(), 4, 2, 3, 16, files_.File("frame.tiff"));
            return new UI_Astrometrics_Image(files_.File("frame.tiff"), files_.File("solve.tiff"), &result_, nullptr);
        }
        return nullptr;
    }

    Box_Answers answers_;
    Solver_Home home_{KVX_FAKE_ASTAP};
    Temp_Folder files_{"kvx_solver_fit"};
    Fake_Processor camera_{4144, 2822};
    wxEvtHandler main_;  // asked for nothing while the dialog only opens
    Sky_Target target_;
    Site_Location site_;
    Adv_Config adv_;
    Reference_Image_Result result_;
};

TEST_P(Solver_Dialogs_Fit, ContentFitsTheClientArea) {
    Expect_Dialog_Fits(GetParam().font_size, [this] { return Make(GetParam().name); });
}

INSTANTIATE_TEST_SUITE_P(Font_Sizes, Solver_Dialogs_Fit,
                         ::testing::ValuesIn(Window_Font_Cases({"Astrometry", "ReferenceImage"})),
                         Window_Font_Case_Name);

}  // namespace
}  // namespace kvx_test
