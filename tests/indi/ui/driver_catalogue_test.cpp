// Reading the INDI driver catalogue files: groups, manufacturers and devices
// in code-value order, the driver of each label, and the files it refuses.
#include "indi/ui/driver_catalogue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>
#include <wx/init.h>

#include "support/temp_folder.h"

namespace {

class Driver_Catalogue_Test : public ::testing::Test {
protected:
    // The toolkit is started once, by the first test that gets here, and stays up until the
    // process ends, as the initialiser is a static local. If it fails, the ASSERT keeps the test
    // body from running.
    void SetUp() override {
        static wxInitializer toolkit;
        ASSERT_TRUE(toolkit.IsOk());
    }
    // Writes the text into the test's folder and gives the path in the form the reader takes.
    wxString File(const std::string& name, const std::string& text) {
        return wxString::FromUTF8(folder.Write(name, text));
    }

    kvx_test::Temp_Folder folder{"kvx_catalogue"};
};

// Plain UTF-8 strings let GoogleTest compare whole lists and print them readably on a failure.
std::vector<std::string> Texts(const std::vector<wxString>& items) {
    std::vector<std::string> texts;
    for (const wxString& item : items) texts.push_back(std::string(item.ToUTF8()));
    return texts;
}

TEST_F(Driver_Catalogue_Test, GroupsMakersAndDevicesMergeAcrossFilesInCodeOrder) {
    // This file supplies the awkward makers: one missing, one empty and one that is literally
    // "Unknown". It also has a device without a driver and puts "Telescopes" before "CCDs", so
    // file order cannot pass for sorted order.
    const wxString first = File("drivers.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<driversList>
  <devGroup group="Telescopes">
    <device label="Telescope Simulator" manufacturer="Simulators"><driver name="S">indi_simulator_telescope</driver><version>1.0</version></device>
    <device label="EQMod Mount" manufacturer="Sky-Watcher"><driver>indi_eqmod_telescope</driver></device>
    <device label="No Maker"><driver>indi_a</driver></device>
    <device label="Empty Maker" manufacturer=""><driver>indi_b</driver></device>
    <device label="Literal" manufacturer="Unknown"><driver>indi_c</driver></device>
  </devGroup>
  <devGroup group="CCDs">
    <device label="CCD Simulator" manufacturer="Simulators"><driver>indi_simulator_ccd</driver></device>
    <device label="no driver here" manufacturer="Simulators"/>
  </devGroup>
</driversList>)");
    // Repeats a group, a maker and a label of the first file to show the merging, and adds a group
    // without a name and one without devices, which must still be listed.
    const wxString second = File("indi_extra.xml", R"(<driversList>
  <devGroup group="Telescopes">
    <device label="Another" manufacturer="Simulators"><driver><![CDATA[ indi_cdata ]]></driver></device>
    <device label="EQMod Mount" manufacturer="Sky-Watcher"><driver>indi_eqmod_v2</driver></device>
  </devGroup>
  <devGroup><device label="Ungrouped" manufacturer="aaa"><driver>indi_u</driver></device></devGroup>
  <devGroup group="auxiliary"/>
</driversList>)");
    // The order of the files matters: on a repeated label the later file decides the driver.
    const Driver_Catalogue catalogue = Read_Driver_Catalogue({first, second});

    std::vector<wxString> groups;
    for (const Catalogue_Group& g : catalogue.groups) groups.push_back(g.name);
    // Capital letters before small ones; an unnamed group is an empty item.
    EXPECT_EQ(Texts(groups), (std::vector<std::string>{"", "CCDs", "Telescopes", "auxiliary"}));

    // Third in the sorted list, after the unnamed group and "CCDs".
    const Catalogue_Group& telescopes = catalogue.groups[2];
    std::vector<wxString> makers;
    for (const Catalogue_Manufacturer& m : telescopes.manufacturers) makers.push_back(m.text);
    // A missing and an empty maker share one "Unknown"; the word itself is another.
    EXPECT_EQ(Texts(makers), (std::vector<std::string>{"Simulators", "Sky-Watcher", "Unknown", "Unknown"}));
    // One device from each file under a single maker: "Another" comes from the second file yet
    // sorts first.
    EXPECT_EQ(Texts(telescopes.manufacturers[0].devices),
              (std::vector<std::string>{"Another", "Telescope Simulator"}));
    // A label found in both files is listed twice, although `drivers` keeps a single entry for it.
    EXPECT_EQ(Texts(telescopes.manufacturers[1].devices), (std::vector<std::string>{"EQMod Mount", "EQMod Mount"}));
    // The first of the two "Unknown" makers is the one that stands in for a missing or empty name;
    // the device "Literal" is not among its devices.
    EXPECT_EQ(Texts(telescopes.manufacturers[2].devices), (std::vector<std::string>{"Empty Maker", "No Maker"}));
    // The same maker in another group is an item of its own.
    EXPECT_EQ(Texts(catalogue.groups[1].manufacturers[0].devices),
              (std::vector<std::string>{"CCD Simulator", "no driver here"}));

    EXPECT_EQ(catalogue.drivers.at("Telescope Simulator"), "indi_simulator_telescope");
    // The file read last wins for a label; the text is kept as it stands.
    EXPECT_EQ(catalogue.drivers.at("EQMod Mount"), "indi_eqmod_v2");
    // The spaces inside the CDATA section belong to the text and are not trimmed.
    EXPECT_EQ(catalogue.drivers.at("Another"), " indi_cdata ");
    // The device is listed in its group all the same; the absence from this map is what marks it
    // as having no driver.
    EXPECT_EQ(catalogue.drivers.count("no driver here"), 0u);
}

TEST_F(Driver_Catalogue_Test, AFileOfAnotherKindAddsNothingAndAFileThatDoesNotLoadEndsTheReading) {
    const wxString good = File("good.xml", "<driversList><devGroup group=\"G\"><device label=\"D\">"
                                           "<driver>indi_d</driver></device></devGroup></driversList>");
    // Well-formed XML, but its root element differs in the case of one letter, and element names
    // are case-sensitive. Its group "X" must not appear, and reading must go on to the next file.
    const wxString other = File("other.xml", "<DriversList><devGroup group=\"X\"/></DriversList>");
    const Driver_Catalogue catalogue = Read_Driver_Catalogue({other, good});
    ASSERT_EQ(catalogue.groups.size(), 1u);
    EXPECT_EQ(catalogue.groups[0].name, "G");

    // Neither element is closed, so this is not well-formed XML.
    const wxString broken = File("broken.xml", "<driversList><devGroup group=\"G\">");
    // An ordinary open of a FIFO for reading waits until a writer comes, and none does here. The
    // reader must refuse it without getting stuck, or this test would hang.
    ASSERT_EQ(mkfifo(folder.File("fifo.xml").c_str(), 0600), 0);
    // The last of the four is the folder itself, a path that exists but is not a file.
    for (const wxString& bad : {broken, wxString::FromUTF8(folder.File("missing.xml")),
                                wxString::FromUTF8(folder.File("fifo.xml")), wxString::FromUTF8(folder.Path())}) {
        try {
            // The good file is read first, and the call must still throw instead of returning what
            // it had so far.
            Read_Driver_Catalogue({good, bad});
            ADD_FAILURE() << "read " << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unable to add INDI devices.\n\nXML files not found.");
        }
    }
    // No files at all is not an error: the result is an empty catalogue.
    EXPECT_TRUE(Read_Driver_Catalogue({}).groups.empty());
}

}  // namespace
