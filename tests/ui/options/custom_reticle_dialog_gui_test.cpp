// The custom reticle dialog as the user works it: what it opens with, that
// every change reaches the record at once (the preview reads that record
// while the dialog is open), that both ways out keep the changes and destroy
// the dialog, and that the record survives the settings file.

#include "ui/options/custom_reticle_dialog.h"

#include <array>
#include <functional>
#include <string>
#include <vector>
#include <wx/weakref.h>

#include "core/records.h"
#include "support/gui_support.h"
#include "ui/options/options_test_support.h"

namespace kvx_test {
namespace {

using D = UI_Options_Reticle;
using dialog_test::Modal_Answerer;
using Step = std::function<void(wxDialog*, Reticle_Settings&)>;

wxChoice* Choice_Of(wxDialog* d, int id) { return dynamic_cast<wxChoice*>(d->FindWindow(id)); }
wxTextCtrl* Radius(wxDialog* d) { return dynamic_cast<wxTextCtrl*>(d->FindWindow(D::Id_Radius)); }

std::vector<std::string> Items(wxChoice* choice) {
    std::vector<std::string> items;
    for (unsigned i = 0; i < choice->GetCount(); ++i) items.push_back(choice->GetString(i).ToStdString());
    return items;
}

// What the dialog shows.
struct Shown {
    std::vector<std::string> counts;
    int count_selection = -2;
    std::vector<std::string> circles;
    int circle_selection = -2;
    std::string radius;
    int crosshairs = -2;
    int perimeter = -2;
};

Shown Look(wxDialog* d) {
    Shown s;
    s.counts = Items(Choice_Of(d, D::Id_Circle_Count));
    s.count_selection = Choice_Of(d, D::Id_Circle_Count)->GetSelection();
    s.circles = Items(Choice_Of(d, D::Id_Circle));
    s.circle_selection = Choice_Of(d, D::Id_Circle)->GetSelection();
    s.radius = Radius(d)->GetValue().ToStdString();
    s.crosshairs = Choice_Of(d, D::Id_Crosshairs)->GetSelection();
    s.perimeter = Choice_Of(d, D::Id_Perimeter)->GetSelection();
    return s;
}

// Runs the dialog on the record: the steps, then the way out ('O' OK, 'X' the
// close box). Answers whether the dialog destroyed itself.
bool Run_Dialog(Reticle_Settings& record, const std::vector<Step>& steps, char way_out, Shown* opening = nullptr) {
    auto* dialog = new D("Custom Reticle Configuration", &record);
    wxWeakRef<D> ref(dialog);
    std::vector<Modal_Answerer::Step> script;
    script.push_back([&](wxDialog* d) {
        if (opening != nullptr) *opening = Look(d);
    });
    for (const Step& step : steps) script.push_back([&record, step](wxDialog* d) { step(d, record); });
    if (way_out == 'O')
        script.push_back([](wxDialog* d) { Press(d, D::Id_Ok); });
    else
        script.push_back([](wxDialog* d) { d->Close(); });
    Modal_Answerer answer(script);
    const int code = dialog->ShowModal();
    EXPECT_EQ(answer.Steps_Run(), script.size());
    EXPECT_EQ(code, 0);
    const bool destroyed = Pump_Until([&] { return !ref; });
    if (ref) ref->Destroy();
    return destroyed;
}

// A keystroke at the end of the radius field.
void Key(wxDialog* d, const char* text) { Radius(d)->AppendText(text); }

class Custom_Reticle_Dialog : public Option_Dialog_Test {};

TEST_F(Custom_Reticle_Dialog, OpensOnTheRecord) {
    Reticle_Settings record;
    record.circle_count = 4;
    record.crosshairs = 2;
    record.perimeter = 1;
    record.radii[0] = 12;
    Shown s;
    ASSERT_TRUE(Run_Dialog(record, {}, 'O', &s));
    EXPECT_EQ(s.counts, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    EXPECT_EQ(s.count_selection, 3);
    EXPECT_EQ(s.circles, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(s.circle_selection, 0);
    EXPECT_EQ(s.radius, "12");
    EXPECT_EQ(s.crosshairs, 2);
    EXPECT_EQ(s.perimeter, 1);
    // Opening and closing changes nothing.
    EXPECT_EQ(record.radii[0], 12);
    EXPECT_EQ(record.circle_count, 4);
}

// Each case works the dialog and checks the record while it is still open,
// which is what the preview sees; then the way out must keep it all.
struct Edit_Case {
    const char* what;
    std::vector<Step> steps;
    char way_out;
    int32_t count;
    int32_t crosshairs;
    int32_t perimeter;
    std::array<int32_t, 10> radii;
};

TEST_F(Custom_Reticle_Dialog, EveryChangeReachesTheRecordAtOnce) {
    const std::array<int32_t, 10> start = {30, 50, 100, 150, 250, 270, 290, 310, 320, 340};
    auto with = [&](int circle, int32_t radius) {
        auto r = start;
        r[circle] = radius;
        return r;
    };
    const std::vector<Edit_Case> cases = {
        {"three circles",
         {[](wxDialog* d, Reticle_Settings& r) {
             Choose(Choice_Of(d, D::Id_Circle_Count), 2);
             EXPECT_EQ(r.circle_count, 3);
             EXPECT_EQ(Items(Choice_Of(d, D::Id_Circle)), (std::vector<std::string>{"1", "2", "3"}));
             EXPECT_EQ(Choice_Of(d, D::Id_Circle)->GetSelection(), 0);
             EXPECT_EQ(Radius(d)->GetValue(), "30");
         }},
         'O', 3, 1, 0, start},
        {"typing 75 into circle 2, key by key",
         {[](wxDialog* d, Reticle_Settings&) {
              Choose(Choice_Of(d, D::Id_Circle), 1);
              EXPECT_EQ(Radius(d)->GetValue(), "50");
              Radius(d)->Clear();
          },
          [](wxDialog* d, Reticle_Settings& r) {
              Key(d, "7");
              EXPECT_EQ(r.radii[1], 7);
              Key(d, "5");
              EXPECT_EQ(r.radii[1], 75);
          }},
         'X', 5, 1, 0, with(1, 75)},
        {"text with letters keeps its leading number",
         {[](wxDialog* d, Reticle_Settings&) { Type(Radius(d), "12abc"); }}, 'O', 5, 1, 0,
         with(0, 12)},
        {"text without digits stores 0",
         {[](wxDialog* d, Reticle_Settings&) {
             Choose(Choice_Of(d, D::Id_Circle), 4);
             Type(Radius(d), "abc");
         }},
         'O', 5, 1, 0, with(4, 0)},
        {"a negative radius is kept",
         {[](wxDialog* d, Reticle_Settings&) { Type(Radius(d), "-40"); }}, 'X', 5, 1, 0,
         with(0, -40)},
        {"fewer circles keep the radii of the others",
         {[](wxDialog* d, Reticle_Settings& r) {
             Choose(Choice_Of(d, D::Id_Circle), 3);
             Type(Radius(d), "160");
             Choose(Choice_Of(d, D::Id_Circle_Count), 1);
             EXPECT_EQ(r.circle_count, 2);
             Choose(Choice_Of(d, D::Id_Circle_Count), 5);
             EXPECT_EQ(Items(Choice_Of(d, D::Id_Circle)).size(), 6u);
             Choose(Choice_Of(d, D::Id_Circle), 3);
             EXPECT_EQ(Radius(d)->GetValue(), "160");
         }},
         'O', 6, 1, 0, with(3, 160)},
        {"crosshairs and perimeter",
         {[](wxDialog* d, Reticle_Settings& r) {
             Choose(Choice_Of(d, D::Id_Crosshairs), 0);
             EXPECT_EQ(r.crosshairs, 0);
             Choose(Choice_Of(d, D::Id_Crosshairs), 2);
             Choose(Choice_Of(d, D::Id_Perimeter), 1);
             EXPECT_EQ(r.perimeter, 1);
         }},
         'X', 5, 2, 1, start},
    };
    for (const Edit_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reticle_Settings record;
        ASSERT_TRUE(Run_Dialog(record, c.steps, c.way_out));
        EXPECT_EQ(record.circle_count, c.count);
        EXPECT_EQ(record.crosshairs, c.crosshairs);
        EXPECT_EQ(record.perimeter, c.perimeter);
        EXPECT_EQ(record.radii, c.radii);
        EXPECT_EQ(record.circle_limit, 10);
    }
}

// A record read from a hand-edited file: the count comes back into range, a
// crosshair value no item stands for is shown as none and kept, and the
// radius field still edits a circle.
TEST_F(Custom_Reticle_Dialog, RecordOutsideTheChoices) {
    struct Case {
        int32_t count;
        int count_selection;
        size_t circles;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{-3, 0, 1}, Case{42, 9, 10}}) {
        SCOPED_TRACE(c.count);
        Reticle_Settings record;
        record.circle_count = c.count;
        record.crosshairs = 7;
        Shown s;
        ASSERT_TRUE(Run_Dialog(record, {[](wxDialog* d, Reticle_Settings&) { Type(Radius(d), "44"); }},
                               'O', &s));
        EXPECT_EQ(s.count_selection, c.count_selection);
        EXPECT_EQ(s.circles.size(), c.circles);
        EXPECT_EQ(s.circle_selection, 0);
        EXPECT_EQ(s.crosshairs, wxNOT_FOUND);
        EXPECT_EQ(record.circle_count, c.count_selection + 1);
        EXPECT_EQ(record.crosshairs, 7);
        EXPECT_EQ(record.radii[0], 44);
    }
}

TEST_F(Custom_Reticle_Dialog, ChangesSurviveTheSettingsFile) {
    Capture_Settings settings;
    ASSERT_TRUE(Run_Dialog(settings.reticle,
                           {[](wxDialog* d, Reticle_Settings&) {
                                Choose(Choice_Of(d, D::Id_Circle_Count), 7);
                                Choose(Choice_Of(d, D::Id_Circle), 6);
                                Type(Radius(d), "-5");
                                Choose(Choice_Of(d, D::Id_Crosshairs), 2);
                                Choose(Choice_Of(d, D::Id_Perimeter), 1);
                            }},
                           'O'));
    const Capture_Settings read = Stored_And_Read_Back(settings);
    EXPECT_EQ(read.reticle.circle_count, 8);
    EXPECT_EQ(read.reticle.crosshairs, 2);
    EXPECT_EQ(read.reticle.perimeter, 1);
    EXPECT_EQ(read.reticle.radii, settings.reticle.radii);
    EXPECT_EQ(read.reticle.radii[6], -5);
}

// The settings file is written by hand at times: a count outside 1 to 10
// comes back into range as it is read.
TEST_F(Custom_Reticle_Dialog, FileCountOutsideTheRangeIsClamped) {
    for (const auto& c : {std::array<int32_t, 2>{0, 1}, {-7, 1}, {11, 10}, {500, 10}, {3, 3}}) {
        Capture_Settings settings;
        settings.reticle.circle_count = c[0];
        EXPECT_EQ(Stored_And_Read_Back(settings).reticle.circle_count, c[1]) << c[0];
    }
}

}  // namespace
}  // namespace kvx_test
