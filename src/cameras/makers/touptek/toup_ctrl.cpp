/*
 * Puts five camera libraries, whose functions differ only in their prefix, behind the one
 * toup_ctrl interface. A macro gathers each library's types and functions into a struct, and a
 * class template forwards the interface's calls to the struct it is given. Make_Adapter picks the
 * adapter for a brand. An adapter is used in order: the enumeration fills its device table,
 * opening an entry sets the handle that the camera calls pass on, and closing clears it. Pushed
 * frames come back the other way, through a static callback that turns the library's frame
 * information into a common record.
 */
#include "cameras/makers/touptek/toup_ctrl.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "altaircam.h"
#include "nncam.h"
#include "omegonprocam.h"
#include "starshootg.h"
#include "toupcam.h"

namespace TOUP {

namespace {

// One build's entry points and records, by the build's prefix.
#define KVX_TOUP_BUILD(P)                                                       \
    struct P##_Build {                                                          \
        using Device = P##DeviceV2;                                             \
        using Handle = H##P;                                                    \
        using Pull_Info = P##FrameInfoV2;                                       \
        using Push_Info = P##FrameInfoV3;                                       \
        static constexpr auto Version = &P##_Version;                           \
        static constexpr auto EnumV2 = &P##_EnumV2;                             \
        static constexpr auto Open = &P##_Open;                                 \
        static constexpr auto Close = &P##_Close;                               \
        static constexpr auto get_Resolution = &P##_get_Resolution;             \
        static constexpr auto get_MaxBitDepth = &P##_get_MaxBitDepth;           \
        static constexpr auto get_Roi = &P##_get_Roi;                           \
        static constexpr auto get_Option = &P##_get_Option;                     \
        static constexpr auto get_ExpTimeRange = &P##_get_ExpTimeRange;         \
        static constexpr auto get_ExpoAGainRange = &P##_get_ExpoAGainRange;     \
        static constexpr auto get_MaxSpeed = &P##_get_MaxSpeed;                 \
        static constexpr auto get_Speed = &P##_get_Speed;                       \
        static constexpr auto get_FanMaxSpeed = &P##_get_FanMaxSpeed;           \
        static constexpr auto get_Temperature = &P##_get_Temperature;           \
        static constexpr auto get_PixelSize = &P##_get_PixelSize;               \
        static constexpr auto put_Option = &P##_put_Option;                     \
        static constexpr auto put_Roi = &P##_put_Roi;                           \
        static constexpr auto put_ExpoTime = &P##_put_ExpoTime;                 \
        static constexpr auto put_AutoExpoEnable = &P##_put_AutoExpoEnable;     \
        static constexpr auto put_ExpoAGain = &P##_put_ExpoAGain;               \
        static constexpr auto put_Speed = &P##_put_Speed;                       \
        static constexpr auto put_Hue = &P##_put_Hue;                           \
        static constexpr auto put_Saturation = &P##_put_Saturation;             \
        static constexpr auto put_Brightness = &P##_put_Brightness;             \
        static constexpr auto put_Contrast = &P##_put_Contrast;                 \
        static constexpr auto put_Gamma = &P##_put_Gamma;                       \
        static constexpr auto put_TempTint = &P##_put_TempTint;                 \
        static constexpr auto Stop = &P##_Stop;                                 \
        static constexpr auto Trigger = &P##_Trigger;                           \
        static constexpr auto PullImageV2 = &P##_PullImageV2;                   \
        static constexpr auto PullStillImageV2 = &P##_PullStillImageV2;         \
        static constexpr auto put_VFlip = &P##_put_VFlip;                       \
        static constexpr auto StartPullModeWithCallback = &P##_StartPullModeWithCallback; \
        static constexpr auto StartPushModeV3 = &P##_StartPushModeV3;           \
        static constexpr auto AwbOnce = &P##_AwbOnce;                           \
    };

// Altaircam, for example, yields Altaircam_Build with AltaircamDeviceV2 as Device, HAltaircam as
// Handle and Altaircam_Open as Open. The members are compile-time constants, so a header that
// lacks one of these functions stops the build rather than failing at run time.
KVX_TOUP_BUILD(Altaircam)
KVX_TOUP_BUILD(Toupcam)
KVX_TOUP_BUILD(Omegonprocam)
KVX_TOUP_BUILD(Starshootg)
KVX_TOUP_BUILD(Nncam)
#undef KVX_TOUP_BUILD

// The texts of a brand and the number of cameras its build lists.
struct Brand_Texts {
    // Log_Tag, Brand_Name and Sdk_Version_Text make strings from these pointers, so none of them
    // may be null.
    const char* tag;
    const char* name;
    const char* version_prefix;
    // Upper limit for the count Enum_Devices reports. It must not exceed Table_Capacity, because
    // Listed checks an index against that count alone before the table is read.
    int table_size;
};

// Every build's table holds this many entries, whatever the build lists:
// a build whose enumeration writes more than its own header says must
// still not write past the table.
constexpr int Table_Capacity = 128;

// Result codes go back to the caller unchanged, so judging success is the caller's task. The
// camera calls pass handle_ on as it stands, without checking it, so a successful Open has to come
// first.
template <class Build>
class Build_Adapter : public toup_ctrl {
public:
    // The size check stops compilation if a library header brings a device entry of another layout
    // size. The table has no initialiser of its own, so it is zeroed here; until the first
    // enumeration count_ is 0 and no entry can be reached.
    explicit Build_Adapter(const Brand_Texts& texts) : texts_(texts) {
        static_assert(sizeof(typename Build::Device) == 136, "the device entry is 136 bytes");
        std::memset(table_.data(), 0, sizeof(typename Build::Device) * table_.size());
    }

