/*
 * Checks the camera-independent part of Cam_Processor: resolution lists, size alignment, binning,
 * pixel formats, 16-bit unpacking, JPEG decoding, control flags and log lines. The tests drive it
 * through Fake_Processor, which takes its sensor size, camera family and raw bytes from the test,
 * so no camera is needed. Tests that unpack, decode or query control flags also lend it a
 * Capture_State, whose fields select the sample mapping, byte order and switch states. For
 * unpacking, the buffer is allocated before the raw bytes are put in. Many tests walk a table of
 * cases with a new processor for each, so nothing carries over between cases.
 */
#include "capture/cam_processor.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <turbojpeg.h>
#include <vector>

#include "capture/capture_state.h"
#include "capture/fake_processor.h"
#include "capture/jpeg_fixture.h"
#include "core/log.h"

// Counts the decompressors made in this test program: its definition comes
// before TurboJPEG's and hands on to it.
namespace {
// Runs for the whole program and is never reset, so a test reads it before and after its work and
// compares the difference.
std::atomic<int> Decompressors_Made{0};
}  // namespace

// The C linkage and identical signature make this the symbol that calls to tjInitDecompress bind
// to, so decompressors made inside the processor are counted without changing it.
extern "C" tjhandle tjInitDecompress(void) {
    using Init = tjhandle (*)(void);
    // RTLD_NEXT looks past this definition to the next one in load order; an ordinary lookup could
    // find this function again and recurse without end. The static makes the lookup happen once,
    // even with several threads.
    static const Init real = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "tjInitDecompress"));
    Decompressors_Made.fetch_add(1);
    // A null handle is also how TurboJPEG reports a failed init, so a failed lookup reaches the
    // caller as an ordinary error.
    return real != nullptr ? real() : nullptr;
}

