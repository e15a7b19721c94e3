#pragma once
// yqPanel_Filter_Names: the panel in which the user gives each slot of the
// connected wheel a name and an exposure ratio. "Save" changes the working
// copy in the wheel object; the filter wheel file is written when the panel
// is destroyed, unless its dialog was cancelled. Two dialogs host it: the
// connection dialog and the configuration dialog. User-interface thread.

#include <cstdint>
#include <string>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/font.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

namespace Korvinex {
class FilterWheel_Engine;
}

class yqPanel_Filter_Names : public wxPanel {
public:
    explicit yqPanel_Filter_Names(wxWindow* parent);
    // Writes the filter wheel file from the wheel's working copy, unless
    // cancelled or never populated.
    ~yqPanel_Filter_Names() override;

    // Fills the panel from a connected wheel (not owned); null empties it and
    // lets the wheel go without writing anything.
    void Populate(Korvinex::FilterWheel_Engine* wheel);
    // Selects that slot's entry and loads it; a slot not listed is ignored.
    void Select_Slot(int slot);
    void Set_Cancelled(uint8_t cancelled) { this->cancelled = cancelled; }
    bool Is_Populated() const { return populated != 0; }

    enum { Id_Save = 30000, Id_Slot = 30001 };
    static constexpr const char* Name_Field_Name = "filter_name";
    static constexpr const char* Ratio_Field_Name = "exposure_ratio";

    // The instruction texts' wrap width for a font size addition (0 to 3).
    static int Wrap_Width(int font_size_addition);
    // The ratio field's text for a ratio: "1.0" for one, else the shortest
    // general form (2.5, 1e-06).
    static wxString Ratio_Field_Text(double ratio);

private:
    void Build();
    void Load_Filter();
    void Commit();
    void On_Slot(wxCommandEvent& event);
    void Save_Filter(wxCommandEvent& event);

    Korvinex::FilterWheel_Engine* wheel = nullptr;
    uint8_t populated = 0;
    wxFont label_font;
    wxFont text_font;
    wxButton* save_button = nullptr;
    wxChoice* slot_choice = nullptr;
    wxTextCtrl* name_field = nullptr;
    wxTextCtrl* ratio_field = nullptr;
    int wrap_width = 350;
    uint8_t cancelled = 0;

    wxDECLARE_EVENT_TABLE();
};
