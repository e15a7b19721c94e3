// The About and System Information dialogs: their texts, the version data
// they show, their sizes that follow the user's font size, their content
// whole in their client area (also under a window manager's frame), and
// their end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include <wx/button.h>
#include <wx/modalhook.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "app/about_dialog.h"
#include "app/about_system_dialog.h"
#include "app/system_info.h"
#include "core/paths.h"
#include "support/framed_windows.h"
#include "support/gui_support.h"
#include "support/layout_checks.h"

namespace {

// The installed fonts are found beside the staged program.
class Staged_Fonts : public ::testing::Environment {
public:
    // Runs once before the first test, so every dialog built by a test looks for its fonts in the
    // staged folder.
    void SetUp() override { Override_Executable_Folder(std::string(KVX_STAGE_DIR) + "/bin"); }
    void TearDown() override { Override_Executable_Folder(""); }
};
// Registered during static initialisation, ahead of the test run. GoogleTest takes ownership of
// the object, so nothing here deletes it.
const auto* const Fonts_Environment = ::testing::AddGlobalTestEnvironment(new Staged_Fonts);

// Walks the window tree depth first and adds each parent's text before those of its children. The
// tests rely on this order when they address texts by index or read them as label and value pairs.
void Collect_Texts(wxWindow* window, std::vector<wxStaticText*>& out) {
    for (wxWindow* child : window->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child)) out.push_back(text);
        Collect_Texts(child, out);
    }
}

std::vector<std::string> Labels(const std::vector<wxStaticText*>& texts) {
    std::vector<std::string> labels;
    for (auto* t : texts) labels.push_back(t->GetLabel().utf8_string());
    return labels;
}

// Lets a dialog show modally and runs the steps inside its modal loop.
class Modal_Steps : public wxModalDialogHook {
public:
    // The hook works from construction to destruction, so a test must create it before `ShowModal`
    // and keep it in scope until that returns.
    explicit Modal_Steps(std::function<void(wxDialog*)> steps) : steps_(std::move(steps)) {
        Register();
    }
    ~Modal_Steps() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override {
        // The queued call gets its own copy of the steps and so does not depend on the hook object
        // still existing.
        auto steps = steps_;
        // `Enter` is called before the modal loop starts. Queuing the steps makes them run inside
        // the loop, where ending the dialog is possible.
        dialog->CallAfter([dialog, steps] { steps(dialog); });
        // `wxID_NONE` lets the dialog really show; any other value would be returned as the result
        // of `ShowModal` without showing it.
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(wxDialog*)> steps_;
};

// Delivers the event a click on the button with id 1000 would raise. It is handled before the call
// returns, without any mouse input.
void Press_Ok(wxDialog* dialog) {
    wxCommandEvent press(wxEVT_BUTTON, 1000);
    press.SetEventObject(dialog);
    dialog->ProcessWindowEvent(press);
}

// Sends the close event that a window's close box sends, so the dialog's close handler runs and
// not its button handler.
void Close_By_Frame(wxDialog* dialog) { dialog->Close(); }

// Sets the global font addition for one scope and restores it on every way out, including the
// early return of a failed `ASSERT`. Create it before the dialog, whose constructor picks its
// fonts.
class Font_Size_Scope {
public:
    explicit Font_Size_Scope(int addition) : saved_(Font_Size_Addition) {
        Font_Size_Addition = addition;
    }
    ~Font_Size_Scope() { Font_Size_Addition = saved_; }

private:
    int saved_;
};

TEST(About_Dialog, ShowsTheProgramAndItsVersionData) {
    auto* dialog = new UI__AboutDialog("About");
    system_info info;
    const std::string version = info.Get_Version();
    std::vector<wxStaticText*> texts;
    Collect_Texts(dialog, texts);
    // Listed in the order in which `Collect_Texts` meets the labels, which makes the comparison
    // below check the order as well as the wording.
    const std::vector<std::string> expected = {
        "Korvinex Vuvadur",
        About_Copyright_Text,
        "Software Version: " + version,
        About_Maker_Text,
        "Build: " + info.Get_Os_Text(),
        " (Basic x86-64 Microarchitecture)",
        "Build Date: " + info.Get_Build_Date(),
        About_Disclaimer_Text_1,
        About_Disclaimer_Text_2,
    };
    std::vector<std::string> labels = Labels(texts);
    // The disclaimer paragraphs are wrapped into lines.
    for (std::size_t i = 7; i < labels.size(); ++i) {
        // Wrapping puts a line break where a space was, so turning breaks back into spaces gives
        // the original paragraph. Entries 7 and 8 are the disclaimers; the lines before them must
        // match unchanged.
        for (char& c : labels[i])
            if (c == '\n') c = ' ';
    }
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(dialog->GetTitle(), "About");
    // The expected build line comes from the same `system_info` the dialog presents, so a wrong
    // branch text could match itself. This compares it with a fixed text instead.
    EXPECT_NE(labels[4].find("RELEASE (Branch: mainline)"), std::string::npos) << labels[4];

    // The picture decoded from the built-in PNG.
    wxStaticBitmap* picture = nullptr;
    // Looks only at direct children of the dialog; if there were several pictures, the last would
    // be taken.
    for (wxWindow* child : dialog->GetChildren())
        if (auto* b = dynamic_cast<wxStaticBitmap*>(child)) picture = b;
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetName(), "staticBitmap");
    EXPECT_EQ(picture->GetBitmap().GetSize(), wxSize(155, 200));

