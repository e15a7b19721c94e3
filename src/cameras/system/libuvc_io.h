#pragma once
// The calls through which the USB video class processor reaches libuvc:
// the context and device list, device descriptors, opening, the format
// descriptors, the polled stream and the camera terminal and processing unit
// controls. Each answers as libuvc does (UVC_SUCCESS, or a negative libuvc
// error; a control read that comes back short answers the positive count,
// which is not a success either). The processor uses Debian's libuvc unless
// it is handed another set (the tests' fake cameras).
//
// Controls are named by Libuvc_Control and carried as 64-bit values, each
// read or written with the width libuvc gives it: exposure (absolute) u32,
// exposure (relative) i8, automatic exposure mode u8, gain, gamma, contrast,
// sharpness, saturation and white balance temperature u16, brightness and
// hue i16, the two automatic white balance switches u8. The white balance
// component, a blue and a red part, has calls of its own.

#include <cstdint>

#include <libuvc/libuvc.h>

namespace Korvinex {

enum class Libuvc_Control {
    Exposure_Abs,
    Exposure_Rel,
    Ae_Mode,
    Gain,
    Gamma,
    Brightness,
    Contrast,
    Sharpness,
    Hue,
    Saturation,
    White_Balance_Temperature,
    White_Balance_Temperature_Auto,
    White_Balance_Component_Auto,
};

class Libuvc_Io {
public:
    virtual ~Libuvc_Io() = default;

    // uvc_init without a libusb context of ours.
    virtual uvc_error_t Init(uvc_context_t** context) = 0;
    virtual void Exit(uvc_context_t* context) = 0;
    // A list ended by a null element; every element holds a reference.
    virtual uvc_error_t Get_Device_List(uvc_context_t* context, uvc_device_t*** list) = 0;
    // Frees the list and drops the references it holds.
    virtual void Free_Device_List(uvc_device_t** list) = 0;
    virtual uvc_error_t Get_Device_Descriptor(uvc_device_t* device, uvc_device_descriptor_t** descriptor) = 0;
    virtual void Free_Device_Descriptor(uvc_device_descriptor_t* descriptor) = 0;
    virtual uint8_t Get_Bus_Number(uvc_device_t* device) = 0;
    virtual uint8_t Get_Device_Address(uvc_device_t* device) = 0;
    // The handle keeps a reference of its own to the device.
    virtual uvc_error_t Open(uvc_device_t* device, uvc_device_handle_t** handle) = 0;
    // Also closes the handle's streams.
    virtual void Close(uvc_device_handle_t* handle) = 0;
    virtual const uvc_format_desc_t* Get_Format_Descs(uvc_device_handle_t* handle) = 0;

    virtual uvc_error_t Get_Stream_Ctrl_Format_Size(uvc_device_handle_t* handle, uvc_stream_ctrl_t* control,
                                                    uvc_frame_format format, int width, int height,
                                                    int fps) = 0;
    virtual uvc_error_t Stream_Open_Ctrl(uvc_device_handle_t* handle, uvc_stream_handle_t** stream,
                                         uvc_stream_ctrl_t* control) = 0;
    // Starts the stream without a callback: frames are then polled.
    virtual uvc_error_t Stream_Start(uvc_stream_handle_t* stream) = 0;
    // Waits up to timeout_us (at least 1) for the next frame: UVC_SUCCESS
    // with the frame, which stays the library's until the next call;
    // UVC_ERROR_TIMEOUT when none came in time; another error when the
    // stream does not run (it also stops running when the camera goes).
    virtual uvc_error_t Stream_Get_Frame(uvc_stream_handle_t* stream, uvc_frame_t** frame,
                                         int32_t timeout_us) = 0;
    virtual uvc_error_t Stream_Stop(uvc_stream_handle_t* stream) = 0;
    virtual void Stream_Close(uvc_stream_handle_t* stream) = 0;

    virtual uvc_error_t Get_Control(uvc_device_handle_t* handle, Libuvc_Control control, int64_t& value,
                                    uvc_req_code request) = 0;
    virtual uvc_error_t Set_Control(uvc_device_handle_t* handle, Libuvc_Control control, int64_t value) = 0;
    virtual uvc_error_t Get_White_Balance_Component(uvc_device_handle_t* handle, uint16_t& blue, uint16_t& red,
                                                    uvc_req_code request) = 0;
    virtual uvc_error_t Set_White_Balance_Component(uvc_device_handle_t* handle, uint16_t blue,
                                                    uint16_t red) = 0;

    virtual const char* Error_Text(uvc_error_t code) = 0;
};

// Debian's libuvc.
class System_Libuvc_Io : public Libuvc_Io {
public:
    uvc_error_t Init(uvc_context_t** context) override;
    void Exit(uvc_context_t* context) override;
    uvc_error_t Get_Device_List(uvc_context_t* context, uvc_device_t*** list) override;
    void Free_Device_List(uvc_device_t** list) override;
    uvc_error_t Get_Device_Descriptor(uvc_device_t* device, uvc_device_descriptor_t** descriptor) override;
    void Free_Device_Descriptor(uvc_device_descriptor_t* descriptor) override;
    uint8_t Get_Bus_Number(uvc_device_t* device) override;
    uint8_t Get_Device_Address(uvc_device_t* device) override;
    uvc_error_t Open(uvc_device_t* device, uvc_device_handle_t** handle) override;
    void Close(uvc_device_handle_t* handle) override;
    const uvc_format_desc_t* Get_Format_Descs(uvc_device_handle_t* handle) override;
    uvc_error_t Get_Stream_Ctrl_Format_Size(uvc_device_handle_t* handle, uvc_stream_ctrl_t* control,
                                            uvc_frame_format format, int width, int height, int fps) override;
    uvc_error_t Stream_Open_Ctrl(uvc_device_handle_t* handle, uvc_stream_handle_t** stream,
                                 uvc_stream_ctrl_t* control) override;
    uvc_error_t Stream_Start(uvc_stream_handle_t* stream) override;
    uvc_error_t Stream_Get_Frame(uvc_stream_handle_t* stream, uvc_frame_t** frame, int32_t timeout_us) override;
    uvc_error_t Stream_Stop(uvc_stream_handle_t* stream) override;
    void Stream_Close(uvc_stream_handle_t* stream) override;
    uvc_error_t Get_Control(uvc_device_handle_t* handle, Libuvc_Control control, int64_t& value,
                            uvc_req_code request) override;
    uvc_error_t Set_Control(uvc_device_handle_t* handle, Libuvc_Control control, int64_t value) override;
    uvc_error_t Get_White_Balance_Component(uvc_device_handle_t* handle, uint16_t& blue, uint16_t& red,
                                            uvc_req_code request) override;
    uvc_error_t Set_White_Balance_Component(uvc_device_handle_t* handle, uint16_t blue, uint16_t red) override;
    const char* Error_Text(uvc_error_t code) override;
};

// The process's one set of libuvc calls.
Libuvc_Io& System_Libuvc();

}  // namespace Korvinex
