#include "core/yq_widgets.h"

#include <gtest/gtest.h>

#include <vector>
#include <wx/uiaction.h>
#include <wx/tooltip.h>
#include <wx/valtext.h>

#include "core/widget_test_support.h"
#include "support/process.h"

namespace {

using namespace std::chrono_literals;
using widget_test::Frame_Scope;

class Widgets_Test : public ::testing::Test {
protected:
    widget_test::Input_Lock input;
    widget_test::Assert_Guard asserts;
    Frame_Scope window;
};

// ---------------------------------------------------------------------------
// yqSlider64

struct Range_Case {
    int divisor;
    int64_t minimum;
    int64_t maximum;
    int64_t value;
    int slider_min, slider_max, slider_value;
    int reported_divisor;
    int64_t value64, min64, max64;
};

TEST_F(Widgets_Test, Slider64ScalesUnlessTheRangeFitsTheDivisor) {
    const std::vector<Range_Case> cases = {
        // A maximum equal to the divisor is passed unscaled.
        {1000, 0, 1000, 250, 0, 1000, 250, 1, 250, 0, 1000},
        // One more and every value is divided, truncating.
        {1000, 0, 1001, 1999, 0, 1, 1, 1000, 1000, 0, 1000},
        // Exposure times in microseconds up to an hour, in milliseconds.
        {1000, 32, 3600000000LL, 1500000, 0, 3600000, 1500, 1000, 1500000, 0, 3600000000LL},
        // Divisor 1: the slider holds the values themselves.
        {1, -50, 50, -7, -50, 50, -7, 1, -7, -50, 50},
        // A divisor below 1 scales by 1 instead of dividing by zero.
        {0, 0, 40, 12, 0, 40, 12, 1, 12, 0, 40},
    };
    for (const Range_Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "divisor " << c.divisor << " range " << c.minimum
                                        << ".." << c.maximum);
        auto* slider = new yqSlider64(window.panel, wxID_ANY, 0, 0, 10);
        slider->Set_Divisor(c.divisor);
        slider->Set_Range64(c.minimum, c.maximum);
        slider->Set_Value64(c.value);
        EXPECT_EQ(slider->GetMin(), c.slider_min);
        EXPECT_EQ(slider->GetMax(), c.slider_max);
        EXPECT_EQ(slider->GetValue(), c.slider_value);
        EXPECT_EQ(slider->Get_Divisor(), c.reported_divisor);
        EXPECT_EQ(slider->Get_Value64(), c.value64);
        EXPECT_EQ(slider->Get_Min64(), c.min64);
        EXPECT_EQ(slider->Get_Max64(), c.max64);
        slider->Destroy();
    }
}

TEST_F(Widgets_Test, Slider64EndsKeepTheScaleOfTheLastRange) {
    auto* slider = new yqSlider64(window.panel, wxID_ANY, 0, 0, 10);
    // Before any range is set values are divided by the divisor.
    slider->Set_Divisor(100);
    slider->Set_Max64(5000);
    EXPECT_EQ(slider->GetMax(), 50);
    EXPECT_EQ(slider->GetMin(), 0) << "the other end stays";

    slider->Set_Range64(0, 100);  // fits: direct
    slider->Set_Max64(5000);      // still direct, even though it no longer fits
    EXPECT_EQ(slider->GetMax(), 5000);
    slider->Set_Min64(20);
    EXPECT_EQ(slider->GetMin(), 20);
    EXPECT_EQ(slider->GetMax(), 5000);

    slider->Set_Range64(0, 100000);  // scaled
    slider->Set_Min64(300);
    EXPECT_EQ(slider->GetMin(), 3);
    EXPECT_EQ(slider->GetMax(), 1000);
    EXPECT_EQ(slider->Get_Min64(), 300);
}

// ---------------------------------------------------------------------------
// yqSlider