namespace {

using Korvinex::Cam_Processor;
using Korvinex::Resolution_Entry;
using kvx_test::Fake_Processor;

// Reads the list through the public count and index calls, keeping its order, so that one vector
// comparison checks sizes, order and length together.
std::vector<std::pair<int, int>> Resolution_List(Cam_Processor& p) {
    std::vector<std::pair<int, int>> list;
    for (int i = 0; i < p.Get_Resolution_Count(); ++i) {
        uint16_t w = 0;
        uint16_t h = 0;
        p.Get_Resolution(w, h, i);
        list.emplace_back(w, h);
    }
    return list;
}

// Each listed step down is about a tenth smaller, with the width a multiple of 8 and the height
// even: 1920 x 1080 gives 1744 x 980, then 1584 x 890. The steps end while both sides are still
// above 800 x 600, here at 1064 x 604. The three fixed sizes are listed even when the sensor is
// smaller than they are, as the 640 x 480 case shows.
TEST(Resolution_List, StepsDownFromTheSensorThenAddsTheFixedSizes) {
    struct Case {
        uint16_t width, height;
        std::vector<std::pair<int, int>> expected;
    };
    const std::vector<Case> cases = {
        {1920, 1080, {{1920, 1080}, {1744, 980}, {1584, 890}, {1432, 808}, {1296, 734},
                      {1176, 666}, {1064, 604}, {800, 600}, {640, 480}, {320, 240}}},
        {640, 480, {{800, 600}, {640, 480}, {320, 240}}},
        // Both sides must be above 800 x 600 for the sensor size to be listed.
        {801, 600, {{800, 600}, {640, 480}, {320, 240}}},
        {808, 602, {{808, 602}, {800, 600}, {640, 480}, {320, 240}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Fake_Processor p;
        p.Set_Sensor(c.width, c.height);
        p.Build_Resolution_List();
        EXPECT_EQ(Resolution_List(p), c.expected);
        // Built twice, the list is replaced, not extended.
        p.Build_Resolution_List();
        EXPECT_EQ(p.Get_Resolution_Count(), static_cast<int>(c.expected.size()));
    }
}

// Valid indexes run from 0 to the count less one, so -1 and the count itself are the nearest wrong
// values on either side.
TEST(Resolution_List, OutOfRangeIndexThrows) {
    Fake_Processor p;
    p.Build_Resolution_List();
    uint16_t w = 1;
    uint16_t h = 1;
    for (int index : {-1, p.Get_Resolution_Count()}) {
        try {
            p.Get_Resolution(w, h, index);
            ADD_FAILURE() << "index " << index << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "---> Unable to init selected resolution mode");
        }
    }
}

// Width and height are passed by reference and rewritten in place. The rule depends on the camera
// mode and, for mode 1, on long exposure and USB 3 as well. In the 803 x 517 case the width drops
// to 800, which is 25 x 32, so the height must be a multiple of 32 for the pixel count to divide
// by 1024; 512 is the largest that fits under 517.
TEST(Fit_Resolution, AlignsBySizeRulesOfTheFamily) {
    struct Case {
        const char* name;
        uint16_t mode;
        bool long_exposure;
        bool usb3;
        uint16_t width, height;
        uint16_t fitted_width, fitted_height;
        // Not simply "the size differs": mode 9 turns 641 x 481 into 642 x 482 and still leaves
        // this false.
        bool changed;
    };
    const std::vector<Case> cases = {
        {"toupTek raises odd sizes, flag untouched", 9, false, false, 641, 481, 642, 482, false},
        {"toupTek even size stays", 9, false, false, 640, 480, 640, 480, false},
        {"v4l2 width to a multiple of 8, odd height down", 0, false, false, 1283, 721, 1280, 720, true},
        {"v4l2 odd height only", 0, false, false, 1280, 721, 1280, 720, true},
        {"v4l2 aligned size stays", 0, false, false, 1280, 720, 1280, 720, false},
        {"zwo usb2 pixel count already a multiple of 1024", 1, false, false, 1280, 960, 1280, 960, false},
        {"zwo usb2 steps both sides down together", 1, false, false, 1281, 961, 1280, 960, true},
        {"zwo usb2 long exposure uses the multiple-of-8 rule", 1, true, false, 1283, 721, 1280, 720, true},
        // 803 x 517 lowered together by 5 fits the count, but the camera
        // takes no width of 798.
        {"zwo usb2 video also keeps the width a multiple of 8", 1, false, false, 803, 517, 800, 512, true},
        // USB 3 takes any width of 8s with an even height: 1280 x 720 is not
        // a multiple of 1024 pixels, and stays.
        {"zwo usb3 aligned size stays", 1, false, true, 1280, 720, 1280, 720, false},
        {"zwo usb3 width to a multiple of 8, odd height down", 1, false, true, 1283, 721, 1280, 720, true},
        {"zwo usb3 odd height only", 1, false, true, 1000, 601, 1000, 600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake_Processor p;
        p.Set_Camera_Mode(c.mode);
        p.long_exposure = c.long_exposure;
        p.usb3 = c.usb3;
        uint16_t w = c.width;
        uint16_t h = c.height;
        bool changed = false;
        p.Fit_Resolution(w, h, changed);
        EXPECT_EQ(w, c.fitted_width);
        EXPECT_EQ(h, c.fitted_height);
        EXPECT_EQ(changed, c.changed);
        // Restates the rule itself beside the table's numbers, so a new row with a wrong expected
        // size for this mode fails here too. Only USB 2 video has to meet all three conditions:
        // the USB 3 result 1000 x 600 is 600000 pixels, which 1024 does not divide.
        if (c.mode == 1 && !c.long_exposure && !c.usb3) {
            EXPECT_EQ((w * h) % 1024, 0);
            EXPECT_EQ(w % 8, 0);
            EXPECT_EQ(h % 2, 0);
        }
    }
}

// Binning divides both the requested size and the sensor size, dropping the remainder: at 3, 1280
// x 960 becomes 426 x 320 and 2560 x 1920 becomes 853 x 640. A binning of 0 is stored as 1, which
// also keeps it from being a divisor of zero.
TEST(Frame_Size, BinningDividesTheRequestedSize) {
    struct Case {
        uint16_t binning;
        int stored_binning;
        uint16_t width, height;
        uint16_t max_width, max_height;
    };
    // Sensor 2560 x 1920, 1280 x 960 asked for.
    const std::vector<Case> cases = {
        {0, 1, 1280, 960, 2560, 1920},
        {1, 1, 1280, 960, 2560, 1920},
        {2, 2, 640, 480, 1280, 960},
        {3, 3, 426, 320, 853, 640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binning);
        Fake_Processor p;
        p.Set_Sensor(2560, 1920);
        p.Set_Frame_Size(1280, 960, c.binning);
        uint16_t w = 0;
        uint16_t h = 0;
        p.Get_Frame_Size(w, h);
        EXPECT_EQ(p.Get_Binning(), c.stored_binning);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        p.Get_Max_Frame_Size(w, h);
        EXPECT_EQ(w, c.max_width);
        EXPECT_EQ(h, c.max_height);
        // The argument is bytes per pixel, multiplied by the binned size and not the requested
        // one: at binning 2 that is 640 x 480 x 3 = 921600 bytes. The frame size must therefore be
        // set first.
        p.Set_Buffer_Size(3);
        EXPECT_EQ(p.Get_Buffer_Size(), static_cast<uint32_t>(c.width) * c.height * 3);
    }
}

// A bad index is not handled alike everywhere: the name accessor returns a text, while label, code
// and selection throw, each with its own message. Callers of the name accessor have to compare the
// text, since no exception will tell them.
TEST(Pixel_Formats, IndexOutsideTheTableAnswersPerAccessor) {
    Fake_Processor p;
    p.Set_Formats({{"RAW8", "RAW 8-bit", 0}, {"RAW16", "RAW 16-bit", 2}});
    const int past_end = p.Get_Format_Count();

    EXPECT_EQ(p.Get_Format_Name(1), "RAW16");
    EXPECT_EQ(p.Get_Format_Label(0), "RAW 8-bit");
    EXPECT_EQ(p.Get_Format_Code(1), 2);

    EXPECT_EQ(p.Get_Format_Name(past_end), "Parse Error");
    EXPECT_EQ(p.Get_Format_Name(-1), "Parse Error");
    // The lambdas hold references to the processor and the index, which is sound because they are
    // called before this test returns.
    const std::vector<std::pair<std::function<void()>, std::string>> throwing = {
        {[&] { p.Get_Format_Label(past_end); }, "Internal Error, contact the software developer"},
        {[&] { p.Get_Format_Code(past_end); }, "Error getting pixel format"},
        {[&] { p.Select_Pixel_Format(past_end); }, "Pixel format out of bounds"},
        {[&] { p.Select_Pixel_Format(-1); }, "Pixel format out of bounds"},
    };
    for (const auto& [call, text] : throwing) {
        try {
            call();
            ADD_FAILURE() << "no exception, expected " << text;
        } catch (const std::runtime_error& e) {
            // The expected side is a std::string, so this compares the characters and not the
            // pointers.
            EXPECT_EQ(e.what(), text);
        }
    }
}

// The chosen entry has index 1 but code 2, so a mix-up of the two getters shows. The 16-bit flag
// and the bit depth are set before the selection and must still read back after it.
TEST(Pixel_Formats, SelectingTakesCodeIndexAndBitDepth) {
    Fake_Processor p;
    p.Set_Formats({{"RAW8", "RAW 8-bit", 0}, {"RAW16", "RAW 16-bit", 2}});
    p.Set_16_Bit_Format(true);
    p.Set_Adc_Bits(12);
    p.Select_Pixel_Format(1);
    EXPECT_EQ(p.Get_Pixel_Format(), 2);
    EXPECT_EQ(p.Get_Format_Index(), 1);
    EXPECT_TRUE(p.Is_16_Bit_Format());
    EXPECT_EQ(p.Get_Adc_Bits(), 12);
}

// Raw samples arrive at the top of the 16-bit word; the unpacked sample
// keeps the ADC's own range unless the mapping keeps the word as delivered.
TEST(Unpack_16, ShiftsByTheEmptyBitsOfTheAdc) {
    // A sample is shifted right by 16 less the ADC bits: for 12 bits, 0xFFF0 >> 4 is 4095; for 10
    // bits, 0xFFC0 >> 6 is 1023. Mappings 1 and 2 skip the shift and differ only in the reported
    // range, 65535 against the ADC's own 4095.
    struct Case {
        const char* name;
        int adc_bits;
        int mapping;
        // The bytes in the order they arrive, low byte first: 0x34, 0x12 is the word 0x1234.
        uint8_t low, high;
        uint16_t sample;
        // The top of the range and not the largest sample: the one-step case holds only samples of
        // 1 and still expects 4095.
        uint16_t brightest;
    };
    const std::vector<Case> cases = {
        {"12-bit full scale", 12, 0, 0xF0, 0xFF, 4095, 4095},
        {"12-bit one step", 12, 0, 0x10, 0x00, 1, 4095},
        {"14-bit full scale", 14, 0, 0xFC, 0xFF, 16383, 16383},
        {"16-bit keeps every bit", 16, 0, 0xFF, 0xFF, 65535, 65535},
        {"16-bit low bit kept", 16, 0, 0x01, 0x00, 1, 65535},
        {"10-bit full scale stays in range", 10, 0, 0xC0, 0xFF, 1023, 1023},
        {"8-bit full scale", 8, 0, 0x00, 0xFF, 255, 255},
        {"mapping 1 leaves the word", 12, 1, 0xF0, 0xFF, 0xFFF0, 65535},
        {"mapping 2 leaves the word, range stays the ADC's", 12, 2, 0x34, 0x12, 0x1234, 4095},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the processor, which is given its address, so that it is destroyed after
        // it.
        Capture_State state;
        state.adc_mapping = c.mapping;
        Fake_Processor p(4, 2);
        p.Set_Capture_State(&state);
        p.Set_Adc_Bits(c.adc_bits);
        // Both start at a value that no case expects, so a result that was never written fails.
        uint16_t brightest = 1;
        uint16_t dimmest = 1;
        p.Alloc_Raw16_Buffer(&brightest, &dimmest, true);
        std::vector<uint8_t> raw;
        for (int i = 0; i < 8; ++i) {
            raw.push_back(c.low);
            raw.push_back(c.high);
        }
        p.Set_Raw16(raw);
        // Filled with 7, which is no case's sample, so an output element left unwritten shows up.
        std::vector<uint16_t> out(8, 7);
        // The return value counts bytes, not samples: 4 x 2 samples of two bytes each make 16.
        EXPECT_EQ(p.Unpack_16(out.data()), 16u);
        EXPECT_EQ(out, std::vector<uint16_t>(8, c.sample));
        EXPECT_EQ(brightest, c.brightest);
        EXPECT_EQ(dimmest, 0);
    }
}

// With the trim on, the two end points come from the frame's own samples, 4000 and 7, in place of
// the 12-bit range's 4095 and 0. The addresses are handed over before the raw data exists, so the
// processor keeps them and both variables must live as long as it unpacks.
TEST(Unpack_16, EndpointTrimFollowsTheSamples) {
    Capture_State state;
    state.endpoint_trim = true;
    Fake_Processor p(2, 2);
    p.Set_Capture_State(&state);
    p.Set_Adc_Bits(12);
    uint16_t brightest = 0;
    uint16_t dimmest = 0;
    p.Alloc_Raw16_Buffer(&brightest, &dimmest, true);
    // 100, 4000, 7, 2048 as 12-bit samples at the top of the word.
    p.Set_Raw16({0x40, 0x06, 0x00, 0xFA, 0x70, 0x00, 0x00, 0x80});
    // The first pair, 0x40 0x06, is the word 0x0640, or 1600, and 1600 >> 4 is 100; 0xFA00 gives
    // 4000 in the same way.
    std::vector<uint16_t> out(4);
    p.Unpack_16(out.data());
    EXPECT_EQ(out, (std::vector<uint16_t>{100, 4000, 7, 2048}));
    EXPECT_EQ(brightest, 4000);
    EXPECT_EQ(dimmest, 7);
}

// The buffer is allocated for 2 x 2 and the frame size raised afterwards, so the two disagree.
// Unpacking must go by the smaller buffer: 4 samples, 8 bytes. The output has room for the full 64
// x 64, so it is not what sets the limit. The null end-point addresses show that a caller may do
// without them.
TEST(Unpack_16, FrameGrownWithoutNewBufferReadsOnlyTheBuffer) {
    Capture_State state;
    Fake_Processor p(2, 2);
    p.Set_Capture_State(&state);
    p.Set_Adc_Bits(16);
    p.Alloc_Raw16_Buffer(nullptr, nullptr, true);
    p.Set_Frame_Size(64, 64, 1);
    std::vector<uint16_t> out(64 * 64);
    EXPECT_EQ(p.Unpack_16(out.data()), 8u) << "only the 2 x 2 samples the buffer holds";
}

// A JPEG of two colour halves made with the library itself.
std::vector<uint8_t> Make_Jpeg(int width, int height) {
    // The cast makes the product size_t from the first multiplication on, so a large size does not
    // overflow int.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* px = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // At the width of 32 used here the colour edge falls at column 16, on a JPEG block
            // boundary, so no 8 x 8 block mixes the two colours.
            const bool left = x < width / 2;
            px[0] = left ? 220 : 20;   // red
            px[1] = 60;                // green
            px[2] = left ? 20 : 200;   // blue
        }
    }
    return kvx_test::Encode_Jpeg(rgb, width, height);
}

// One processor gets 23 decode calls, one of them broken, and may make only one decompressor for
// all of them. Making one per frame would raise the count, and giving up the handle after an error
// would show as a second one.
TEST(Decode_Jpeg, OneDecompressorServesEveryFrameEvenAfterABrokenOne) {
    const int width = 32;
    const int height = 16;
    const std::vector<uint8_t> jpeg = Make_Jpeg(width, height);
    // JPEG data starts with the bytes 0xFF 0xD8, so a run of 0x55 is refused at the header.
    const std::vector<uint8_t> not_jpeg(200, 0x55);
    Capture_State state;
    state.output_format = 3;
    std::vector<uint8_t> first(static_cast<size_t>(width) * height * 3, 0);
    std::vector<uint8_t> frame(first.size(), 0);
    const int before = Decompressors_Made.load();
    {
        Fake_Processor p(width, height);
        p.Set_Capture_State(&state);
        p.Decode_Jpeg(jpeg.data(), first.data(), jpeg.size());
        for (int i = 0; i < 20; ++i) p.Decode_Jpeg(jpeg.data(), frame.data(), jpeg.size());
        EXPECT_THROW(p.Decode_Jpeg(not_jpeg.data(), frame.data(), not_jpeg.size()), std::runtime_error);
        // The decompressor still decodes after the broken frame.
        std::fill(frame.begin(), frame.end(), 0);
        p.Decode_Jpeg(jpeg.data(), frame.data(), jpeg.size());
        // The same input through the same handle must give identical bytes, so no tolerance is
        // needed, and the broken frame must leave nothing behind.
        EXPECT_EQ(frame, first);
    }
    EXPECT_EQ(Decompressors_Made.load() - before, 1);
    // Another processor (another camera) has its own.
    Fake_Processor other(width, height);
    other.Set_Capture_State(&state);
    other.Decode_Jpeg(jpeg.data(), frame.data(), jpeg.size());
    EXPECT_EQ(Decompressors_Made.load() - before, 2);
}

// Red and blue differ strongly in both halves, so a swapped order cannot pass within the tolerance
// of 6, which is there because JPEG is lossy.
TEST(Decode_Jpeg, ByteOrderFollowsTheOutputFormat) {
    const int width = 32;
    const int height = 16;
    const std::vector<uint8_t> jpeg = Make_Jpeg(width, height);
    ASSERT_FALSE(jpeg.empty());

    struct Case {
        int output_format;
        int first_byte_left;  // red for RGB order, blue for BGR order
        int third_byte_left;
    };
    // AVI (0, 1) and BMP (2) take blue-green-red; SER, TIFF, FITS, PNG red-green-blue.
    const std::vector<Case> cases = {{0, 20, 220}, {2, 20, 220}, {3, 220, 20}, {6, 220, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output_format);
        Capture_State state;
        state.output_format = c.output_format;
        Fake_Processor p(width, height);
        p.Set_Capture_State(&state);
        std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3, 0);
        p.Decode_Jpeg(jpeg.data(), frame.data(), jpeg.size());
        // Row 8, column 4, and below it column 28: both lie well away from the edge at column 16,
        // where the decoder may blend colours.
        const uint8_t* left = &frame[(8 * width + 4) * 3];
        const uint8_t* right = &frame[(8 * width + width - 4) * 3];
        EXPECT_NEAR(left[0], c.first_byte_left, 6);
        EXPECT_NEAR(left[1], 60, 6);
        EXPECT_NEAR(left[2], c.third_byte_left, 6);
        // Red 20 and blue 200 add up to 220 in either byte order, so one check serves every case;
        // with two values summed, the tolerance doubles to 12.
        EXPECT_NEAR(right[0] + right[2], 220, 12);
        EXPECT_NE(left[0], right[0]);
    }
}

