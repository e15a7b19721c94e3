/*
 * Prepares an image file for a plate solve in a modal dialog. The constructor takes the focal
 * length from the active equipment profile and the image size, and where present the pixel size,
 * from the file; the field of view follows from these and is computed again after each edit. Solve
 * checks the fields, copies them into the caller's result and ends the dialog with 0, while
 * closing ends it with 1. The image path is put into the result at loading time, so the caller
 * must go by the return code and not by the path.
 */
#include "solver/reference_image_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/valtext.h>
#include <wx/weakref.h>

#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/screen_fit.h"
#include "output/fits_processor.h"
#include "output/tiff_processor.h"
#include "profiles/equipment_profile_dialog.h"
#include "profiles/kvx_database.h"

namespace {

// Accepts a text only if all of it is a number, fractions included: "0.8" gives 0.8, while "80mm"
// throws although std::stod alone would return 80. Text that does not start with a number makes
// std::stod itself throw.
double Whole_Number(const std::string& text) {
    size_t used = 0;
    const double value = std::stod(text, &used);
    if (used != text.size()) throw std::invalid_argument("Not a number: " + text);
    return value;
}

// The number at the start of the text; 0 when it does not start with one.
double Leading_Number(const wxString& text) { return std::strtod(text.utf8_string().c_str(), nullptr); }
// Stops at the first character that is not a digit: "1920.7" gives 1920, and "Invalid" or an empty
// text gives 0. Base 10 is fixed, so "010" is 10 and not octal.
long Leading_Integer(const wxString& text) { return std::strtol(text.utf8_string().c_str(), nullptr, 10); }

}  // namespace