// Records the scroll events that reach the frame from its sliders.
struct Scroll_Log {
    explicit Scroll_Log(wxWindow* frame) {
        auto record = [this](wxScrollEvent& e) {
            got.push_back({e.GetEventType(), e.GetId(), e.GetEventObject()});
        };
        frame->Bind(wxEVT_SCROLL_THUMBRELEASE, record);
        frame->Bind(wxEVT_SCROLL_CHANGED, record);
        frame->Bind(wxEVT_SCROLL_THUMBTRACK, record);
        frame->Bind(wxEVT_SCROLL_LINEUP, record);
        frame->Bind(wxEVT_SCROLL_LINEDOWN, record);
        frame->Bind(wxEVT_SCROLL_PAGEUP, record);
        frame->Bind(wxEVT_SCROLL_PAGEDOWN, record);
    }
    struct Entry {
        wxEventType type;
        int id;
        wxObject* object;
    };
    std::vector<Entry> got;
};

TEST_F(Widgets_Test, RightClickResetsSliderAndTellsTheOwnerOnce) {
    Scroll_Log log(window.frame);
    auto* release_slider = new yqSlider(window.panel, 15001, 8, 0, 10, true);
    auto* change_slider = new yqSlider(window.panel, 15002, 9, 0, 10, false);
    release_slider->Set_Default_Value(3);
    change_slider->Set_Default_Value(4);
    window.sizer->Add(release_slider, 0, wxEXPAND | wxALL, 10);
    window.sizer->Add(change_slider, 0, wxEXPAND | wxALL, 10);
    window.Show_Laid_Out();

    struct Case {
        yqSlider* slider;
        int id;
        int default_value;
        wxEventType type;
    };
    for (const Case& c : {Case{release_slider, 15001, 3, wxEVT_SCROLL_THUMBRELEASE},
                          Case{change_slider, 15002, 4, wxEVT_SCROLL_CHANGED}}) {
        SCOPED_TRACE(c.id);
        log.got.clear();
        ASSERT_TRUE(widget_test::Point_At(c.slider)) << "the window never came up under the pointer";
        wxUIActionSimulator().MouseClick(wxMOUSE_BTN_RIGHT);
        ASSERT_TRUE(kvx_test::Pump_Until([&] { return !log.got.empty(); }));
        kvx_test::Pump_For(100ms);
        EXPECT_EQ(c.slider->GetValue(), c.default_value);
        ASSERT_EQ(log.got.size(), 1u) << "one event, nothing from the native slider";
        EXPECT_EQ(log.got[0].type, c.type);
        EXPECT_EQ(log.got[0].id, c.id);
        EXPECT_EQ(log.got[0].object, c.slider);
    }
}

TEST_F(Widgets_Test, MouseWheelMovesNeitherSlider) {
    Scroll_Log log(window.frame);
    auto* slider = new yqSlider(window.panel, 15003, 5, 0, 10, true);
    auto* slider64 = new yqSlider64(window.panel, 15004, 5, 0, 10);
    auto* plain = new wxSlider(window.panel, 15005, 5, 0, 10);
    for (wxWindow* w : {static_cast<wxWindow*>(slider), static_cast<wxWindow*>(slider64),
                        static_cast<wxWindow*>(plain)}) {
        window.sizer->Add(w, 0, wxEXPAND | wxALL, 10);
    }
    window.Show_Laid_Out();

    // Three wheel turns in one direction, then three in the other.
    auto wheel = [](wxWindow* w, const char* button) {
        ASSERT_TRUE(widget_test::Point_At(w)) << "the window never came up under the pointer";
        const auto r = kvx_test::Run_Process(
            {"xdotool", "click", "--repeat", "3", "--delay", "20", button});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        kvx_test::Pump_For(std::chrono::milliseconds(100));
    };
    // A plain slider moves under the same wheel turns: the turns do arrive.
    wheel(plain, "5");
    ASSERT_NE(plain->GetValue(), 5) << "the wheel turns never reached the slider";

    wheel(slider, "4");
    wheel(slider, "5");
    wheel(slider64, "4");
    wheel(slider64, "5");
    EXPECT_EQ(slider->GetValue(), 5);
    EXPECT_EQ(slider64->GetValue(), 5);
    for (const auto& e : log.got) {
        EXPECT_NE(e.id, 15003);
        EXPECT_NE(e.id, 15004);
    }
}

