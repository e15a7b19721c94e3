#pragma once
// Korvinex_INDI::indi_cam: the INDI client of one camera on one INDI server.
// It follows the standard camera properties of the device it watches,
// refuses the drivers of digital still cameras and V4L2 cameras (the program
// has its own families for those), keeps the camera out of video streaming,
// and turns what the main window's INDI camera panel shows into queued
// notifications. Frames are single exposures: each read waits for the
// running exposure, decodes the last image the camera sent and starts the
// next exposure. The INDI camera processor reaches the camera only through
// the operations here.
//
// Threads. The library's listening thread runs the callbacks; they keep
// copies of the camera's properties, copy images, change the atomic flags
// and queue events. The user-interface thread connects, sets up and drives
// the device controls; the capture thread reads frames and changes controls
// through the processor. Neither ever touches the library's own property
// objects, which the library rewrites and frees on its thread: they read the
// client's copies (Cache, guarded by Cache_Lock, held only to copy a
// handle), and build every request on a copy of their own. A kept copy is
// never changed once kept: a report of the device, or a request just sent,
// replaces it whole. A frame read holds Read_Lock from its wait to the start
// of the next exposure; the images arrive under Blob_Lock.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <libindi/baseclient.h>
#include <libindi/basedevice.h>

#include "indi/control_entry.h"
#include "indi/indi_client.h"
#include "indi/indi_frame_decoder.h"

namespace Korvinex_INDI {

// The controls of the camera, as the processor maps the generic control
// numbers onto them.
enum INDI_Control_Kind : int {
    Control_Exposure = 0,        // microseconds
    Control_Gain = 1,
    Control_Offset = 2,
    Control_Cooler_Switch = 3,   // 1 on, anything else off
    Control_Cooler_State = 4,    // read only
    Control_Temperature = 5,     // whole degrees Celsius, read only
    Control_Cooler_Power = 6,    // read only
    Control_Cooler_Target = 7,   // whole degrees Celsius
};

// The names of the INDI drivers of cameras the program drives through its
// own camera families.
bool Is_Refused_Camera(const std::string& name);

class indi_cam : public indi_client {
public:
    // A null target window makes a client that posts and keeps nothing.
    explicit indi_cam(wxEvtHandler* target_window);
    ~indi_cam() override;

    // ---- Connection (the rest is the shared client's).
    // Both refuse "V4L2 CCD".
    void Watch_Device(const std::string& name) override;
    void Connect_Device(const std::string& name) override;
    std::string Get_Device_Name() const { return Device_Name.Get(); }
    // Whether the followed camera can still answer: the server is there, the
    // device reported itself connected and its CCD_INFO is held.
    bool Is_Camera_Present() const;

    // ---- Frames.
    // Asks the server for the camera's images and drops any image that
    // arrived before.
    void Enable_Blob();
    // Waits for the running exposure, decodes the image that came with it
    // into the buffer of the request and starts the next exposure. True when
    // a new frame was written; false when no new image had arrived or it was
    // refused, and the buffer then holds what it held. The reason of a
    // refusal (an image that could not be decoded, was too large or was not
    // a FITS file) is logged and, given a text, put there; the text is
    // emptied otherwise. Throws the integer -9999 when the read was
    // interrupted.
    bool Get_Frame_8(uint8_t*& buffer, int& count, const Frame_Request& request, std::string* refusal = nullptr);
    bool Get_Frame_16(uint16_t*& buffer, int& count, const Frame_Request& request,
                      std::string* refusal = nullptr);
    // Asks the camera to abort the exposure; true when it confirmed within
    // about 2.1 s.
    bool Cancel_Exposure();
    // Makes a waiting frame read give up and returns once no read runs.
    void Interrupt();
    // The camera's pixel-format code from its properties (INDI_Pixel_Format).
    int Compute_Pixel_Format();
    int Get_Pixel_Format() { return Compute_Pixel_Format(); }
    bool Is_Colour();

