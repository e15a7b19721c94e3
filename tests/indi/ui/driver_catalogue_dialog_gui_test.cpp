// The driver catalogue dialog: the tree it shows, what a double-click on
// each kind of item does, its ways out, and a catalogue it cannot read.
#include "indi/ui/driver_catalogue_dialog.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/dialog_test_support.h"
#include "indi/ui/catalogue_tree_support.h"
#include "support/gui_support.h"
#include "support/temp_folder.h"

namespace kvx_test {
namespace {

using dialog_test::Modal_Answerer;

// Written out of order on purpose of the tests: "Telescopes" stands before "CCDs" and "Telescope
// Simulator" before "EQMod Mount", while the tree is expected sorted. "Simulators" occurs in both
// groups, and "Driverless" has no driver element.
const char* const Catalogue = R"(<driversList>
  <devGroup group="Telescopes">
    <device label="Telescope Simulator" manufacturer="Simulators"><driver>indi_simulator_telescope</driver></device>
    <device label="EQMod Mount" manufacturer="Sky-Watcher"><driver>indi_eqmod_telescope</driver></device>
  </devGroup>
  <devGroup group="CCDs">
    <device label="CCD Simulator" manufacturer="Simulators"><driver>indi_simulator_ccd</driver></device>
    <device label="Driverless" manufacturer="Simulators"/>
  </devGroup>
</driversList>)";

class Catalogue_Dialog_Test : public ::testing::Test {
protected:

    // The tree's items below the given one, depth first, each indented by its depth.
    static void Collect(wxTreeCtrl* tree, wxTreeItemId item, int depth, std::vector<std::string>& lines) {
        // Two spaces for each level: the root has none, a group two, a maker four and a device
        // six.
        lines.push_back(std::string(2 * depth, ' ') + std::string(tree->GetItemText(item).ToUTF8()));
        // Each level of the recursion needs a cookie of its own, as the tree keeps its place among
        // the children in it.
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
             child = tree->GetNextChild(item, cookie))
            Collect(tree, child, depth + 1, lines);
    }

    // Declared before `file`, whose initialiser writes into this folder; members are initialised
    // in the order of their declaration.
    Temp_Folder folder{"kvx_catalogue"};
    const std::string file = folder.Write("drivers.xml", Catalogue);
};

TEST_F(Catalogue_Dialog_Test, TheTreeShowsGroupsMakersAndDevicesInOrder) {
    wxString label, driver;
    std::vector<std::string> lines;
    bool root_open = false;
    const std::vector<Modal_Answerer::Step> steps = {
        [&](wxDialog* d) {
            EXPECT_EQ(d->GetTitle(), "Add INDI Driver");
            wxTreeCtrl* tree = Catalogue_Tree(d);
            // The tree is copied out during the modal run, because the dialog may be gone by the
            // time the expectations are checked.
            Collect(tree, tree->GetRootItem(), 0, lines);
            root_open = tree->IsExpanded(tree->GetRootItem());
        },
        [](wxDialog* d) { dialog_test::Click(d, UI_Indi_AddDriver::Id_Cancel); }};
    // Cancel gives 1; a chosen device gives 0. Both strings must stay empty after a cancel.
    EXPECT_EQ(dialog_test::Run_Self_Closing(new UI_Indi_AddDriver(&label, &driver, {wxString(file)}), steps), 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"INDI Driver List", "  CCDs", "    Simulators",
                                               "      CCD Simulator", "      Driverless", "  Telescopes",
                                               "    Simulators", "      Telescope Simulator", "    Sky-Watcher",
                                               "      EQMod Mount"}));
    EXPECT_TRUE(root_open);
    EXPECT_TRUE(label.empty());
    EXPECT_TRUE(driver.empty());
}

TEST_F(Catalogue_Dialog_Test, OnlyADeviceWithADriverEndsTheDialog) {
    struct Case {
        // In the first case the root, a group, a maker and a device without a driver are activated
        // with no effect, and the fifth, "CCD Simulator", ends the dialog. "Simulators" is the one
        // under "CCDs", the first found depth first.
        std::vector<const char*> activated;  // in turn; the last one ends the dialog when it can
        int result;
        const char* label;
        const char* driver;
    };
    const Case cases[] = {
        {{"INDI Driver List", "CCDs", "Simulators", "Driverless", "CCD Simulator"}, 0, "CCD Simulator",
         "indi_simulator_ccd"},
        {{"EQMod Mount"}, 0, "EQMod Mount", "indi_eqmod_telescope"},
        {{"Driverless"}, 1, "", ""},  // then closed with the close box
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        wxString label = "", driver = "";
        std::vector<Modal_Answerer::Step> steps;
        // The text is captured by value, since the step runs after this loop has ended and its
        // variable is gone.
        for (const char* text : c.activated) steps.push_back([text](wxDialog* d) { Activate_Item(d, text); });
        // Without this step nothing would end the modal run of a case where no device was
        // accepted.
        if (c.result == 1) steps.push_back([](wxDialog* d) { d->Close(); });
        // Every step runs: an item before the last does not end the dialog.
        EXPECT_EQ(dialog_test::Run_Self_Closing(new UI_Indi_AddDriver(&label, &driver, {wxString(file)}), steps),
                  c.result);
        EXPECT_EQ(label, c.label);
        EXPECT_EQ(driver, c.driver);
    }
}

TEST_F(Catalogue_Dialog_Test, ACatalogueThatCannotBeReadLeavesNoWindow) {
    const std::string broken = folder.Write("broken.xml", "<driversList>");
    // The toolkit lists its top-level windows here, so a dialog left half built by the throwing
    // constructor would raise the count.
    const size_t windows = wxTopLevelWindows.GetCount();
    wxString label, driver;
    try {
        // The readable file comes first, so the failure happens after some entries could already
        // be read. When a constructor throws, the language frees the memory of the `new`, so there
        // is no pointer to clean up.
        new UI_Indi_AddDriver(&label, &driver, {wxString(file), wxString(broken)});
        ADD_FAILURE() << "built";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to add INDI devices.\n\nXML files not found.");
    }
    EXPECT_EQ(wxTopLevelWindows.GetCount(), windows);
}

}  // namespace
}  // namespace kvx_test