TEST(Decode_Jpeg, BrokenDataThrowsTheDecoderText) {
    Capture_State state;
    Fake_Processor p(32, 16);
    p.Set_Capture_State(&state);
    std::vector<uint8_t> frame(32 * 16 * 3);
    const std::vector<uint8_t> not_jpeg(200, 0x55);
    try {
        p.Decode_Jpeg(not_jpeg.data(), frame.data(), not_jpeg.size());
        ADD_FAILURE() << "garbage decoded";
    } catch (const std::runtime_error& e) {
        EXPECT_GT(std::string(e.what()).size(), 0u);
    }
    // Empty input ends in the same exception type as garbage, so a caller needs only one handler.
    EXPECT_THROW(p.Decode_Jpeg(nullptr, frame.data(), 0), std::runtime_error);
}

// Before the controls are ready, flag 46 gives the fake's own answer, true, though the capture
// state says off. Afterwards the same query reads the capture state and turns false. Flag 44 is
// refused even while the fake answers yes.
TEST(Control_Flags, FamilyAnswersUntilTheControlPanelExists) {
    Capture_State state;
    Fake_Processor p;
    p.Set_Capture_State(&state);
    p.control_enabled = true;
    state.control_46_on = false;
    EXPECT_TRUE(p.Query_Control_Flag(46)) << "before the panel: the family's answer";
    EXPECT_FALSE(p.Query_Control_Flag(44)) << "not a switch-type control";

    p.Set_Controls_Ready(true);
    EXPECT_FALSE(p.Query_Control_Flag(46));
    state.control_45_on = true;
    state.control_47_on = true;
    EXPECT_TRUE(p.Query_Control_Flag(45));
    EXPECT_TRUE(p.Query_Control_Flag(47));
    EXPECT_FALSE(p.Query_Control_Flag(48));
}

