#pragma once
// Atik cameras through the camera class of the second Atik library (camera
// mode 3, "ATIK Cloudmakers" in the connection dialog).
//
// AtikCamera::list fills a table of camera objects that all processors of
// this class share; everything else is an operation of one such object.
// Each frame is one exposure: the camera starts it, the processor times it
// itself (a cancel cuts the wait short), then the camera reads the sensor
// out and copies the image. A cancelled exposure is read out to end it on
// the camera, and its fetch returns without a frame.
//
// The wait is the only thing the two threads share besides atomic flags:
// the user-interface thread's cancel wakes the capture thread's wait.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "atik_camera.h"
#include "cameras/makers/atik_processor.h"

namespace Korvinex {

class atikcm_Processor : public atik_Processor {
public:
    // Sets the library's AtikDebug flag to false.
    atikcm_Processor();
    // Lets go of the camera object it holds.
    ~atikcm_Processor() override;

    // ---- Listing, for the camera connection dialog. At most ten cameras.
    int Count_Cameras();
    // Names camera n; it becomes the camera this processor holds.
    std::string Get_Camera_Name_At(int index);

    // ---- The camera interface.
    void Open_Camera(int camera) override;
    void Discover_Resolutions() override;
    void Set_Control(int sdk_id, int value, const std::string& name) override;
    void Set_Exposure(int64_t exposure) override;
    void Close_Camera() override;
    int Get_Bayer_Pattern() override { return 0; }
    int Get_Sensor_Kind() override;
    int Map_Control_Id(int control) override;
    bool Is_Control_Available(int sdk_id) override;
    bool Needs_Debayer() override;
    bool Cancel_Exposure(int request) override;
    bool Is_Raw_Bayer() override { return Needs_Debayer(); }
    std::string Get_Sdk_Version() override;
    void Get_Pixel_Size(double& x, double& y) override;
    void Apply_Frame_Setup(bool& retry_may_help) override;
    void Fetch_Frame_16(uint16_t* destination) override;
    void End_Camera_Loop(int final) override;
    int Read_Control(int sdk_id) override;
    bool Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum,
                           int& step) override;
    // Degrees Celsius; -9999.0 when the camera has no temperature sensor.
    double Get_Sensor_Temperature() override;

private:
    // The context, then " - " and the camera's last error, logged after the
    // tag and thrown.
    [[noreturn]] void Raise_Error(const std::string& context) const;
    // The camera object; throws before one is held.
    AtikCamera& Camera() const;
    // The temperature of the chosen sensor; throws when it cannot be read.
    double Read_Temperature();
    void Read_Cooling_Status();
    void Set_Cooling(int sdk_id, float value);
    void Set_Preview(bool on);
    void Send_Shutter(bool open) override;
    // Waits out the exposure; true when a cancel ended it.
    bool Wait_Exposure(int64_t milliseconds);
    // True once: the cancel that came since the last call.
    bool Take_Cancel();

    AtikCamera* camera_ = nullptr;
    AtikCapabilities capabilities_{};
    int camera_type_ = 1;
    std::atomic<int> cooling_state_{0};
    std::atomic<int> cooler_power_{0};
    std::atomic<int> set_point_{0};

    std::mutex wait_mutex_;
    std::condition_variable wait_changed_;
    bool cancelled_ = false;  // guarded by wait_mutex_
};

}  // namespace Korvinex
