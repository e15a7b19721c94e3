/*
 * Carries camera setting changes from the code that asks for them to the code that applies them,
 * and puts the whole capture state back to its starting values. A change is posted in two steps:
 * the new value goes into its atomic field, then the change's code is set as a bit in a two-word
 * set. The applying side takes codes out one at a time, lowest first, and reads the value from the
 * field. Because the set holds one bit per code, repeated posts before a take merge into one
 * change with the latest value.
 */
#include "capture/capture_state.h"

// Returns string literals, so the pointer stays valid for the life of the program and must not be
// freed; it is never null.
const char* Control_Name(std::int32_t code) {
    switch (code) {
        case Pending_Change::Bandwidth: return "Bandwidth";
        case Pending_Change::High_Speed_Mode: return "High Speed Mode";
        case Pending_Change::Gain: return "Gain";
        case Pending_Change::Gamma: return "Gamma";
        case Pending_Change::Brightness: return "Brightness";
        case Pending_Change::Contrast: return "Contrast";
        case Pending_Change::Sharpness: return "Sharpness";
        case Pending_Change::Hue: return "Hue";
        case Pending_Change::Saturation: return "Saturation";
        case Pending_Change::Wb_Red: return "WB - Red";
        case Pending_Change::Wb_Green: return "WB - Green";
        case Pending_Change::Wb_Blue: return "WB - Blue";
        case Pending_Change::White_Balance: return "White Balance";
        case Pending_Change::Black_Level: return "Black Level";
        case Pending_Change::Colour_Temp: return "Colour Temp";
        case Pending_Change::Colour_Tint: return "Colour Tint";
        default: return "";
    }
}

// Maps a change code to the field holding its value, as a pointer into this object. Null means the
// code carries no value here, which callers must check. A new control with a value needs a case
// here, or its posted value is dropped.
std::atomic<std::int32_t>* Capture_State::Control_Field(std::int32_t code) {
    Control_Values& c = control_values;
    switch (code) {
        case Pending_Change::Bandwidth: return &c.bandwidth;
        case Pending_Change::High_Speed_Mode: return &c.high_speed_mode;
        case Pending_Change::Gain: return &c.gain;
        case Pending_Change::Gamma: return &c.gamma;
        case Pending_Change::Brightness: return &c.brightness;
        case Pending_Change::Contrast: return &c.contrast;
        case Pending_Change::Sharpness: return &c.sharpness;
        case Pending_Change::Hue: return &c.hue;
        case Pending_Change::Saturation: return &c.saturation;
        case Pending_Change::Wb_Red: return &c.wb_red;
        case Pending_Change::Wb_Green: return &c.wb_green;
        case Pending_Change::Wb_Blue: return &c.wb_blue;
        case Pending_Change::White_Balance: return &c.white_balance;
        case Pending_Change::Black_Level: return &c.black_level;
        case Pending_Change::Colour_Temp: return &c.colour_temp;
        case Pending_Change::Colour_Tint: return &c.colour_tint;
        default: return nullptr;
    }
}

void Pending_Changes::Add(std::int32_t code) {
    if (!Valid(code)) return;
    // Code 70, for example, lands in word 1 (70 / 64) at bit 6 (70 % 64). The atomic OR keeps bits
    // that other threads set in the same word at the same time.
    words_[code / 64].fetch_or(std::uint64_t{1} << (code % 64));
}

bool Pending_Changes::Remove(std::int32_t code) {
    if (!Valid(code)) return false;
    const std::uint64_t bit = std::uint64_t{1} << (code % 64);
    // fetch_and returns the word as it was before, so of several callers removing the same code
    // only the one that really cleared it gets true.
    return (words_[code / 64].fetch_and(~bit) & bit) != 0;
}

bool Pending_Changes::Contains(std::int32_t code) const {
    if (!Valid(code)) return false;
    return (words_[code / 64].load() >> (code % 64)) & 1u;
}

bool Pending_Changes::Empty() const { return words_[0].load() == 0 && words_[1].load() == 0; }

// Removes and returns the lowest pending code other than except, or 0 when there is none. With 3
// and 70 pending and except 3, word 0 is masked to nothing, word 1 yields bit 6, and 70 is
// returned while 3 stays pending.
std::int32_t Pending_Changes::Take_Lowest(std::int32_t except) {
    for (int word = 0; word < 2; ++word) {
        std::uint64_t bits = words_[word].load();
        // Masks only the local copy, so the excepted code remains set in the shared word.
        if (Valid(except) && except / 64 == word) bits &= ~(std::uint64_t{1} << (except % 64));
        while (bits != 0) {
            // The count of trailing zeros is undefined for 0; the loop condition rules that out.
            const int index = __builtin_ctzll(bits);
            const std::uint64_t bit = std::uint64_t{1} << index;
            // Another taker may have had it: then try the next one.
            if (words_[word].fetch_and(~bit) & bit) return word * 64 + index;
            // Dropping the lost bit from the local copy is what moves the loop on and lets it end.
            bits &= ~bit;
        }
    }
    return 0;
}

void Pending_Changes::Clear() {
    words_[0].store(0);
    words_[1].store(0);
}