    // ---- Capture formats, stream mode, resolution.
    void Get_Pixel_Format_List(std::vector<std::string>& labels, std::vector<int>& codes);
    // The index of the capture format that is on, -1 when none is.
    int Get_Capture_Format_Index();
    // The label of the capture format that is on, without waiting; empty
    // when none is, or the camera has no capture formats.
    std::string Get_Capture_Format_Label() const;
    void Set_Pixel_Format(const std::string& label);
    void Wait_Capture_Format();
    // Whether CCD_CAPTURE_FORMAT is held now (no waiting).
    bool Has_Capture_Format() const;
    void Set_Stream_Mode(bool off);
    void Get_Resolution_List(std::vector<uint16_t>& widths, std::vector<uint16_t>& heights,
                             uint16_t& max_width, uint16_t& max_height);

    // ---- Controls.
    bool Get_Control_Range(int kind, int64_t& minimum, int64_t& maximum, int64_t& default_value,
                           int32_t& step);
    bool Has_Control(int kind);
    int32_t Get_Control_Value(int kind);
    double Get_Temperature();
    int Get_Exposure_Units() const { return 1000; }
    void Set_Control(int kind, int64_t value);
    // The device controls of the camera panel.
    void Set_Generic_Control(const INDI_Control_Entry* entry, int32_t value);
    void Set_Switch_Element(const INDI_Control_Entry* entry, int index, bool on);

    // ---- Frame geometry, colour, reset.
    // Frame sizes are those of the camera's images: CCD_FRAME counts the
    // sensor's pixels, and a camera binned by its driver or by another
    // client sends images of that frame divided by its own binning
    // (CCD_BINNING), which the sizes read here are divided by and the sizes
    // set multiplied by.
    void Get_Frame_Size(uint16_t& width, uint16_t& height);
    // The size of the images the camera sends now, from the kept CCD_FRAME
    // and CCD_BINNING, without waiting or logging; false when no frame size
    // is known.
    bool Get_Image_Size(uint16_t& width, uint16_t& height) const;
    void Get_Pixel_Size(double& x, double& y, double& size);
    int Get_Bit_Depth();
    bool Is_High_Bit_Depth() { return Get_Bit_Depth() != 8; }
    void Set_Frame_Size(uint16_t width, uint16_t height, int binning);
    void Set_Full_Frame();
    void Get_Max_Binning(int32_t& max_horizontal, int32_t& max_vertical, int32_t& horizontal,
                         int32_t& vertical);
    // The camera's own binning (its driver bins the images), from the kept
    // CCD_BINNING without waiting or logging; 1 by 1 without one.
    void Get_Camera_Binning(int& horizontal, int& vertical) const;
    // Full frame, a 30 ms exposure, the exposure cancelled; never fails.
    void Reset_Camera();
    bool Has_Bayer();
    // 0 RGGB, 1 BGGR, 2 any other pattern, 3 GRBG.
    int Get_Bayer_Pattern();

