// The simulated camera's images: valid FITS files, drawn the same each time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using kvx_test::Run_Process;

// Both tests walk this list. The folder count of 4 in the second test is written out separately,
// so a new image means changing both.
const char* const Image_Names[] = {"horse.fits", "monkey.fits", "spagneb.fits", "m27.fits"};

std::string Staged(const std::string& name) { return std::string(KVX_STAGE_DIR) + "/share/simulator/" + name; }

// Returns an empty string when the file can't be opened. Two missing files would therefore compare
// equal, which is why the caller checks that the drawn file is not empty before comparing it.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Simulator_Images, StagedFilesPassFitsverify) {
    for (const char* name : Image_Names) {
        const auto result = Run_Process({"fitsverify", "-q", "-e", Staged(name)});
        EXPECT_EQ(result.exit_code, 0) << name << ": " << result.output;
        EXPECT_NE(result.output.find("verification OK"), std::string::npos) << name << ": " << result.output;
    }
}

TEST(Simulator_Images, TheToolDrawsTheSameBytesAndReportsFailure) {
    // The process id keeps simultaneous runs apart. Clearing the folder first matters because a
    // leftover file would upset the count of entries below.
    const fs::path folder = fs::temp_directory_path() / ("kvx_sim_images_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto made = Run_Process({KVX_SIM_IMAGE_TOOL, folder.string()});
    ASSERT_EQ(made.exit_code, 0) << made.output;
    for (const char* name : Image_Names) {
        const std::string drawn = Contents(folder / name);
        EXPECT_FALSE(drawn.empty()) << name;
        // Compared inside EXPECT_TRUE so that a mismatch prints the file name and not the binary
        // contents of both files.
        EXPECT_TRUE(drawn == Contents(Staged(name))) << name << " differs from the staged file";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 4)
        << "nothing besides the four images is left behind";

    // A folder that does not exist: a failure, said so, and no file made.
    const fs::path missing = folder / "missing";
    // Only the last part of this path is absent, so the tool would pass by creating one folder;
    // the check after it rules that out.
    const auto failed = Run_Process({KVX_SIM_IMAGE_TOOL, missing.string()});
    EXPECT_NE(failed.exit_code, 0);
    EXPECT_NE(failed.output.find("cannot write"), std::string::npos) << failed.output;
    EXPECT_FALSE(fs::exists(missing));
    fs::remove_all(folder);
}

}  // namespace
