// The AVI frame rate dialog as the user works it: the row a stored rate
// opens on (any unknown rate shows as 60 fps), what OK stores, and that
// Cancel and the close box store nothing.

#include "ui/options/avi_frame_rate_dialog.h"

#include <vector>

#include "ui/options/options_test_support.h"

namespace kvx_test {
namespace {

using D = UI__Options_AVI;
using Step = dialog_test::Modal_Answerer::Step;

wxChoice* Rate(wxDialog* d) { return dynamic_cast<wxChoice*>(d->FindWindow(D::Id_Rate)); }

TEST(Avi_Rate_Rows, EveryOfferedRateHasItsRowAndOthersShowAsSixty) {
    const int rates[] = {5, 10, 15, 20, 25, 30, 60};
    for (int row = 0; row < 7; ++row) {
        EXPECT_EQ(D::Rate_Row(rates[row]), row);
        EXPECT_EQ(D::Row_Rate(row), rates[row]);
    }
    for (int odd : {0, -5, 12, 24, 1000}) EXPECT_EQ(D::Rate_Row(odd), 6) << odd;
    EXPECT_EQ(D::Row_Rate(-1), 60);
}

class Avi_Dialog : public Option_Dialog_Test {};

TEST_F(Avi_Dialog, OpensOnTheStoredRateAndOnlyOkStores) {
    struct Case {
        const char* what;
        int32_t stored;
        int choose;  // row chosen, -1 none
        char exit;   // 'O' OK, 'C' Cancel, 'X' close box
        int opening_row;
        int32_t final_rate;
    };
    const Case cases[] = {
        {"a rate from an edited file opens on 60 fps; OK stores 60", 12, -1, 'O', 6, 60},
        {"stored 25 fps", 25, -1, 'C', 4, 25},
        {"10 fps and OK", 30, 1, 'O', 5, 10},
        {"5 fps and Cancel", 30, 0, 'C', 5, 30},
        {"15 fps and the close box", 30, 2, 'X', 5, 30},
        {"60 fps and OK", 5, 6, 'O', 0, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Capture_Settings settings;
        settings.avi_frame_rate = c.stored;
        int opening = -2;
        unsigned items = 0;
        std::vector<Step> steps = {[&](wxDialog* d) {
            opening = Rate(d)->GetSelection();
            items = Rate(d)->GetCount();
        }};
        if (c.choose >= 0) steps.push_back([&](wxDialog* d) { Choose(Rate(d), c.choose); });
        steps.push_back([&](wxDialog* d) {
            if (c.exit == 'O') Press(d, D::Id_Ok);
            if (c.exit == 'C') Press(d, D::Id_Cancel);
            if (c.exit == 'X') d->Close();
        });
        Run_Self_Closing(new D("AVI Options", &settings), steps);
        EXPECT_EQ(items, 7u);
        EXPECT_EQ(opening, c.opening_row);
        EXPECT_EQ(settings.avi_frame_rate, c.final_rate);
        EXPECT_EQ(Stored_And_Read_Back(settings).avi_frame_rate, c.final_rate);
        EXPECT_TRUE(boxes_.Shown().size() == 1u && !boxes_.Shown()[0].message_box);
        boxes_.Clear();
    }
}

}  // namespace
}  // namespace kvx_test
