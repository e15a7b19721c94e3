// Windows fitted within the screen's work area: a window whose content fits
// is sized to it exactly; one whose content does not gives way in the parts
// that may (a scroll panel scrolls, a list shows fewer lines; lists side by
// side and the pages of a book together), its button row outside them stays
// whole in view, and a window the program sizes itself is kept inside.
#include "core/screen_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

#include "core/control_sizes.h"
#include "core/paths.h"
#include "support/gui_support.h"
#include "support/layout_checks.h"

namespace {

using kvx_test::Pump_Until;

// The room a window has: the work area (a bare display puts no frame round it).
wxSize Room(wxWindow* window) { return Work_Area(window).GetSize(); }

// A dialog of a tall content part above a row with one OK button.
struct Tall_Dialog {
    kvx_test::Toolkit_Warnings warnings;
    wxDialog* dialog = new wxDialog(nullptr, wxID_ANY, "Tall");
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    wxButton* ok = nullptr;

    void Finish() {
        ok = new wxButton(dialog, wxID_OK, "OK");
        sizer->Add(ok, 0, wxEXPAND | wxALL, 5);
        dialog->SetSizer(sizer);
        Fit_Client_Area(dialog);
        dialog->Show();
        kvx_test::Pump_For(std::chrono::milliseconds(100));
    }
    ~Tall_Dialog() {
        dialog->Destroy();
        kvx_test::Pump_Events();
    }
    // The OK button whole inside the client area, nothing of the window cut
    // or beyond the work area, and no warning of the toolkit's.
    void Expect_Whole() {
        const wxRect client(wxPoint(0, 0), dialog->GetClientSize());
        EXPECT_TRUE(client.Contains(kvx_test::Rect_In(dialog, ok))) << kvx_test::Rect_Text(kvx_test::Rect_In(dialog, ok));
        EXPECT_TRUE(Work_Area(dialog).Contains(dialog->GetScreenRect()))
            << kvx_test::Rect_Text(dialog->GetScreenRect()) << " in " << kvx_test::Rect_Text(Work_Area(dialog));
        for (const std::string& fault : kvx_test::Window_Faults(dialog)) ADD_FAILURE() << fault;
        for (const std::string& message : warnings.Take())
            ADD_FAILURE() << "the toolkit warned: " << message;
    }
};

// A scroll panel holding a column of the given height with a button at its
// foot, the last thing the user scrolls to.
wxScrolledWindow* Column(wxWindow* parent, int height) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    wxScrolledWindow* panel = Make_Scroll_Panel(parent, column);
    column->AddSpacer(height);
    column->Add(new wxButton(panel, wxID_ANY, "At the foot"), 0, wxALL, 5);
    return panel;
}

TEST(Screen_Fit, AContentThatFitsIsTheClientSizeExactly) {
    Tall_Dialog d;
    wxScrolledWindow* panel = Column(d.dialog, 300);
    d.sizer->Add(panel, 1, wxEXPAND);
    d.Finish();
    EXPECT_EQ(d.dialog->GetClientSize(), d.sizer->GetMinSize());
    EXPECT_EQ(panel->GetClientSize().GetHeight(), panel->GetVirtualSize().GetHeight()) << "it does not scroll";
    d.Expect_Whole();
}

TEST(Screen_Fit, ATallerContentScrollsARowAWheelNotchWithItsButtonsInView) {
    Tall_Dialog d;
    const int height = Room(d.dialog).GetHeight() + 500;
    wxScrolledWindow* panel = Column(d.dialog, height);
    d.sizer->Add(panel, 1, wxEXPAND);
    d.Finish();
    EXPECT_LE(d.dialog->GetSize().GetHeight(), Room(d.dialog).GetHeight());
    EXPECT_GE(panel->GetVirtualSize().GetHeight(), height) << "the whole column can be scrolled to";
    EXPECT_LT(panel->GetClientSize().GetHeight(), panel->GetVirtualSize().GetHeight());
    int x = 0, y = 0;
    panel->GetScrollPixelsPerUnit(&x, &y);
    EXPECT_EQ(y, Standard_Row_Height());
    EXPECT_EQ(x, 0) << "nothing scrolls sideways";
    d.Expect_Whole();
}

