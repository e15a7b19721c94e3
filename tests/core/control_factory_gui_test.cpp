/*
 * Builds sections and single controls through the factory in a real GTK window and reads back what
 * the toolkit then holds: sizes, fonts, names, flags, colours and tooltips. Minimum and maximum
 * sizes can be read as soon as a control exists, but positions and actual sizes count only after
 * Show_Laid_Out. The tests share the global Font_Size_Addition, which a section reads while it is
 * built, so it has to be set before the section is made and is put back after each test.
 */
#include "core/control_factory.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <wx/tooltip.h>
#include <wx/valtext.h>

#include "core/dialog_test_support.h"
#include "core/paths.h"
#include "core/widget_test_support.h"

namespace {

using namespace std::chrono_literals;
using widget_test::Frame_Scope;

class Factory_Test : public ::testing::Test {
protected:
    // The addition is a global and outlives the test that changed it; left at 2, it would make the
    // titles of sections in later tests 10 points instead of 8.
    void TearDown() override { Font_Size_Addition = 0; }

    // Members are destroyed in reverse order, so the window goes first and both guards are still
    // there while it closes.
    widget_test::Assert_Guard asserts;
    dialog_test::No_Stray_Message_Box no_stray;
    Frame_Scope window;
};

// ---------------------------------------------------------------------------
// Sections

struct Section {
    // The pointers are borrowed: each window belongs to its parent window, so a Section can be
    // copied and dropped freely, but is stale once its panel is destroyed.
    wxPanel_Controls* panel;
    wxButton* button;
    wxWindow* bar;
    // Stays null when the bar holds no yqStaticText, which the first section test checks before
    // using it.
    yqStaticText* label;
    wxWindow* contents;
};

Section Make_Section(Frame_Scope& window, int id, bool left) {
    Section s{};
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The constructor hands the button back through the pointer argument, so s.button is filled in
    // by the time this line ends. The bar and the title are not handed out and have to be found
    // from the button.
    s.panel = new wxPanel_Controls(window.panel, sizer, id, "Camera Controls", &s.button, left);
    s.panel->SetSizer(sizer);
    s.contents = new wxStaticText(s.panel, wxID_ANY, "contents");
    sizer->Add(s.contents, 0, wxALL, 0);
    window.sizer->Add(s.panel, 0, wxEXPAND | wxALL, 5);
    s.bar = s.button ? s.button->GetParent() : nullptr;
    // The title is told from the button, its sibling in the bar, by its type.
    for (wxWindow* child : s.bar->GetChildren()) {
        if (auto* t = dynamic_cast<yqStaticText*>(child)) s.label = t;
    }
    return s;
}

TEST_F(Factory_Test, SectionWithButtonOnTheRight) {
    const Section s = Make_Section(window, 12000, false);
    window.Show_Laid_Out();
    ASSERT_NE(s.button, nullptr) << "the pointer is stored at once";
    ASSERT_NE(s.label, nullptr);
    EXPECT_EQ(s.panel->GetName(), "Kvx-Standard-Panel");
    EXPECT_EQ(s.button->GetId(), 12000);
    // The label is given as UTF-8 bytes, so the conversion is named; a plain narrow string would
    // be read in the encoding of the current locale.
    EXPECT_EQ(s.button->GetLabel(), wxString::FromUTF8("\xe2\x96\xb2"));
    ASSERT_NE(s.button->GetToolTip(), nullptr);
    EXPECT_EQ(s.button->GetToolTip()->GetTip(), "Minimise");
    EXPECT_EQ(s.label->GetLabel(), "Camera Controls");

    // A 30-pixel dark bar across the section.
    EXPECT_EQ(s.bar->GetSize().y, 30);
    EXPECT_EQ(s.bar->GetBackgroundColour(), wxColour(40, 40, 40));
    EXPECT_EQ(s.bar->GetForegroundColour(), wxColour(255, 255, 255));
    EXPECT_EQ(s.bar->GetSize().x, s.panel->GetClientSize().x);
    // Title 5 pixels in from the left; the button at most 40 wide at the right end.
    const int border = (s.bar->GetSize().x - s.bar->GetClientSize().x) / 2;
    EXPECT_EQ(s.label->GetPosition().x, 5);
    EXPECT_LE(s.button->GetSize().x, 40);
    // Positions inside the bar count from its client area, which starts after the left border, so
    // both borders are added to reach the outer width. With a bar 300 wide and borders of 1, a
    // button of 40 sits at 258, and 258 + 40 + 2 = 300.
    EXPECT_EQ(s.button->GetPosition().x + s.button->GetSize().x + 2 * border,
              s.bar->GetSize().x);
    // The contents follow 5 pixels below the bar.
    EXPECT_EQ(s.bar->GetPosition().y, 0);
    // Make_Section adds the contents with no border, so the gap of 5 comes from the section
    // itself.
    EXPECT_EQ(s.contents->GetPosition().y, 30 + 5);

    // The Minimise button reports its clicks under the id given.
    int clicks = 0;
    // Button events travel up through the parents, so the frame sees the click although nothing is
    // bound on the button or the panel. Only a click with the section's id adds one.
    window.frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { clicks += e.GetId() == 12000; });
    wxCommandEvent click(wxEVT_BUTTON, 12000);
    // Command sends the event as if the button had been pressed, with no pointer needed.
    s.button->Command(click);
    EXPECT_EQ(clicks, 1);
}