// The result must be valid from the start, since loading the image already writes Image_Path
// through it, before the dialog is shown.
UI_Astrometrics_Image::UI_Astrometrics_Image(const wxString& image_path, const wxString& save_path,
                                             Reference_Image_Result* result,
                                             Korvinex::Cam_Processor* processor)
    : wxDialog(nullptr, wxID_ANY, "Astrometry - Image Load", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      result_(result),
      processor_(processor),
      save_path_(save_path.utf8_string()) {
    Set_App_Font(font_, 8, Font_Family_Default, false);
    Set_App_Font(log_font_, 8, Font_Family_Teletype, false);
    Build_Layout();

    // A database that cannot be opened or read is only logged. The dialog stays usable, because
    // the focal length can be typed in by hand.
    try {
        database_ = std::make_unique<Kvx_Database>(Kvx_Database::Equipment_Profile);
        Load_Telescopes();
        Read_Focal_Length();
    } catch (const std::exception& e) {
        Log_Tagged(wxString("An error occurred while accessing the equipment database: ") +
                       wxString::FromUTF8(e.what()),
                   0);
    }
    // ChangeValue, unlike SetValue, sends no text event, so filling a field from code does not
    // start On_Control.
    timeout_->ChangeValue("120");
    radius_->ChangeValue("360");
    // Sized to the content as it is filled, within the screen.
    Fit_Client_Area(this);

    const std::string path = image_path.utf8_string();
    const size_t dot = path.rfind('.');
    // Without a dot the whole path stands in for the extension and so normally matches no known
    // type. "M31.FIT" gives "fit" after the lower-casing below.
    std::string extension = dot == std::string::npos ? path : path.substr(dot + 1);
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which a plain char holds for non-ASCII bytes of a path.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Any other extension loads nothing and leaves Image_Path as the caller passed it; Solve
    // refuses to go on while it is empty.
    if (extension == "fits" || extension == "fit" || extension == "fts")
        Load_Image(path, false);
    else if (extension == "tiff" || extension == "tif")
        Load_Image(path, true);
    // Needed here because the fields were filled without text events, so nothing has computed the
    // field of view yet.
    Update_Field_Of_View();
}

// Defined in this file, where Kvx_Database is a complete type, as deleting database_ requires.
UI_Astrometrics_Image::~UI_Astrometrics_Image() = default;

void UI_Astrometrics_Image::Build_Layout() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    for (const char* text :
         {"The information below has been auto-populated based on data already provided or discovered "
          "from the supplied image. If the information looks incorrect, it can be changed.",
          "Astrometry will fail if this information is not correct for the supplied image."}) {
        yqStaticText* label = Make_Static_Text(this, text, font_);
        label->Wrap(500);
        sizer->Add(label, 0, wxALL, 4);
    }
    // The character list is for typing. Code still puts "-1", "Invalid" and "<ERROR>" into such
    // fields with ChangeValue, so whoever reads a field must cope with text that is not a number.
    const auto field = [&](int id, const wxString& characters) {
        return Make_Text_Ctrl_Value(this, id, Include_List_Validator(characters), font_, true);
    };
    std::vector<yqStaticText*> labels;
    // Labels made here start a row and are later brought to one size, which lines up the controls
    // after them. Texts inside a row are made directly and keep their own size.
    const auto label = [&](const wxString& text) {
        yqStaticText* l = Make_Static_Text(this, text, font_);
        labels.push_back(l);
        return l;
    };
    // Text fields share the spare width of a row; other controls keep their natural width.
    const auto row = [&](std::initializer_list<wxWindow*> windows) {
        auto* r = new wxBoxSizer(wxHORIZONTAL);
        for (wxWindow* w : windows) r->Add(w, dynamic_cast<wxTextCtrl*>(w) ? 1 : 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
        sizer->Add(r, 0, wxEXPAND);
    };

    wxChoice* solver = Make_Choice(this, wxID_ANY, font_);
    solver->Append("ASTAP");
    solver->SetSelection(0);
    Fit_Choice_To_Entries(solver);
    // Many fields share Id_Image_Field, so a single binding recomputes the field of view after an
    // edit in any of them. The two field of view boxes have this id too: what is typed there is
    // replaced by the computed value.
    radius_ = field(Id_Image_Field, "0123456789");
    radius_->SetMaxSize(wxSize(80, Standard_Row_Height()));
    timeout_ = field(Id_Image_Field, "0123456789");
    row({label("Plate Solver:"), solver, Make_Static_Text(this, "Search Radius:", font_), radius_,
         Make_Static_Text(this, "Degrees", font_)});
    row({label("Solver Timeout:"), timeout_, Make_Static_Text(this, "Seconds", font_)});

    telescope_ = Make_Choice(this, Id_Telescope, font_);
    // The focal length has its own id because typing in it must also clear the telescope choice.
    focal_length_ = field(Id_Focal_Length, "0123456789.");
    row({label("Telescope:"), telescope_, Make_Button(this, Id_Setup, "Setup", font_, 0)});
    row({label("Focal Length:"), focal_length_, Make_Static_Text(this, "mm", font_)});

    width_ = field(Id_Image_Field, "0123456789");
    height_ = field(Id_Image_Field, "0123456789");
    pixel_width_ = field(Id_Image_Field, "0123456789.");
    pixel_height_ = field(Id_Image_Field, "0123456789.");
    fov_width_ = field(Id_Image_Field, "0123456789.");
    fov_height_ = field(Id_Image_Field, "0123456789.");
    row({label("Image Size:"), width_, Make_Static_Text(this, "x", font_), height_,
         Make_Static_Text(this, "Pixel Size:", font_), pixel_width_, Make_Static_Text(this, "x", font_),
         pixel_height_, Make_Static_Text(this, wxString::FromUTF8("\xCE\xBCm"), font_)});
    row({label("Field of View:"), fov_width_, Make_Static_Text(this, "x", font_), fov_height_,
         Make_Static_Text(this, "Degrees", font_)});
    Equalise_Label_Sizes(labels);

    sizer->Add(Make_Static_Text(this, "Plate Solver Log:", font_), 0, wxALL, 3);
    log_list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(500, 120), 0, nullptr,
                              wxLB_SINGLE | wxLB_HSCROLL);
    log_list_->SetFont(log_font_);
    // The width limit holds for the first fit, so that long log lines do not widen the window;
    // On_Size then raises it to the window's actual width.
    log_list_->SetMaxSize(wxSize(500, -1));
    log_list_->SetMinSize(wxSize(-1, 120));
    sizer->Add(log_list_, 1, wxEXPAND | wxALL, 3);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(Make_Button(this, Id_Solve, "SOLVE", font_, 0), 1, wxALL, 3);
    buttons->Add(Make_Button(this, Id_Close, "CLOSE", font_, 0), 0, wxALL, 3);
    sizer->Add(buttons, 0, wxEXPAND);
    // On a screen too small for the whole window the log shows fewer lines;
    // the buttons stay in view.
    Let_Give_Way(log_list_, wxSize(-1, 2 * Standard_Row_Height()));
    SetSizer(sizer);

    // Button, text and choice events travel up from the control to the dialog, so they can be
    // bound here by id. This comes after all controls are made, because On_Control uses them
    // without checking for null.
    Bind(wxEVT_BUTTON, &UI_Astrometrics_Image::On_Control, this, Id_Close);
    Bind(wxEVT_BUTTON, &UI_Astrometrics_Image::On_Control, this, Id_Solve);
    Bind(wxEVT_BUTTON, &UI_Astrometrics_Image::On_Control, this, Id_Setup);
    Bind(wxEVT_TEXT, &UI_Astrometrics_Image::On_Control, this, Id_Image_Field);
    Bind(wxEVT_TEXT, &UI_Astrometrics_Image::On_Control, this, Id_Focal_Length);
    Bind(wxEVT_CHOICE, &UI_Astrometrics_Image::On_Control, this, Id_Telescope);
    Bind(wxEVT_CLOSE_WINDOW, &UI_Astrometrics_Image::On_Close_Box, this);
    Bind(wxEVT_SIZE, &UI_Astrometrics_Image::On_Size, this);
}

