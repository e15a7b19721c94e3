#include "core/control_sizes.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>
#include <wx/button.h>
#include <wx/stattext.h>

#include "core/widget_test_support.h"

namespace {

using widget_test::Frame_Scope;

class Control_Sizes_Test : public ::testing::Test {
protected:
    void SetUp() override {
        window.panel->Bind(Kvx_EVT_STYLE_CHANGED, [this](wxCommandEvent& event) {
            reported.push_back(event.GetEventObject());
        });
    }
    bool Reported(const wxObject* control) const {
        for (const wxObject* object : reported)
            if (object == control) return true;
        return false;
    }

    widget_test::Assert_Guard asserts;
    // Before the window: its closing pumps events, and a report that comes
    // then still finds the list.
    std::vector<wxObject*> reported;  // the controls whose reports reached the panel
    Frame_Scope window;
};

struct Style_Change {
    const char* name;
    std::function<void(wxWindow*)> change;
};

// Each change the toolkit takes up in the control's style reaches the
// control's parent, for the window to measure the control again.
TEST_F(Control_Sizes_Test, StyleChangesOfAWatchedControlReachItsParent) {
    const std::vector<Style_Change> changes = {
        {"a larger font", [](wxWindow* c) { c->SetFont(c->GetFont().Scaled(1.5f)); }},
        {"made insensitive", [](wxWindow* c) { c->Disable(); }},
        {"the styles taken up at once", [](wxWindow* c) { Update_Control_Sizes(c); }},
    };
    for (const Style_Change& c : changes) {
        SCOPED_TRACE(c.name);
        auto* button = new wxButton(window.panel, wxID_ANY, "West (pointing east)");
        window.sizer->Add(button);
        window.Show_Laid_Out();
        Report_Style_Changes(button);
        reported.clear();
        c.change(button);
        EXPECT_TRUE(kvx_test::Pump_Until([&] { return Reported(button); }));
        button->Destroy();
        kvx_test::Pump_Events();
    }
}

// A control that is not watched reports nothing; one destroyed with a
// change pending reports nothing either, and nothing reaches it after.
TEST_F(Control_Sizes_Test, OnlyWatchedLiveControlsReport) {
    auto* watched = new wxButton(window.panel, wxID_ANY, "East (pointing west)");
    auto* plain = new wxStaticText(window.panel, wxID_ANY, "Name:");
    window.sizer->Add(watched);
    window.sizer->Add(plain);
    window.Show_Laid_Out();
    Report_Style_Changes(watched);
    reported.clear();
    plain->SetFont(plain->GetFont().Scaled(1.5f));
    watched->SetFont(watched->GetFont().Scaled(1.5f));
    Update_Control_Sizes(window.panel);
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return Reported(watched); }));
    EXPECT_FALSE(Reported(plain));

    // Changed, then destroyed before the toolkit takes up the change.
    watched->SetFont(watched->GetFont().Scaled(1.5f));
    watched->Destroy();
    reported.clear();
    // A control made and watched afterwards marks when the queue has run.
    auto* later = new wxButton(window.panel, wxID_ANY, "Later");
    window.sizer->Add(later);
    Report_Style_Changes(later);
    Update_Control_Sizes(later);
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return Reported(later); }));
    for (const wxObject* object : reported) EXPECT_EQ(object, later);
}

}  // namespace