TEST(Processor_Defaults, SixteenBitFetchAndStubAnswers) {
    Fake_Processor fake;
    Cam_Processor& base = fake;
    try {
        // The qualified name bypasses virtual dispatch, so the base class's own function runs even
        // where the fake overrides it.
        base.Cam_Processor::Fetch_Frame_16(nullptr);
        ADD_FAILURE() << "the base 16-bit fetch must refuse";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "16-bit not supported by camera");
    }

    std::vector<std::unique_ptr<Cam_Processor>> stubs;
    stubs.push_back(std::make_unique<Korvinex::tis_Processor>());
    stubs.push_back(std::make_unique<Korvinex::winuvc_Processor>());
    stubs.push_back(std::make_unique<Korvinex::piCam_Processor>());
    stubs.push_back(std::make_unique<Korvinex::ckCam_Processor>());
    // The stub families open without an exception, so a caller learns that there is no camera only
    // from the answers: "Error", -1, or a temperature below absolute zero.
    for (auto& stub : stubs) {
        EXPECT_NO_THROW(stub->Open_Camera(0));
        EXPECT_EQ(stub->Get_Sdk_Version(), "Error");
        EXPECT_EQ(stub->Get_Sensor_Kind(), -1);
        EXPECT_EQ(stub->Map_Control_Id(4), 0);
        double x = 0;
        double y = 0;
        stub->Get_Pixel_Size(x, y);
        EXPECT_EQ(x, -1.0);
        EXPECT_EQ(stub->Get_Sensor_Temperature(), -273.2);
        EXPECT_EQ(stub->Get_Last_Live_Format(), 65535);
    }
}