// Only the text is compared, not the kind, so the same words logged first as a warning and then as
// an error appear once. Only the last text is remembered: A, B, A gives three lines.
void UI_Astrometrics_Image::Log_Tagged(const wxString& text, int kind) {
    if (text == last_log_text_) return;
    const char* tag = kind == 0 ? "[ERROR] " : kind == 2 ? "[WARNING] " : "[SOLVER] ";
    log_list_->Append(wxString(tag) + text);
    log_list_->SetSelection(0);
    last_log_text_ = text;
    Log_Line("[UI-ASTROMETRY-IMG-LOAD]" + text.utf8_string(), 37);
}

void UI_Astrometrics_Image::Show_Box(const wxString& text, const wxString& title) {
    wxMessageBox(text, title, wxOK | wxICON_INFORMATION, this);
}

// Rebuilds the list and selects the active profile; if its name is not in the list, nothing is
// selected. Selecting from code sends no choice event, so callers follow up with
// Read_Focal_Length. Database exceptions are left to the callers, and both catch them.
void UI_Astrometrics_Image::Load_Telescopes() {
    if (!database_) return;
    telescope_->Clear();
    std::vector<std::string> names;
    database_->Get_Equipment_Names(names);
    for (const std::string& n : names) telescope_->Append(wxString::FromUTF8(n));
    std::string active;
    database_->Get_Active_Equipment(active);
    telescope_->SetStringSelection(wxString::FromUTF8(active));
    // Wide enough for every profile's name, which the window's next fit gives it.
    Fit_Choice_To_Entries(telescope_);
}