// ---------------------------------------------------------------------------
// yqTextCtrl

class Value_Field_Test : public Widgets_Test {
protected:
    void SetUp() override {
        field = new yqTextCtrl(window.panel, 16001, wxTextValidator(wxFILTER_DIGITS));
        other = new wxTextCtrl(window.panel, wxID_ANY);
        window.sizer->Add(field, 0, wxEXPAND | wxALL, 10);
        window.sizer->Add(other, 0, wxEXPAND | wxALL, 10);
        window.frame->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& e) {
            if (e.GetId() == 16001) entered.push_back(e.GetString());
        });
        window.Show_Laid_Out();
        field->Set_Committed_Value("100");
    }

    void Click(wxWindow* w) {
        ASSERT_TRUE(widget_test::Point_At(w)) << "the window never came up under the pointer";
        wxUIActionSimulator().MouseClick();
        kvx_test::Pump_Until([&] { return w->HasFocus(); }, std::chrono::milliseconds(3000));
        kvx_test::Pump_For(std::chrono::milliseconds(30));
    }
    void Type(const char* text) {
        wxUIActionSimulator().Text(text);
        kvx_test::Pump_For(std::chrono::milliseconds(50));
    }
    // Moves the focus to the other field, as a Tab or a click elsewhere does.
    void Leave() {
        other->SetFocus();
        kvx_test::Pump_Until([&] { return !field->HasFocus(); }, std::chrono::milliseconds(3000));
        kvx_test::Pump_For(std::chrono::milliseconds(30));
    }

    yqTextCtrl* field = nullptr;
    wxTextCtrl* other = nullptr;
    std::vector<wxString> entered;
};

TEST_F(Value_Field_Test, ShowsCommittedValueWithItsTip) {
    EXPECT_EQ(field->GetValue(), "100");
    ASSERT_NE(field->GetToolTip(), nullptr);
    EXPECT_EQ(field->GetToolTip()->GetTip(), "Type value and press enter");
    EXPECT_TRUE(field->HasFlag(wxTE_PROCESS_ENTER));
}

TEST_F(Value_Field_Test, ClickSelectsTheWholeValue) {
    // The press selects everything before the native click goes on, so typing
    // at once replaces the value.
    Click(field);
    Type("250");
    EXPECT_EQ(field->GetValue(), "250");
}

TEST_F(Value_Field_Test, UnconfirmedValueIsTakenBackWhenLeft) {
    Click(field);
    field->SetValue("250");  // the user's edit
    EXPECT_EQ(field->GetValue(), "250");
    Leave();
    EXPECT_EQ(field->GetValue(), "100");
    EXPECT_TRUE(entered.empty());
}

TEST_F(Value_Field_Test, FieldReachedWithoutAClickIsAlsoTakenBack) {
    ASSERT_TRUE(widget_test::Point_At(window.panel)) << "the frame is covered";
    field->SetFocus();
    kvx_test::Pump_Until([&] { return field->HasFocus(); }, std::chrono::milliseconds(3000));
    field->SetValue("250");
    Leave();
    EXPECT_EQ(field->GetValue(), "100");
}

TEST_F(Value_Field_Test, EditStartedFromAnUncommittedTextIsKept) {
    // The field already showed an unconfirmed 150 when it was clicked.
    field->SetValue("150");
    Click(field);
    field->SetValue("1500");
    Leave();
    EXPECT_EQ(field->GetValue(), "1500");
}

