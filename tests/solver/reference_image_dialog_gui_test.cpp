// The reference image dialog with image files made by the test: a colour
// TIFF written grey for the solver, a FITS file's pixel size, the refusals
// of SOLVE, and an 8-bit image refused.
#include <gtest/gtest.h>

#include <fitsio.h>
#include <tiffio.h>
#include <vector>

#include "output/tiff_processor.h"
#include "solver/reference_image_dialog.h"
#include "solver/solver_test_support.h"
#include "support/gui_support.h"

namespace kvx_test {
namespace {

// Fits only files with one 16-bit sample per pixel, as each row gets room for width values. If the
// file cannot be opened the result is empty and the caller's width, height and samples keep their
// values.
std::vector<uint16_t> Read_Grey_Tiff(const std::string& path, uint32_t& width, uint32_t& height,
                                     uint16_t& samples) {
    std::vector<uint16_t> pixels;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) return pixels;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    // The defaulted form gives 1 when the file does not carry the tag.
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    pixels.resize(static_cast<size_t>(width) * height);
    for (uint32_t row = 0; row < height; ++row) TIFFReadScanline(tif, &pixels[row * width], row, 0);
    TIFFClose(tif);
    return pixels;
}

// Writes an even 16-bit image with its pixel size in the header. CFITSIO calls do nothing once
// status is non-zero, so the single check at the end covers every step. The function returns void
// because ASSERT_EQ needs that.
void Write_Fits(const std::string& path, int width, int height, double pixel_size) {
    fitsfile* f = nullptr;
    int status = 0;
    // A leading exclamation mark tells CFITSIO to replace an existing file instead of failing.
    const std::string name = "!" + path;
    fits_create_file(&f, name.c_str(), &status);
    long axes[2] = {width, height};
    fits_create_img(f, USHORT_IMG, 2, axes, &status);
    fits_update_key(f, TDOUBLE, "XPIXSZ", &pixel_size, nullptr, &status);
    fits_update_key(f, TDOUBLE, "YPIXSZ", &pixel_size, nullptr, &status);
    std::vector<unsigned short> data(static_cast<size_t>(width) * height, 1000);
    fits_write_img(f, TUSHORT, 1, static_cast<LONGLONG>(data.size()), data.data(), &status);
    fits_close_file(f, &status);
    ASSERT_EQ(status, 0);
}

// The box answers come first, so they are in place before the other members are made and until
// those are gone. The result struct outlives the dialogs, which write into it through a pointer.
class Reference_Image_Test : public ::testing::Test {
protected:
    Box_Answers answers_;
    Solver_Home home_{KVX_FAKE_ASTAP};
    Temp_Folder files_{"kvx_reference"};
    Reference_Image_Result result_;
};

TEST_F(Reference_Image_Test, ColourTiffIsWrittenGreyAndItsPathReturned) {
    // 4 x 2 pixels, red, green, blue interleaved.
    std::vector<uint16_t> rgb = {65535, 65535, 65534, 3, 4, 5, 0, 0, 0, 100, 200, 301,
                                 1, 1, 1, 65535, 0, 0, 10, 20, 30, 9, 9, 9};
    Korvinex::TIFF_Processor writer;
    writer.Save_Image_16(rgb.data(), 4, 2, 3, 16, files_.File("colour.TIF"));
    const std::string grey_path = files_.File("solve.tiff");

    UI_Astrometrics_Image dialog(files_.File("colour.TIF"), grey_path, &result_, nullptr);
    // The path is set while the dialog is constructed, before Solve, and names the grey copy, not
    // the colour file.
    EXPECT_EQ(result_.Image_Path, grey_path);
    uint32_t w = 0, h = 0;
    uint16_t samples = 0;
    const auto grey = Read_Grey_Tiff(grey_path, w, h, samples);
    EXPECT_EQ(w, 4u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(samples, 1);
    // Each grey value is the mean of the three channels, rounded down: (65535 + 65535 + 65534) / 3
    // = 65534.67 gives 65534, and (100 + 200 + 301) / 3 gives 200. The sums exceed 16 bits, so
    // they need a wider type.
    EXPECT_EQ(grey, (std::vector<uint16_t>{65534, 4, 0, 200, 1, 21845, 20, 9}));

    // No pixel size in a TIFF: both fields of view are invalid and SOLVE says so.
    EXPECT_EQ(dialog.Field_Pixel_Width()->GetValue(), "-1");
    EXPECT_EQ(dialog.Field_FOV_Width()->GetValue(), "Invalid");
    dialog.Solve();
    EXPECT_TRUE(answers_.Text_Of("Invalid Data").StartsWith("Field of view for the width is invalid."));
}

TEST_F(Reference_Image_Test, FitsPixelSizeGivesTheFieldOfViewAndSolveReturnsTheValues) {
    Write_Fits(files_.File("m42.FITS"), 4144, 2822, 3.76);
    UI_Astrometrics_Image dialog(files_.File("m42.FITS"), files_.File("solve.tiff"), &result_, nullptr);
    // A FITS file is handed on as it is, without a grey copy.
    EXPECT_EQ(result_.Image_Path, files_.File("m42.FITS"));
    EXPECT_EQ(dialog.Field_Pixel_Width()->GetValue(), "3.8");
    EXPECT_EQ(dialog.Field_Focal_Length()->GetValue(), "1000");
    // Computed from the pixel size as shown, 3.8, not the 3.76 in the header: 4144 x 3.8 um / 1000
    // mm = 0.0157472 rad, or 0.90225 degrees.
    EXPECT_EQ(dialog.Field_FOV_Width()->GetValue(), "0.90225");
    EXPECT_EQ(dialog.Field_FOV_Height()->GetValue(), "0.61442");

    // An empty timeout comes back as 0 in the result.
    dialog.Field_Timeout()->ChangeValue("");
    // Typing into a field of view is replaced by the computed value.
    dialog.Field_FOV_Height()->SetValue("5");
    // SetValue raises a text event, unlike ChangeValue, so the dialog's handler has already run
    // here.
    EXPECT_EQ(dialog.Field_FOV_Height()->GetValue(), "0.61442");
    // Without its title in this list the hook would cancel the dialog before it is shown.
    answers_.shown_titles.push_back("Astrometry - Image Load");
    // Queued before ShowModal, which blocks, so that Solve runs inside the modal loop and can end
    // it.
    dialog.CallAfter([&dialog] { dialog.Solve(); });
    EXPECT_EQ(dialog.ShowModal(), 0);
    EXPECT_EQ(result_.Search_Radius, 360);
    EXPECT_EQ(result_.Timeout, 0);
    EXPECT_EQ(result_.Width, 4144);
    EXPECT_NEAR(result_.FOV_Height, 0.61442, 1e-9);
    EXPECT_NEAR(result_.Focal_Length, 1000.0, 1e-9);
}

TEST_F(Reference_Image_Test, UnreadableOrUnsupportedImagesLoadNothingAndSolveRefuses) {
    std::vector<uint8_t> bytes(16, 7);
    Korvinex::TIFF_Processor writer;
    writer.Save_Image_8(bytes.data(), 4, 4, 1, 8, files_.File("eight.tiff"));
    {
        UI_Astrometrics_Image dialog(files_.File("eight.tiff"), files_.File("solve.tiff"), &result_, nullptr);
        EXPECT_TRUE(answers_.Text_Of("Open Image Failed") == "8-bit support is not yet implemented.");
        EXPECT_TRUE(dialog.Field_Width()->GetValue().empty());
        EXPECT_TRUE(result_.Image_Path.empty());
    }
    // Text_Of returns the first box with a caption, so the box of the previous dialog must go
    // first.
    answers_.seen.clear();
    {
        UI_Astrometrics_Image dialog(files_.File("missing.tiff"), files_.File("solve.tiff"), &result_, nullptr);
        EXPECT_TRUE(answers_.Text_Of("Open Image Failed")
                        .StartsWith("Unable to open TIFF image. The exact error is detailed below:\n\n"));
        // Nothing was loaded, so the size fields are still empty and Solve refuses.
        dialog.Solve();
        EXPECT_TRUE(answers_.Text_Of("Invalid Data").StartsWith("One or more of the required fields are empty."));
    }
    answers_.seen.clear();
    {
        // A JPEG is not loaded at all.
        UI_Astrometrics_Image dialog(files_.File("sky.jpeg"), files_.File("solve.tiff"), &result_, nullptr);
        EXPECT_TRUE(answers_.seen.empty());
        EXPECT_TRUE(result_.Image_Path.empty());
    }
}

TEST_F(Reference_Image_Test, GreyCopyThatCannotBeWrittenIsNeverHandedToTheSolver) {
    std::vector<uint16_t> rgb(4 * 2 * 3, 100);
    Korvinex::TIFF_Processor writer;
    writer.Save_Image_16(rgb.data(), 4, 2, 3, 16, files_.File("colour.tiff"));
    // The colour file itself is readable; only the target folder is missing. The path must then
    // stay empty, so that neither the colour original nor a copy that was never written is taken
    // for the image to solve.
    UI_Astrometrics_Image dialog(files_.File("colour.tiff"), files_.File("no/such/folder/solve.tiff"), &result_,
                                 nullptr);
    EXPECT_TRUE(answers_.Text_Of("Open Image Failed")
                    .StartsWith("Unable to convert the TIFF file to greyscale. The exact error is detailed below:"));
    EXPECT_TRUE(result_.Image_Path.empty());
}

}  // namespace
}  // namespace kvx_test