// Puts the effective focal length of the selected profile into the field. With no selection, or a
// profile without data, the field keeps its value. The field of view is not updated here; callers
// do that afterwards.
void UI_Astrometrics_Image::Read_Focal_Length() {
    if (!database_) {
        Log_Tagged("Unable to read focal length from the database", 0);
        return;
    }
    const std::string name = telescope_->GetStringSelection().utf8_string();
    if (name.empty()) return;
    try {
        std::vector<std::string> fields;
        database_->Get_Equipment(name, fields);
        if (fields.empty()) return;
        // The code below reads up to fields[4], so a shorter record has to be refused first.
        if (fields.size() < 5) throw std::runtime_error("The equipment profile is incomplete");
        // "NONE" stands for a factor of 1. Any other text must be a number, or the exception ends
        // in "<ERROR>" below.
        const auto factor = [](const std::string& t) { return t == "NONE" ? 1.0 : Whole_Number(t); };
        const double focal = Whole_Number(fields[1]);
        const double aperture = Whole_Number(fields[2]);
        // The two factors are passed in the opposite order to the one they have in the profile:
        // fields[4], then fields[3].
        const double effective = maths_.Telescope_Figure(Korvinex_INDI::Figure_Effective_Focal_Length, focal,
                                                         aperture, factor(fields[4]), factor(fields[3]));
        focal_length_->ChangeValue(wxString::Format("%g", effective));
    } catch (const std::exception& e) {
        focal_length_->ChangeValue("<ERROR>");
        Log_Tagged(wxString::FromUTF8(e.what()), 0);
    }
}

// Both readers answer the same way: the header first (8-bit images are
// refused before their data is read), then the samples. A FITS header may
// carry the pixel size; a TIFF never does.
void UI_Astrometrics_Image::Load_Image(const std::string& path, bool tiff) {
    const wxString kind = tiff ? "TIFF" : "FITS";
    Log_Tagged("Attempting to load supplied " + kind + " image", 1);
    Log_Tagged("Image path is: " + wxString::FromUTF8(path), 1);
    try {
        Korvinex::TIFF_Processor tiff_reader;
        std::unique_ptr<Korvinex::FITS_Processor> fits_reader;
        if (!tiff) fits_reader = std::make_unique<Korvinex::FITS_Processor>(true);
        std::vector<uint16_t> pixels;
        int width = 0, height = 0, planes = 0, depth = 0;
        // The same call serves both passes: with false only the header values are wanted, with
        // true the samples too. This lets the depth be tested before the memory for a large image
        // is taken.
        const auto read = [&](bool data) {
            if (tiff)
                tiff_reader.Read_16(pixels, width, height, planes, depth, path, data);
            else
                fits_reader->Read_16(pixels, width, height, planes, depth, path, data);
        };
        read(false);
        if (depth == 8) {
            Show_Box("8-bit support is not yet implemented.", "Open Image Failed");
            // The size fields and Image_Path are still untouched at this point, so a refused image
            // leaves nothing behind for Solve.
            return;
        }
        read(true);
        width_->ChangeValue(wxString::Format("%u", static_cast<unsigned>(width)));
        height_->ChangeValue(wxString::Format("%u", static_cast<unsigned>(height)));
        if (tiff) {
            // A negative pixel size means that it is not known, as in the FITS branch, where it
            // leads to the same warning.
            pixel_width_->ChangeValue("-1");
            pixel_height_->ChangeValue("-1");
            Log_Tagged("TIFF successfully loaded", 1);
            Log_Tagged("Unable to get the pixel size information, enter it manually", 2);
        } else {
            pixel_width_->ChangeValue(wxString::Format("%0.1f", fits_reader->Pixel_Width()));
            pixel_height_->ChangeValue(wxString::Format("%0.1f", fits_reader->Pixel_Height()));
            if (fits_reader->Pixel_Width() < 0 || fits_reader->Pixel_Height() < 0)
                Log_Tagged("Unable to get the pixel size information, enter it manually", 2);
            Log_Tagged("FITS successfully loaded", 1);
        }
        // A colour image goes to the solver as a grey copy at save_path_; otherwise the solver
        // gets the supplied file itself.
        if (planes == 3) {
            Convert_To_Grey(pixels, width, height, tiff);
        } else {
            // Set only after both reads have succeeded, so an exception on the way leaves the path
            // as it was.
            result_->Image_Path = path;
            Log_Tagged(kind + " is Greyscale", 1);
        }
    } catch (const std::exception& e) {
        Log_Tagged("Error opening " + wxString(tiff ? "tiff" : "FITS") + " file for conversion" +
                       wxString::FromUTF8(e.what()),
                   0);
        Show_Box("Unable to open " + kind + " image. The exact error is detailed below:\n\n" +
                     wxString::FromUTF8(e.what()),
                 "Open Image Failed");
    }
}

