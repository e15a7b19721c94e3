#include "cameras/system/libuvc_io.h"

#include <chrono>
#include <thread>

namespace Korvinex {

namespace {

// libuvc addresses the camera terminal's and the processing unit's controls
// through the unit it found in the camera's descriptors, without asking
// whether there is one: a camera without the unit would make it read
// through a null pointer. Such a camera simply lacks those controls.
bool Has_Camera_Terminal(uvc_device_handle_t* handle) { return uvc_get_camera_terminal(handle) != nullptr; }
bool Has_Processing_Unit(uvc_device_handle_t* handle) { return uvc_get_processing_units(handle) != nullptr; }

bool On_Camera_Terminal(Libuvc_Control control) {
    return control == Libuvc_Control::Exposure_Abs || control == Libuvc_Control::Exposure_Rel ||
           control == Libuvc_Control::Ae_Mode;
}

template <class T>
uvc_error_t Read(uvc_error_t (*get)(uvc_device_handle_t*, T*, uvc_req_code), uvc_device_handle_t* handle,
                 int64_t& value, uvc_req_code request) {
    T read{};
    const uvc_error_t result = get(handle, &read, request);
    if (result == UVC_SUCCESS) value = read;
    return result;
}

// A frame is looked for this often while a fetch waits.
constexpr auto Poll_Step = std::chrono::milliseconds(1);

}  // namespace

uvc_error_t System_Libuvc_Io::Init(uvc_context_t** context) { return uvc_init(context, nullptr); }

void System_Libuvc_Io::Exit(uvc_context_t* context) { uvc_exit(context); }

uvc_error_t System_Libuvc_Io::Get_Device_List(uvc_context_t* context, uvc_device_t*** list) {
    return uvc_get_device_list(context, list);
}

void System_Libuvc_Io::Free_Device_List(uvc_device_t** list) { uvc_free_device_list(list, 1); }

uvc_error_t System_Libuvc_Io::Get_Device_Descriptor(uvc_device_t* device, uvc_device_descriptor_t** descriptor) {
    return uvc_get_device_descriptor(device, descriptor);
}

void System_Libuvc_Io::Free_Device_Descriptor(uvc_device_descriptor_t* descriptor) {
    uvc_free_device_descriptor(descriptor);
}

uint8_t System_Libuvc_Io::Get_Bus_Number(uvc_device_t* device) { return uvc_get_bus_number(device); }

uint8_t System_Libuvc_Io::Get_Device_Address(uvc_device_t* device) { return uvc_get_device_address(device); }

uvc_error_t System_Libuvc_Io::Open(uvc_device_t* device, uvc_device_handle_t** handle) {
    return uvc_open(device, handle);
}

void System_Libuvc_Io::Close(uvc_device_handle_t* handle) { uvc_close(handle); }

const uvc_format_desc_t* System_Libuvc_Io::Get_Format_Descs(uvc_device_handle_t* handle) {
    return uvc_get_format_descs(handle);
}

uvc_error_t System_Libuvc_Io::Get_Stream_Ctrl_Format_Size(uvc_device_handle_t* handle, uvc_stream_ctrl_t* control,
                                                          uvc_frame_format format, int width, int height,
                                                          int fps) {
    return uvc_get_stream_ctrl_format_size(handle, control, format, width, height, fps);
}

uvc_error_t System_Libuvc_Io::Stream_Open_Ctrl(uvc_device_handle_t* handle, uvc_stream_handle_t** stream,
                                               uvc_stream_ctrl_t* control) {
    return uvc_stream_open_ctrl(handle, stream, control);
}

uvc_error_t System_Libuvc_Io::Stream_Start(uvc_stream_handle_t* stream) {
    return uvc_stream_start(stream, nullptr, nullptr, 0);
}

uvc_error_t System_Libuvc_Io::Stream_Get_Frame(uvc_stream_handle_t* stream, uvc_frame_t** frame,
                                               int32_t timeout_us) {
    // libuvc 0.0.6 keeps the stream's lock when its own timed wait runs out,
    // after which the next fetch, the library's transfer thread and the stop
    // all wait on it for ever. So the library is only asked whether a frame
    // is there (-1), and the wait is kept here.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(timeout_us > 0 ? timeout_us : 1);
    for (;;) {
        *frame = nullptr;
        const uvc_error_t result = uvc_stream_get_frame(stream, frame, -1);
        if (result != UVC_SUCCESS || *frame != nullptr) return result;
        if (std::chrono::steady_clock::now() >= until) return UVC_ERROR_TIMEOUT;
        std::this_thread::sleep_for(Poll_Step);
    }
}

uvc_error_t System_Libuvc_Io::Stream_Stop(uvc_stream_handle_t* stream) { return uvc_stream_stop(stream); }

void System_Libuvc_Io::Stream_Close(uvc_stream_handle_t* stream) { uvc_stream_close(stream); }

uvc_error_t System_Libuvc_Io::Get_Control(uvc_device_handle_t* handle, Libuvc_Control control, int64_t& value,
                                          uvc_req_code request) {
    if (On_Camera_Terminal(control) ? !Has_Camera_Terminal(handle) : !Has_Processing_Unit(handle))
        return UVC_ERROR_NOT_SUPPORTED;
    switch (control) {
        case Libuvc_Control::Exposure_Abs: return Read(uvc_get_exposure_abs, handle, value, request);
        case Libuvc_Control::Exposure_Rel: return Read(uvc_get_exposure_rel, handle, value, request);
        case Libuvc_Control::Ae_Mode: return Read(uvc_get_ae_mode, handle, value, request);
        case Libuvc_Control::Gain: return Read(uvc_get_gain, handle, value, request);
        case Libuvc_Control::Gamma: return Read(uvc_get_gamma, handle, value, request);
        case Libuvc_Control::Brightness: return Read(uvc_get_brightness, handle, value, request);
        case Libuvc_Control::Contrast: return Read(uvc_get_contrast, handle, value, request);
        case Libuvc_Control::Sharpness: return Read(uvc_get_sharpness, handle, value, request);
        case Libuvc_Control::Hue: return Read(uvc_get_hue, handle, value, request);
        case Libuvc_Control::Saturation: return Read(uvc_get_saturation, handle, value, request);
        case Libuvc_Control::White_Balance_Temperature:
            return Read(uvc_get_white_balance_temperature, handle, value, request);
        case Libuvc_Control::White_Balance_Temperature_Auto:
            return Read(uvc_get_white_balance_temperature_auto, handle, value, request);
        case Libuvc_Control::White_Balance_Component_Auto:
            return Read(uvc_get_white_balance_component_auto, handle, value, request);
    }
    return UVC_ERROR_NOT_SUPPORTED;
}

uvc_error_t System_Libuvc_Io::Set_Control(uvc_device_handle_t* handle, Libuvc_Control control, int64_t value) {
    if (On_Camera_Terminal(control) ? !Has_Camera_Terminal(handle) : !Has_Processing_Unit(handle))
        return UVC_ERROR_NOT_SUPPORTED;
    switch (control) {
        case Libuvc_Control::Exposure_Abs: return uvc_set_exposure_abs(handle, static_cast<uint32_t>(value));
        case Libuvc_Control::Exposure_Rel: return uvc_set_exposure_rel(handle, static_cast<int8_t>(value));
        case Libuvc_Control::Ae_Mode: return uvc_set_ae_mode(handle, static_cast<uint8_t>(value));
        case Libuvc_Control::Gain: return uvc_set_gain(handle, static_cast<uint16_t>(value));
        case Libuvc_Control::Gamma: return uvc_set_gamma(handle, static_cast<uint16_t>(value));
        case Libuvc_Control::Brightness: return uvc_set_brightness(handle, static_cast<int16_t>(value));
        case Libuvc_Control::Contrast: return uvc_set_contrast(handle, static_cast<uint16_t>(value));
        case Libuvc_Control::Sharpness: return uvc_set_sharpness(handle, static_cast<uint16_t>(value));
        case Libuvc_Control::Hue: return uvc_set_hue(handle, static_cast<int16_t>(value));
        case Libuvc_Control::Saturation: return uvc_set_saturation(handle, static_cast<uint16_t>(value));
        case Libuvc_Control::White_Balance_Temperature:
            return uvc_set_white_balance_temperature(handle, static_cast<uint16_t>(value));
        case Libuvc_Control::White_Balance_Temperature_Auto:
            return uvc_set_white_balance_temperature_auto(handle, static_cast<uint8_t>(value));
        case Libuvc_Control::White_Balance_Component_Auto:
            return uvc_set_white_balance_component_auto(handle, static_cast<uint8_t>(value));
    }
    return UVC_ERROR_NOT_SUPPORTED;
}

uvc_error_t System_Libuvc_Io::Get_White_Balance_Component(uvc_device_handle_t* handle, uint16_t& blue,
                                                          uint16_t& red, uvc_req_code request) {
    if (!Has_Processing_Unit(handle)) return UVC_ERROR_NOT_SUPPORTED;
    return uvc_get_white_balance_component(handle, &blue, &red, request);
}

uvc_error_t System_Libuvc_Io::Set_White_Balance_Component(uvc_device_handle_t* handle, uint16_t blue,
                                                          uint16_t red) {
    if (!Has_Processing_Unit(handle)) return UVC_ERROR_NOT_SUPPORTED;
    return uvc_set_white_balance_component(handle, blue, red);
}

const char* System_Libuvc_Io::Error_Text(uvc_error_t code) { return uvc_strerror(code); }

Libuvc_Io& System_Libuvc() {
    static System_Libuvc_Io io;
    return io;
}

}  // namespace Korvinex
