// The wheel over a scrolled column of controls, turned for real (xdotool)
// with the pointer on each kind of control the columns hold: the column moves
// by about a row a notch and no value changes, unless the user has clicked
// into the control; a list in the column scrolls itself.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/column_wheel.h"
#include "core/widget_test_support.h"
#include "support/process.h"

namespace {

using namespace std::chrono_literals;
using widget_test::Frame_Scope;

constexpr int Row = 30;

class Column_Wheel_Test : public ::testing::Test {
protected:
    void SetUp() override {
        column = new wxScrolledWindow(window.panel, wxID_ANY, wxDefaultPosition, wxSize(300, 240),
                                      wxHSCROLL | wxVSCROLL);
        auto* rows = new wxBoxSizer(wxVERTICAL);
        column->SetSizer(rows);
        const auto row = [&](const char* label, wxWindow* control) {
            auto* line = new wxBoxSizer(wxHORIZONTAL);
            line->Add(new wxStaticText(column, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
            line->Add(control, 1, wxEXPAND);
            rows->Add(line, 0, wxEXPAND | wxALL, 2);
        };
        const wxString entries[] = {"1M", "5M", "10M", "30M"};
        choice = new wxChoice(column, wxID_ANY, wxDefaultPosition, wxDefaultSize, 4, entries);
        choice->SetSelection(1);
        row("Update Every:", choice);
        slider = new wxSlider(column, wxID_ANY, 50, 0, 100);
        row("Gain:", slider);
        spin = new wxSpinCtrl(column, wxID_ANY, "7", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 100, 7);
        row("Preset:", spin);
        field = new wxTextCtrl(column, wxID_ANY, "12");
        row("Exposure:", field);
        label = new wxStaticText(column, wxID_ANY, "A label on the column itself");
        rows->Add(label, 0, wxALL, 2);
        for (int i = 0; i < 40; ++i) row(wxString::Format("Row %d:", i).c_str(), new wxTextCtrl(column, wxID_ANY));
        // Last, away from the rows the other turns pass over.
        list = new wxListBox(column, wxID_ANY, wxDefaultPosition, wxSize(-1, 90));
        for (int i = 0; i < 60; ++i) list->Append(wxString::Format("line %d", i));
        rows->Add(list, 0, wxEXPAND | wxALL, 2);
        wheel.Add(column, Row, false);
        window.sizer->Add(column, 1, wxEXPAND);
        other = new wxTextCtrl(window.panel, wxID_ANY, "elsewhere");
        window.sizer->Add(other, 0, wxEXPAND);
        window.Show_Laid_Out();
        column->FitInside();
        kvx_test::Pump_For(100ms);
    }

    // The column's top, in pixels of its content.
    int Top() const {
        int x = 0, y = 0;
        column->GetViewStart(&x, &y);
        return y * Row;
    }

    // Turns the wheel `notches` times towards the user (down) with the
    // pointer over the window (where it is when none), or away from the user
    // when negative, and waits until the turns are handled.
    void Turn(wxWindow* over, int notches) {
        if (over != nullptr) {
            ASSERT_TRUE(widget_test::Point_At(over)) << "the window never came up under the pointer";
        }
        const auto r = kvx_test::Run_Process({"xdotool", "click", "--repeat", std::to_string(std::abs(notches)),
                                              "--delay", "30", notches > 0 ? "5" : "4"});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        kvx_test::Pump_For(200ms);
    }

    void Focus(wxWindow* control) {
        control->SetFocus();
        ASSERT_TRUE(kvx_test::Pump_Until([&] {
            wxWindow* focus = wxWindow::FindFocus();
            return focus == control || (focus != nullptr && control->IsDescendant(focus));
        }));
    }

    Frame_Scope window;
    Column_Wheel wheel;
    wxScrolledWindow* column = nullptr;
    wxChoice* choice = nullptr;
    wxSlider* slider = nullptr;
    wxSpinCtrl* spin = nullptr;
    wxTextCtrl* field = nullptr;
    wxStaticText* label = nullptr;
    wxListBox* list = nullptr;
    wxTextCtrl* other = nullptr;
};

// What a control holds, as text, to see whether a turn changed it.
std::string Value_Of(wxWindow* control) {
    if (auto* c = dynamic_cast<wxChoice*>(control)) return std::to_string(c->GetSelection());
    if (auto* s = dynamic_cast<wxSlider*>(control)) return std::to_string(s->GetValue());
    if (auto* s = dynamic_cast<wxSpinCtrl*>(control)) return std::to_string(s->GetValue());
    if (auto* t = dynamic_cast<wxTextCtrl*>(control)) return t->GetValue().ToStdString();
    return "";
}

TEST_F(Column_Wheel_Test, TurnedOverAnyControlTheColumnMovesAboutARowANotchAndNoValueChanges) {
    Focus(other);
    for (wxWindow* control : std::vector<wxWindow*>{choice, slider, spin, field, label}) {
        SCOPED_TRACE(wxString(control->GetClassInfo()->GetClassName()).ToStdString());
        column->Scroll(0, 0);
        kvx_test::Pump_For(50ms);
        const std::string before = Value_Of(control);
        Turn(control, 1);
        // As far as GTK moves a list of this height, in whole rows.
        const int page = column->GetClientSize().GetHeight();
        EXPECT_GE(Top(), Row) << "a notch over the control did not move the column";
        EXPECT_LE(Top(), std::max(Row, page / 3)) << "a notch moved the column by more than a few rows";
        EXPECT_EQ(Value_Of(control), before);
        // The pointer stays: another row is under it now.
        Turn(nullptr, -1);
        EXPECT_EQ(Top(), 0) << "a notch back did not bring the column back";
        EXPECT_EQ(Value_Of(control), before);
    }
}

TEST_F(Column_Wheel_Test, AControlTheUserClickedIntoTakesTheWheelUntilTheFocusLeavesIt) {
    Focus(other);
    // Clicked, its list opens; Escape closes it and leaves the choice as it was.
    const auto list_open = widget_test::Popup_List_Open;
    ASSERT_TRUE(widget_test::Point_At(choice));
    ASSERT_EQ(kvx_test::Run_Process({"xdotool", "click", "1"}).exit_code, 0);
    ASSERT_TRUE(kvx_test::Pump_Until(list_open, 5s)) << "the click opened no list";
    ASSERT_EQ(kvx_test::Run_Process({"xdotool", "key", "Escape"}).exit_code, 0);
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return !list_open(); }, 5s));
    kvx_test::Pump_For(200ms);
    ASSERT_EQ(choice->GetSelection(), 1);
    Turn(choice, 1);
    EXPECT_EQ(choice->GetSelection(), 2) << "the choice did not take the turn";
    EXPECT_EQ(Top(), 0) << "the column moved under a choice the user clicked into";

    Focus(other);
    Turn(choice, 1);
    EXPECT_EQ(choice->GetSelection(), 2);
    EXPECT_GT(Top(), 0);
}

TEST_F(Column_Wheel_Test, AListInTheColumnScrollsItselfAndTheColumnStays) {
    Focus(other);
    // At the column's end, where the list is.
    column->Scroll(0, 1000);
    kvx_test::Pump_For(50ms);
    const int end = Top();
    ASSERT_GT(end, 0);
    const int first = list->GetTopItem();
    Turn(list, 3);
    EXPECT_GT(list->GetTopItem(), first);
    EXPECT_EQ(Top(), end);
}

}  // namespace