// Averages the three colour samples of each pixel and saves the result as a 16-bit, one-plane
// TIFF, also when the source was a FITS file. Errors are handled here and do not reach Load_Image;
// the path is then not set.
void UI_Astrometrics_Image::Convert_To_Grey(const std::vector<uint16_t>& rgb, int width, int height,
                                           bool from_tiff) {
    Log_Tagged("File is RGB, converting to Greyscale for platesolving", 1);
    try {
        // Widened before multiplying: 60000 x 60000 is 3,600,000,000, more than a 32-bit int can
        // hold.
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        // The loop reads up to index 3 * count - 1, so a shorter buffer would be read past its
        // end.
        if (rgb.size() < count * 3) throw std::runtime_error("The image holds fewer samples than its size");
        std::vector<uint16_t> grey(count);
        // The samples lie pixel by pixel, three in a row. The largest sum, 3 x 65535 = 196605,
        // needs more than 16 bits, but its third fits again. The division drops the remainder:
        // 100, 200 and 301 give 200.
        for (size_t i = 0; i < count; ++i)
            grey[i] = static_cast<uint16_t>((static_cast<uint32_t>(rgb[3 * i]) + rgb[3 * i + 1] + rgb[3 * i + 2]) / 3);
        Korvinex::TIFF_Processor tiff;
        tiff.Save_Image_16(grey.data(), width, height, 1, 16, save_path_);
        // Only a grey copy that was written is handed to the solver.
        result_->Image_Path = save_path_;
        Log_Tagged(from_tiff ? "Successfully converted TIFF to Greyscale" : "Successfully converted FITS to Greyscale",
                   1);
    } catch (const std::exception& e) {
        Log_Tagged("Error converting tiff" + wxString::FromUTF8(e.what()), 0);
        Show_Box("Unable to convert the TIFF file to greyscale. The exact error is detailed below:\n\n" +
                     wxString::FromUTF8(e.what()),
                 "Open Image Failed");
    }
}

// Works from the texts in the fields, whether typed or loaded. The results must be written with
// ChangeValue: these boxes share Id_Image_Field, so a text event from them would call this method
// again without end.
void UI_Astrometrics_Image::Update_Field_Of_View() {
    const double focal = Leading_Number(focal_length_->GetValue());
    const double width = maths_.Field_Of_View(static_cast<int>(Leading_Integer(width_->GetValue())), focal,
                                              Leading_Number(pixel_width_->GetValue()));
    const double height = maths_.Field_Of_View(static_cast<int>(Leading_Integer(height_->GetValue())), focal,
                                               Leading_Number(pixel_height_->GetValue()));
    // Both limits are included. A result that is not a number fails both comparisons, and infinity
    // fails the upper one, so either is shown as "Invalid".
    const auto valid = [](double v) { return v >= 1e-8 && v <= 20.0; };
    fov_width_valid_ = valid(width);
    fov_height_valid_ = valid(height);
    fov_width_->ChangeValue(fov_width_valid_ ? wxString::Format("%0.5f", width) : wxString("Invalid"));
    fov_height_->ChangeValue(fov_height_valid_ ? wxString::Format("%0.5f", height) : wxString("Invalid"));
}

