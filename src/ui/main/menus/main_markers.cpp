// The "Markers and Guides" menu: the colours of the saturation markers and
// the reticle, the reticle type, the custom reticle and saturation dialogs and
// the two show switches. The handlers only write the overlay fields of
// Capture_State (and the custom reticle record); the preview's render thread
// reads them on its own, so nothing is redrawn from here.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <wx/colordlg.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include "capture/cam_processor.h"
#include "core/log.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"
#include "ui/options/custom_reticle_dialog.h"
#include "ui/options/saturation_markers_dialog.h"

namespace {

struct Colour_Items {
    int red, green, blue, custom;
};

constexpr Colour_Items Saturation_Colour_Items{
    Main_Id::Menu_Saturation_Red, Main_Id::Menu_Saturation_Green, Main_Id::Menu_Saturation_Blue,
    Main_Id::Menu_Saturation_Custom};
constexpr Colour_Items Reticle_Colour_Items{Main_Id::Menu_Reticle_Red, Main_Id::Menu_Reticle_Green,
                                            Main_Id::Menu_Reticle_Blue,
                                            Main_Id::Menu_Reticle_Custom_Colour};

struct Reticle_Type_Item {
    int id;
    int32_t type;
};

// The thirds item comes first: it also stands for any id not in the list.
constexpr Reticle_Type_Item Reticle_Type_Items[] = {
    {Main_Id::Menu_Reticle_Thirds, 2},    {Main_Id::Menu_Reticle_Concentric, 0},
    {Main_Id::Menu_Reticle_Crosshair, 1}, {Main_Id::Menu_Reticle_Edge_Centre, 3},
    {Main_Id::Menu_Reticle_Perimeter, 4}, {Main_Id::Menu_Reticle_Concentric_Custom, 5}};

void Store_Colour(std::atomic<int32_t> (&colour)[3], int red, int green, int blue) {
    colour[0].exchange(red);
    colour[1].exchange(green);
    colour[2].exchange(blue);
}

unsigned char Channel(int32_t value) {
    return static_cast<unsigned char>(std::clamp(value, 0, 255));
}

}  // namespace

void UI__Korvinex_Capture::Pick_Colour(bool reticle) {
    auto& colour = reticle ? capture_state.reticle_colour : capture_state.saturation_colour;
    wxColourData data;
    data.SetColour(wxColour(Channel(colour[0].load()), Channel(colour[1].load()),
                            Channel(colour[2].load()), 255));
    wxColourDialog dialog(this, &data);
    dialog.ShowModal();
    const wxColour chosen = dialog.GetColourData().GetColour();
    Store_Colour(colour, chosen.Red(), chosen.Green(), chosen.Blue());
}

void UI__Korvinex_Capture::Choose_Colour(bool reticle, int id) {
    const Colour_Items& items = reticle ? Reticle_Colour_Items : Saturation_Colour_Items;
    auto& colour = reticle ? capture_state.reticle_colour : capture_state.saturation_colour;
    Menu_Check(items.red, false);
    Menu_Check(items.green, false);
    Menu_Check(items.blue, false);
    if (id != items.custom) Menu_Check(id, true);
    if (id == items.red)
        Store_Colour(colour, 255, 0, 0);
    else if (id == items.green)
        Store_Colour(colour, 0, 255, 0);
    else if (id == items.blue)
        Store_Colour(colour, 0, 0, 255);
    else
        Pick_Colour(reticle);
    // The marker overlay carries its colour: the preview paints it again.
    if (!reticle) capture_state.markers_changed.exchange(true);
}

void UI__Korvinex_Capture::On_Saturation_Colour(wxCommandEvent& event) {
    Choose_Colour(false, event.GetId());
}

void UI__Korvinex_Capture::On_Reticle_Colour(wxCommandEvent& event) {
    Choose_Colour(true, event.GetId());
}

void UI__Korvinex_Capture::On_Reticle_Type(wxCommandEvent& event) {
    // A dragged reticle goes back to the middle with every change of type.
    capture_state.reticle_offset.x.exchange(1.0f);
    capture_state.reticle_offset.y.exchange(1.0f);
    for (const Reticle_Type_Item& item : Reticle_Type_Items) Menu_Check(item.id, false);
    Menu_Enable(Main_Id::Menu_Reticle_Custom_Config, false);

    Reticle_Type_Item chosen = Reticle_Type_Items[0];
    for (const Reticle_Type_Item& item : Reticle_Type_Items)
        if (item.id == event.GetId()) chosen = item;
    Menu_Check(chosen.id, true);
    capture_state.reticle_type.exchange(chosen.type);
    capture_settings.reticle_type = chosen.type;
    if (chosen.type == 5) Menu_Enable(Main_Id::Menu_Reticle_Custom_Config, true);
}

void UI__Korvinex_Capture::On_Custom_Reticle(wxCommandEvent&) {
    // The dialog destroys itself as it closes; the weak reference only
    // covers a modal run that ended without passing through the dialog.
    auto* dialog =
        new UI_Options_Reticle("Custom Reticle Configuration", &capture_settings.reticle);
    wxWeakRef<UI_Options_Reticle> ref(dialog);
    dialog->ShowModal();
    if (ref && !ref->IsBeingDeleted()) ref->Destroy();
    try {
        errno = 0;
        capture_settings.Write_File(monitor_settings, v4l2_settings, preview_mode);
    } catch (const std::exception& e) {
        Log_Line("[MAIN] Unable to save configuration", 31);
        wxMessageBox(wxString("The application has been unable to save your user options.\n\n") +
                         wxString::FromUTF8(e.what()),
                     "Warning", wxOK | wxICON_WARNING, this);
    }
}

void UI__Korvinex_Capture::On_Saturation_Sensitivity(wxCommandEvent&) {
    const bool sixteen_bit = Camera_Processor != nullptr && Camera_Processor->Is_16_Bit_Format();
    auto* dialog = new UI_Options_Saturatiton("Saturation Sensitivity", capture_state, sixteen_bit);
    wxWeakRef<UI_Options_Saturatiton> ref(dialog);
    dialog->ShowModal();
    if (ref && !ref->IsBeingDeleted()) ref->Destroy();
    // The dialog may have switched the markers on or off itself.
    Menu_Check(Main_Id::Menu_Show_Saturation,
               Saturation_Markers_On(capture_state.saturation_markers.load()));
}

void UI__Korvinex_Capture::On_Show_Saturation(wxCommandEvent&) {
    const bool on = Menu_Is_Checked(Main_Id::Menu_Show_Saturation);
    capture_state.saturation_markers.exchange(on ? 1 : 2);
    capture_state.markers_changed.exchange(true);
}

void UI__Korvinex_Capture::On_Show_Reticle(wxCommandEvent&) {
    capture_state.show_reticle.exchange(Menu_Is_Checked(Main_Id::Menu_Show_Reticle));
}
