// The greyscale transform and the histogram panel: the transform maps colour
// frames to grey and gives the histogram one channel; the histogram is handed
// the stream whenever it starts or its colour handling changes, and stopped
// before the capture engine it reads goes. Also the ADC depth of digital
// still cameras, which the histogram's bins follow.

#include <exception>
#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "core/log.h"
#include "display/histogram_panel.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"

namespace {

const char Greyscale_Lock_Tip[] = "This control is locked until greyscale transform is disabled";

void Show_Rows(wxSizer* row, bool show) {
    if (row != nullptr) row->ShowItems(show);
}

}  // namespace

// ---------------------------------------------------------------------------
// Greyscale transform

void UI__Korvinex_Capture::On_Greyscale_Check(wxCommandEvent&) {
    if (Confirm_Calibration_Change()) {
        if (greyscale_check != nullptr) greyscale_check->SetValue(capture_state.greyscale.load());
        return;
    }
    Start_Greyscale_Transform();
}

void UI__Korvinex_Capture::Start_Greyscale_Transform() {
    Log_Line("[MAIN] Starting greyscale transform", 37);
    if (histogram != nullptr) histogram->Stop();
    const bool grey = greyscale_check != nullptr && greyscale_check->GetValue();
    capture_state.greyscale.exchange(grey);
    if (histogram != nullptr)
        histogram->Set_Colour_Mode(grey ? Korvinex_Histogram::Frames_In_Greyscale
                                        : Korvinex_Histogram::Colour_Frames);
    // colour_rows: hue, saturation, WB general, red, green, blue, colour
    // temperature, tint; each row by the flag of its control.
    struct Colour_Row {
        wxSizer* row;
        int control;
    };
    const Colour_Row rows[] = {{colour_rows[0], 9},  {colour_rows[1], 10}, {colour_rows[3], 11},
                               {colour_rows[5], 13}, {colour_rows[2], 14}, {auto_wb_row, 47},
                               {colour_rows[4], 12}, {software_wb_rows, 75}};
    for (const Colour_Row& r : rows) Show_Rows(r.row, !grey && feature_flags[size_t(r.control)] != 0);
    if (debayer_mode_choice != nullptr) {
        debayer_mode_choice->Enable(!grey);
        debayer_mode_choice->SetToolTip(grey ? wxString(Greyscale_Lock_Tip) : tooltip_text[Tip_Debayer_Mode]);
    }
    Start_Histogram();
    Refresh_Control_Panel();
}

// ---------------------------------------------------------------------------
// Histogram

void UI__Korvinex_Capture::Start_Histogram() {
    Log_Line("[MAIN] Starting the histogram", 37);
    if (!camera_connected.load()) {
        Log_Line("[MAIN] Not ready to start the histogram", 37);
        return;
    }
    if (capture_settings.ctrl_right_minimised) Show_Right_Column();
    if (histogram != nullptr) {
        try {
            histogram->Set_Camera(engine, Camera_Processor);
            histogram->Restart();
        } catch (const std::exception& e) {
            wxMessageBox(wxString("Unable to start the histogram, this functionality will be disabled.\n\n") +
                             wxString::FromUTF8(e.what()),
                         "Histogram Error", wxOK | wxICON_WARNING, this);
            Log_Line("[MAIN] Histogram Initialisation Error", 31);
        }
    }
    Log_Line("[MAIN] Histogram Started", 37);
}

void UI__Korvinex_Capture::Stop_Histogram() {
    if (histogram == nullptr) return;
    histogram->Stop();
    histogram->Set_Camera(nullptr, nullptr);
}

void UI__Korvinex_Capture::On_Histogram_Toggled(wxCommandEvent&) {
    Refresh_Control_Panel();
    Layout();
}

// ---------------------------------------------------------------------------
// ADC depth of digital still cameras

void UI__Korvinex_Capture::On_Adc_Bits_Choice(wxCommandEvent&) {
    if (Camera_Processor == nullptr) return;
    const int selection = adc_bits_choice != nullptr ? adc_bits_choice->GetSelection() : 2;
    Camera_Processor->Set_Adc_Bits(selection == 0 ? 12 : selection == 1 ? 14 : 16);
    Start_Histogram();
    Show_Depth();
}