// Under the pointer the Minimise button keeps the bar's dark face, so its
// white arrow stays readable (the theme's hover face is nearly white).
TEST_F(Factory_Test, SectionArrowStaysVisibleUnderThePointer) {
    for (bool left : {false, true}) {
        SCOPED_TRACE(left ? "button on the left" : "button on the right");
        const Section s = Make_Section(window, left ? 12003 : 12002, left);
        window.Show_Laid_Out();
        auto* widget = static_cast<GtkWidget*>(s.button->GetHandle());
        // Setting the flag by hand gives the hover look wherever the pointer is; FALSE adds it to
        // the flags already set instead of replacing them.
        gtk_widget_set_state_flags(widget, GTK_STATE_FLAG_PRELIGHT, FALSE);
        // The theme fades to its hover face within a fraction of a second.
        kvx_test::Pump_For(600ms);
        const wxImage shown = widget_test::Grab(s.button);
        // The face is the colour most of the button shows; the arrow is its
        // brightest part.
        const auto brightness = [](unsigned char r, unsigned char g, unsigned char b) {
            // The weights add up to 1000, so the result stays within 0 to 255 and a grey keeps its
            // own value: the bar's 40, 40, 40 gives 40 and white gives 255.
            return (299 * r + 587 * g + 114 * b) / 1000;
        };
        std::map<unsigned long, int> counts;
        int brightest = 0;
        const unsigned char* rgb = shown.GetData();
        for (int p = 0; p < shown.GetWidth() * shown.GetHeight(); ++p, rgb += 3) {
            // The three channels are packed into one key, red highest, so equal colours share a
            // count: 40, 40, 40 becomes 0x282828.
            ++counts[(unsigned long)rgb[0] << 16 | rgb[1] << 8 | rgb[2]];
            brightest = std::max(brightest, brightness(rgb[0], rgb[1], rgb[2]));
        }
        // Compares the counts, not the colours, so this yields the most frequent colour; in a tie
        // the smallest key wins, as the map is ordered by key.
        const auto face = std::max_element(counts.begin(), counts.end(), [](const auto& x, const auto& y) {
                              return x.second < y.second;
                          })->first;
        const int face_brightness = brightness(face >> 16, (face >> 8) & 0xFF, face & 0xFF);
        // The bar's own grey of 40 passes with room for theme shading, while a nearly white hover
        // face would be far above 100.
        EXPECT_LT(face_brightness, 100) << "the face under the pointer is " << std::hex << face;
        // A white arrow on the bar's grey gives 255 - 40 = 215. The limit of 120 leaves room for a
        // softened arrow, yet fails when arrow and face are both light.
        EXPECT_GT(brightest - face_brightness, 120) << "the arrow stands out from the face";
        gtk_widget_unset_state_flags(widget, GTK_STATE_FLAG_PRELIGHT);
        // Removed so that the second section is not laid out below the first.
        s.panel->Destroy();
    }
}