    int Enum_Devices() override {
        // The library gets only the table's address, not its length, which is why the capacity is
        // kept apart from table_size.
        const unsigned found = Build::EnumV2(table_.data());
        // The comparison is made unsigned, before the cast, so even a huge result is cut to the
        // limit and cannot turn negative. With a table_size of 16, a result of 20 gives 16, and
        // entries 16 to 19 stay unreachable.
        count_ = static_cast<int>(std::min<unsigned>(found, static_cast<unsigned>(texts_.table_size)));
        return count_;
    }
    std::string Device_Display_Name(int index) override {
        if (!Listed(index)) return "";
        const char* name = table_[static_cast<size_t>(index)].displayname;
        // The length is bounded by the field, so a name that fills it without a terminator is
        // still read correctly.
        return std::string(name, strnlen(name, sizeof table_[0].displayname));
    }
    std::string Sdk_Version_Text() override {
        // A null version text leaves just the prefix; appending a null pointer to a string would
        // be undefined.
        const char* version = Build::Version();
        return std::string(texts_.version_prefix) + (version != nullptr ? version : "");
    }
    std::string Log_Tag() override { return texts_.tag; }
    std::string Brand_Name() override { return texts_.name; }
    // The index is remembered even if opening fails, so Model_Has_Flag then answers for the camera
    // last asked for. The old handle is overwritten, not closed, so an open camera needs Close
    // first. Null means the index was not listed or the library returned no handle.
    void* Open(int index) override {
        selected_ = index;
        handle_ = nullptr;
        if (!Listed(index)) return nullptr;
        // The library's entry may lack its terminator: open a terminated copy.
        char id[sizeof table_[0].id + 1] = {};
        // Copies the whole field; the array is one byte longer and zero-filled, so its last byte
        // remains the terminator.
        std::memcpy(id, table_[static_cast<size_t>(index)].id, sizeof table_[0].id);
        handle_ = Build::Open(id);
        return handle_;
    }
    // Clearing the handle makes a second Close do nothing. The selected index stays, so model
    // flags can still be asked for afterwards.
    void Close() override {
        if (handle_ != nullptr) Build::Close(handle_);
        handle_ = nullptr;
    }
    // True when at least one bit of the mask is set: a mask of 0x6 matches a flag of 0x2. It reads
    // the table, not the camera, so it needs no open handle, but a new enumeration may put another
    // camera at the selected index.
    bool Model_Has_Flag(uint64_t mask) override {
        if (!Listed(selected_)) return false;
        const auto* model = table_[static_cast<size_t>(selected_)].model;
        return model != nullptr && (model->flag & mask) != 0;
    }

