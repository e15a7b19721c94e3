/*
 * Drives yqLED, yqProgress and yqVertButton inside a real frame and checks them by their getters,
 * by the image a lamp holds and by pixels grabbed from the widgets. The widgets are created as
 * children of the fixture's panel, which owns them, so nothing here deletes one. Tests that grab
 * pixels first lay out and show the window and assert that the panel is not covered. Lamp timing
 * is read through Watch, which samples Shown while it pumps events so that timers can fire, and
 * the label placement test measures the drawn arrow with Ink.
 */
#include "core/drawn_widgets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>
#include <wx/settings.h>

#include "core/lamp_images.h"
#include "core/widget_test_support.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using widget_test::Frame_Scope;

// The main window's arrow labels.
const wxString Left_Arrow = wxString::FromUTF8("\xe2\x97\x80");
const wxString Right_Arrow = wxString::FromUTF8("\xe2\x96\xb6");
const wxString Down_Arrow = wxString::FromUTF8("\xe2\x96\xbc");

// The members are constructed from top to bottom and destroyed in reverse, so the input lock and
// the assert guard are in place before the frame exists and outlast it with all its widgets.
class Drawn_Test : public ::testing::Test {
protected:
    widget_test::Input_Lock input;
    widget_test::Assert_Guard asserts;
    Frame_Scope window;
};

// ---------------------------------------------------------------------------
// yqLED

enum class Lamp { Red, Orange, Green, Blank, Other };

const char* Name(Lamp l) {
    switch (l) {
        case Lamp::Red: return "red";
        case Lamp::Orange: return "orange";
        case Lamp::Green: return "green";
        case Lamp::Blank: return "blank";
        default: return "other";
    }
}

// What the lamp shows, read from the centre of its current image.
Lamp Shown(yqLED* led) {
    const wxBitmap bitmap = led->GetBitmapLabel();
    if (!bitmap.IsOk()) return Lamp::Other;
    const wxImage image = bitmap.ConvertToImage();
    // Transparency is tested before colour, because a fully clear pixel still carries RGB values,
    // and those say nothing about what is seen.
    if (image.HasAlpha() && image.GetAlpha(10, 10) == 0) return Lamp::Blank;
    const wxColour c(image.GetRed(10, 10), image.GetGreen(10, 10), image.GetBlue(10, 10));
    if (c == wxColour(255, 0, 0)) return Lamp::Red;
    if (c == wxColour(255, 107, 0)) return Lamp::Orange;
    if (c == wxColour(0, 249, 25)) return Lamp::Green;
    return Lamp::Other;
}

// One state of the lamp and when Watch first saw it, counted from the start of that Watch call and
// not from Start_Blink.
struct Change {
    Lamp lamp;
    milliseconds at;
};

// Pumps events for the given time, or until the lamp has shown that many
// states, and notes every change of the lamp.
std::vector<Change> Watch(yqLED* led, milliseconds span, size_t states = SIZE_MAX) {
    const auto start = steady_clock::now();
    // The state on entry is the first entry, at 0 ms, and counts towards states: a limit of 4 ends
    // the watch after three changes.
    std::vector<Change> seen = {{Shown(led), 0ms}};
    while (steady_clock::now() - start < span && seen.size() < states) {
        kvx_test::Pump_Events();
        const Lamp now = Shown(led);
        if (now != seen.back().lamp) {
            seen.push_back({now, duration_cast<milliseconds>(steady_clock::now() - start)});
        }
        std::this_thread::sleep_for(1ms);
    }
    return seen;
}