    // The OK button spans the text column and is 40 pixels high.
    auto* ok = dynamic_cast<wxButton*>(dialog->FindWindow(1000));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetLabel(), "OK");
    EXPECT_EQ(ok->GetSize().GetHeight(), 40);
    int widest_line = 0;
    // Covers the seven one-line texts and leaves out the wrapped disclaimers at 7 and 8.
    for (std::size_t i = 0; i < 7; ++i) widest_line = std::max(widest_line, texts[i]->GetSize().GetWidth());
    EXPECT_GE(ok->GetSize().GetWidth(), widest_line);
    EXPECT_FALSE(dialog->HasFlag(wxRESIZE_BORDER));
    // `Destroy` may leave the deletion to the event loop, so events are pumped to have the window
    // gone before the next test.
    dialog->Destroy();
    kvx_test::Pump_Events();
}

TEST(About_Dialog, FontsGrowWithTheUsersFontSize) {
    // Two additions show both the base sizes and that the addition is applied: the title goes from
    // 17 to 19 points, the second line from 9 to 11 and the rest from 8 to 10.
    for (int addition : {0, 2}) {
        Font_Size_Scope size(addition);
        auto* dialog = new UI__AboutDialog("About");
        std::vector<wxStaticText*> texts;
        Collect_Texts(dialog, texts);
        // Stops the test here on a wrong count, because the checks below index into the list.
        ASSERT_EQ(texts.size(), 9u);
        EXPECT_EQ(texts[0]->GetFont().GetPointSize(), 17 + addition);
        EXPECT_EQ(texts[1]->GetFont().GetPointSize(), 9 + addition);
        for (std::size_t i = 2; i < texts.size(); ++i)
            EXPECT_EQ(texts[i]->GetFont().GetPointSize(), 8 + addition) << i;
        dialog->Destroy();
        kvx_test::Pump_Events();
    }
}

TEST(About_Dialog, OkAndTheCloseBoxBothEndWithZeroAndDestroyIt) {
    // Each way of ending gets a new dialog, since the one before has destroyed itself.
    for (auto end : {&Press_Ok, &Close_By_Frame}) {
        auto* dialog = new UI__AboutDialog("About");
        // Becomes null when the dialog is deleted, which a plain pointer could not show.
        wxWeakRef<wxDialog> alive(dialog);
        Modal_Steps user([end](wxDialog* d) { end(d); });
        // Returns only after the queued step has ended the modal run; both ways must give 0.
        EXPECT_EQ(dialog->ShowModal(), 0);
        // The dialog may outlive `ShowModal` until pending events are handled, so the test pumps
        // before it checks that the dialog is gone.
        kvx_test::Pump_Until([&] { return !alive; });
        EXPECT_FALSE(alive);
    }
}

TEST(About_System_Dialog, LabelWidthFollowsTheFontSize) {
    // Only 1, 2 and 3 widen the label. The neighbours 4 and -1 and the far value 100 check that
    // everything else falls back to the width for 0.
    const std::pair<int, int> cases[] = {{0, 110}, {1, 140}, {2, 145}, {3, 150},
                                         {4, 110}, {-1, 110}, {100, 110}};
    for (const auto& [addition, width] : cases)
        EXPECT_EQ(About_System_Label_Width(addition), width) << addition;
}

