// The SER header texts as the user works them: what the dialog opens with,
// the 40-character limit and the length warning, what OK refuses (an empty
// field, a text the language setting cannot hold) and stores, and that
// Cancel and the close box store nothing.

#include "ui/options/ser_metadata_dialog.h"

#include <functional>
#include <string>
#include <vector>

#include "ui/options/options_test_support.h"

namespace kvx_test {
namespace {

using D = UI_Options_SER;
using Step = dialog_test::Modal_Answerer::Step;

wxTextCtrl* Telescope(wxDialog* d) { return Named<wxTextCtrl>(d, D::Telescope_Name); }
wxTextCtrl* Camera(wxDialog* d) { return Named<wxTextCtrl>(d, D::Camera_Name); }
wxTextCtrl* Observer(wxDialog* d) { return Named<wxTextCtrl>(d, D::Observer_Name); }
wxCheckBox* Stamps(wxDialog* d) { return dynamic_cast<wxCheckBox*>(d->FindWindow(D::Id_Time_Stamps)); }

struct Stored {
    std::string telescope, camera, observer;
    bool stamps;
};

Stored Of(const Capture_Settings& s) { return {s.telescope_name, s.camera_name, s.observer_name, s.ser_time_stamps}; }

void Expect_Stored(const Capture_Settings& s, const Stored& want) {
    EXPECT_EQ(s.telescope_name, want.telescope);
    EXPECT_EQ(s.camera_name, want.camera);
    EXPECT_EQ(s.observer_name, want.observer);
    EXPECT_EQ(s.ser_time_stamps, want.stamps);
}

class Ser_Dialog : public Option_Dialog_Test {};

TEST_F(Ser_Dialog, OpensWithTheStoredTexts) {
    Capture_Settings settings;
    settings.telescope_name = "C11";
    settings.camera_name = "ASI224MC";
    settings.observer_name = "Ann";
    settings.ser_time_stamps = false;
    Stored seen{};
    Run_Self_Closing(new D("Observer Information", &settings),
                     {[&](wxDialog* d) {
                          seen = {Telescope(d)->GetValue().ToStdString(), Camera(d)->GetValue().ToStdString(),
                                  Observer(d)->GetValue().ToStdString(), Stamps(d)->GetValue()};
                      },
                      [](wxDialog* d) { Press(d, D::Id_Cancel); }});
    EXPECT_EQ(seen.telescope, "C11");
    EXPECT_EQ(seen.camera, "ASI224MC");
    EXPECT_EQ(seen.observer, "Ann");
    EXPECT_FALSE(seen.stamps);
}

TEST_F(Ser_Dialog, OkStoresCompleteFieldsAndRefusesTheRest) {
    const std::string forty(40, 'T');
    struct Case {
        const char* what;
        std::function<void(wxDialog*)> edit;
        char exit;  // 'O' OK, 'C' Cancel, 'X' close box
        std::vector<wxString> boxes;  // captions of the message boxes shown
        bool closed;
        Stored stored;
    };
    const Stored start{"Telescope Name", "Camera Name", "Observer Name", true};
    const std::vector<Case> cases = {
        {"OK stores the four values",
         [](wxDialog* d) {
             Type(Telescope(d), "Newton 200/1000");
             Type(Camera(d), "Mars-C");
             Type(Observer(d), "Ann O'Neil");
             Tick(Stamps(d), false);
         },
         'O', {}, true, {"Newton 200/1000", "Mars-C", "Ann O'Neil", false}},
        {"an empty camera field is refused", [](wxDialog* d) { Type(Camera(d), ""); }, 'O', {"Critical Error"},
         false, start},
        {"an empty observer field is refused", [](wxDialog* d) { Type(Observer(d), ""); }, 'O', {"Critical Error"},
         false, start},
        {"an empty telescope field is refused", [](wxDialog* d) { Type(Telescope(d), ""); }, 'O',
         {"Critical Error"}, false, start},
        {"blanks count as filled", [](wxDialog* d) { Type(Observer(d), "  "); }, 'O', {}, true,
         {"Telescope Name", "Camera Name", "  ", true}},
        {"Cancel stores nothing",
         [](wxDialog* d) {
             Type(Observer(d), "Bob");
             Tick(Stamps(d), false);
         },
         'C', {}, true, start},
        {"the close box stores nothing", [](wxDialog* d) { Type(Camera(d), "Other"); }, 'X', {}, true, start},
        {"the 41st character cannot be typed",
         [forty](wxDialog* d) {
             Type(Telescope(d), "");
             Telescope(d)->AppendText(forty);
             Telescope(d)->AppendText("X");
         },
         'O', {}, true, {forty, "Camera Name", "Observer Name", true}},
        {"39 characters in the telescope field warn",
         [](wxDialog* d) { Type(Telescope(d), std::string(39, 'a')); }, 'O', {"Warning"}, true,
         {std::string(39, 'a'), "Camera Name", "Observer Name", true}},
        {"39 characters elsewhere do not", [](wxDialog* d) { Type(Camera(d), std::string(39, 'c')); }, 'O', {},
         true, {"Telescope Name", std::string(39, 'c'), "Observer Name", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Capture_Settings settings;
        boxes_.Clear();
        bool closed_by_exit = true;
        std::vector<Step> steps = {c.edit, [&](wxDialog* d) {
                                       if (c.exit == 'O') Press(d, D::Id_Ok);
                                       if (c.exit == 'C') Press(d, D::Id_Cancel);
                                       if (c.exit == 'X') d->Close();
                                   }};
        if (!c.closed) {
            // Still open after the refusal, with the user's text; Cancel ends it.
            steps.push_back([&](wxDialog* d) {
                closed_by_exit = false;
                EXPECT_TRUE(d->IsShown());
                Press(d, D::Id_Cancel);
            });
        }
        Run_Self_Closing(new D("Observer Information", &settings), steps);
        EXPECT_EQ(closed_by_exit, c.closed);
        std::vector<wxString> captions;
        for (const Shown_Dialog& shown : boxes_.Shown())
            if (shown.message_box) captions.push_back(shown.caption);
        EXPECT_EQ(captions, c.boxes);
        if (!c.boxes.empty() && c.boxes[0] == "Critical Error") {
            EXPECT_EQ(boxes_.Find("Critical Error")->text, D::Text_Incomplete);
        }
        if (!c.boxes.empty() && c.boxes[0] == "Warning") {
            EXPECT_EQ(boxes_.Find("Warning")->text, D::Text_Length_Warning);
        }
        Expect_Stored(settings, c.stored);
        // And as the settings file gives them back (it does not keep blanks
        // around a text).
        if (c.stored.observer.find(' ') != 0) Expect_Stored(Stored_And_Read_Back(settings), c.stored);
    }
}

TEST_F(Ser_Dialog, StoredTelescopeOfThirtyNineCharactersWarnsOncePerFieldFilled) {
    Capture_Settings settings;
    settings.telescope_name = std::string(39, 't');
    Run_Self_Closing(new D("Observer Information", &settings), {[](wxDialog* d) { Press(d, D::Id_Cancel); }});
    EXPECT_EQ(boxes_.Count("Warning"), 3);
}

TEST_F(Ser_Dialog, TextTheLanguageSettingCannotHoldIsRefused) {
    Character_Set ascii("C");
    Capture_Settings settings;
    const Stored before = Of(settings);
    Run_Self_Closing(new D("Observer Information", &settings),
                     {[](wxDialog* d) { Type(Observer(d), wxString::FromUTF8("Zo\xc3\xab")); },
                      [](wxDialog* d) { Press(d, D::Id_Ok); },
                      [](wxDialog* d) {
                          EXPECT_TRUE(d->IsShown());
                          Press(d, D::Id_Cancel);
                      }});
    const Shown_Dialog* error = boxes_.Find("Error");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->text.StartsWith("The Observer field holds characters")) << error->text;
    Expect_Stored(settings, before);
}

}  // namespace
}  // namespace kvx_test
