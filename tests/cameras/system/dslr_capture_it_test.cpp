// A digital camera capture end to end on the fake camera: the digital camera
// engine takes a photograph through the processor, the real save handler
// writes it in the output format chosen, and the file is read back with its
// own library (CFITSIO, libtiff); the camera's raw file is kept beside it.
#include <gtest/gtest.h>

#include <fitsio.h>
#include <tiffio.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cameras/system/capture_file_support.h"
#include "cameras/system/dslr_test_support.h"
#include "capture/dslr_engine.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

// Capture_Photo runs the engine's main loop on a second thread while the test thread plays the
// user, raising the photo request until the engine clears the capturing flag at its frame limit.
// Both threads meet in the rig's Capture_State: the test sets the formats, limit and flags there
// before the thread starts and watches capturing afterwards. The path it returns leads the tests
// to the saved file, which they open without the program's own code. W and H size the photographs
// of the first two tests, and Colour is what the FITS samples are checked against.
constexpr int W = 64;
constexpr int H = 48;
constexpr kvx_test::Test_Colours Colour{200, 100, 40};

// Takes photographs into a capture limited to their number, asking for the
// next as each ends; the folder's file of the extension.
std::string Capture_Photo(kvx_test::Dslr_Rig& rig, int output_format, int save_mode, const std::string& folder,
                          const std::string& extension, int photos = 1) {
    kvx_test::File_Maker maker(folder, extension);
    kvx_test::Notice_Recorder window;
    kvx_test::Notice_Recorder capture_window;
    Capture_State& state = rig.state;
    rig.processor.Set_Camera_Mode(Korvinex::Camera_Mode_Dslr);
    state.output_format = output_format;
    state.dslr_save_mode = save_mode;
    state.capture_mode = 0;
    state.frame_limit = photos;
    {
        // The inner block destroys the engine while the maker, the two windows and the rig it was
        // given still exist, and before the folder is searched for the result.
        Korvinex::dslr_Engine engine(&window, &state, &rig.processor);
        engine.Set_Capture_Window(&capture_window);
        engine.Init_Preview(nullptr, maker);
        // All three flags are raised before the thread starts, so the main loop finds the capture
        // under way and a first photograph asked for.
        state.capturing = true;
        state.running = true;
        state.photo_request = true;
        std::thread thread([&] { engine.Main_Thread(); });
        const auto start = std::chrono::steady_clock::now();
        // Twenty seconds bound the wait if capturing is never cleared; the expectation after the
        // block then fails.
        while (state.capturing.load() && std::chrono::steady_clock::now() - start < 20s) {
            // Raising a flag that is already up changes nothing, so the request can be repeated
            // every 5 ms without knowing when a photograph ended.
            state.photo_request.exchange(true);
            std::this_thread::sleep_for(5ms);
        }
        // Main_Thread is told to stop before the join, which waits for it to return. Pending
        // events are then handled while the engine and both recorders are alive.
        state.running = false;
        thread.join();
        kvx_test::Pump_Events();
    }
    EXPECT_FALSE(state.capturing.load()) << "the frame limit ended the capture";
    return kvx_test::Only_File(folder, extension);
}

TEST(Dslr_Capture, AJpegPhotographIsSavedAsFitsAndReadBackByCfitsio) {
    kvx_test::Temp_Folder folder("kvx_dslr_fits");
    kvx_test::Dslr_Rig rig;
    rig.Camera().photo_data = kvx_test::Make_Jpeg(W, H, Colour);
    rig.Camera().photo_name = "IMG_0001.JPG";
    rig.Open();
    rig.processor.Discover_Pixel_Formats();
    rig.processor.Select_Pixel_Format(1);
    const std::string path = Capture_Photo(rig, 5, 2, folder.Path(), ".fits");
    ASSERT_FALSE(path.empty());

    fitsfile* file = nullptr;
    int status = 0;
    // fits_open_diskfile takes the path literally, without CFITSIO's extended file name syntax, so
    // brackets in a folder name could not change its meaning.
    ASSERT_EQ(fits_open_diskfile(&file, path.c_str(), READONLY, &status), 0);
    int axes_count = 0;
    long axes[3] = {0, 0, 0};
    // CFITSIO calls do nothing once status holds an error, so a single check after both calls
    // catches a failure of either.
    fits_get_img_dim(file, &axes_count, &status);
    fits_get_img_size(file, 3, axes, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(axes_count, 3);
    EXPECT_EQ(axes[0], W);
    EXPECT_EQ(axes[1], H);
    EXPECT_EQ(axes[2], 3);
    std::vector<uint8_t> samples(static_cast<size_t>(W * H * 3));
    int any_null = 0;
    // CFITSIO counts samples from 1, and the null pointer turns off its check for undefined
    // values. All 64 * 48 * 3 = 9216 samples are read in one call.
    fits_read_img(file, TBYTE, 1, static_cast<LONGLONG>(samples.size()), nullptr, samples.data(), &any_null,
                  &status);
    fits_close_file(file, &status);
    ASSERT_EQ(status, 0);
    // One plane per colour, red first.
    const size_t centre = static_cast<size_t>((H / 2) * W + W / 2);
    // The tolerance of 3 allows for JPEG's lossy coding.
    EXPECT_NEAR(samples[centre], Colour.red, 3);
    EXPECT_NEAR(samples[static_cast<size_t>(W * H) + centre], Colour.green, 3);
    EXPECT_NEAR(samples[static_cast<size_t>(2 * W * H) + centre], Colour.blue, 3);
}

TEST(Dslr_Capture, ARawPhotographKeepsTheCameraFileBesideItsTiff) {
    kvx_test::Temp_Folder folder("kvx_dslr_tiff");
    kvx_test::Raw_Rig rig("RGGB", W, H);
    rig.state.debayer_mode = 0;
    const std::string path = Capture_Photo(rig, 4, 1, folder.Path(), ".tif");
    ASSERT_FALSE(path.empty());

    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    // TIFFGetField is variadic and writes through the pointer unchecked: the size tags need 32-bit
    // variables and the bit depth a 16-bit one.
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFClose(tif);
    EXPECT_EQ(width, static_cast<uint32_t>(W));
    EXPECT_EQ(height, static_cast<uint32_t>(H));
    // Samples are 16 bits wide although the made raw levels end at 4095.
    EXPECT_EQ(bits, 16);

    const std::string raw = kvx_test::Only_File(folder.Path(), ".CR2");
    ASSERT_FALSE(raw.empty());
    const std::vector<uint8_t> kept = kvx_test::Read_Bytes(raw);
    // A byte-for-byte match shows that the camera's file was stored as sent, not encoded again.
    EXPECT_EQ(std::string(kept.begin(), kept.end()), rig.dng);
}

TEST(Dslr_Capture, ARawOnlyCaptureKeepsEveryPhotographUnderANameOfItsOwn) {
    kvx_test::Temp_Folder folder("kvx_dslr_raw");
    kvx_test::Raw_Rig rig;
    // Save mode 0 writes no TIFF, so the returned path is of no use here and is dropped.
    Capture_Photo(rig, 4, 0, folder.Path(), ".tif", 3);
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
        if (entry.path().extension() == ".CR2") kept.push_back(entry.path().string());
    // Three photographs must leave three files; a name used twice would leave fewer.
    EXPECT_EQ(kept.size(), 3u);
    for (const std::string& path : kept) {
        const std::vector<uint8_t> bytes = kvx_test::Read_Bytes(path);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), rig.dng) << path;
    }
    EXPECT_TRUE(kvx_test::Only_File(folder.Path(), ".tif").empty());  // raw files only
}

}  // namespace
