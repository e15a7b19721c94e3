// Typed exposures: the reading of the text and the range check (no window),
// and the main window's handling of the exposure value field's Enter key.

#include "ui/main/exposure/exposure_entry.h"

#include <cctype>
#include <limits>
#include <stdexcept>
#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "core/log.h"
#include "core/message_box.h"
#include "core/texts.h"
#include "ui/main/exposure/exposure_ranges.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"

const char* const Microseconds_Refused_Text =
    "Microseconds are not currently implemented for typing exposure values.\n\nYou must use the "
    "exposure slider.";

const char* const Exposure_Format_Help_Text =
    "Exposure values must be entered in the correct format; arbitrary values can be entered. The "
    "following samples show the correct format.\n\n>>> 15 millisecond exposure: Type: 15ms\n>>> "
    "70 second exposure: Type: 70s\n>>> 1 minute and 30 seconds: Type: 1m30s\n\nEnter an exposure "
    "using the examples detailed above.";

namespace {

const char* const Text_Entry_Tooltip = "Disable text entry mode to change this control";

// The leading integer of the text as std::stoi reads it; false when there is
// none or it does not fit 32 bits.
bool Leading_Number(const std::string& text, int64_t& value) {
    // std::stoi reports a missing number as invalid_argument and one too large as out_of_range.
    // Both derive from logic_error, so "abc" and "3000000000" give false, while "1.5" is read as
    // 1.
    try {
        value = std::stoi(text);
        return true;
    } catch (const std::logic_error&) {
        return false;
    }
}

// The callers add up in 64 bits and the limit is tested here. "40000m" comes to 2400000000 ms,
// above 2147483647, and so stays Not_A_Value, the default kind.
Typed_Exposure Value_Of(int64_t ms) {
    Typed_Exposure typed;
    // A total beyond 32 bits would turn into some other exposure.
    if (ms > std::numeric_limits<int>::max() || ms < std::numeric_limits<int>::min()) return typed;
    typed.kind = Typed_Exposure::Kind::Value;
    typed.ms = static_cast<int>(ms);
    return typed;
}

}  // namespace

Typed_Exposure Read_Typed_Exposure(const std::string& typed_text) {
    std::string text = typed_text;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes beyond ASCII can have where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Typed_Exposure refused;
    if (text.find("us") != std::string::npos) {
        refused.kind = Typed_Exposure::Kind::Microseconds;
        return refused;
    }
    int64_t first = 0;
    // "ms" has to be tried before the single letters. In the minutes rule "15ms" would find its
    // "m", see an "s" and then be refused, as no number stands between them.
    const size_t ms_at = text.find("ms");
    if (ms_at != std::string::npos) {
        if (!Leading_Number(text.substr(0, ms_at), first)) return refused;
        return Value_Of(first);
    }
    const size_t m_at = text.find('m');
    if (m_at != std::string::npos) {
        if (!Leading_Number(text.substr(0, m_at), first)) return refused;
        int64_t seconds = 0;
        // For "1m30s" the text after the "m" is "30s", which gives 30 seconds and a total of 60000
        // + 30000 = 90000 ms. Without an "s" the seconds stay 0, so "2m" is 120000 ms.
        if (text.find('s') != std::string::npos &&
            !Leading_Number(text.substr(m_at + 1), seconds))
            return refused;
        return Value_Of(first * 60000 + seconds * 1000);
    }
    const size_t s_at = text.find('s');
    if (s_at != std::string::npos) {
        if (!Leading_Number(text.substr(0, s_at), first)) return refused;
        return Value_Of(first * 1000);
    }
    return refused;
}