TEST(About_System_Dialog, ListsTheSystemAndEveryLibrary) {
    auto* dialog = new UI__AboutSystem_Dialog("System Information");
    EXPECT_EQ(dialog->GetTitle(), "System Information");
    system_info info;
    const std::string version = info.Get_Version();

    // Gathered in child order, which has to be system, libraries, cameras to match the expected
    // tables below.
    std::vector<wxPanel*> panels;
    for (wxWindow* child : dialog->GetChildren())
        if (auto* p = dynamic_cast<wxPanel*>(child)) panels.push_back(p);
    ASSERT_EQ(panels.size(), 3u);

    using Rows = std::vector<std::pair<std::string, std::string>>;
    // The values stand without the leading ": " that the dialog puts before them; the comparison
    // adds it.
    const Rows system_rows = {
        {"Software Version:", version + " | " + info.Get_Build_Date()},
        {"Kernel Version:", info.Get_Kernel_Release()},
        {"Architecture:", info.Get_Machine() + " (Basic x86-64 Microarchitecture) | Linux (x86-64)"},
        {"Status:", info.Get_Release_Status()},
        {"Cores:", info.Get_Cpu_Cores()}};
    // Labels are compared exactly, so the colon after SDL, OpenGL and INDI Client, and its absence
    // from the others, is part of what is checked. The values are asked of `system_info` at run
    // time, which spares the test an edit when a library is updated.
    const Rows library_rows = {{"wxWidgets", info.Get_Wx_Version()},
                               {"libtiff", info.Get_Tiff_Version()},
                               {"libjpeg-turbo", info.Get_Jpeg_Version()},
                               {"SDL:", info.Get_Sdl_Version()},
                               {"OpenGL:", info.Get_OpenGL_Text()},
                               {"CFitsIO", info.Get_Fits_Version()},
                               {"LibRaw", info.Get_Libraw_Version()},
                               {"libboost", info.Get_Boost_Version()},
                               {"CV xPhoto", info.Get_Cv_Xphoto_Version()},
                               {"INDI Client:", info.Get_Indi_Version()}};
    const Rows camera_rows = {{"ZWO SDK (cam)", info.Get_Zwo_Camera_Version()},
                              {"ZWO SDK (fw)", info.Get_Zwo_Wheel_Version()},
                              {"QHY SDK", info.Get_Qhy_Version()},
                              {"libgphoto", info.Get_Gphoto_Version()},
                              {"ATIK Cloudmakers", info.Get_Atik_Cloudmakers_Version()},
                              {"ATIK Artemis", info.Get_Atik_Artemis_Version()},
                              {"SVBONY", info.Get_Svbony_Version()},
                              {"Lumenera", info.Get_Lumenera_Version()},
                              {"Imaging Source", info.Get_V4l2_Text()},
                              {"PiCam (OpenMax)", info.Get_Not_Supported_Text()},
                              {"UVC System", info.Get_Uvc_Version()},
                              {"AltairCam", info.Get_Altair_Version()},
                              {"TouptekCam", info.Get_Toupcam_Version()},
                              {"OmegonCam", info.Get_Omegon_Version()},
                              {"StarshootG", info.Get_Starshoot_Version()},
                              {"RisingCam", info.Get_Risingcam_Version()},
                              {"Player One", info.Get_Player_One_Version()}};
    const Rows* expected[] = {&system_rows, &library_rows, &camera_rows};
    for (int p = 0; p < 3; ++p) {
        std::vector<wxStaticText*> texts;
        Collect_Texts(panels[p], texts);
        Rows rows;
        // Texts alternate between label and value, so ten texts make five rows. The bound `i + 1`
        // keeps the read of the value inside the list when the count is odd.
        for (std::size_t i = 0; i + 1 < texts.size(); i += 2) {
            rows.emplace_back(texts[i]->GetLabel().utf8_string(),
                              texts[i + 1]->GetLabel().utf8_string());
        }
        // The sizes must agree before the rows are compared, or the loop would index past the
        // shorter table.
        ASSERT_EQ(rows.size(), expected[p]->size()) << "panel " << p;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].first, (*expected[p])[i].first);
            EXPECT_EQ(rows[i].second, ": " + (*expected[p])[i].second) << rows[i].first;
        }
        EXPECT_TRUE(panels[p]->HasFlag(wxBORDER_THEME));
    }
    // The system and library panels share the left column, the cameras the right.
    EXPECT_EQ(panels[0]->GetPosition().x, panels[1]->GetPosition().x);
    // Positions are compared with each other and not with fixed pixels, so the test does not
    // depend on how wide the font makes the columns.
    EXPECT_GT(panels[2]->GetPosition().x, panels[0]->GetPosition().x);
    EXPECT_LT(panels[0]->GetPosition().y, panels[1]->GetPosition().y);

    auto* ok = dynamic_cast<wxButton*>(dialog->FindWindow(1000));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetSize().GetHeight(), 28);
    // The button must span the dialog, give or take 10 pixels of the client width.
    EXPECT_GE(ok->GetSize().GetWidth(), dialog->GetClientSize().GetWidth() - 10);
    EXPECT_FALSE(dialog->HasFlag(wxRESIZE_BORDER));
    dialog->Destroy();
    kvx_test::Pump_Events();
}

