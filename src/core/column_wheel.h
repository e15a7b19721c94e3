#pragma once
// The mouse wheel over a scrolled column of controls. A notch moves the
// column by about a row, as far as GTK moves its own lists (the visible
// height to the power 2/3), in whole rows and never less than one. It does
// so wherever the pointer rests in the column, also on a choice, slider or
// spin field: such a control takes the wheel only once the user has clicked
// into it (while it holds the focus), so that scrolling past a control never
// changes its value. Windows in the column that scroll by themselves (lists,
// text areas, scrolled panels) keep their wheel. User-interface thread only.

#include <vector>
#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/scrolwin.h>
#include <wx/weakref.h>

class Column_Wheel : public wxEventFilter {
public:
    Column_Wheel();
    ~Column_Wheel() override;
    Column_Wheel(const Column_Wheel&) = delete;
    Column_Wheel& operator=(const Column_Wheel&) = delete;

    // The column scrolls up and down in rows of `row` pixels and, only when
    // `sideways`, across in steps as wide. Sets its scroll rate to match.
    void Add(wxScrolledWindow* column, int row, bool sideways);

    // The rows one notch moves a column that shows `page` pixels of itself.
    static int Rows_Per_Notch(int page, int row);

    // Whether a wheel turned over `target`, a window inside `column`, is
    // the target's own: it scrolls by itself, or it is a value control that
    // the user has clicked into.
    static bool Keeps_Wheel(wxWindow* target, wxWindow* column);

    int FilterEvent(wxEvent& event) override;

private:
    struct Column {
        wxWeakRef<wxScrolledWindow> window;
        int rotation = 0;           // turned and not yet a whole notch
        int sideways_rotation = 0;  // the same across
    };
    void Scroll(Column& column, const wxMouseEvent& event);

    std::vector<Column> columns_;
};
