// The FITS header rows as the user works them: what the dialog shows of the
// stored rows, the pages, what OK rebuilds (empty fields as "Not Set", a
// custom row only with its keyword), the extension and colour choices, and
// that Cancel and the close box leave the record alone.

#include "ui/options/fits_metadata_dialog.h"

#include <functional>
#include <string>
#include <vector>
#include <wx/radiobut.h>
#include <wx/valtext.h>

#include "ui/options/options_test_support.h"

namespace kvx_test {
namespace {

using D = UI_Options_FITS;
using Step = dialog_test::Modal_Answerer::Step;

// Drives a live FITS dialog through scripted steps and then compares the capture record it was
// given with what the fields held. The helpers find fields by a name built from a prefix and a row
// number, and they must be called while the dialog is open. Standard rows count from 0 to 13, as
// in the record, but custom rows count from 1 to 32, so custom row 17 is stored at index 16. Each
// test starts from a record built by Fresh, changes it where needed, and passes its address to the
// dialog. Only OK with acceptable text may change that record.
wxTextCtrl* Value(wxDialog* d, int row) { return Named<wxTextCtrl>(d, (D::Value_Prefix + std::to_string(row)).c_str()); }
wxTextCtrl* Keyword(wxDialog* d, int row) {
    return Named<wxTextCtrl>(d, (D::Custom_Keyword_Prefix + std::to_string(row)).c_str());
}
wxTextCtrl* Custom(wxDialog* d, int row) {
    return Named<wxTextCtrl>(d, (D::Custom_Value_Prefix + std::to_string(row)).c_str());
}
wxChoice* Extension(wxDialog* d) { return Named<wxChoice>(d, D::Extension_Name); }
wxChoice* Colour(wxDialog* d) { return Named<wxChoice>(d, D::Colour_Name); }

// Setting a radio button from code sends no event in wxWidgets, so the event a user's click would
// send is built and processed by hand. Without it the button would look chosen but the dialog
// would not hear of the new page. The page number is an offset from Id_Page_Main, so the page
// buttons' ids must stay consecutive.
void Page(wxDialog* d, int page) {
    auto* radio = dynamic_cast<wxRadioButton*>(d->FindWindow(D::Id_Page_Main + page));
    ASSERT_NE(radio, nullptr);
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
    event.SetEventObject(radio);
    radio->GetEventHandler()->ProcessEvent(event);
}

std::vector<std::string> Repeat(const char* text, std::size_t n) { return std::vector<std::string>(n, text); }

// A record read from no files: every row "Not Set".
Capture_Settings Fresh() {
    // The row counts, 14 standard and 32 custom, are what the tests expect OK to give back, so a
    // change in the dialog's rows has to be made here too.
    Capture_Settings s;
    s.fits.keywords = s.fits.default_keywords;
    s.fits.values = Repeat("Not Set", 14);
    s.fits.custom_keywords = Repeat("Not Set", 32);
    s.fits.custom_values = Repeat("Not Set", 32);
    return s;
}

class Fits_Dialog : public Option_Dialog_Test {};

// Stored text and shown text differ on purpose: "Not Set" is only a marker in the record and
// appears as an empty field.
TEST_F(Fits_Dialog, ShowsTheStoredRowsUnderTheirOwnLabels) {
    Capture_Settings s = Fresh();
    s.fits.values[0] = "Ann";
    s.fits.values[4] = "2.9";
    s.fits.values[13] = "seeing 2/5";
    s.fits.keywords[0] = "OLDNAME";  // the row shows its value whatever the keyword
    s.fits.custom_keywords[0] = "FOCUS";
    s.fits.custom_values[0] = "1200";
    s.fits.custom_keywords[9] = "EMPTYVAL";
    s.fits.custom_values[9] = "";
    s.fits.custom_keywords[31] = "LASTROW";
    s.fits.custom_values[31] = "Not Set";  // a row without a value is empty
    s.file_extension = 2;
    s.fits_colour_type = 1;
    // The fields are read in the first step, while the dialog is open, and compared after it has
    // closed. The -1 and true starting values differ from the expected ones, so a step that never
    // ran would fail the test.
    std::vector<std::string> seen;
    int extension = -1, colour = -1, page = -1;
    bool custom_shown = true;
    Run_Self_Closing(new D("FITS Metadata", &s),
                     {[&](wxDialog* d) {
                          // Row 1 was left at "Not Set" and must read as empty, between filled
                          // rows on both sides.
                          for (int row : {0, 1, 4, 13}) seen.push_back(Value(d, row)->GetValue().ToStdString());
                          // Custom rows 1, 10 and 32 are record indexes 0, 9 and 31. Row 10 keeps
                          // its keyword beside an empty value, while row 32, whose value is "Not
                          // Set", loses its keyword on screen as well.
                          for (int row : {1, 10, 32}) {
                              seen.push_back(Keyword(d, row)->GetValue().ToStdString());
                              seen.push_back(Custom(d, row)->GetValue().ToStdString());
                          }
                          extension = Extension(d)->GetSelection();
                          colour = Colour(d)->GetSelection();
                          page = static_cast<D*>(d)->Shown_Page();
                          // IsShownOnScreen also looks at the parent windows, so it is false for a
                          // field whose page is hidden even if the field itself is marked as
                          // shown.
                          custom_shown = Keyword(d, 1)->IsShownOnScreen();
                      },
                      [](wxDialog* d) { Press(d, D::Id_Cancel); }});
    EXPECT_EQ(seen, (std::vector<std::string>{"Ann", "", "2.9", "seeing 2/5", "FOCUS", "1200", "EMPTYVAL", "", "",
                                              ""}));
    EXPECT_EQ(extension, 2);
    EXPECT_EQ(colour, 1);
    EXPECT_EQ(page, 0);
    EXPECT_FALSE(custom_shown);
}

// Each case runs in the order before, edit, exit, check: the record is seeded, the dialog edited
// and closed, and the record examined afterwards.
TEST_F(Fits_Dialog, OkRebuildsTheRowsFromTheFields) {
    struct Case {
        const char* what;
        // May be empty, in which case the record stays as Fresh made it.
        std::function<void(Capture_Settings&)> before;
        std::function<void(wxDialog*)> edit;
        // 'O' presses OK, 'C' presses Cancel and 'X' closes the window as the close box does.
        // Another letter would leave the dialog with no closing step.
        char exit;
        std::function<void(const Capture_Settings&)> check;
    };
    const std::vector<Case> cases = {
        {"every field empty: 14 default keywords, Not Set everywhere", {}, {}, 'O',
         [](const Capture_Settings& s) {
             EXPECT_EQ(s.fits.keywords, s.fits.default_keywords);
             EXPECT_EQ(s.fits.values, Repeat("Not Set", 14));
             EXPECT_EQ(s.fits.custom_keywords, Repeat("Not Set", 32));
             EXPECT_EQ(s.fits.custom_values, Repeat("Not Set", 32));
         }},
        {"rows of every page, hidden ones too",
         {},
         [](wxDialog* d) {
             Type(Value(d, 0), "Ann O'Neil");
             Type(Value(d, 9), "M 42");
             Page(d, 3);
             Type(Keyword(d, 17), "FOCUS");
             Type(Custom(d, 17), "1200");
             Page(d, 4);
             Type(Keyword(d, 32), "TEMPEXT");
             Type(Custom(d, 32), "-4.5");
             // Going back to page 0 hides the custom rows before OK is pressed, which shows that
             // OK reads the fields of all pages and not just the visible one.
             Page(d, 0);
         },
         'O',
         [](const Capture_Settings& s) {
             // The metadata files give the rows back as stored.
             s.fits.Write_File();
             // A second, separate record reads the files just written, so equal rows prove the
             // round trip, including the apostrophe in "Ann O'Neil" and the blanks inside values.
             Fits_Metadata read;
             read.Read_File();
             EXPECT_EQ(read.values, s.fits.values);
             EXPECT_EQ(read.custom_keywords, s.fits.custom_keywords);
             EXPECT_EQ(read.custom_values, s.fits.custom_values);
             EXPECT_EQ(s.fits.values[0], "Ann O'Neil");
             EXPECT_EQ(s.fits.values[9], "M 42");
             EXPECT_EQ(s.fits.custom_keywords[16], "FOCUS");
             EXPECT_EQ(s.fits.custom_values[16], "1200");
             EXPECT_EQ(s.fits.custom_keywords[31], "TEMPEXT");
             EXPECT_EQ(s.fits.custom_values[31], "-4.5");
         }},
        {"a value without a keyword is dropped; a keyword without a value is kept",
         {},
         [](wxDialog* d) {
             // The keyword decides whether a custom row counts. Row 2 has only a value and ends as
             // "Not Set" in both lists; row 3 has only a keyword and keeps it, with an empty
             // string as its value.
             Type(Custom(d, 2), "orphan");
             Type(Keyword(d, 3), "NOVALUE");
         },
         'O',
         [](const Capture_Settings& s) {
             EXPECT_EQ(s.fits.custom_keywords[1], "Not Set");
             EXPECT_EQ(s.fits.custom_values[1], "Not Set");
             EXPECT_EQ(s.fits.custom_keywords[2], "NOVALUE");
             EXPECT_EQ(s.fits.custom_values[2], "");
         }},
        {"keywords are kept as typed",
         {},
         [](wxDialog* d) {
             // A FITS keyword has at most eight characters and no small letters, yet the dialog
             // stores these unchanged, the repeated one too, and shows no message box.
             Type(Keyword(d, 1), "lower");
             Type(Keyword(d, 2), "MUCHTOOLONG");
             Type(Keyword(d, 3), "lower");
         },
         'O',
         [](const Capture_Settings& s) {
             EXPECT_EQ(s.fits.custom_keywords[0], "lower");
             EXPECT_EQ(s.fits.custom_keywords[1], "MUCHTOOLONG");
             EXPECT_EQ(s.fits.custom_keywords[2], "lower");
         }},
        {"the standard keywords come back from the defaults",
         [](Capture_Settings& s) {
             // Both lists are cut to three rows. After OK the keywords equal the full default
             // list, the value at index 0 survives, and index 3, which had no stored value,
             // becomes "Not Set".
             s.fits.keywords = Repeat("ODD", 3);
             s.fits.values = Repeat("x", 3);
         },
         {}, 'O',
         [](const Capture_Settings& s) {
             EXPECT_EQ(s.fits.keywords, s.fits.default_keywords);
             EXPECT_EQ(s.fits.values[0], "x");
             EXPECT_EQ(s.fits.values[3], "Not Set");
         }},
        {"the choices",
         {},
         [](wxDialog* d) {
             Choose(Extension(d), 1);
             Choose(Colour(d), 1);
         },
         'O',
         [](const Capture_Settings& s) {
             EXPECT_EQ(s.file_extension, 1);
             EXPECT_EQ(s.fits_colour_type, 1);
         }},
        {"a stored index outside the items is kept",
         [](Capture_Settings& s) {
             // Neither number matches an item, so both choices open with nothing selected, which
             // wxWidgets reports as wxNOT_FOUND, that is -1. OK must leave 7 and 5 in place and
             // not store the -1.
             s.file_extension = 7;
             s.fits_colour_type = 5;
         },
         [](wxDialog* d) {
             EXPECT_EQ(Extension(d)->GetSelection(), wxNOT_FOUND);
             EXPECT_EQ(Colour(d)->GetSelection(), wxNOT_FOUND);
         },
         'O',
         [](const Capture_Settings& s) {
             EXPECT_EQ(s.file_extension, 7);
             EXPECT_EQ(s.fits_colour_type, 5);
         }},
        {"Cancel leaves the record",
         {},
         [](wxDialog* d) {
             Type(Value(d, 0), "Ann");
             Choose(Extension(d), 2);
         },
         'C',
         [](const Capture_Settings& s) {
             EXPECT_EQ(s.fits.values[0], "Not Set");
             EXPECT_EQ(s.file_extension, 0);
         }},
        {"the close box leaves the record", {}, [](wxDialog* d) { Type(Keyword(d, 1), "FOCUS"); }, 'X',
         [](const Capture_Settings& s) { EXPECT_EQ(s.fits.custom_keywords[0], "Not Set"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Capture_Settings s = Fresh();
        if (c.before) c.before(s);
        std::vector<Step> steps;
        // An empty function is not callable, so a case without an edit adds no step and goes
        // straight to the closing one.
        if (c.edit) steps.push_back(c.edit);
        steps.push_back([&](wxDialog* d) {
            if (c.exit == 'O') Press(d, D::Id_Ok);
            if (c.exit == 'C') Press(d, D::Id_Cancel);
            if (c.exit == 'X') d->Close();
        });
        Run_Self_Closing(new D("FITS Metadata", &s), steps);
        // None of these cases may raise a message, not even the odd keywords or the orphaned
        // value.
        EXPECT_EQ(boxes_.Message_Boxes(), 0);
        c.check(s);
        boxes_.Clear();
    }
}

// Checks the validators directly instead of typing, since text set from code does not pass through
// a validator's key filter.
TEST_F(Fits_Dialog, PixelSizesTakeOnlyNumbers) {
    std::vector<bool> accepted;
    Capture_Settings s = Fresh();
    Run_Self_Closing(new D("FITS Metadata", &s),
                     {[&](wxDialog* d) {
                          for (int row : {4, 5, 7, 8}) {
                              auto* v = dynamic_cast<wxTextValidator*>(Value(d, row)->GetValidator());
                              // IsValid returns an empty string for good text and an error message
                              // otherwise. A field counts as numeric only if it takes "-2.9" and
                              // refuses both a decimal comma and a trailing unit.
                              const bool numeric = v != nullptr && v->IsValid("-2.9").empty() &&
                                                   !v->IsValid("2,9").empty() && !v->IsValid("3um").empty();
                              accepted.push_back(numeric);
                          }
                      },
                      [](wxDialog* d) { Press(d, D::Id_Cancel); }});
    // Pixel width and height: numbers only; focal length and aperture: any text.
    EXPECT_EQ(accepted, (std::vector<bool>{true, true, false, false}));
}

// One unacceptable field blocks the whole save: row 0 holds plain "Ann", but it is not stored
// either.
TEST_F(Fits_Dialog, TextTheLanguageSettingCannotHoldIsRefused) {
    // The "C" character set stands for ASCII only, so the Greek letter typed below has no form in
    // it.
    Character_Set ascii("C");
    Capture_Settings s = Fresh();
    Run_Self_Closing(new D("FITS Metadata", &s),
                     {[](wxDialog* d) {
                          Type(Value(d, 0), "Ann");
                          Type(Value(d, 9), wxString::FromUTF8("\xce\xb1 Ori"));
                      },
                      [](wxDialog* d) { Press(d, D::Id_Ok); },
                      [](wxDialog* d) {
                          // The refused OK must leave the dialog open for correction, which is why
                          // a third step is needed to end it with Cancel.
                          EXPECT_TRUE(d->IsShown());
                          Press(d, D::Id_Cancel);
                      }});
    const Shown_Dialog* error = boxes_.Find("Error");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->text.StartsWith("The Object field holds characters")) << error->text;
    EXPECT_EQ(s.fits.values[0], "Not Set");
}

}  // namespace
}  // namespace kvx_test