void Capture_State::Post_Control_Change(std::int32_t code, std::int32_t value) {
    // The value is stored before the code is added, so whoever takes the code finds this value or
    // a newer one. A code without a field is still posted, without its value.
    if (std::atomic<std::int32_t>* field = Control_Field(code)) field->exchange(value);
    pending_change.Add(code);
}

// Exposure is 64 bits wide and so bypasses Control_Field, but keeps the same order: value first,
// then code.
void Capture_State::Post_Exposure_Change(std::int64_t value) {
    exposure.exchange(value);
    pending_change.Add(Pending_Change::Exposure);
}

void Capture_State::Post_Change(std::int32_t code) { pending_change.Add(code); }

std::int32_t Capture_State::Take_Pending_Change() {
    // Redetect_Bayer is never handed out here; it stays pending until Clear_Pending_Change or
    // Reset removes it. A return of 0 therefore doesn't prove that the set is empty.
    return pending_change.Take_Lowest(Pending_Change::Redetect_Bayer);
}

bool Capture_State::Clear_Pending_Change(std::int32_t code) { return pending_change.Remove(code); }

bool Capture_State::Is_Change_Pending(std::int32_t code) const {
    return pending_change.Contains(code);
}

// The fields are reset one by one, not as a single step, so a thread reading meanwhile can see old
// and new values mixed.
void Capture_State::Reset() {
    exposure.exchange(0);
    Control_Values& c = control_values;
    // Bandwidth and high_speed_mode are not in this list, so the loop leaves their values as they
    // were.
    for (std::atomic<std::int32_t>* f :
         {&c.gain, &c.gamma, &c.brightness, &c.contrast, &c.sharpness, &c.saturation, &c.hue,
          &c.white_balance, &c.wb_red, &c.wb_blue, &c.wb_green, &c.black_level, &c.colour_temp,
          &c.colour_tint}) {
        f->exchange(Control_Not_Set);
    }

    flip_mode.exchange(0);
    output_format.exchange(0);
    // Changes posted earlier are discarded, so they are not applied on top of the reset values.
    pending_change.Clear();
    bayer_pattern.exchange(0);
    debayer_mode.exchange(1);
    debayer_algorithm.exchange(1026);
    roi_x.exchange(0);
    roi_y.exchange(0);
    realtime_calibration.exchange(6);
    calibration_gather.exchange(0);
    calibration_count.exchange(0);
    exposure_delay.exchange(0);
    software_wb.exchange(0);
    monitor_resets.exchange(0);
    pixel_size.x.exchange(-1.0);
    pixel_size.y.exchange(-1.0);
    camera_name.clear();

    // Pairs a pointer to a flag member with its starting value, so one loop can set them all. A
    // flag added to the state needs a row in the table, or this loop leaves it unchanged.
    struct Flag_Start {
        State_Flag Capture_State::*flag;
        bool start;
    };
    static constexpr Flag_Start flags[] = {
        {&Capture_State::greyscale, false},
        {&Capture_State::colour_mode_changed, true},
        {&Capture_State::capture_card, false},
        {&Capture_State::capturing, false},
        {&Capture_State::stop_after_frame, false},
        {&Capture_State::save_rgb, false},
        {&Capture_State::raw_bayer, false},
        {&Capture_State::auto_bayer, true},
        {&Capture_State::running, true},
        {&Capture_State::control_47_on, false},
        {&Capture_State::control_46_on, false},
        {&Capture_State::control_45_on, false},
        {&Capture_State::show_calibration, true},
        {&Capture_State::new_frame, false},
        {&Capture_State::capture_log_written, false},
        {&Capture_State::exposure_refused, false},
        {&Capture_State::integration, false},
        {&Capture_State::stream_confirmed, false},
        {&Capture_State::display_performance, true},
        {&Capture_State::cancel_exposure, false},
        {&Capture_State::photo_request, false},
        {&Capture_State::motion_test, false},
        {&Capture_State::roi_enabled, false},
        {&Capture_State::delay_trigger, false},
        {&Capture_State::delay_enabled, false},
        {&Capture_State::measure_level, false},
        {&Capture_State::wb_refresh, true},
        {&Capture_State::endpoint_trim, false},
        {&Capture_State::snapshot, false},
        {&Capture_State::live_view, false},
        {&Capture_State::end_live_view, false},
        {&Capture_State::defaults_set, false},
        {&Capture_State::controls_populated, false},
        {&Capture_State::connection_failed, false},
        {&Capture_State::dslr_processing, true},
    };
    for (const Flag_Start& f : flags) (this->*f.flag).exchange(f.start);
    Reset_Preview_Fields();
    // Only settings this object owns and currently uses are reset; settings supplied from
    // elsewhere are left alone.
    if (own_motion_settings_ && motion_settings == own_motion_settings_.get()) own_motion_settings_->Reset();
}

// Settings already in place are returned as they are. Otherwise the object's own are created on
// first need and reused later, keeping their values if motion_settings was set to null in between.
Motion_Settings& Capture_State::Make_Motion_Settings() {
    if (motion_settings == nullptr) {
        if (!own_motion_settings_) own_motion_settings_ = std::make_unique<Motion_Settings>();
        motion_settings = own_motion_settings_.get();
    }
    return *motion_settings;
}