    int Get_Resolution(unsigned index, int& width, int& height) override {
        return Build::get_Resolution(handle_, index, &width, &height);
    }
    int Get_MaxBitDepth() override { return Build::get_MaxBitDepth(handle_); }
    int Get_Roi(unsigned& x, unsigned& y, unsigned& width, unsigned& height) override {
        return Build::get_Roi(handle_, &x, &y, &width, &height);
    }
    int Get_Option(unsigned option, int& value) override { return Build::get_Option(handle_, option, &value); }
    int Get_ExpTimeRange(unsigned& minimum, unsigned& maximum, unsigned& default_value) override {
        return Build::get_ExpTimeRange(handle_, &minimum, &maximum, &default_value);
    }
    int Get_ExpoAGainRange(uint16_t& minimum, uint16_t& maximum, uint16_t& default_value) override {
        return Build::get_ExpoAGainRange(handle_, &minimum, &maximum, &default_value);
    }
    int Get_MaxSpeed() override { return Build::get_MaxSpeed(handle_); }
    int Get_Speed(uint16_t& speed) override { return Build::get_Speed(handle_, &speed); }
    int Get_FanMaxSpeed() override { return Build::get_FanMaxSpeed(handle_); }
    int Get_Temperature(int16_t& temperature) override { return Build::get_Temperature(handle_, &temperature); }
    int Get_PixelSize(unsigned index, float& x, float& y) override {
        return Build::get_PixelSize(handle_, index, &x, &y);
    }
    int Put_Option(unsigned option, int value) override { return Build::put_Option(handle_, option, value); }
    int Put_Roi(unsigned x, unsigned y, unsigned width, unsigned height) override {
        return Build::put_Roi(handle_, x, y, width, height);
    }
    int Put_ExpoTime(unsigned microseconds) override { return Build::put_ExpoTime(handle_, microseconds); }
    int Put_AutoExpoEnable(int enable) override { return Build::put_AutoExpoEnable(handle_, enable); }
    // Gain, speed and trigger count are 16-bit in the library and pass through Low_16, which wraps
    // values out of range instead of limiting them.
    int Put_ExpoAGain(int gain) override { return Build::put_ExpoAGain(handle_, Low_16(gain)); }
    int Put_Speed(int speed) override { return Build::put_Speed(handle_, Low_16(speed)); }
    int Put_Hue(int hue) override { return Build::put_Hue(handle_, hue); }
    int Put_Saturation(int saturation) override { return Build::put_Saturation(handle_, saturation); }
    int Put_Brightness(int brightness) override { return Build::put_Brightness(handle_, brightness); }
    int Put_Contrast(int contrast) override { return Build::put_Contrast(handle_, contrast); }
    int Put_Gamma(int gamma) override { return Build::put_Gamma(handle_, gamma); }
    int Put_TempTint(int temperature, int tint) override { return Build::put_TempTint(handle_, temperature, tint); }
    int Stop() override { return Build::Stop(handle_); }
    int Trigger(int frames) override { return Build::Trigger(handle_, Low_16(frames)); }
    // The buffer's size is not passed on, so the caller must provide room for a whole frame at the
    // given bits. The frame information lands in a local and is dropped.
    int Pull_Image(void* buffer, int bits) override {
        typename Build::Pull_Info info{};
        return Build::PullImageV2(handle_, buffer, bits, &info);
    }
    int Pull_Still_Image(void* buffer, int bits) override {
        typename Build::Pull_Info info{};
        return Build::PullStillImageV2(handle_, buffer, bits, &info);
    }
    int Put_VFlip(int flip) override { return Build::put_VFlip(handle_, flip); }
    // The callback goes straight to the library, without a step in between as in push mode, so its
    // context must stay valid while the library can still call it.
    int Start_Pull_Mode(Event_Callback callback, void* context) override {
        return Build::StartPullModeWithCallback(handle_, callback, context);
    }
    // The library receives this adapter as the image context, so the adapter must outlive the
    // delivery. Event callbacks bypass it and get their own context.
    int Start_Push_Mode(Image_Callback image_callback, void* image_context, Event_Callback event_callback,
                        void* event_context) override {
        // Written before the delivery starts; the library's thread only reads them.
        image_callback_ = image_callback;
        image_context_ = image_context;
        return Build::StartPushModeV3(handle_, &Build_Adapter::Push_Image, this, event_callback, event_context);
    }
    int Awb_Once(Temp_Tint_Callback callback, void* context) override {
        return Build::AwbOnce(handle_, callback, context);
    }

private:
    // Keeps the low 16 bits: 70000 becomes 4464 and -1 becomes 65535.
    static unsigned short Low_16(int value) { return static_cast<unsigned short>(value & 0xFFFF); }
    // With a count of 2, indexes 0 and 1 pass while -1 and 2 fail.
    bool Listed(int index) const { return index >= 0 && index < count_; }