TEST_F(Value_Field_Test, EnterConfirmsAndTheValidatorFiltersKeys) {
    Click(field);
    Type("2x5o0");
    EXPECT_EQ(field->GetValue(), "250") << "the validator refuses letters";
    wxUIActionSimulator().Char(WXK_RETURN);
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return !entered.empty(); }));
    EXPECT_EQ(entered[0], "250");
    // The owner applies it; leaving then keeps the new value.
    field->Set_Committed_Value("250");
    Leave();
    EXPECT_EQ(field->GetValue(), "250");
}

// ---------------------------------------------------------------------------
// yqComboBox

TEST_F(Widgets_Test, ComboBoxRefusesCursorKeysAndLogsEachPress) {
    auto* combo = new yqComboBox(window.panel, 17001);
    combo->Append(std::vector<wxString>{"Camera A", "Camera B", "Camera C"});
    combo->SetSelection(1);
    window.sizer->Add(combo, 0, wxEXPAND | wxALL, 10);
    window.Show_Laid_Out();
    EXPECT_TRUE(combo->HasFlag(wxCB_READONLY));
    ASSERT_TRUE(widget_test::Point_At(combo)) << "the window never came up under the pointer";
    combo->SetFocus();
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return combo->HasFocus(); }));

    widget_test::Log_Capture log;
    for (int key : {WXK_DOWN, WXK_UP, WXK_DOWN}) {
        wxUIActionSimulator().Char(key);
        kvx_test::Pump_For(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(combo->GetSelection(), 1);
    EXPECT_EQ(log.Lines(), std::vector<std::string>(
                               3, "[CAMERA_SELECT] Cursor keys not supported for this operation"));

    // Other keys still reach the control.
    int other_keys = 0;
    combo->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent& e) {
        if (e.GetKeyCode() == 'A') ++other_keys;
        e.Skip();
    });
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = 'A';
    key.SetEventObject(combo);
    combo->GetEventHandler()->ProcessEvent(key);
    EXPECT_EQ(other_keys, 1);
    EXPECT_EQ(log.Lines().size(), 3u);
}

// ---------------------------------------------------------------------------
// yqStaticText

TEST_F(Widgets_Test, FixedLabelKeepsRoomForItsTextInItsOwnFont) {
    auto* label = new yqStaticText(window.panel, wxID_ANY, "Exposure (ms):", 1);
    auto* free_label = new yqStaticText(window.panel, wxID_ANY, "Exposure (ms):", 0);
    window.sizer->Add(label);
    window.sizer->Add(free_label);
    wxFont big = window.panel->GetFont();
    big.SetPointSize(24);

    label->Set_Label_Font(big);
    const wxSize measured = label->GetTextExtent("Exposure (ms):");  // the control now has the font
    EXPECT_EQ(label->GetFont().GetPointSize(), 24);
    EXPECT_EQ(label->GetMinSize(), measured);
    int w = 0, h = 0;
    label->Get_Text_Size(&w, &h);
    EXPECT_EQ(wxSize(w, h), measured);
    EXPECT_GT(measured.y, free_label->GetBestSize().y) << "measured in the big font";

    label->Set_Label("Gain:");
    EXPECT_EQ(label->GetLabel(), "Gain:");
    label->Get_Text_Size(&w, &h);
    EXPECT_EQ(wxSize(w, h), label->GetTextExtent("Gain:"));
    EXPECT_EQ(label->GetMinSize(), label->GetTextExtent("Gain:"));

    // A free label reports the window's size, whatever its text.
    free_label->SetSize(wxSize(200, 50));
    free_label->Get_Text_Size(&w, &h);
    EXPECT_EQ(wxSize(w, h), wxSize(200, 50));

    // Fit_To_Text makes it follow its text from then on.
    free_label->Set_Label_Font(big);
    free_label->Fit_To_Text();
    free_label->Get_Text_Size(&w, &h);
    EXPECT_EQ(wxSize(w, h), free_label->GetTextExtent("Exposure (ms):"));
    free_label->Set_Label("Gamma:");
    EXPECT_EQ(free_label->GetMinSize(), free_label->GetTextExtent("Gamma:"));
}

}  // namespace