TEST_F(Drawn_Test, LampImagesAreTwentyPixelDiscsWithTransparentCorners) {
    // A lamp registers the PNG decoder its images need.
    new yqLED(window.panel);
    struct Case {
        const unsigned char* data;
        std::size_t size;
        wxColour centre;
        bool blank;
    };
    for (const Case& c : {Case{Lamp_Off_Png, Lamp_Off_Png_Size, wxColour(255, 0, 0), false},
                          Case{Lamp_Blink_A_Png, Lamp_Blink_A_Png_Size, wxColour(255, 107, 0), false},
                          Case{Lamp_Ready_Png, Lamp_Ready_Png_Size, wxColour(0, 249, 25), false},
                          Case{Lamp_Blink_B_Png, Lamp_Blink_B_Png_Size, wxColour(), true}}) {
        const wxBitmap bitmap = wxBitmap::NewFromPNGData(c.data, c.size);
        ASSERT_TRUE(bitmap.IsOk());
        const wxImage image = bitmap.ConvertToImage();
        ASSERT_EQ(image.GetSize(), wxSize(20, 20));
        ASSERT_TRUE(image.HasAlpha());
        int opaque = 0, partial = 0, clear = 0;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                const int a = image.GetAlpha(x, y);
                (a == 255 ? opaque : a == 0 ? clear : partial)++;
            }
        }
        if (c.blank) {
            EXPECT_EQ(clear, 400);
            continue;
        }
        EXPECT_EQ(wxColour(image.GetRed(10, 10), image.GetGreen(10, 10), image.GetBlue(10, 10)),
                  c.centre);
        for (wxPoint corner : {wxPoint(0, 0), wxPoint(19, 0), wxPoint(0, 19), wxPoint(19, 19)}) {
            EXPECT_EQ(image.GetAlpha(corner.x, corner.y), 0);
        }
        // The disc touches all four edges.
        for (wxPoint edge : {wxPoint(10, 0), wxPoint(0, 10), wxPoint(19, 10), wxPoint(10, 19)}) {
            EXPECT_GT(image.GetAlpha(edge.x, edge.y), 128);
        }
        // A disc of radius 10 covers about 314 of the 400 pixels and leaves about 86 outside. The
        // three lower limits add up to 320, which leaves room for differences in how the rim is
        // smoothed.
        EXPECT_GT(opaque, 250);
        EXPECT_GT(partial, 30) << "a smoothed rim";
        EXPECT_GT(clear, 40);
    }
}

TEST_F(Drawn_Test, LampBlinksOrangeAndBlankEveryHalfSecond) {
    auto* led = new yqLED(window.panel);
    EXPECT_EQ(Shown(led), Lamp::Red) << "a new lamp is off";
    led->Start_Blink();
    // Timers fire late on a busy machine: the watch ends on the fourth state.
    const auto seen = Watch(led, 30s, 4);
    ASSERT_GE(seen.size(), 4u);
    // Blinking begins with half a second of the old red, so the states are due at 0, 500, 1000 and
    // 1500 ms; with 5 ms of slack the last may come no sooner than 1495 ms.
    const std::vector<Lamp> expect = {Lamp::Red, Lamp::Orange, Lamp::Blank, Lamp::Orange};
    for (size_t i = 0; i < expect.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].lamp, expect[i]) << Name(seen[i].lamp);
        // Timers fire late under load, never early.
        EXPECT_GE(seen[i].at.count(), static_cast<long>(i) * 500 - 5);
    }

    led->Set_Ready();
    EXPECT_EQ(Shown(led), Lamp::Green);
    // 700 ms outlasts one half-second blink period, so a timer still running would change the lamp
    // within the watch; the single entry is the state on entry.
    EXPECT_EQ(Watch(led, 700ms).size(), 1u) << "ready stops the blinking";
}

TEST_F(Drawn_Test, LampSwitchedOffWithinHalfASecondNeverShowsOrange) {
    auto* led = new yqLED(window.panel);
    led->Start_Blink();
    // The first blink tick would be due at 500 ms, some 200 ms into the second watch, so a tick
    // that Set_Off failed to cancel would show up there as orange.
    auto seen = Watch(led, 300ms);
    led->Set_Off();
    const auto after = Watch(led, 700ms);
    seen.insert(seen.end(), after.begin(), after.end());
    for (const Change& c : seen) EXPECT_EQ(c.lamp, Lamp::Red) << Name(c.lamp) << " at " << c.at.count();
}

TEST_F(Drawn_Test, LampShowsItsColourOnTheScreen) {
    auto* led = new yqLED(window.panel);
    window.sizer->Add(led, 0, wxALL, 20);
    window.Show_Laid_Out();
    ASSERT_TRUE(widget_test::Point_At(window.panel)) << "the frame is covered";
    const wxSize size = led->GetClientSize();
    ASSERT_GE(size.x, 20);
    ASSERT_GE(size.y, 20);
    EXPECT_EQ(widget_test::Pixel(widget_test::Grab(led), size.x / 2, size.y / 2), wxColour(255, 0, 0));
    led->Set_Ready();
    EXPECT_TRUE(kvx_test::Pump_Until([&] {
        return widget_test::Pixel(widget_test::Grab(led), size.x / 2, size.y / 2) ==
               wxColour(0, 249, 25);
    }, 2000ms));
}

// ---------------------------------------------------------------------------
// yqProgress

