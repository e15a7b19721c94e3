#pragma once
// Atik cameras through the Artemis function interface of the Atik library
// (camera mode 3, "ATIK Artemis" in the connection dialog).
//
// Every frame is one blocking exposure: start, poll the camera every
// millisecond until the image is ready (watched by a deadline of the
// exposure plus 10 s), download and copy. The camera mutex is held for the
// whole exposure and around the close. Cancel and the end of the loop only
// raise flags the poll reads: a cancelled or ended exposure is stopped on
// the camera and its fetch returns without a frame.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "artemis_api.h"
#include "cameras/makers/atik_processor.h"

namespace Korvinex {

// The library's name of a result code; "UNDEFINED ERROR" for any other code.
std::string Artemis_Error_Name(int code);

// What a fetch throws when the exposure did not end in time: no
// std::exception, so that the engine counts it as "Exposure Error".
struct Artemis_Exposure_Timeout {};

class artemis_Processor : public atik_Processor {
public:
    artemis_Processor();
    ~artemis_Processor() override;

    // ---- Listing, for the camera connection dialog.
    int Count_Cameras();
    std::string Get_Camera_Name_At(int index);
    // The library's name of a listed camera; "Error" when it has none.
    std::string Device_Name(int index);

    // How long an exposure may overrun before its fetch gives up.
    void Set_Watchdog_Margin(std::chrono::milliseconds margin) { watchdog_margin_ = margin; }

    // ---- The camera interface.
    void Open_Camera(int camera) override;
    void Discover_Resolutions() override;
    void Set_Control(int sdk_id, int value, const std::string& name) override;
    void Set_Exposure(int64_t exposure) override;
    void Close_Camera() override;
    int Get_Bayer_Pattern() override;
    int Get_Sensor_Kind() override { return colour_sensor_.load() ? 0 : 2; }
    int Map_Control_Id(int control) override;
    bool Is_Control_Available(int sdk_id) override;
    bool Needs_Debayer() override { return colour_sensor_.load(); }
    bool Cancel_Exposure(int request) override;
    bool Is_Raw_Bayer() override { return colour_sensor_.load(); }
    void Reapply_Exposure() override;
    std::string Get_Sdk_Version() override;
    void Get_Pixel_Size(double& x, double& y) override;
    void Apply_Frame_Setup(bool& retry_may_help) override;
    void Fetch_Frame_16(uint16_t* destination) override;
    void End_Camera_Loop(int final) override;
    int Read_Control(int sdk_id) override;
    bool Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum,
                           int& step) override;
    double Get_Sensor_Temperature() override;

private:
    // "context : name" is logged after the tag; the text thrown is the
    // context alone.
    [[noreturn]] void Raise_Error(const std::string& context, int code) const;
    // The colour decision of the opening, by the colour mode.
    bool Read_Colour_Properties();
    // Reads the cooler's flags and values; a camera that cannot tell is
    // taken to have no cooler.
    void Read_Cooling_Info();
    void Log_Cooling_Flags();
    void Set_Cooling(int sdk_id, int value);
    void Set_Preview_Mode(int value);
    void Send_Shutter(bool open) override;
    // The selected sensor's temperature in whole degrees; false when it
    // cannot be read.
    bool Read_Temperature(int& degrees);
    // Opens the connection's camera; the handle is let go when it fails.
    void Connect(int camera);
    // The exposure under the camera mutex: false when it ended without a
    // frame.
    bool Expose(uint16_t* destination);
    // Polls the camera every millisecond until the image is ready: false
    // when a cancel or the end of the loop cut the exposure short; throws
    // on the camera's error state and, outside the std::exception family,
    // past the deadline.
    bool Poll_Exposure(std::chrono::steady_clock::time_point deadline, bool long_exposure);
    // Leaves an exposure that a cancel or the end of the loop cut short.
    void Abandon_Exposure();
    void Download(uint16_t* destination);

    ArtemisHandle handle_ = nullptr;
    ARTEMISPROPERTIES properties_{};
    std::atomic<int> temperature_sensor_count_{0};
    std::atomic<bool> colour_sensor_{false};
    std::atomic<bool> cancel_request_{false};
    std::atomic<bool> stop_{false};
    // The cooler as the library last reported it.
    std::atomic<uint8_t> cooling_flags_{0};
    std::atomic<int> cooling_min_level_{0};
    std::atomic<int> cooling_max_level_{0};
    std::atomic<int> cooling_level_{0};
    std::atomic<int> cooling_set_point_{0};
    std::chrono::milliseconds watchdog_margin_{10000};
    std::mutex camera_mutex_;
};

}  // namespace Korvinex