TEST_F(Factory_Test, SectionWithButtonOnTheLeft) {
    const Section s = Make_Section(window, 12001, true);
    window.Show_Laid_Out();
    // 30 wide and as high as the inside of the 30-pixel bar (the theme
    // border takes its share of the height on this toolkit).
    EXPECT_EQ(s.button->GetSize().x, 30);
    // The button asks for 30 by 30 in both limits, yet its laid-out height is the bar's client
    // height, which is less than 30 if the bar has a border. Hence the height is compared with the
    // bar and not with 30.
    EXPECT_EQ(s.button->GetMinSize(), wxSize(30, 30));
    EXPECT_EQ(s.button->GetMaxSize(), wxSize(30, 30));
    EXPECT_EQ(s.button->GetSize().y, s.bar->GetClientSize().y);
    EXPECT_EQ(s.button->GetPosition().x, 0);
    // The title starts at pixel 30 or later, so it does not run under the button.
    EXPECT_GT(s.label->GetPosition().x, 30 - 1);
    EXPECT_EQ(s.bar->GetSize().y, 30);
}

TEST_F(Factory_Test, SectionTitleFollowsTheFontSize) {
    Font_Size_Addition = 0;
    const Section small = Make_Section(window, 12002, false);
    Font_Size_Addition = 2;
    const Section medium = Make_Section(window, 12003, false);
    // Read after the addition has gone to 2: a section keeps the size it was built with, 8 + 0
    // here and 8 + 2 for the second one.
    EXPECT_EQ(small.label->GetFont().GetPointSize(), 8);
    EXPECT_EQ(medium.label->GetFont().GetPointSize(), 10);
    EXPECT_EQ(medium.button->GetFont().GetPointSize(), 10);
}

// ---------------------------------------------------------------------------
// Standard controls

struct Size_Case {
    const char* what;
    wxWindow* control;
    // In both limits, -1 means that the direction is left open.
    wxSize min;
    wxSize max;
    wxString name;
};

