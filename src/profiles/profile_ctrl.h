#pragma once
// The camera profile controller: ties the profile database to the connected
// camera and the main window for one action of the main window's profile
// section. It checks a profile against the camera, writes the camera's
// current state into a profile, fills the profile choice, records the
// current profile, and applies a profile to the camera, the main window's
// controls and the capture state.
//
// A controller lives for one action: it opens the database when it is made
// and closes it when it goes. User-interface thread only; the values it
// writes into Capture_State are atomic exchanges, since the capture thread
// reads them.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "profiles/profiles_db.h"

#include <wx/string.h>

class wxChoice;
class wxSlider;
class wxTextCtrl;
class wxWindow;
struct Capture_State;
namespace Korvinex {
class Cam_Processor;
}

// Profile names as the toolkit shows them and as the database keeps them:
// the C library's conversion of the current locale, UTF-8 where it fails.
wxString Profile_Name_Text(const std::string& name);
std::string Profile_Name_Narrow(const wxString& name);

// What applying a profile needs of the main window: one stored value applied
// to its controls (the exposure in camera units, the choices by entry index).
class Profile_Control_Target {
public:
    virtual ~Profile_Control_Target() = default;
    virtual void Apply_Profile_Control(int number, int64_t value) = 0;
};

class profile_ctrl {
public:
    // The main window's sliders and their value texts, in the orders the
    // apply operations address them by position:
    // camera (12): gain, gamma, brightness, sharpness, contrast, hue,
    //   saturation, WB red, WB green, WB blue, WB general, black level;
    // functions (3): USB speed, USB bandwidth, 16-bit coefficient;
    // software (4): gain, gamma, brightness, contrast.
    using Sliders = std::vector<wxSlider*>;
    using Texts = std::vector<wxTextCtrl*>;

    // Opens the profile database; its error leaves the constructor.
    explicit profile_ctrl(wxWindow* main_window);
    virtual ~profile_ctrl();
    profile_ctrl(const profile_ctrl&) = delete;
    profile_ctrl& operator=(const profile_ctrl&) = delete;

    // The connected camera and the main window's records for the action.
    // feature_flags has an entry for every generic number up to 47.
    void Set_Context(Capture_State* capture_state, Korvinex::Cam_Processor* processor,
                     const uint8_t* feature_flags, const Control_Range (&control_ranges)[Control_Range_Count],
                     const Exposure_Limits& exposure_range, bool percent_display);

    // True when the profile was made for the connected camera in its current
    // pixel format and frame size; otherwise a box says what differs.
    bool Validate_Profile(const std::string& name);
    // Writes the camera's identity and state into the profile, after asking
    // "Update Profile" unless skip_confirmation.
    void Update_Profile(const std::string& name, bool skip_confirmation);
    // Refills the choice with the profile names and selects the current one;
    // the number of names.
    int Populate_Choice(wxChoice* choice);
    void Set_Current_Profile(const std::string& name);

    // ---- Applying a profile, in this order.
    void Apply_Auto_Controls(Profile_Control_Target& main_window, const std::string& name);
    void Apply_Camera_Controls(const Sliders& sliders, const Texts& texts, const std::string& name);
    void Apply_Functions(Profile_Control_Target& main_window, const Sliders& sliders, const Texts& texts,
                         const std::string& name);
    void Apply_Software_Controls(Profile_Control_Target& main_window, const Sliders& sliders, const Texts& texts,
                                 const std::string& name);
    void Apply_Preview_Performance(Profile_Control_Target& main_window, const std::string& name);
    void Apply_Exposure(Profile_Control_Target& main_window, const std::string& name);

    // The values of the apply operations that the camera or the main window
    // refused: one line each, the value's label and the reason.
    const std::vector<std::string>& Refused_Values() const { return refused; }

    // Whether an automatic mode now drives the control.
    bool Is_Auto_Active(int number) const;
    // The stored value of a choice-backed function as the entry to select.
    static int Map_Function_Value(int number, int value);

private:
    // Where an applied value is mirrored into the capture state.
    struct Mirror {
        std::atomic<int32_t>* number = nullptr;
        std::atomic<bool>* flag = nullptr;
    };
    void Apply_Control(int number, int value, const char* label, Mirror mirror, bool forced,
                       Profile_Control_Target& main_window);
    void Apply_Slider_Control(int number, int value, wxSlider* slider, wxTextCtrl* text, const char* label,
                              bool forced, std::atomic<int32_t>* int_mirror);
    // The tests of automatic mode and feature flag before a value is
    // applied; false (after the log line) when it is skipped.
    bool May_Apply(int number, const char* label, bool forced) const;
    bool Feature(int number) const;
    int Exposure_Units() const;
    // Notes a value that could not be set, for the log and Refused_Values.
    void Refuse(const char* label, const std::string& reason);

    wxWindow* main_window;
    std::unique_ptr<profiles_db> database;
    Capture_State* capture_state = nullptr;
    Korvinex::Cam_Processor* processor = nullptr;
    const uint8_t* feature_flags = nullptr;
    bool percent_display = true;
    std::array<Control_Range, Control_Range_Count> control_ranges{};
    Exposure_Limits exposure_range;
    std::vector<std::string> refused;
};