    // The build's image callback: its frame information becomes the one
    // the processor reads.
    static void Push_Image(const void* data, const typename Build::Push_Info* info, int still, void* context) {
        // A static function has no object of its own; the context is the adapter that
        // Start_Push_Mode handed over.
        auto* self = static_cast<Build_Adapter*>(context);
        // This record lives on the stack for the length of the call, so a receiver must copy
        // whatever it wants to keep.
        Toup_Frame_Info frame;
        if (info != nullptr) {
            frame.width = info->width;
            frame.height = info->height;
            frame.flag = info->flag;
            frame.sequence = info->seq;
            frame.timestamp = info->timestamp;
            frame.shutter_sequence = info->shutterseq;
            frame.exposure_us = info->expotime;
            frame.gain = info->expogain;
            frame.black_level = info->blacklevel;
        }
        // Missing frame information is passed on as null rather than as an unfilled record, so the
        // receiver has to check for it.
        if (self->image_callback_ != nullptr)
            self->image_callback_(data, info != nullptr ? &frame : nullptr, still, self->image_context_);
    }

    Brand_Texts texts_;
    int selected_ = -1;
    int count_ = 0;
    std::array<typename Build::Device, Table_Capacity> table_;
    // Owned from Open until Close. Destroying the adapter does not close the camera, so Close
    // comes first.
    typename Build::Handle handle_ = nullptr;
    Image_Callback image_callback_ = nullptr;
    void* image_context_ = nullptr;
};

class altair_ctrl : public Build_Adapter<Altaircam_Build> {
public:
    // The texts are copied as pointers, which is enough because string literals last as long as
    // the program.
    altair_ctrl() : Build_Adapter({"[ALTAIR] ", "Altair", "Altair SDK: ", 128}) {}
};
class toupcam_ctrl : public Build_Adapter<Toupcam_Build> {
public:
    toupcam_ctrl() : Build_Adapter({"[TOUPCAM] ", "Toupcam", "Toupcam SDK: ", 16}) {}
};
class omegon_ctrl : public Build_Adapter<Omegonprocam_Build> {
public:
    omegon_ctrl() : Build_Adapter({"[OMEGON] ", "Omegon", "Omegon SDK: ", 128}) {}
};
class starshoot_ctrl : public Build_Adapter<Starshootg_Build> {
public:
    starshoot_ctrl() : Build_Adapter({"[STARSHOOT] ", "Starshoot", "StarShoot SDK: ", 128}) {}
};
// The texts say RisingCam although the library's functions carry the Nncam prefix.
class nncam_ctrl : public Build_Adapter<Nncam_Build> {
public:
    nncam_ctrl() : Build_Adapter({"[RISINGCAM] ", "RisingCam", "RisingCam SDK: ", 16}) {}
};

}  // namespace

// The caller owns the new adapter, which has its own table and handle and must enumerate before it
// can open a camera. An unknown brand gives null, so check the result before use.
std::unique_ptr<toup_ctrl> Make_Adapter(int brand) {
    switch (brand) {
        case Brand_Altair: return std::make_unique<altair_ctrl>();
        case Brand_Toupcam: return std::make_unique<toupcam_ctrl>();
        case Brand_Omegon: return std::make_unique<omegon_ctrl>();
        case Brand_Starshoot: return std::make_unique<starshoot_ctrl>();
        case Brand_Risingcam: return std::make_unique<nncam_ctrl>();
        default: return nullptr;
    }
}

}  // namespace TOUP