// Checks run from the simplest to the last: empty fields, field of view, image. Each refusal shows
// a box and leaves the dialog open for corrections.
void UI_Astrometrics_Image::Solve() {
    for (wxTextCtrl* f : {radius_, width_, height_, focal_length_, fov_width_, fov_height_, pixel_width_,
                          pixel_height_}) {
        if (f->GetValue().empty()) {
            Show_Box("One or more of the required fields are empty.\n\nPlease check the supplied data and try again.",
                     "Invalid Data");
            return;
        }
    }
    // The flags come from the last Update_Field_Of_View. They are needed because the text
    // "Invalid" would pass the test for empty fields above.
    if (!fov_width_valid_) {
        Show_Box("Field of view for the width is invalid.\n\nPlease check the supplied data and try again.",
                 "Invalid Data");
        return;
    }
    if (!fov_height_valid_) {
        Show_Box("Field of view for the height is invalid.\n\nPlease check the supplied data and try again.",
                 "Invalid Data");
        return;
    }
    // Without an image that loaded there is nothing to solve.
    if (result_->Image_Path.empty()) {
        Show_Box("No image has been loaded.\n\nPlease check the supplied data and try again.", "Invalid Data");
        return;
    }
    // Copied only after all checks have passed, so a refused attempt leaves these values of the
    // result unchanged.
    result_->Search_Radius = static_cast<int32_t>(Leading_Integer(radius_->GetValue()));
    result_->Width = static_cast<int32_t>(Leading_Integer(width_->GetValue()));
    result_->Height = static_cast<int32_t>(Leading_Integer(height_->GetValue()));
    result_->Timeout = static_cast<int32_t>(Leading_Integer(timeout_->GetValue()));
    result_->Focal_Length = Leading_Number(focal_length_->GetValue());
    result_->FOV_Width = Leading_Number(fov_width_->GetValue());
    result_->FOV_Height = Leading_Number(fov_height_->GetValue());
    result_->Pixel_Width = Leading_Number(pixel_width_->GetValue());
    result_->Pixel_Height = Leading_Number(pixel_height_->GetValue());
    // 0 tells the caller to go ahead with the solve; both ways of closing the dialog return 1.
    EndModal(0);
}

void UI_Astrometrics_Image::On_Control(wxCommandEvent& event) {
    switch (event.GetId()) {
        case Id_Close:
            EndModal(1);
            return;
        case Id_Solve:
            Solve();
            return;
        case Id_Setup: {
            // The weak reference becomes null if the equipment dialog is destroyed by someone
            // else, so the test after ShowModal never touches a deleted window. Otherwise it has
            // to be destroyed here, as ending a modal loop does not delete the dialog.
            wxWeakRef<wxDialog> equipment(new UI_Equipment_Profile(processor_));
            const int result = equipment->ShowModal();
            if (equipment && !equipment->IsBeingDeleted()) equipment->Destroy();
            // Only a return of 0 leads to a reload. Without a database there is nothing to reload
            // from.
            if (result == 0 && database_ != nullptr) {
                try {
                    Load_Telescopes();
                    // The new list may hold longer names, so the window is fitted to the content
                    // again.
                    Fit_Client_Area(this);
                    Read_Focal_Length();
                } catch (const std::exception& e) {
                    Log_Tagged(wxString("An error occurred while accessing the equipment database: ") +
                                   wxString::FromUTF8(e.what()),
                               0);
                }
                // Outside the try block, so the field of view matches the focal length field even
                // when the reload failed halfway.
                Update_Field_Of_View();
            }
            return;
        }
        case Id_Image_Field:
            Update_Field_Of_View();
            return;
        case Id_Focal_Length:
            Update_Field_Of_View();
            // A typed focal length no longer belongs to the chosen profile. Read_Focal_Length
            // writes with ChangeValue and so does not get here; otherwise choosing a telescope
            // would at once clear the choice.
            telescope_->SetSelection(wxNOT_FOUND);
            return;
        case Id_Telescope:
            Read_Focal_Length();
            if (telescope_->GetSelection() == wxNOT_FOUND) focal_length_->ChangeValue("-1");
            Update_Field_Of_View();
            return;
        default:
            event.Skip();
    }
}

// The event is not skipped, so the default close handling does not run and the modal loop ends
// with the same code as the CLOSE button.
void UI_Astrometrics_Image::On_Close_Box(wxCloseEvent&) { EndModal(1); }

void UI_Astrometrics_Image::On_Size(wxSizeEvent& event) {
    if (log_list_ != nullptr) {
        // Lets the log grow as wide as the window, beyond the 500 pixels set when it was built.
        log_list_->SetMaxSize(wxSize(GetClientSize().GetWidth(), -1));
        // As high as the window's fit gave it (less than 120 on a small screen).
        log_list_->SetMinSize(wxSize(-1, log_list_->GetMinSize().GetHeight()));
    }
    // The default handling must still run, since it lays out the sizer for the new size.
    event.Skip();
}