TEST(About_System_Dialog, LabelsAreAtLeastTheLabelWidth) {
    // The 4 matters because label width and font part ways there: the font grows to 12 points
    // while the minimum width falls back to 110.
    for (int addition : {0, 2, 4}) {
        Font_Size_Scope size(addition);
        auto* dialog = new UI__AboutSystem_Dialog("System Information");
        std::vector<wxStaticText*> texts;
        Collect_Texts(dialog, texts);
        ASSERT_FALSE(texts.empty());
        // Steps by two to visit the labels only; the values at the odd positions have no minimum
        // width to keep.
        for (std::size_t i = 0; i < texts.size(); i += 2) {
            EXPECT_GE(texts[i]->GetSize().GetWidth(), About_System_Label_Width(addition))
                << addition << " " << texts[i]->GetLabel();
            EXPECT_EQ(texts[i]->GetFont().GetPointSize(), 8 + addition);
        }
        dialog->Destroy();
        kvx_test::Pump_Events();
    }
}

TEST(About_System_Dialog, OkAndTheCloseBoxBothEndWithZeroAndDestroyIt) {
    for (auto end : {&Press_Ok, &Close_By_Frame}) {
        auto* dialog = new UI__AboutSystem_Dialog("System Information");
        wxWeakRef<wxDialog> alive(dialog);
        Modal_Steps user([end](wxDialog* d) { end(d); });
        EXPECT_EQ(dialog->ShowModal(), 0);
        kvx_test::Pump_Until([&] { return !alive; });
        EXPECT_FALSE(alive);
    }
}

// Each dialog at the default font size and at "Largest", shown as the user
// opens it: every control and its text inside the client area, the client
// area the size the content needs whatever frame a window manager adds, and
// no warning of the toolkit's of a widget squeezed. Each case is the first
// window of its process (ctest runs each alone), as the dialog is the first
// of its kind a user opens: the toolkit knows no frame size yet.
struct Fit_Case {
    const char* name;
    // A function and not a finished dialog, because the cases are listed before the tests run,
    // when the staged fonts are not yet set up.
    std::function<wxDialog*()> make;
    int font_size;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `Fit_Case`. It makes a failure name the dialog and font size instead of printing raw bytes.
void PrintTo(const Fit_Case& c, std::ostream* os) { *os << c.name << " at +" << c.font_size; }

class About_Dialogs_Fit : public ::testing::TestWithParam<Fit_Case> {};

TEST_P(About_Dialogs_Fit, ContentFitsTheClientArea) {
    // Checked before any window is made, so a missing window manager is reported as such and not
    // as a layout failure.
    ASSERT_TRUE(kvx_test::Window_Manager_As_Asked()) << "no window manager runs on the display";
    // Must precede `make`, which builds the dialog with the font size in force at that moment.
    Font_Size_Scope size(GetParam().font_size);
    // Stands ahead of the dialog's construction and is handed to the final check together with the
    // dialog.
    kvx_test::Toolkit_Warnings warnings;
    wxDialog* dialog = GetParam().make();
    // An empty text means the dialog came to rest; otherwise the failure message shows what was
    // returned.
    const std::string rest = kvx_test::Show_At_Rest(dialog);
    EXPECT_EQ(rest, "");
    kvx_test::Expect_Fitted_Then_Destroy(dialog, warnings);
}

std::vector<Fit_Case> Fit_Cases() {
    std::vector<Fit_Case> cases;
    // Two font sizes for two dialogs give four cases. The lambdas capture nothing, so the font
    // size travels in the case and is applied by the test.
    for (int font : {0, 3}) {
        cases.push_back({"About", [] { return new UI__AboutDialog("About"); }, font});
        cases.push_back({"SystemInformation", [] { return new UI__AboutSystem_Dialog("System Information"); }, font});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Font_Sizes, About_Dialogs_Fit, ::testing::ValuesIn(Fit_Cases()),
                         [](const ::testing::TestParamInfo<Fit_Case>& info) {
                             // GoogleTest requires test names to be unique and free of spaces.
                             // Each dialog name occurs twice, so the font size has to go into the
                             // name as well.
                             return kvx_test::Font_Case_Name(info.param.name, info.param.font_size);
                         });

}  // namespace