    // The copies of the properties the client keeps (each invalid until
    // defined), as the device last reported them or as last sent.
    struct Property_Cache {
        bool Connected = false;  // the followed camera reported connected
        INDI::Property Info;
        INDI::Property Frame;
        INDI::Property Binning;
        INDI::Property Exposure;
        INDI::Property Gain;
        INDI::Property Offset;
        INDI::Property Cooler;
        INDI::Property Temperature;
        INDI::Property Cooler_Power;
        INDI::Property Abort;
        INDI::Property Capture_Format;
        INDI::Property Video_Stream;
        bool Has_Cfa = false;  // CCD_CFA, of which its pattern is kept
        std::string Cfa_Type;
        // The device controls the panel was told of, by property name.
        std::map<std::string, INDI::Property> Controls;
        // The names of the properties taken as defined since the device was
        // followed (by name: the library may build a property anew, as a new
        // object, that the client took already).
        std::set<std::string> Taken;
    };
    using Cached_Property = INDI::Property Property_Cache::*;

protected:
    void Forget_Properties() override;
    void serverDisconnected(int exit_code) override;
    void Device_Announced(const INDI::BaseDevice& device) override;
    void Device_Connection_Changed(const INDI::BaseDevice& device) override;
    void Property_Defined(const INDI::Property& property) override;
    void Property_Updated(const INDI::Property& property) override;
    void Property_Removed(const INDI::Property& property) override;

private:
    // Takes the properties the library holds for the followed device that
    // were defined before the client followed it (and so never reached
    // Property_Defined), as if they were defined now.
    void Take_Held_Properties(const INDI::BaseDevice& device);
    // A handle of the kept copy (invalid when none is kept); its holder
    // reads it and never changes it.
    INDI::Property Cached(Cached_Property member) const;
    bool Is_Camera_Connected() const;
    // Divides sensor pixels into image pixels by the camera's own binning.
    void Bin_To_Image(uint16_t& width, uint16_t& height) const;
    // Waits (51 tests 100 ms apart) for a kept property; throws
    // "timeout waiting for ...: " and the label when it does not come.
    INDI::Property Wait_For_Switch(Cached_Property member, const std::string& label);
    INDI::Property Wait_For_Number(Cached_Property member, const std::string& label);
    INDI::Property Wait_For(Cached_Property member, const std::string& label, const char* kind);
    void Log(const std::string& text, int colour = 37) const;

    void Keep(const INDI::Property& property);
    // Whether there is a window to tell; logs "Event pointer is null: " and
    // the code when there is none.
    bool Has_Window(const char* code) const;
    // A device control defined or updated, to the panel with a copy of it.
    void Announce(const INDI::Property& property, bool defined);
    void Force_Stream_Off(const INDI::Property& stream);
    void On_Image(const INDI::Property& property);
    // Sends CCD_EXPOSURE with the exposure of the next frames.
    void Start_Exposure();
    template <typename Sample>
    bool Read_Exposure_Frame(Sample*& buffer, int& count, const Frame_Request& request, std::string* refusal);
    std::string Decode(uint8_t*& buffer, int& count, const Frame_Request& request);
    std::string Decode(uint16_t*& buffer, int& count, const Frame_Request& request);
    bool Has_Colour_Filter_Array() const;
    // The device control of the entry, or an invalid property.
    INDI::Property Control_Of(const INDI_Control_Entry& entry) const;
    // Sends a request built on a copy of a kept property. The request is
    // kept (as busy) before it goes, so that it reads back at once, and any
    // report of the device after it replaces it: a report is never
    // overwritten by a request it answers. The control's key is the
    // property's name for the device controls of the panel.
    void Send_Request(Cached_Property member, INDI::Property request);
    void Send_Control_Request(INDI::Property request);

    std::atomic<bool> Interrupt_Requested{false};
    std::atomic<bool> General_Block{true};
    std::atomic<bool> Exposure_Aborted{false};
    std::atomic<int32_t> Cooler_Target{-273};
    std::atomic<int32_t> Image_Width{0};
    std::atomic<int32_t> Image_Height{0};
    std::atomic<int32_t> Pixel_Format{-1};
    std::atomic<double> Exposure_Seconds{0.01};
    // CCD_EXPOSURE is busy: set when an exposure is sent, then as the device
    // reports it.
    std::atomic<bool> Exposure_Busy{false};

    mutable std::mutex Cache_Lock;
    Property_Cache Cache;

    // The last image of the followed camera not read yet, copied off the
    // library's memory (which the next image replaces while a read decodes).
    std::mutex Blob_Lock;
    std::vector<uint8_t> Fresh_Blob;
    bool Blob_Waiting = false;
    // Why the last image that arrived was not kept (too large, not a FITS
    // file), until a read takes it; it counts as that image.
    std::string Blob_Refusal;

    std::mutex Read_Lock;
    // Read_Lock: the image a read decodes, and the decoder.
    std::vector<uint8_t> Read_Blob;
    Frame_Decoder Decoder;
};

}  // namespace Korvinex_INDI