TEST_F(Drawn_Test, ProgressKeepsItsFieldsAndSwapsBrushOnlyWhenAsked) {
    auto* bar = new yqProgress(window.panel, wxID_ANY, 200);
    EXPECT_EQ(bar->Get_Range(), 200);
    EXPECT_EQ(bar->Get_Value(), 0);
    EXPECT_EQ(bar->Get_Text(), "");
    EXPECT_EQ(bar->Get_Bar_Brush().GetColour(), wxColour(0, 107, 206));
    EXPECT_EQ(bar->GetName(), "panel");

    bar->Set_Value(50);
    bar->Set_Text("Capturing 50 / 200");
    EXPECT_EQ(bar->Get_Value(), 50);
    EXPECT_EQ(bar->Get_Text(), "Capturing 50 / 200");

    bar->Toggle_Busy(true);
    EXPECT_EQ(bar->Get_Bar_Brush().GetColour(), wxColour(0, 107, 206));
    EXPECT_EQ(bar->Get_Value(), 200) << "the gauge is full";

    bar->Set_Value(10);
    // Each call with false swaps the brush: the first turns blue to black, the second black to
    // blue. Both also fill the gauge, so the 10 just set is replaced by 200.
    bar->Toggle_Busy(false);
    EXPECT_EQ(bar->Get_Bar_Brush().GetColour(), wxColour(0, 0, 0));
    EXPECT_EQ(bar->Get_Value(), 200);
    bar->Toggle_Busy(false);
    EXPECT_EQ(bar->Get_Bar_Brush().GetColour(), wxColour(0, 107, 206));
    EXPECT_EQ(bar->Get_Value(), 200);
}

TEST_F(Drawn_Test, ProgressPaintsAnyRangeAndTextWithoutFault) {
    auto* bar = new yqProgress(window.panel, wxID_ANY, 0);
    window.sizer->Add(bar, 0, wxEXPAND | wxALL, 10);
    window.Show_Laid_Out();
    EXPECT_GT(bar->GetSize().y, 4) << "one line of text high";
    struct Case {
        int range;
        int value;
        const char* text;
    };
    // The cases reach the edges of the gauge: a range of 0 gives no fraction to fill, 250 of 100
    // is more than full, -5 is less than empty, and the last text is far longer than the others.
    for (const Case& c : {Case{0, 0, "Idle"}, Case{0, 5, ""}, Case{100, 250, "over"},
                          Case{100, -5, "under"},
                          Case{100, 40, "A very long status text that cannot fit into a narrow "
                                         "progress bar however the theme draws it"}}) {
        bar->Set_Range(c.range);
        bar->Set_Value(c.value);
        bar->Set_Text(c.text);
        // Update paints at once whatever is marked for redrawing, so a case is drawn before the
        // next one replaces its values.
        bar->Update();
        kvx_test::Pump_Events();
        EXPECT_EQ(bar->Get_Range(), c.range);
        EXPECT_EQ(bar->Get_Value(), c.value);
    }
}

TEST_F(Drawn_Test, ProgressDrawsItsTextCentred) {
    auto* bar = new yqProgress(window.panel, wxID_ANY, 100);
    window.sizer->Add(bar, 0, wxEXPAND | wxALL, 10);
    window.Show_Laid_Out();
    ASSERT_TRUE(widget_test::Point_At(window.panel)) << "the frame is covered";
    const wxImage empty = widget_test::Grab(bar);
    bar->Set_Text("WWWW");
    kvx_test::Pump_For(50ms);
    const wxImage with_text = widget_test::Grab(bar);
    // The columns that changed lie around the middle.
    int left = -1, right = -1;
    // One differing pixel marks a column and ends its scan. left keeps the first marked column and
    // right the last: 80 and 119 in a bar 200 wide give a middle of 99.5 against 100, within the 3
    // pixels allowed.
    for (int x = 0; x < empty.GetWidth(); ++x) {
        for (int y = 0; y < empty.GetHeight(); ++y) {
            if (widget_test::Pixel(empty, x, y) != widget_test::Pixel(with_text, x, y)) {
                if (left < 0) left = x;
                right = x;
                break;
            }
        }
    }
    ASSERT_GE(left, 0) << "no text was drawn";
    EXPECT_NEAR((left + right) / 2.0, empty.GetWidth() / 2.0, 3.0);
}

// ---------------------------------------------------------------------------
// yqVertButton

