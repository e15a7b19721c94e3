#include "core/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>
#include <wx/log.h>

#include "core/log.h"
#include "support/message_box_recorder.h"

namespace {

std::string Read_File(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class Font_Test : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kvx_font_XXXXXX";
        dir_ = mkdtemp(tmpl);
        log_path_ = dir_ + "/debug.log";
        ASSERT_TRUE(Open_Log_File(log_path_));
        Log_To_File = true;
        Override_Executable_Folder(std::string(KVX_STAGE_DIR) + "/bin");
    }
    void TearDown() override {
        Log_To_File = false;
        Close_Log_File();
        Font_Size_Addition = 0;
        Override_Executable_Folder("");
        std::remove(log_path_.c_str());
        rmdir(dir_.c_str());
    }
    std::string Log() const { return Read_File(log_path_); }
    std::string dir_;
    std::string log_path_;
};

TEST_F(Font_Test, SizeAdditionGrowsEveryFont) {
    struct Case {
        int addition, size, family;
        int points;
        bool teletype;
    };
    const std::vector<Case> cases = {
        {0, 8, Font_Family_Default, 8, false},
        {2, 8, Font_Family_Default, 10, false},
        {3, 12, Font_Family_Default, 15, false},
        {2, 8, Font_Family_Teletype, 10, true},
        {1, 9, 74, 10, false},  // any other family gets the default one
    };
    for (const Case& c : cases) {
        Font_Size_Addition = c.addition;
        wxFont font(20, wxFONTFAMILY_ROMAN, wxFONTSTYLE_ITALIC, wxFONTWEIGHT_BOLD);
        Set_App_Font(font, c.size, c.family, false);
        ASSERT_TRUE(font.IsOk());
        EXPECT_EQ(font.GetPointSize(), c.points) << c.size << "+" << c.addition;
        EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_NORMAL);
        EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_NORMAL);
        EXPECT_EQ(font.IsFixedWidth(), c.teletype) << c.family;
    }
}

TEST_F(Font_Test, TeletypeFontsNeverTakeTheApplicationFace) {
    wxFont font;
    kvx_test::Message_Box_Recorder boxes;
    Set_App_Font(font, 8, Font_Family_Teletype, true);
    EXPECT_TRUE(font.IsFixedWidth());
    EXPECT_NE(font.GetFaceName(), "Noto Sans");
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(Font_Test, ApplicationFaceIsRegisteredOnceAndApplied) {
    kvx_test::Message_Box_Recorder boxes;
    wxFont first, second;
    Set_App_Font(first, 8, Font_Family_Default, true);
    Set_App_Font(second, 9, Font_Family_Default, true);

    EXPECT_EQ(first.GetFaceName(), "Noto Sans");
    EXPECT_EQ(second.GetFaceName(), "Noto Sans");
    EXPECT_EQ(second.GetPointSize(), 9);
    const std::string log = Log();
    const std::string path_line =
        "[HELPER] Font path is " + std::string(KVX_STAGE_DIR) + "/bin/../share/NotoSans-Regular.ttf\n";
    EXPECT_EQ(log, path_line + "[FONT] Application font loaded\n" +
                       "[HELPER] Font face loaded: Noto Sans\n" + path_line +
                       "[HELPER] Font face loaded: Noto Sans\n");
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(Font_Test, FaceThatCannotBeSetWarnsOnceAndFallsBack) {
    wxLogNull quiet;  // the toolkit's own complaint about the missing file
    const std::string file = dir_ + "/missing.ttf";
    App_Font_Face face(file, "Korvinex Missing Face");
    kvx_test::Message_Box_Recorder boxes;
    for (int size : {10, 11}) {
        wxFont font(size, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
        face.Apply(font, size);
        ASSERT_TRUE(font.IsOk());
        EXPECT_EQ(font.GetPointSize(), size);
        EXPECT_NE(font.GetFaceName(), "Korvinex Missing Face");
    }
    EXPECT_TRUE(face.Registration_Tried());
    EXPECT_FALSE(face.Registered());
    ASSERT_EQ(boxes.Shown().size(), 1u);
    const kvx_test::Shown_Message& box = boxes.Shown()[0];
    EXPECT_EQ(box.caption, "Warning");
    EXPECT_TRUE(box.style & wxICON_WARNING);
    EXPECT_EQ(box.text,
              "The application has been unable to automatically load the default application "
              "font. This might happen if your Pango dependency is too old.\n\nTo fix this "
              "problem, copy the font from " + file + " into $HOME/.local/share/fonts");

    const std::string log = Log();
    EXPECT_EQ(Count(log, "[HELPER] Font path is " + file + "\n"), 2);
    EXPECT_EQ(Count(log, "FONT: Error, unable to load the application font\n"), 1);
    EXPECT_EQ(Count(log, "[HELPER] Font face not loaded, UI might not render correctly.\n"), 2);
    EXPECT_EQ(Count(log, "[FONT] Application font loaded"), 0);
}

TEST(Connection_Monitor_Advice, AsksOrTellsByMonitorClass) {
    const wxString not_recommended =
        "Due to an issue with the camera SDK, the connection monitor is not currently "
        "recommended for the connected camera.\n\nThe connection monitor can be used but it "
        "could cause a crash if Korvinex needs to automatically reconnect the camera for any "
        "reason.\n\nDo you want to use the Connection Monitor?";
    const wxString slow_cpu =
        "Due to the relatively slow CPU on the some ARM computers it is not recommended to use "
        "the connection monitor for high megapixel cameras. Any camera with a resolution "
        "greater than 3000 x 2000 can be considered a high megapixel camera.\n\nIf you wish to "
        "use the connection monitor then you should increase the timeouts. Timeouts can be "
        "changed in the 'Options' drop-down menus.\n\nDo you want to use the Connection "
        "Monitor?";
    struct Case {
        int monitor_class;
        int answer;
        bool keep;
        wxString text;  // empty: no box
        long icon;
        long buttons;
    };
    const std::vector<Case> cases = {
        {0, wxID_NO, true, "", 0, 0},
        {1, wxID_NO, true, "", 0, 0},
        {2, wxID_NO, true, "", 0, 0},
        {6, wxID_NO, true, "", 0, 0},
        {3, wxID_OK, false, "The connection monitor is not supported for this class of camera.",
         wxICON_INFORMATION, wxOK},
        {4, wxID_YES, true, not_recommended, wxICON_QUESTION, wxYES_NO},
        {4, wxID_NO, false, not_recommended, wxICON_QUESTION, wxYES_NO},
        {5, wxID_YES, true, slow_cpu, wxICON_QUESTION, wxYES_NO},
        {5, wxID_NO, false, slow_cpu, wxICON_QUESTION, wxYES_NO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.monitor_class);
        kvx_test::Message_Box_Recorder boxes({c.answer});
        EXPECT_EQ(Connection_Monitor_Advice(c.monitor_class), c.keep);
        if (c.text.empty()) {
            EXPECT_TRUE(boxes.Shown().empty());
            continue;
        }
        ASSERT_EQ(boxes.Shown().size(), 1u);
        const kvx_test::Shown_Message& box = boxes.Shown()[0];
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.caption, "Information");
        EXPECT_TRUE(box.style & c.icon);
        EXPECT_EQ(box.style & (wxOK | wxYES_NO), c.buttons);
    }
}

}  // namespace