// Parts that lie side by side (a list and its details) each give way until
// the row they share is low enough, and parts one below the other give in
// turn: the first made gives first, down to its least.
TEST(Screen_Fit, ListsSideBySideGiveWayTogetherAndPartsBelowEachOtherInTurn) {
    Tall_Dialog d;
    const int room = Room(d.dialog).GetHeight();
    auto* log = new wxListBox(d.dialog, wxID_ANY);
    log->SetMinSize(wxSize(200, 300));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* results = new wxListBox(d.dialog, wxID_ANY);
    auto* details = new wxListBox(d.dialog, wxID_ANY);
    results->SetMinSize(wxSize(200, room));
    details->SetMinSize(wxSize(200, room));
    row->Add(results, 1, wxEXPAND);
    row->Add(details, 1, wxEXPAND);
    d.sizer->Add(log, 0, wxEXPAND);
    d.sizer->Add(row, 1, wxEXPAND);
    Let_Give_Way(log, wxSize(-1, 100));
    Let_Give_Way(results, wxSize(-1, 100));
    Let_Give_Way(details, wxSize(-1, 100));
    d.Finish();
    EXPECT_EQ(log->GetSize().GetHeight(), 100) << "the first part gave all it could";
    EXPECT_EQ(results->GetSize().GetHeight(), details->GetSize().GetHeight());
    EXPECT_LT(results->GetSize().GetHeight(), room - 100);
    EXPECT_GE(results->GetSize().GetHeight(), 100);
    EXPECT_EQ(d.dialog->GetClientSize().GetHeight(), d.sizer->GetMinSize().GetHeight()) << "nothing squeezed";
    d.Expect_Whole();
}

// A book is as high as its highest page, the one shown or one behind it:
// every page gives way.
TEST(Screen_Fit, EveryPageOfABookGivesWay) {
    Tall_Dialog d;
    const int room = Room(d.dialog).GetHeight();
    auto* book = new wxNotebook(d.dialog, wxID_ANY);
    book->AddPage(Column(book, 200), "Short", true);
    book->AddPage(Column(book, room + 300), "Tall", false);
    d.sizer->Add(book, 1, wxEXPAND);
    d.Finish();
    // Fitted again once shown, as when the manager's frame becomes known:
    // the page behind the shown one counts as much as before.
    for (int fit = 0; fit < 2; ++fit) {
        SCOPED_TRACE(fit == 0 ? "before it was shown" : "fitted again once shown");
        if (fit == 1) {
            Fit_Client_Area(d.dialog);
            kvx_test::Pump_For(std::chrono::milliseconds(100));
        }
        EXPECT_LE(d.dialog->GetSize().GetHeight(), room);
        EXPECT_EQ(d.dialog->GetClientSize().GetHeight(), d.sizer->GetMinSize().GetHeight()) << "nothing squeezed";
        d.Expect_Whole();
    }
}

// A window the program sizes itself larger than the screen is brought back
// within the work area.
TEST(Screen_Fit, AWindowSizedLargerThanTheScreenIsBroughtInside) {
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "Large", wxDefaultPosition, wxDefaultSize,
                                wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    dialog->SetSize(Room(dialog) + wxSize(400, 400));
    Keep_Inside_Work_Area(dialog);
    dialog->Show();
    // As the user sees it: the toolkit's window on the screen.
    EXPECT_TRUE(Pump_Until([&] {
        const wxRect outer = kvx_test::Outer_Rect(dialog);
        return outer.width > 1 && Work_Area(dialog).Contains(outer);
    })) << kvx_test::Rect_Text(kvx_test::Outer_Rect(dialog));
    dialog->Destroy();
    kvx_test::Pump_Events();
}

}  // namespace