TEST_F(Factory_Test, StandardControlsGetTheirSizesFontsAndNames) {
    wxFont font = window.panel->GetFont();
    // Set here so that the 13 points checked below come from the font argument, which the factory
    // must pass on to each control.
    font.SetPointSize(13);
    wxWindow* p = window.panel;
    const wxTextValidator digits(wxFILTER_DIGITS);
    auto* fixed_text = Make_Text_Ctrl(p, 100, font, false);
    auto* value = Make_Text_Ctrl_Value(p, 101, digits, font, false);
    // The last argument differs in meaning between the factories. Here true drops the minimum
    // width of 50, and the field stays editable with false; in Make_Text_Ctrl false makes the
    // field read-only.
    auto* free_value = Make_Text_Ctrl_Value(p, 102, digits, font, true);
    auto* enter = Make_Text_Ctrl_Enter(p, 103, digits, font, wxTE_PROCESS_ENTER);
    auto* sized_text = Make_Text_Ctrl_Sized(p, 104, wxSize(80, 20), wxSize(120, 24), font);
    auto* validated = Make_Text_Ctrl_Validated(p, 105, digits, wxSize(70, 28), wxSize(-1, 28), font);
    auto* button = Make_Button(p, 106, "Connect", font, 0);
    auto* sized_button = Make_Button_Sized(p, 107, "Go", wxSize(60, 28), wxSize(60, 28), font, 0);
    auto* choice = Make_Choice(p, 108, font);
    auto* sized_choice = Make_Choice_Sized(p, 109, wxSize(90, 28), wxSize(150, 28), font);
    auto* combo = Make_ComboBox(p, 110, font, true);
    auto* spin = Make_Spin_Ctrl(p, 111, font);
    auto* spin_double = Make_Spin_Ctrl_Double(p, 112, font);
    auto* check = Make_Check_Box(p, 113, "Auto exposure", font);
    auto* led = Make_LED(p, font);
    auto* slider = Make_Slider_Row(p, 115);
    auto* label = Make_Static_Text(p, "Gain:", font);
    // True gives a panel without a border, false one with the theme's border.
    auto* panel = Make_Panel(p, new wxBoxSizer(wxVERTICAL), true);
    auto* bordered = Make_Panel(p, new wxBoxSizer(wxVERTICAL), false);
    auto* default_panel = Make_Default_Panel(p, new wxBoxSizer(wxVERTICAL));

    // Spin fields are left out because their height depends on the font, and the slider because
    // only its maximum size is fixed; both are checked further down.
    const std::vector<Size_Case> cases = {
        {"text", fixed_text, {50, 28}, {-1, 28}, "text"},
        {"value", value, {50, 28}, {-1, 28}, "text"},
        {"free value", free_value, {-1, 28}, {-1, 28}, "text"},
        {"enter", enter, {50, 28}, {-1, 28}, "text"},
        {"sized text", sized_text, {80, 20}, {120, 24}, "text"},
        {"validated", validated, {70, 28}, {-1, 28}, "text"},
        {"button", button, {-1, 28}, {-1, 28}, "button"},
        {"sized button", sized_button, {60, 28}, {60, 28}, "button"},
        {"choice", choice, {50, 28}, {-1, 28}, "choice"},
        {"sized choice", sized_choice, {90, 28}, {150, 28}, "choice"},
        {"combo", combo, {-1, 28}, {-1, 28}, "comboBox"},
        {"check", check, {-1, 28}, {-1, 28}, "check"},
        {"led", led, {-1, 28}, {-1, 28}, "button"},
    };
    for (const Size_Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.control->GetMinSize(), c.min);
        EXPECT_EQ(c.control->GetMaxSize(), c.max);
        EXPECT_EQ(c.control->GetName(), c.name);
        EXPECT_EQ(c.control->GetFont().GetPointSize(), 13);
    }
    // A spin field is a row high, or as high as the toolkit's spin field
    // needs at the least in its font, if that is more (given less, GTK
    // measures it below its minimum and warns).
    for (wxWindow* field : std::initializer_list<wxWindow*>{spin, spin_double}) {
        SCOPED_TRACE(std::string(field->GetName().ToUTF8()));
        int least = 0;
        // Asks GTK for the minimum height only; the natural height is not wanted. A least height
        // of 34 makes the field 34 high, one of 24 leaves it at 28.
        gtk_widget_get_preferred_height(static_cast<GtkWidget*>(field->GetHandle()), &least, nullptr);
        EXPECT_EQ(field->GetMinSize(), wxSize(-1, std::max(28, least)));
        EXPECT_EQ(field->GetMaxSize(), wxSize(-1, std::max(28, least)));
        EXPECT_EQ(field->GetFont().GetPointSize(), 13);
    }
    EXPECT_EQ(spin->GetName(), "wxSpinCtrl");
    EXPECT_EQ(spin_double->GetName(), "wxSpinCtrlDouble");

    EXPECT_FALSE(fixed_text->IsEditable());
    EXPECT_TRUE(value->IsEditable());
    EXPECT_TRUE(value->GetValidator() != nullptr);
    EXPECT_TRUE(enter->HasFlag(wxTE_PROCESS_ENTER));
    EXPECT_TRUE(fixed_text->HasFlag(wxBORDER_THEME));
    EXPECT_EQ(button->GetLabel(), "Connect");
    EXPECT_EQ(check->GetLabel(), "Auto exposure");
    EXPECT_TRUE(combo->HasFlag(wxTE_PROCESS_ENTER));
    EXPECT_FALSE(Make_ComboBox(p, 120, font, false)->HasFlag(wxTE_PROCESS_ENTER));
    EXPECT_EQ(choice->GetCount(), 0u);

    EXPECT_EQ(slider->GetMin(), 0);
    EXPECT_EQ(slider->GetMax(), 10);
    EXPECT_EQ(slider->GetValue(), 0);
    EXPECT_EQ(slider->GetMaxSize(), wxSize(-1, 28));
    ASSERT_NE(slider->GetToolTip(), nullptr);
    EXPECT_EQ(slider->GetToolTip()->GetTip(), "Right click to reset to default");

    EXPECT_EQ(label->GetFont().GetPointSize(), 13);
    // The extent is measured in the label's own 13-point font, so a minimum taken before the font
    // was set would not match.
    EXPECT_EQ(label->GetMinSize(), label->GetTextExtent("Gain:")) << "room for the whole label";

    EXPECT_EQ(panel->GetName(), "panel");
    EXPECT_TRUE(panel->HasFlag(wxBORDER_NONE));
    EXPECT_TRUE(bordered->HasFlag(wxBORDER_THEME));
    EXPECT_EQ(default_panel->GetName(), "Kvx-Default-Panel");
    EXPECT_TRUE(default_panel->HasFlag(wxBORDER_THEME));
    EXPECT_NE(panel->GetSizer(), nullptr);
    EXPECT_NE(default_panel->GetSizer(), nullptr);

    // Laid out, every standard row is held to 28 pixels, a spin field to
    // the height it was given.
    for (wxWindow* w : std::vector<wxWindow*>{fixed_text, value, button, choice, combo, spin,
                                              spin_double, check}) {
        // The controls join the sizer only now, after their limits were checked as the factory
        // left them. Proportion 0 gives them no share of spare room.
        window.sizer->Add(w, 0, wxEXPAND);
    }
    window.Show_Laid_Out();
    for (wxWindow* w : std::vector<wxWindow*>{fixed_text, value, button, choice, combo, check}) {
        EXPECT_EQ(w->GetSize().y, 28) << w->GetName();
    }
    for (wxWindow* w : std::vector<wxWindow*>{spin, spin_double}) {
        EXPECT_EQ(w->GetSize().y, w->GetMinSize().y) << w->GetName();
    }
}

