#pragma once
// UI__CustomResolution: the user types a capture width and height for the
// connected camera; "Validate Resolution" fits them to what the camera takes
// (the sensor's maximum after binning, and the size rule of the camera's
// family) and shows the outcome; OK hands the fitted pair back. The dialog
// stores no setting and posts no event: its whole result is the pair and the
// cancelled flag.
//
// The opener makes it on the heap and runs it modally at once; every closing
// path ends the modal run with 0 and then destroys the dialog, so the opener
// never deletes it. User-interface thread only.

#include <cstdint>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

namespace Korvinex {
class Cam_Processor;
}

// A size fitted to a camera: the values to use and whether they differ from
// what was asked in a way the user must be told about.
struct Fitted_Size {
    int width = 0;
    int height = 0;
    bool corrected = false;
};

// Clamps the asked size to the maximum, then aligns it to the family's rule:
// ToupTek cameras (mode 9) even sides, ZWO cameras (mode 1) on USB 2 a pixel
// count that is a multiple of 1024, every other camera a width that is a
// multiple of 8 and an even height. Only clamping and the two lowering rules
// count as a correction; rounding a ToupTek side up to even does not.
Fitted_Size Fit_Custom_Size(int width, int height, int max_width, int max_height,
                            int camera_mode, bool usb3);

class UI__CustomResolution : public wxDialog {
public:
    UI__CustomResolution(const wxString& title, Korvinex::Cam_Processor* processor,
                         uint16_t* out_width, uint16_t* out_height, bool* cancelled);
    ~UI__CustomResolution() override = default;

    enum { Id_Ok = 10000, Id_Cancel = 10001, Id_Validate = 10002, Id_Size_Field = 10003 };

    // Window names of the two entry fields (they share one id).
    static constexpr const char* Width_Name = "width";
    static constexpr const char* Height_Name = "height";

    static constexpr const char* Text_Corrected = ">>> Resolution Invalid, Auto Corrected";
    static constexpr const char* Text_Valid = "Resolution is Valid";
    static constexpr const char* Text_Not_Validated = "Click validate Resolution before continuing";
    static constexpr const char* Text_Zero = "Resolution cannot be zero, try a different value.";

    void Clamp_And_Align(int width, int height);
    void Show_Status();
    void Init_Values();

private:
    void Build();
    void Close_Dialog();

    using wxDialog::Validate;
    void Validate(wxCommandEvent& event);
    void Accept(wxCommandEvent& event);
    void Cancel(wxCommandEvent& event);
    void On_Close(wxCloseEvent& event);
    void Text_Changed(wxCommandEvent& event);

    Korvinex::Cam_Processor* processor;
    uint16_t maximum_width = 0;
    uint16_t maximum_height = 0;
    uint16_t fitted_width = 0;
    uint16_t fitted_height = 0;
    uint16_t* out_width;
    uint16_t* out_height;
    uint16_t current_width = 0;
    uint16_t current_height = 0;
    bool* cancelled;
    bool corrected = false;
    bool validated = false;
    wxButton* ok_button = nullptr;
    wxButton* cancel_button = nullptr;
    wxButton* validate_button = nullptr;
    wxTextCtrl* width_field = nullptr;
    wxTextCtrl* height_field = nullptr;
    wxFont font;
    wxListBox* status_list = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// Runs the dialog modally for the processor and answers whether the user
// confirmed a size; width and height are written only then. The parent is
// not used: the dialog has none.
bool Run_Custom_Resolution(wxWindow* parent, const wxString& title, Korvinex::Cam_Processor& processor,
                           uint16_t& width, uint16_t& height);