// The box around the pixels that differ from the button's face colour,
// leaving out its one-pixel frame.
wxRect Ink(const wxImage& image) {
    // The pixel at (3, 3) stands for the face, so the result is right only while neither the frame
    // nor the label reaches that spot.
    const wxColour face = widget_test::Pixel(image, 3, 3);
    // The bounds start inside out, so the first differing pixel sets all four; an x1 still at -1
    // means there was none.
    int x0 = image.GetWidth(), y0 = image.GetHeight(), x1 = -1, y1 = -1;
    for (int y = 1; y < image.GetHeight() - 1; ++y) {
        for (int x = 1; x < image.GetWidth() - 1; ++x) {
            if (widget_test::Pixel(image, x, y) == face) continue;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    }
    // The two-point wxRect includes both corners: x from 5 to 14 gives a width of 10. A button
    // without ink gives an empty rectangle, which callers must test for first.
    return x1 < 0 ? wxRect() : wxRect(wxPoint(x0, y0), wxPoint(x1, y1));
}

TEST_F(Drawn_Test, VertButtonPlacesItsLabelByItsShape) {
    auto* tall = new yqVertButton(window.panel, 12039, Left_Arrow, *wxNORMAL_FONT);
    auto* wide = new yqVertButton(window.panel, 12041, Down_Arrow, *wxNORMAL_FONT);
    tall->SetMinSize(wxSize(20, 300));
    wide->SetMinSize(wxSize(300, 20));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(tall, 0, wxALL, 5);
    row->Add(wide, 0, wxALL, 5);
    window.sizer->Add(row);
    window.Show_Laid_Out();
    ASSERT_TRUE(widget_test::Point_At(window.panel)) << "the frame is covered";
    // The limits below are worked out from these exact client sizes: half of 20 is 10 across the
    // short side, and half of 300 is 150 along the long side.
    ASSERT_EQ(tall->GetClientSize(), wxSize(20, 300));
    ASSERT_EQ(wide->GetClientSize(), wxSize(300, 20));

    // Tall: centred across, starting at the middle lengthwise.
    const wxRect tall_ink = Ink(widget_test::Grab(tall));
    ASSERT_FALSE(tall_ink.IsEmpty());
    EXPECT_NEAR(tall_ink.x + tall_ink.width / 2.0, 10.0, 2.0);
    EXPECT_GE(tall_ink.y, 150);
    EXPECT_LT(tall_ink.y, 150 + tall->GetTextExtent(Left_Arrow).y);

    // Wide: centred vertically, starting at the middle across.
    const wxRect wide_ink = Ink(widget_test::Grab(wide));
    ASSERT_FALSE(wide_ink.IsEmpty());
    EXPECT_NEAR(wide_ink.y + wide_ink.height / 2.0, 10.0, 3.0);
    EXPECT_GE(wide_ink.x, 150);
    EXPECT_LT(wide_ink.x, 150 + wide->GetTextExtent(Down_Arrow).x);

    // A new label shows at once.
    const wxImage before = widget_test::Grab(tall);
    tall->SetLabel(Right_Arrow);
    EXPECT_EQ(tall->GetLabel(), Right_Arrow);
    const wxImage after = widget_test::Grab(tall);
    ASSERT_EQ(before.GetSize(), after.GetSize());
    // wxImage holds three bytes of RGB per pixel, and the equal sizes asserted above keep the
    // comparison within both buffers.
    EXPECT_NE(0, memcmp(before.GetData(), after.GetData(), before.GetWidth() * before.GetHeight() * 3))
        << "the new arrow is drawn before the caller goes on";
}

TEST_F(Drawn_Test, VertButtonReportsClicksToItsOwner) {
    auto* button = new yqVertButton(window.panel, 12040, Right_Arrow, *wxNORMAL_FONT);
    button->SetMinSize(wxSize(20, 100));
    window.sizer->Add(button, 0, wxALL, 5);
    window.Show_Laid_Out();
    std::vector<std::pair<int, wxObject*>> clicks;
    // Bound on the frame and not on the button: a command event climbs from a window to its
    // parents until it is handled, so this also checks that the button's event travels up.
    window.frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
        clicks.push_back({e.GetId(), e.GetEventObject()});
    });
    ASSERT_TRUE(widget_test::Click_Until(button, wxMOUSE_BTN_LEFT, [&] { return !clicks.empty(); }));
    kvx_test::Pump_For(50ms);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].first, 12040);
    EXPECT_EQ(clicks[0].second, button);
}

TEST_F(Drawn_Test, VertButtonHighlightsAtOnceWhenThePointerEnters) {
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    if (face == light) GTEST_SKIP() << "the theme gives both states one colour";
    auto* button = new yqVertButton(window.panel, 12039, Left_Arrow, *wxNORMAL_FONT);
    button->SetMinSize(wxSize(20, 100));
    window.sizer->Add(button, 0, wxALL, 5);
    window.Show_Laid_Out();
    // The real pointer rests on the panel, off the button.
    ASSERT_TRUE(widget_test::Point_At(window.panel)) << "the frame is covered";
    EXPECT_EQ(widget_test::Pixel(widget_test::Grab(button), 3, 3), face);

    // Without pumping the event loop in between.
    wxMouseEvent enter(wxEVT_ENTER_WINDOW);
    enter.SetEventObject(button);
    // ProcessEvent runs the handlers before it returns, so the grab that follows finds the new
    // colour only if the button has repainted itself by the time its handler ends.
    button->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(widget_test::Pixel(widget_test::Grab(button), 3, 3), light);

    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    leave.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(leave);
    EXPECT_EQ(widget_test::Pixel(widget_test::Grab(button), 3, 3), face);
}

}  // namespace