TEST_F(Factory_Test, SpinControlStopsAtZeroAndHundred) {
    wxFont font = window.panel->GetFont();
    auto* spin = Make_Spin_Ctrl(window.panel, 200, font);
    auto* spin_double = Make_Spin_Ctrl_Double(window.panel, 201, font);
    EXPECT_EQ(spin->GetValue(), 0);
    EXPECT_EQ(spin_double->GetValue(), 0.0);
    // Values outside the range are pulled to the nearer end, 150 to 100 and -5 to 0, not refused;
    // 42 comes last to show that a value inside passes unchanged after both.
    for (const auto& [set, expect] : std::vector<std::pair<int, int>>{{150, 100}, {-5, 0}, {42, 42}}) {
        spin->SetValue(set);
        EXPECT_EQ(spin->GetValue(), expect);
        spin_double->SetValue(set);
        EXPECT_EQ(spin_double->GetValue(), expect);
    }
    EXPECT_EQ(spin->GetIncrement(), 1);
    EXPECT_EQ(spin_double->GetIncrement(), 1.0);
}

// ---------------------------------------------------------------------------
// Label columns

TEST_F(Factory_Test, EqualisedLabelsTakeTheLargestWidthAndHeight) {
    wxFont small_font = window.panel->GetFont();
    wxFont big_font = small_font;
    big_font.SetPointSize(22);
    auto* letter = Make_Static_Text(window.panel, "X", big_font);
    auto* words = Make_Static_Text(window.panel, "Exposure time limit", small_font);
    const wxSize letter_size = letter->GetTextExtent("X");
    const wxSize words_size = words->GetTextExtent("Exposure time limit");
    // The two labels must each win in one direction. If one were larger in both, copying its whole
    // size would pass as well, and the test would not show that width and height are taken
    // separately.
    ASSERT_GT(letter_size.y, words_size.y);
    ASSERT_LT(letter_size.x, words_size.x);
    const wxSize largest(words_size.x, letter_size.y);

    // Pointer and count.
    yqStaticText* list[] = {letter, words};
    Equalise_Label_Sizes(list, 2);
    EXPECT_EQ(letter->GetMinSize(), largest);
    EXPECT_EQ(words->GetMinSize(), largest);

    // Vector of labels.
    auto* a = Make_Static_Text(window.panel, "RA:", small_font);
    auto* b = Make_Static_Text(window.panel, "Declination:", small_font);
    Equalise_Label_Sizes(std::vector<yqStaticText*>{a, b});
    // Both labels have the same font and so the same line height, which makes the wider text the
    // largest size as a whole.
    EXPECT_EQ(a->GetMinSize(), b->GetTextExtent("Declination:"));

    // Any windows, by their current size.
    auto* w1 = new wxPanel(window.panel, wxID_ANY, wxDefaultPosition, wxSize(40, 90));
    auto* w2 = new wxPanel(window.panel, wxID_ANY, wxDefaultPosition, wxSize(120, 10));
    // Plain panels have no text to measure, so 40 by 90 and 120 by 10 combine to 120 by 90.
    Equalise_Label_Sizes(std::vector<wxWindow*>{w1, w2});
    EXPECT_EQ(w1->GetMinSize(), wxSize(120, 90));
    EXPECT_EQ(w2->GetMinSize(), wxSize(120, 90));

    // Empty lists change nothing.
    const wxSize before = a->GetMinSize();
    // The element type is spelled out because empty braces alone would not say which overload is
    // meant.
    Equalise_Label_Sizes(std::vector<yqStaticText*>{});
    Equalise_Label_Sizes(std::vector<wxWindow*>{});
    Equalise_Label_Sizes(list, 0);
    // A null list counts as empty whatever the count says, so the count of 3 must not lead to a
    // read.
    Equalise_Label_Sizes(nullptr, 3);
    EXPECT_EQ(a->GetMinSize(), before);
}

}  // namespace
