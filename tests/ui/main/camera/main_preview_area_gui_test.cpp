// The preview area once the camera has gone: the stand-in ZWO camera streams
// into the preview, is disconnected, and the window is resized. The screen's
// pixels under the preview area must then be the bare area's own background,
// as at the start, in both preview modes: neither the last frame nor what
// earlier layouts left on the screen may stay there. The next camera's
// frames show there again.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <deque>
#include <ostream>
#include <string>

#include "app/startup.h"
#include "core/widget_test_support.h"
#include "ui/main/main_window_test_support.h"
#include "ui/main/stream_test_support.h"
#include "ui/main/window/main_ids.h"

namespace kvx_test {
namespace {

struct Preview_Mode_Case {
    const char* name;
    int mode;  // 1 OpenGL, 0 SDL
};

void PrintTo(const Preview_Mode_Case& c, std::ostream* os) { *os << c.name; }

// Where the screen under the preview area differs from its bare colour.
struct Area_Pixels {
    long differing = 0;
    long total = 0;
    wxPoint first{-1, -1};
    wxColour first_colour;

    std::string Describe() const {
        return std::to_string(differing) + " of " + std::to_string(total) +
               " pixels differ, the first at " + std::to_string(first.x) + "," +
               std::to_string(first.y) + " is (" + std::to_string(int(first_colour.Red())) +
               ", " + std::to_string(int(first_colour.Green())) + ", " +
               std::to_string(int(first_colour.Blue())) + ")";
    }
};

Area_Pixels Compare(wxWindow* area, const wxColour& bare) {
    const wxImage image = widget_test::Grab(area);
    Area_Pixels seen;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            ++seen.total;
            const wxColour c = widget_test::Pixel(image, x, y);
            if (c == bare) continue;
            if (seen.differing++ == 0) {
                seen.first = wxPoint(x, y);
                seen.first_colour = c;
            }
        }
    }
    return seen;
}

class Main_Preview_Area_Test : public Main_Stream_Test,
                               public ::testing::WithParamInterface<Preview_Mode_Case> {
protected:
    void SetUp() override {
        Main_Stream_Test::SetUp();
        sdl_was_available_ = Sdl_Available;
        if (GetParam().mode == 0) {
            ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
            Sdl_Available = true;
        }
    }
    void TearDown() override {
        Main_Stream_Test::TearDown();
        Sdl_Available = sdl_was_available_;
    }

    // Gives the window the client size (or the least the window allows) and
    // waits until the preview area has been laid out in it.
    bool Resize(const wxSize& size) {
        window_->SetClientSize(size);
        const wxSize least = window_->GetMinClientSize();
        const wxSize given(std::max(size.x, least.x), std::max(size.y, least.y));
        const bool sized = Pump_Until([&] { return window_->GetClientSize() == given; });
        for (int i = 0; i < 3; ++i) Pump_Events();
        return sized;
    }

    bool sdl_was_available_ = false;
};

TEST_P(Main_Preview_Area_Test, ShowsTheBareAreaAfterADisconnectAndAResize) {
    const Preview_Mode_Case& c = GetParam();
    // Not maximised, under a window manager too: the test sizes the window.
    Write_Settings("start_size_auto=false\npreview_screen_mode=" + std::to_string(c.mode));
    // The SDL mode's notice is answered No (keep the mode); the disconnection is confirmed.
    std::deque<int> answers;
    if (c.mode == 0) answers.push_back(wxID_NO);
    answers.push_back(wxID_YES);
    Stream_Window* w = Open_Stream(std::move(answers));
    ASSERT_EQ(w->preview_mode.load(), c.mode);
    ASSERT_TRUE(Wait_Managed(w, false)) << Managed_State(w);
    ASSERT_TRUE(Resize(wxSize(900, 620)));
    wxWindow* area = w->preview_area;
    ASSERT_NE(area, nullptr);
    ASSERT_GT(area->GetClientSize().GetWidth(), 40);
    ASSERT_GT(area->GetClientSize().GetHeight(), 40);

    // Before any camera: the area is one colour.
    const wxColour bare = widget_test::Pixel(widget_test::Grab(area), 2, 2);
    ASSERT_TRUE(Pump_Until([&] { return Compare(area, bare).differing == 0; }))
        << "before a camera: " << Compare(area, bare).Describe();

    w->dialog = [](auto* slot) { return Open_Zwo(slot, 0); };
    Connect();
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
    // The stream is drawn into the area.
    ASSERT_TRUE(Pump_Until([&] { return Compare(area, bare).differing > 0; }))
        << "no frame was drawn in the preview area";

    wxCommandEvent disconnect(wxEVT_MENU, Main_Id::Menu_Disconnect_Camera);
    w->On_Disconnect_Camera(disconnect);
    ASSERT_FALSE(w->camera_connected.load());
    ASSERT_EQ(w->engine, nullptr);

    // A larger window uncovers new parts of the area, a smaller one moves the
    // columns and the log over where it was.
    for (const wxSize& size : {wxSize(1200, 800), wxSize(960, 660), wxSize(1100, 760)}) {
        ASSERT_TRUE(Resize(size)) << size.x << "x" << size.y;
        EXPECT_TRUE(Pump_Until([&] { return Compare(area, bare).differing == 0; }))
            << "after the resize to " << size.x << "x" << size.y << ": "
            << Compare(area, bare).Describe();
    }

    // The next camera's stream shows in the area again.
    Connect();
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
    EXPECT_TRUE(Pump_Until([&] { return Compare(area, bare).differing > 0; }))
        << "the second camera's frames were not drawn in the preview area";
}

INSTANTIATE_TEST_SUITE_P(Preview_Modes, Main_Preview_Area_Test,
                         ::testing::Values(Preview_Mode_Case{"OpenGL", 1},
                                           Preview_Mode_Case{"SDL", 0}),
                         [](const ::testing::TestParamInfo<Preview_Mode_Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kvx_test
