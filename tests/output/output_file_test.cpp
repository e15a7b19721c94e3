// Whole files: written under a temporary name, they take their own name
// only once complete, and nothing of them is left when they are given up.
#include "output/output_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/capture_state.h"
#include "output/fits_processor.h"
#include "output/output_engine.h"
#include "output/tiff_processor.h"
#include "output_test_support.h"

namespace {

using Korvinex::Output_File;
using kvx_test::Scratch_Dir;

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    return names;
}

std::string Text_Of(const std::string& path) {
    const std::vector<uint8_t> bytes = kvx_test::Read_Bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(Whole_File, TakesItsNameOnlyWhenClosed) {
    Scratch_Dir dir;
    const std::string path = dir.Path() + "/dark_master__000001__data.tiff";
    Output_File file;
    ASSERT_TRUE(file.Create(path, "[TEST] ", false, true));
    ASSERT_TRUE(file.Write("half", 4));
    EXPECT_FALSE(kvx_test::Exists(path)) << "the name shows only a complete file";
    const std::vector<std::string> during = Entries(dir.Path());
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].rfind(".dark_master__000001__data.tiff.", 0), 0u) << during[0];
    ASSERT_TRUE(file.Write(" done", 5));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(Text_Of(path), "half done");
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"dark_master__000001__data.tiff"});
    file.Discard();  // a finished file stays
    EXPECT_TRUE(kvx_test::Exists(path));
}

TEST(Whole_File, GivenUpLeavesNothing) {
    Scratch_Dir dir;
    const std::string path = dir.Path() + "/master.fits";
    {
        Output_File file;
        ASSERT_TRUE(file.Create(path, "[TEST] ", false, true));
        ASSERT_TRUE(file.Write("part", 4));
        file.Discard();
    }
    {
        Output_File file;  // dropped half way, as when the writer fails and goes
        ASSERT_TRUE(file.Create(path, "[TEST] ", false, true));
        ASSERT_TRUE(file.Write("part", 4));
    }
    EXPECT_TRUE(Entries(dir.Path()).empty());
}

TEST(Whole_File, ExistingNameIsNeverOverwritten) {
    Scratch_Dir dir;
    const std::string path = dir.Path() + "/master.tiff";
    kvx_test::Write_Bytes(path, {'o', 'l', 'd'});
    Output_File refused;
    EXPECT_THROW(refused.Create(path, "[TEST] ", false, true), Korvinex::OverWrite_Exception);

    // The name is taken while the file is written: the other file stays.
    std::filesystem::remove(path);
    Output_File file;
    ASSERT_TRUE(file.Create(path, "[TEST] ", false, true));
    ASSERT_TRUE(file.Write("new", 3));
    kvx_test::Write_Bytes(path, {'o', 't', 'h', 'e', 'r'});
    errno = 0;
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(errno, EEXIST);
    file.Discard();
    EXPECT_EQ(Text_Of(path), "other");
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"master.tiff"});

    // With replace on, the finished file takes the place of the old one.
    Output_File replacing;
    ASSERT_TRUE(replacing.Create(path, "[TEST] ", true, true));
    ASSERT_TRUE(replacing.Write("new", 3));
    EXPECT_EQ(Text_Of(path), "other");
    ASSERT_TRUE(replacing.Close());
    EXPECT_EQ(Text_Of(path), "new");
}

// A master that cannot be written whole (here the disk refuses its size)
// leaves no file at all, neither under its name nor a temporary one.
TEST(Whole_File, ImageWritersWriteMastersWhole) {
    for (const char* extension : {".tiff", ".fits"}) {
        SCOPED_TRACE(extension);
        Scratch_Dir dir;
        Capture_Settings s = kvx_test::Settings_For(dir.Path(), "flat_master", extension);
        Capture_State state;
        std::string error;
        std::unique_ptr<Korvinex::Output_Engine> writer;
        if (std::string(extension) == ".tiff")
            writer = std::make_unique<Korvinex::TIFF_Processor>(&s, &state, 64, 64, 16, 1, &error);
        else
            writer = std::make_unique<Korvinex::FITS_Processor>(&s, &state, nullptr, 64, 64, 1, 16, &error);
        writer->Write_Whole_Files();
        const auto frame = kvx_test::Pattern_16(64 * 64, 0);
        {
            kvx_test::File_Size_Limit limit(2000);
            EXPECT_FALSE(writer->Write_Frame_16(frame.data()));
        }
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(Entries(dir.Path()).empty());

        EXPECT_TRUE(writer->Write_Frame_16(frame.data())) << error;
        EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"flat_master__000002__data" + std::string(extension)});
    }
}

}  // namespace
