#pragma once
// UI_Astrometrics_Image: the "Astrometry - Image Load" dialog through which
// the user hands an image file (TIFF or FITS) to the plate solver instead of
// a frame of the camera. It reads the image, writes a grey copy of a colour
// image for the solver, fills in the image size, the pixel size (from the
// FITS header when there), the focal length of an equipment profile and the
// field of view, lets the user correct them, and on SOLVE returns them with
// the path of the image to solve.
//
// Modal result: 0 after SOLVE (the caller's record is filled), 1 after
// CLOSE or the close box. The caller owns the dialog and reads only its own
// record afterwards. User-interface thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "astro/maths.h"

namespace Korvinex {
class Cam_Processor;
}
class Kvx_Database;

struct Reference_Image_Result {
    int32_t Search_Radius = 0;  // degrees
    int32_t Width = 0;          // pixels
    int32_t Height = 0;
    int32_t Timeout = 0;        // seconds; 0 when the field was empty
    double Focal_Length = 0;    // mm, effective
    double FOV_Width = 0;       // degrees
    double FOV_Height = 0;
    double Pixel_Width = 0;     // micrometres
    double Pixel_Height = 0;
    // The file to solve: the image itself when it has one plane, the grey
    // copy when it was colour. Empty until an image has been loaded.
    std::string Image_Path;
};

class UI_Astrometrics_Image : public wxDialog {
public:
    enum Ids : int {
        Id_Close = 10000,
        Id_Setup = 10001,
        Id_Solve = 10002,
        Id_Image_Field = 10003,
        Id_Focal_Length = 10004,
        Id_Telescope = 10005,
    };

    // save_path is where a grey copy of a colour image is written.
    UI_Astrometrics_Image(const wxString& image_path, const wxString& save_path,
                          Reference_Image_Result* result, Korvinex::Cam_Processor* processor);
    ~UI_Astrometrics_Image() override;

    // The fields, for tests.
    wxTextCtrl* Field_Width() const { return width_; }
    wxTextCtrl* Field_Height() const { return height_; }
    wxTextCtrl* Field_Pixel_Width() const { return pixel_width_; }
    wxTextCtrl* Field_Pixel_Height() const { return pixel_height_; }
    wxTextCtrl* Field_Focal_Length() const { return focal_length_; }
    wxTextCtrl* Field_FOV_Width() const { return fov_width_; }
    wxTextCtrl* Field_FOV_Height() const { return fov_height_; }
    wxTextCtrl* Field_Timeout() const { return timeout_; }
    wxListBox* Log_List() const { return log_list_; }

    // The checks and the return of SOLVE (also run by its button).
    void Solve();

private:
    void Build_Layout();
    void Log_Tagged(const wxString& text, int kind);
    void Load_Telescopes();
    void Load_Image(const std::string& path, bool tiff);
    void Convert_To_Grey(const std::vector<uint16_t>& rgb, int width, int height, bool from_tiff);
    void Read_Focal_Length();
    void Update_Field_Of_View();
    void Show_Box(const wxString& text, const wxString& title);

    void On_Control(wxCommandEvent& event);
    void On_Close_Box(wxCloseEvent& event);
    void On_Size(wxSizeEvent& event);

    Reference_Image_Result* const result_;
    Korvinex::Cam_Processor* const processor_;
    const std::string save_path_;
    std::unique_ptr<Kvx_Database> database_;
    Korvinex_INDI::maths maths_;
    wxFont font_;
    wxFont log_font_;
    wxString last_log_text_;
    bool fov_width_valid_ = false;
    bool fov_height_valid_ = false;

    wxTextCtrl* radius_ = nullptr;
    wxTextCtrl* timeout_ = nullptr;
    wxChoice* telescope_ = nullptr;
    wxTextCtrl* focal_length_ = nullptr;
    wxTextCtrl* width_ = nullptr;
    wxTextCtrl* height_ = nullptr;
    wxTextCtrl* pixel_width_ = nullptr;
    wxTextCtrl* pixel_height_ = nullptr;
    wxTextCtrl* fov_width_ = nullptr;
    wxTextCtrl* fov_height_ = nullptr;
    wxListBox* log_list_ = nullptr;
};
