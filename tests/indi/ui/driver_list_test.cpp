// The driver list's rules: names kept unique per host, the catalogue files
// of a listing, and where remote catalogue files are copied.
#include "indi/ui/driver_list.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Names = std::vector<std::string>;

TEST(Driver_List, ANewEntryGetsTheFirstFreeNumberOfItsName) {
    struct Case {
        Names names;
        const char* device;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "CCD Simulator", "CCD Simulator"},
        {{"Telescope Simulator"}, "CCD Simulator", "CCD Simulator"},
        {{"CCD Simulator"}, "CCD Simulator", "CCD Simulator # 1"},
        {{"CCD Simulator", "CCD Simulator # 1"}, "CCD Simulator", "CCD Simulator # 2"},
        // After "# 1" was removed its number is free again; no second "# 2".
        {{"CCD Simulator", "CCD Simulator # 2"}, "CCD Simulator", "CCD Simulator # 1"},
        // The plain name is gone but a numbered one is left.
        {{"CCD Simulator # 1"}, "CCD Simulator", "CCD Simulator # 2"},
        // Only the text up to the first " #" counts as the entry's name.
        {{"CCD Simulator #x"}, "CCD Simulator", "CCD Simulator # 1"},
        {{"CCD"}, "CCD Simulator", "CCD Simulator"},
        {{"ccd simulator"}, "CCD Simulator", "CCD Simulator"},
    };
    for (const Case& c : cases) EXPECT_EQ(Numbered_Device_Name(c.names, c.device), c.expected) << c.expected;
}

TEST(Driver_List, AListingGivesItsCatalogueFilesOnly) {
    const std::string listing =
        "/usr/share/indi/drivers.xml\n/usr/share/indi/indi_eqmod_sk.xml\n\n\n"
        "/usr/share/indi/indi_asi.xml\nls: cannot access 'x': No such file\n"
        "/opt/my indi/share/indi/a_sk.xml.bak\n/usr/share/indi/last.xml";
    EXPECT_EQ(Catalogue_Paths(listing),
              (Names{"/usr/share/indi/drivers.xml", "/usr/share/indi/indi_asi.xml", "/usr/share/indi/last.xml"}));
    EXPECT_TRUE(Catalogue_Paths("").empty());
}

TEST(Driver_List, RemoteFilesAreCopiedIntoTheFolderUnderTheHostsName) {
    EXPECT_EQ(Local_Catalogue_Path("/tmp/kvx_x", "obs1", "/usr/share/indi/drivers.xml"),
              "/tmp/kvx_x/obs1_drivers.xml");
    EXPECT_EQ(Local_Catalogue_Path("/tmp/kvx_x", "obs2", "/usr/share/indi/drivers.xml"),
              "/tmp/kvx_x/obs2_drivers.xml");
    // A host name never leads out of the folder.
    EXPECT_EQ(Local_Catalogue_Path("/tmp/kvx_x", "../a/b", "/usr/share/indi/d.xml"), "/tmp/kvx_x/.._a_b_d.xml");
    for (const char* hostile : {"/usr/share/indi/", "/usr/share/indi/.", "/usr/share/indi/..",
                                "/usr/share/indi/a\tb.xml", "/x/\x1b[31m.xml"}) {
        EXPECT_THROW(Local_Catalogue_Path("/tmp/kvx_x", "obs1", hostile), std::runtime_error) << hostile;
    }
    EXPECT_THROW(Local_Catalogue_Path("/tmp/kvx_x", "obs\n1", "/usr/share/indi/d.xml"), std::runtime_error);
}

}  // namespace
