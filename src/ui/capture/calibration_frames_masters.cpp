// The calibration frames dialog's load side: a master dark or flat is read
// with the program's own TIFF or FITS reader, checked against the current
// set-up before its samples are read, turned into the form the calibration
// engine applies (a level or a multiplier per sample) and installed; the
// "Activate" check box, "Deactivate Calibration" and the calibration mode
// switch its realtime correction. A master that does not fit is refused
// with its reason and changes nothing.

#include <exception>
#include <utility>
#include <sys/stat.h>
#include <vector>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "capture/cam_processor.h"
#include "capture/capture_state.h"
#include "capture/video_engine.h"
#include "core/log.h"
#include "core/records.h"
#include "output/fits_processor.h"
#include "output/tiff_processor.h"
#include "ui/capture/calibration_frames_dialog.h"
#include "ui/capture/calibration_masters.h"

namespace {

const char Invalid_Frame[] = "Invalid Calibration Frame";

// Reads the image at path with the reader of the file type in the form of
// the set-up's depth: only its four figures, or its samples too.
struct Master_Image {
    int width = 0;
    int height = 0;
    int planes = 0;
    int depth = 0;
    std::vector<uint8_t> samples_8;
    std::vector<uint16_t> samples_16;
};

void Read_Master(Master_Image& image, const std::string& path, int file_type, bool sixteen_bit, bool with_samples) {
    if (file_type == Calibration_Masters::Fits) {
        Korvinex::FITS_Processor reader;
        if (sixteen_bit)
            reader.Read_16(image.samples_16, image.width, image.height, image.planes, image.depth, path, with_samples);
        else
            reader.Read_8(image.samples_8, image.width, image.height, image.planes, image.depth, path, with_samples);
    } else {
        Korvinex::TIFF_Processor reader;
        if (sixteen_bit)
            reader.Read_16(image.samples_16, image.width, image.height, image.planes, image.depth, path, with_samples);
        else
            reader.Read_8(image.samples_8, image.width, image.height, image.planes, image.depth, path, with_samples);
    }
}

}  // namespace

void UI__Calibration_Frames::Show_Load_Requirements() {
    wxArrayString lines;
    lines.Add("Calibration Frame Requirements");
    lines.Add(wxString("---> ") + (camera_processor->Is_16_Bit_Format() ? "16-bit" : "8-bit") + " " +
              Colour_Text());
    lines.Add(wxString::Format("---> Resolution:%u x %u", unsigned(frame_width), unsigned(frame_height)));
    lines.Add("Ready to apply calibration frame");
    Set_Status_Lines(lines, control_font);
}