int Exposure_Units_To_Ms(int64_t value, int units) {
    // Fewer than 1 unit per millisecond counts as 1, which also rules out a division by zero. At
    // 1000 units per millisecond, 15500 becomes 15.
    const int64_t ms = value / (units < 1 ? 1 : units);
    if (ms > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (ms < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(ms);
}

std::string Exposure_Range_Message(int units, int64_t minimum, int64_t maximum) {
    if (units < 1) units = 1;
    // The whole milliseconds decide the wording. A minimum of 32 at 1000 units per millisecond
    // gives 0 here, so the message names 32 us; a maximum of exactly 1000 ms is still written in
    // ms.
    const int min_ms = Exposure_Units_To_Ms(minimum, units);
    const int max_ms = Exposure_Units_To_Ms(maximum, units);
    const std::string max_text = max_ms > 1000
                                     ? Duration_Text_Ms(max_ms, true).ToStdString()
                                     : std::to_string(max_ms) + " ms";
    // Below one millisecond the minimum reads in microseconds, whatever the
    // camera counts in (a 100 µs unit reads as 100 us).
    const std::string min_text = min_ms != 0 ? std::to_string(min_ms) + " ms"
                                             : std::to_string(minimum * 1000 / units) + " us";
    return "The exposure value entered is outside the range supported by the connected "
           "camera.\n\nMinimum Exposure: " +
           min_text + "\nMaximum Exposure: " + max_text +
           "\n\nPlease enter a valid exposure within the range specified above.";
}

Typed_Exposure_Check Check_Typed_Exposure(int ms, int units, int64_t minimum, int64_t maximum) {
    Typed_Exposure_Check check;
    // The check starts out as Not_A_Value, so zero and negative times are returned as they stand
    // and lead to the format message.
    if (ms < 1) return check;
    // Both factors are widened first, so the product of two 32-bit numbers cannot overflow: 15 ms
    // at 1000 units is 15000. The limits themselves are accepted.
    check.camera_units = static_cast<int64_t>(ms) * static_cast<int64_t>(units);
    if (check.camera_units > maximum || check.camera_units < minimum) {
        check.outcome = Typed_Exposure_Check::Outcome::Out_Of_Range;
        check.range_text = Exposure_Range_Message(units, minimum, maximum);
        return check;
    }
    check.outcome = Typed_Exposure_Check::Outcome::Apply;
    return check;
}

// ---------------------------------------------------------------------------
// The main window's side.

void UI__Korvinex_Capture::On_Exposure_Text_Enter(wxCommandEvent& event) {
    if (!Exposure_Settable()) return;
    Parse_Exposure_Text(event.GetString());
    // Typed values rule until a range item is chosen again.
    exposure_slider->Enable(false);
    exposure_slider->SetToolTip(Text_Entry_Tooltip);
}

void UI__Korvinex_Capture::Parse_Exposure_Text(const wxString& text) {
    const Typed_Exposure typed = Read_Typed_Exposure(text.Lower().ToStdString());
    // Text that cannot be read ends here with a message; only a value goes on to the camera's
    // range check.
    switch (typed.kind) {
        case Typed_Exposure::Kind::Microseconds:
            wxMessageBox(Microseconds_Refused_Text, "Data Input Error", wxOK | wxICON_INFORMATION,
                         this);
            return;
        case Typed_Exposure::Kind::Not_A_Value:
            Show_Exposure_Format_Help();
            return;
        case Typed_Exposure::Kind::Value:
            Parse_Typed_Exposure(typed.ms);
            return;
    }
}

void UI__Korvinex_Capture::Show_Exposure_Format_Help() {
    YQ_MessageBox box(this);
    box.Show_Message("Invalid Entry", Exposure_Format_Help_Text, YQ_MB_Notice);
}

// The order matters: the range check comes before text entry mode is switched on and before the
// question, and the slider is written only when nothing can refuse the value any more.
void UI__Korvinex_Capture::Parse_Typed_Exposure(int ms) {
    if (Camera_Processor == nullptr) return;
    const Typed_Exposure_Check check =
        Check_Typed_Exposure(ms, Exposure_Units(), exposure_min, exposure_max);
    if (check.outcome == Typed_Exposure_Check::Outcome::Not_A_Value) {
        Show_Exposure_Format_Help();
        return;
    }
    if (check.outcome == Typed_Exposure_Check::Outcome::Out_Of_Range) {
        YQ_MessageBox box(this);
        box.Show_Message("Invalid Entry", wxString::FromUTF8(check.range_text), YQ_MB_Notice);
        // The field still holds the refused text, so it is set back to the exposure in use.
        Show_Current_Exposure();
        return;
    }
    if (feature_flags[89] == 0) Enter_Text_Entry_Mode(true);
    // 150000 ms is two and a half minutes. "2m30s" comes to exactly that and is applied without a
    // question, while "3m", 180000 ms, asks first.
    if (ms > 150000) {
        const int answer = wxMessageBox("Exposure is: " + Duration_Text_Ms(ms, true) +
                                            "\n\nDo you want to apply this exposure?",
                                        "Warning", wxYES_NO | wxICON_QUESTION, this);
        if (answer != wxYES) {
            Show_Current_Exposure();
            return;
        }
    }
    // The slider works in camera units, so it is given the converted value and not the typed
    // milliseconds.
    exposure_slider->Set_Value64(check.camera_units);
    // Text entry mode is on, so a long exposure is not put to the user again.
    if (Apply_Short_Exposure() != 0) Apply_Exposure(true);
    // Not reached when the value was refused or the question was answered with no.
    feature_flags[79] = 1;
}

void UI__Korvinex_Capture::Show_Current_Exposure() {
    // The stored exposure is in camera units and is turned into whole milliseconds first, so a
    // fraction of a millisecond is dropped from the text.
    const int ms = Exposure_Units_To_Ms(capture_state.exposure.load(), Exposure_Units());
    if (long_exposure_mode)
        exposure_field->Set_Committed_Value(Duration_Text_Ms(ms, true));
    else
        exposure_field->Set_Committed_Value(wxString::Format("%d ms", ms));
}
