#pragma once
// UI_Options_Reticle: the custom reticle that the preview draws when the
// custom reticle type is chosen: how many concentric circles and the radius
// of each, the crosshair lines (across the view, up to the innermost circle,
// or none) and the frame along the view's edges.
//
// There is no Cancel: every change goes into the record the moment the user
// makes it, and the preview reads the same record for every frame it draws,
// so the reticle on screen follows the dialog while it is open. The opener
// writes the settings file once the dialog has closed.
//
// The opener makes it on the heap and runs it modally; OK and the close box
// end the modal run with 0 and destroy the dialog, so the opener never
// deletes it. User-interface thread only.

#include <cstdint>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/textctrl.h>

struct Reticle_Settings;

// A radius as typed: optional leading blanks and sign, then the leading
// digits; no digits gives 0. Held within the range of a 32-bit int.
int32_t Parse_Radius(const wxString& text);

// The circle count brought into 1 to the number of stored radii.
int32_t Clamped_Circle_Count(int32_t count);

class UI_Options_Reticle : public wxDialog {
public:
    UI_Options_Reticle(const wxString& title, Reticle_Settings* settings);
    ~UI_Options_Reticle() override = default;

    enum {
        Id_Ok = 10000,
        Id_Circle_Count = 10002,
        Id_Circle = 10003,
        Id_Crosshairs = 10004,
        Id_Perimeter = 10005,
        Id_Radius = 10006
    };

    // Fills the choices and the radius field from the record. A circle count
    // outside 1 to 10 is first brought into that range in the record.
    void Init_Values();

private:
    void Build();

    void On_Close(wxCloseEvent& event);
    void On_Ok(wxCommandEvent& event);
    void Circle_Count_Changed(wxCommandEvent& event);
    void Circle_Selected(wxCommandEvent& event);
    void Crosshairs_Changed(wxCommandEvent& event);
    void Perimeter_Changed(wxCommandEvent& event);
    void Radius_Changed(wxCommandEvent& event);

    void Close_Dialog();
    void Fill_Circle_Choice(int count);
    void Show_Radius(int circle);

    wxButton* ok_button = nullptr;
    wxChoice* circle_count_choice = nullptr;
    wxChoice* circle_choice = nullptr;
    wxChoice* crosshairs_choice = nullptr;
    wxChoice* perimeter_choice = nullptr;
    wxTextCtrl* radius_field = nullptr;
    wxFont font;
    Reticle_Settings* settings;

    wxDECLARE_EVENT_TABLE();
};