void UI__Calibration_Frames::On_Locate(wxCommandEvent&) {
    if (calibration_engine == nullptr) return;
    wxFileDialog dialog(this, "Load Calibration Frame", wxGetHomeDir(), "",
                        wxString("All Supported Images|*.TIFF;*.TIF;*.tif;*.tiff;*.fit;*.fits;*.fts") +
                            "|TIFF Images (*.tif, *.tiff)|*.tif;*.TIF;*.TIFF;*.tiff" +
                            "|FITS Images (*.fits, *.fit)|*.fit;*.FIT;*.fits;*.FITS;*.FTS;*.fts" +
                            "|All Files (*.*)|*.*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    const wxString chosen = dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
    if (chosen.empty()) {
        wxMessageBox("Warning\n\nPlease select a valid calibration frame before clicking OK", "Warning",
                     wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    Load_Master_File(chosen);
}

bool UI__Calibration_Frames::Load_Master_File(const wxString& chosen) {
    if (calibration_engine == nullptr || frame_kind == Kind_Bias) return false;
    const std::string path = chosen.ToStdString(wxConvLibc);
    const int type = Calibration_Masters::File_Type_Of(path);
    if (path.empty() || !Load_Master(path, type)) {
        master_path_text->ChangeValue(Invalid_Frame);
        return false;
    }
    master_path_text->ChangeValue(chosen);
    master_path_text->SetToolTip(chosen);
    // The masters must end blue first for the 8-bit AVI and BMP formats. A
    // master is installed in file order (red first), or already turned when
    // the engine's masters are blue first (Oriented).
    if (Blue_First_Frames() && calibration_engine->Colour_Order() == 1) calibration_engine->Set_Colour_Order(0);
    return true;
}

bool UI__Calibration_Frames::Blue_First_Frames() const {
    // 16-bit frames stay red first whatever the 8-bit format.
    const int format = capture_settings->save_options_8bit;
    return !sixteen_bit && format >= 0 && format <= 2;
}

template <typename V>
std::vector<V> UI__Calibration_Frames::Oriented(std::vector<V> master, int planes) const {
    if (planes == 3 && Blue_First_Frames() && calibration_engine->Colour_Order() == 0)
        for (std::size_t i = 0; i + 2 < master.size(); i += 3) std::swap(master[i], master[i + 2]);
    return master;
}

bool UI__Calibration_Frames::Load_Master(const std::string& path, int file_type) {
    if (file_type == Calibration_Masters::Unsupported) {
        wxMessageBox("Invalid calibration frame", "Error", wxOK | wxICON_ERROR, this);
        return false;
    }
    // Only a plain file: a device or a pipe would hold the reader up.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        wxMessageBox("Invalid calibration frame", "Error", wxOK | wxICON_ERROR, this);
        return false;
    }
    try {
        Master_Image image;
        Read_Master(image, path, file_type, sixteen_bit, false);
        if (!Validate_Master(image.width, image.height, image.planes, image.depth)) return false;
        Read_Master(image, path, file_type, sixteen_bit, true);
        const std::size_t samples = std::size_t(image.width) * std::size_t(image.height) * std::size_t(image.planes);
        if ((sixteen_bit ? image.samples_16.size() : image.samples_8.size()) < samples)
            throw std::runtime_error("The calibration frame could not be read whole.");
        if (frame_kind == Kind_Flat) {
            if (sixteen_bit)
                Install_Flat_16(image.samples_16.data(), image.width, image.height, image.planes);
            else
                Install_Flat_8(image.samples_8.data(), image.width, image.height, image.planes);
        } else {
            if (sixteen_bit)
                Install_Dark_16(image.samples_16.data(), image.width, image.height, image.planes);
            else
                Install_Dark_8(image.samples_8.data(), image.width, image.height, image.planes);
        }
        return true;
    } catch (const std::exception& e) {
        Log_Line(std::string("[CAL_UI]: Calibration frame not loaded: ") + e.what(), 31);
        wxMessageBox(wxString::FromUTF8(e.what()), "Error", wxOK | wxICON_ERROR, this);
        return false;
    }
}

bool UI__Calibration_Frames::Validate_Master(int width, int height, int planes, int bits) {
    uint16_t current_width = 0;
    uint16_t current_height = 0;
    camera_processor->Get_Frame_Size(current_width, current_height);
    Calibration_Masters::Setup setup;
    setup.width = current_width;
    setup.height = current_height;
    setup.data_channels = data_channels;
    setup.sixteen_bit = sixteen_bit;
    setup.integration = capture_state->integration.load();
    const Calibration_Masters::Refusal refusal = Calibration_Masters::Check_Master(width, height, planes, bits, setup);
    if (!refusal.Refused()) return true;
    const long icon = refusal.caption == "Notice" ? wxICON_INFORMATION : wxICON_EXCLAMATION;
    wxMessageBox(refusal.text, refusal.caption, wxOK | icon, this);
    return false;
}

// The engine refuses a master of another size than its frames (it was made
// for the stream as it was when the dialog opened): the reason reaches the
// user through Load_Master, and nothing is installed.

template <typename T>
void UI__Calibration_Frames::Install_Dark(const T* samples, int width, int height, int planes) {
    const std::size_t count = std::size_t(width) * std::size_t(height) * std::size_t(planes);
    Keep_Opening_Masters();
    calibration_engine->Set_Dark_Master(Oriented(Calibration_Masters::Dark_Levels(samples, count), planes));
    dark_loaded = true;
    Installed("Dark Calibration Frame: Loaded");
}

template <typename T>
void UI__Calibration_Frames::Install_Flat(const T* samples, int width, int height, int planes) {
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    Keep_Opening_Masters();
    calibration_engine->Set_Flat_Master(Oriented(Calibration_Masters::Flat_Multipliers(samples, pixels, planes), planes));
    flat_loaded = true;
    Installed("Flat Calibration Frame: Loaded");
}

void UI__Calibration_Frames::Keep_Opening_Masters() {
    if (opening_masters_kept) return;
    // Both kinds: a load may turn the colour order of every master.
    opening_colour_order = calibration_engine->Colour_Order();
    opening_dark = calibration_engine->Dark_Master();
    opening_flat = calibration_engine->Flat_Master();
    opening_masters_kept = true;
}

void UI__Calibration_Frames::Restore_Opening_Masters() {
    if (!opening_masters_kept || calibration_engine == nullptr) return;
    opening_masters_kept = false;
    // The order first: it turns the masters now installed, which are then
    // replaced by those kept in that order.
    if (calibration_engine->Colour_Order() != opening_colour_order)
        calibration_engine->Set_Colour_Order(opening_colour_order);
    try {
        calibration_engine->Set_Dark_Master(std::move(opening_dark));
        calibration_engine->Set_Flat_Master(std::move(opening_flat));
    } catch (const std::exception& e) {
        // Both were taken from this engine: they fit it.
        Log_Line(std::string("[CAL_UI]: Unable to restore the calibration frames: ") + e.what(), 31);
    }
    opening_dark.clear();
    opening_flat.clear();
}

void UI__Calibration_Frames::Install_Dark_16(const uint16_t* samples, int width, int height, int planes) {
    Install_Dark(samples, width, height, planes);
}

void UI__Calibration_Frames::Install_Dark_8(const uint8_t* samples, int width, int height, int planes) {
    Install_Dark(samples, width, height, planes);
}

void UI__Calibration_Frames::Install_Flat_16(const uint16_t* samples, int width, int height, int planes) {
    Install_Flat(samples, width, height, planes);
}

void UI__Calibration_Frames::Install_Flat_8(const uint8_t* samples, int width, int height, int planes) {
    Install_Flat(samples, width, height, planes);
}

void UI__Calibration_Frames::Installed(const char* line) {
    changes_pending = true;
    deactivate_button->Enable(true);
    locate_button->Enable(false);
    activate_check->Enable(true);
    wxArrayString lines;
    lines.Add("");
    lines.Add(line);
    Set_Status_Lines(lines, control_font);
}

void UI__Calibration_Frames::On_Activate(wxCommandEvent&) {
    if (frame_kind == Kind_Flat) {
        if (flat_loaded) Set_Realtime_Mode(activate_check->GetValue(), calibration_status->dark_on);
    } else if (dark_loaded) {
        Set_Realtime_Mode(calibration_status->flat_on, activate_check->GetValue());
    }
}

void UI__Calibration_Frames::On_Mode_Choice(wxCommandEvent& event) {
    mode_changed = true;
    if (mode_choice->GetSelection() == 1)
        wxMessageBox("This mode will only calibrated the display.\n\nSaved data will not be affected.", "Warning",
                     wxOK | wxICON_EXCLAMATION, this);
    else
        capture_state->show_calibration.exchange(true);
    On_Activate(event);
}

void UI__Calibration_Frames::On_Deactivate(wxCommandEvent&) { Remove_Master(); }

void UI__Calibration_Frames::Remove_Master() {
    const wxString word = frame_kind == Kind_Flat ? "Flat Field" : "Dark Frame";
    if (wxMessageBox("Do you want to remove your " + word + " and deactivate " + word + " correction?", "Warning",
                     wxYES_NO | wxICON_QUESTION, this) != wxYES)
        return;
    changes_pending = true;
    if (frame_kind == Kind_Flat) {
        flat_loaded = false;
        Set_Realtime_Mode(false, calibration_status->dark_on);
    } else {
        dark_loaded = false;
        Set_Realtime_Mode(calibration_status->flat_on, false);
    }
    master_path_text->ChangeValue("");
    master_path_text->UnsetToolTip();
    locate_button->Enable(true);
    deactivate_button->Enable(false);
    activate_check->SetValue(false);
    activate_check->Enable(false);
}