// The logging switches are global to the program. Verbose is on only while these tests run, and
// colour is off so that the output can be compared character by character.
class Log_Lines : public ::testing::Test {
protected:
    void SetUp() override {
        Log_Verbose = true;
        Log_Colour = false;
    }
    void TearDown() override { Log_Verbose = false; }
};

// The unit follows the size: 500 stays in microseconds and 1000000 still reads as 1000
// milliseconds. 12340000 is 12.34 s, cut to 12.3 s, and 65432000 is 65.4 s, written as 1m 5s.
// Without conversion the number is printed as given and called native; a control that is not an
// exposure is printed with its ID and plain value.
TEST_F(Log_Lines, ExposureChangeIsWrittenInTheBestUnit) {
    struct Case {
        int control;
        // 64 bits wide because long exposures in microseconds outgrow a signed 32-bit int: 3725 s
        // is 3725000000.
        int64_t value;
        bool is_exposure, convert;
        std::string expected;
    };
    // Units: 1000 per millisecond (microseconds).
    const std::vector<Case> cases = {
        {3, 5000, true, true, "[ZWO] Camera accepted Exposure change Value = 5 milliseconds\n"},
        {3, 1000000, true, true, "[ZWO] Camera accepted Exposure change Value = 1000 milliseconds\n"},
        {3, 500, true, true, "[ZWO] Camera accepted Exposure change Value = 500 microseconds\n"},
        {3, 65432000, true, true, "[ZWO] Camera accepted Exposure change Value = 1m 5s\n"},
        {3, 3725000000LL, true, true, "[ZWO] Camera accepted Exposure change Value = 1h 2m 5s\n"},
        {3, 12340000, true, true, "[ZWO] Camera accepted Exposure change Value = 12.3 s\n"},
        {3, 777, true, false, "[ZWO] Camera accepted Exposure change Value = 777 native\n"},
        {4, 150, false, true, "[ZWO] Camera accepted change: ControlID = 4 Value = 150\n"},
    };
    Fake_Processor p;
    for (const Case& c : cases) {
        // Each capture wraps a single call and is compared whole, so an extra line or a missing
        // line end fails too.
        testing::internal::CaptureStderr();
        p.Log_Exposure_Change(c.control, c.value, "[ZWO]", c.is_exposure, c.convert);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    }
}

TEST_F(Log_Lines, RangeLinesNameExposureOrControl) {
    Fake_Processor p;
    testing::internal::CaptureStderr();
    // The arguments run maximum, minimum, default, while the printed line puts the minimum first;
    // the distinct numbers reveal a swap.
    p.Log_Exposure_Range(3, 2000000000, 32, 10000, "ZWO", true);
    p.Log_Exposure_Range(4, 570, 0, 200, "ZWO", false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ZWO] Got range for Exposure: Min = 32 Max = 2000000000 Default = 10000\n"
              "[ZWO] Got range for ControlID 4 Min = 0 Max = 570 Default = 200\n");
}

}  // namespace
