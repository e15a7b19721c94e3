#include "core/yq_widgets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>
#include <wx/arrstr.h>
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
        ASSERT_TRUE(widget_test::Click_Until(c.slider, wxMOUSE_BTN_RIGHT,
                                             [&] { return !log.got.empty(); }));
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
    for (int attempt = 0; attempt < 3 && plain->GetValue() == 5; ++attempt) wheel(plain, "5");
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

    // The user's press on the field, as the toolkit hands it to the control.
    void Press() {
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(down);
    }
    // The field loses the focus (Tab, a click elsewhere).
    void Leave() {
        wxFocusEvent lost(wxEVT_KILL_FOCUS, field->GetId());
        lost.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(lost);
    }

    // A real click into the field, then typing. Other programs share the
    // display and may take the focus between pointing and clicking, so this
    // tries again; a fault of the field fails every attempt.
    bool Click_And_Type(const char* text, const wxString& expect) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            field->Set_Committed_Value("100");
            if (!widget_test::Point_At(field, true)) continue;
            wxUIActionSimulator().MouseClick();
            if (!kvx_test::Pump_Until([&] { return field->HasFocus(); }, 1500ms)) continue;
            kvx_test::Pump_For(30ms);
            wxUIActionSimulator().Text(text);
            kvx_test::Pump_Until([&] { return field->GetValue() == expect; }, 1000ms);
            if (field->GetValue() == expect) return true;
        }
        return false;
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
    EXPECT_TRUE(field->HasFlag(wxBORDER_THEME));
    EXPECT_EQ(field->GetName(), "text");
}

TEST_F(Value_Field_Test, UnconfirmedValueIsTakenBackWhenLeft) {
    Press();
    field->SetValue("250");  // the user's edit
    Leave();
    EXPECT_EQ(field->GetValue(), "100");
    EXPECT_TRUE(entered.empty());
}

TEST_F(Value_Field_Test, FieldReachedWithoutAClickIsAlsoTakenBack) {
    // Reached with the Tab key: no press, so nothing was noted at a click.
    field->SetValue("250");
    Leave();
    EXPECT_EQ(field->GetValue(), "100");
}

TEST_F(Value_Field_Test, EditStartedFromAnUncommittedTextIsKept) {
    // The field already showed an unconfirmed 150 when it was pressed.
    field->SetValue("150");
    Press();
    field->SetValue("1500");
    Leave();
    EXPECT_EQ(field->GetValue(), "1500");
    // A later value applied by the program becomes the one to return to.
    field->Set_Committed_Value("1500");
    Press();
    field->SetValue("7");
    Leave();
    EXPECT_EQ(field->GetValue(), "1500");
}

TEST_F(Value_Field_Test, ClickSelectsTheWholeValueSoTypingReplacesIt) {
    // The press selects everything and the native click that follows must not
    // undo it, or the typing would land inside the old value.
    EXPECT_TRUE(Click_And_Type("250", "250")) << "shows " << field->GetValue();
}

TEST_F(Value_Field_Test, EnterConfirmsAndTheValidatorFiltersKeys) {
    ASSERT_TRUE(Click_And_Type("2x5o0", "250")) << "the validator refuses letters; shows "
                                                << field->GetValue();
    wxUIActionSimulator().Char(WXK_RETURN);
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return !entered.empty(); }));
    EXPECT_EQ(entered.back(), "250");
    // The owner applies it; leaving then keeps the new value.
    field->Set_Committed_Value("250");
    other->SetFocus();
    kvx_test::Pump_For(50ms);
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
    widget_test::Log_Capture log;
    for (int key : {WXK_DOWN, WXK_UP, WXK_DOWN, WXK_LEFT, WXK_RIGHT}) {
        wxKeyEvent press(wxEVT_KEY_DOWN);
        press.m_keyCode = key;
        press.SetEventObject(combo);
        EXPECT_TRUE(combo->GetEventHandler()->ProcessEvent(press)) << "consumed";
    }
    EXPECT_EQ(combo->GetSelection(), 1);
    EXPECT_EQ(log.Lines(), std::vector<std::string>(
                               5, "[CAMERA_SELECT] Cursor keys not supported for this operation"));

    // Other keys go on to the control.
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = 'A';
    key.SetEventObject(combo);
    EXPECT_FALSE(combo->GetEventHandler()->ProcessEvent(key)) << "skipped";
    EXPECT_EQ(log.Lines().size(), 5u);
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

// A label that follows its text and is wrapped keeps room for every line
// and no more than the wrap width, and stays wrapped through a new font
// and a new text; laid out, the toolkit's label gets the room it asks for.
TEST_F(Widgets_Test, WrappedFixedLabelKeepsRoomForEveryLine) {
    const wxString text =
        "If you find this software to be useful to you, please consider making a donation according to "
        "your means to help me continue to put in long hours, supporting and developing the software.";
    auto* label = new yqStaticText(window.panel, wxID_ANY, text, 1);
    window.sizer->Add(label, 0, wxALL, 5);
    wxFont font = window.panel->GetFont();
    font.SetPointSize(9);
    label->Set_Label_Font(font);
    label->Wrap(350);

    const auto lines = [&] { return wxSplit(label->GetLabel(), '\n', '\0'); };
    const auto expect_room_for_lines = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_GT(lines().size(), 1u);
        int widest = 0;
        int height = 0;
        for (const wxString& line : lines()) {
            const wxSize extent = label->GetTextExtent(line);
            widest = std::max(widest, extent.x);
            height += extent.y;
        }
        EXPECT_LE(widest, 350);
        EXPECT_EQ(label->GetMinSize(), wxSize(widest, height));
        int w = 0, h = 0;
        label->Get_Text_Size(&w, &h);
        EXPECT_EQ(wxSize(w, h), wxSize(widest, height));
    };
    expect_room_for_lines("wrapped");

    const size_t small_lines = lines().size();
    font.SetPointSize(14);
    label->Set_Label_Font(font);
    expect_room_for_lines("in a larger font");
    EXPECT_GT(lines().size(), small_lines);

    label->Set_Label(text + " " + text);
    expect_room_for_lines("with a longer text");

    window.Show_Laid_Out();
    GtkAllocation given;
    gtk_widget_get_allocation(static_cast<GtkWidget*>(label->GetHandle()), &given);
    int needed = 0, natural = 0;
    gtk_widget_get_preferred_height_for_width(static_cast<GtkWidget*>(label->GetHandle()), given.width, &needed,
                                              &natural);
    EXPECT_GE(given.height, needed) << "the toolkit's label shows every line";
}

}  // namespace
