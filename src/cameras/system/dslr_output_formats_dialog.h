#pragma once
// UI__DSLR_Output_Formats: shown when a digital camera is connected. It tells
// the user how the camera must be set for the pixel format chosen ("JPEG" or
// "RAW"), lets the user choose the camera's image format ("DSLR Mode") and
// capture target from the camera's own choices and the ADC bit depth the
// program records, and applies the three through the camera's processor on
// OK. The modal result is 0 when they were applied, 1 when the dialog was
// cancelled or closed (nothing is then written).
//
// The opener makes the dialog on the heap and runs it modally; every closing
// path ends the modal run and destroys the dialog. User-interface thread only.

#include <memory>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/font.h>

#include "capture/cam_processor.h"

class UI__DSLR_Output_Formats : public wxDialog {
public:
    UI__DSLR_Output_Formats(std::unique_ptr<Korvinex::Cam_Processor>* processor_slot,
                            const wxString& format_name);
    ~UI__DSLR_Output_Formats() override = default;

    enum { Id_Ok = 1000, Id_Cancel = 1001 };

    // Window names of the three choices.
    static constexpr const char* Mode_Name = "dslr_mode";
    static constexpr const char* Target_Name = "capture_target";
    static constexpr const char* Adc_Name = "adc_depth";

    int Wrap_Width() const { return wrap_width; }
    bool Mode_Supported() const { return mode_supported; }
    bool Target_Supported() const { return target_supported; }

private:
    void Build_Layout();
    // Fills the choice from the camera's choices of the kind; false when
    // they could not be read ("Unsupported by Camera" is shown).
    bool Fill_Choice(wxChoice* choice, int kind);
    // Writes the selection of the choice; false (the error shown) when the
    // camera refused it.
    bool Apply_Choice(wxChoice* choice, int kind);
    void Apply(wxCommandEvent& event);
    void On_Cancel(wxCommandEvent& event);
    void On_Close(wxCloseEvent& event);
    void Finish(int result);

    std::unique_ptr<Korvinex::Cam_Processor>* processor_slot;
    wxString format_name;
    wxChoice* mode_choice = nullptr;
    wxChoice* target_choice = nullptr;
    wxChoice* adc_choice = nullptr;
    wxButton* ok_button = nullptr;
    wxButton* cancel_button = nullptr;
    wxFont label_font;
    wxFont text_font;
    int wrap_width = 350;
    bool mode_supported = true;
    bool target_supported = true;
    bool finished = false;

    wxDECLARE_EVENT_TABLE();
};

// Runs the dialog modally for the processor in the slot; its modal result.
int Run_Dslr_Output_Formats(wxWindow* parent, std::unique_ptr<Korvinex::Cam_Processor>* processor_slot,
                            const wxString& format_name);
