// The driver catalogue dialog: the tree it shows, what a double-click on
// each kind of item does, its ways out, and a catalogue it cannot read.
#include "indi/ui/driver_catalogue_dialog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <unistd.h>
#include <wx/weakref.h>

#include "core/dialog_test_support.h"
#include "support/gui_support.h"

namespace kvx_test {
namespace {

using dialog_test::Modal_Answerer;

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
    void SetUp() override {
        char pattern[] = "/tmp/kvx_catalogue_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        file = folder + "/drivers.xml";
        std::ofstream(file) << Catalogue;
    }
    void TearDown() override {
        unlink(file.c_str());
        rmdir(folder.c_str());
    }

    static wxTreeCtrl* Tree(wxDialog* dialog) {
        return dynamic_cast<wxTreeCtrl*>(dialog->FindWindow(UI_Indi_AddDriver::Id_Tree));
    }
    // The tree's items below the given one, depth first, each indented by its depth.
    static void Collect(wxTreeCtrl* tree, wxTreeItemId item, int depth, std::vector<std::string>& lines) {
        lines.push_back(std::string(2 * depth, ' ') + std::string(tree->GetItemText(item).ToUTF8()));
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
             child = tree->GetNextChild(item, cookie))
            Collect(tree, child, depth + 1, lines);
    }
    static wxTreeItemId Find(wxTreeCtrl* tree, wxTreeItemId item, const wxString& text) {
        if (tree->GetItemText(item) == text) return item;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
             child = tree->GetNextChild(item, cookie)) {
            const wxTreeItemId found = Find(tree, child, text);
            if (found.IsOk()) return found;
        }
        return wxTreeItemId();
    }
    // A double-click on the item with the text, as the tree reports it.
    static void Activate(wxDialog* dialog, const wxString& text) {
        wxTreeCtrl* tree = Tree(dialog);
        ASSERT_NE(tree, nullptr);
        const wxTreeItemId item = Find(tree, tree->GetRootItem(), text);
        ASSERT_TRUE(item.IsOk()) << text;
        wxTreeEvent event(wxEVT_TREE_ITEM_ACTIVATED, tree, item);
        tree->GetEventHandler()->ProcessEvent(event);
    }

    std::string folder;
    std::string file;
};

TEST_F(Catalogue_Dialog_Test, TheTreeShowsGroupsMakersAndDevicesInOrder) {
    wxString label, driver;
    auto* dialog = new UI_Indi_AddDriver(&label, &driver, {wxString(file)});
    wxWeakRef<wxDialog> ref(dialog);
    std::vector<std::string> lines;
    bool root_open = false;
    Modal_Answerer answer({[&](wxDialog* d) {
                               EXPECT_EQ(d->GetTitle(), "Add INDI Driver");
                               wxTreeCtrl* tree = Tree(d);
                               Collect(tree, tree->GetRootItem(), 0, lines);
                               root_open = tree->IsExpanded(tree->GetRootItem());
                           },
                           [](wxDialog* d) { dialog_test::Click(d, UI_Indi_AddDriver::Id_Cancel); }});
    EXPECT_EQ(dialog->ShowModal(), 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"INDI Driver List", "  CCDs", "    Simulators",
                                               "      CCD Simulator", "      Driverless", "  Telescopes",
                                               "    Simulators", "      Telescope Simulator", "    Sky-Watcher",
                                               "      EQMod Mount"}));
    EXPECT_TRUE(root_open);
    EXPECT_TRUE(label.empty());
    EXPECT_TRUE(driver.empty());
    EXPECT_TRUE(Pump_Until([&] { return !ref; })) << "not destroyed";
}

TEST_F(Catalogue_Dialog_Test, OnlyADeviceWithADriverEndsTheDialog) {
    struct Case {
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
        auto* dialog = new UI_Indi_AddDriver(&label, &driver, {wxString(file)});
        wxWeakRef<wxDialog> ref(dialog);
        std::vector<Modal_Answerer::Step> steps;
        for (const char* text : c.activated) steps.push_back([text](wxDialog* d) { Activate(d, text); });
        if (c.result == 1) steps.push_back([](wxDialog* d) { d->Close(); });
        Modal_Answerer answer(steps);
        EXPECT_EQ(dialog->ShowModal(), c.result);
        EXPECT_EQ(answer.Steps_Run(), steps.size()) << "an item before the last ended the dialog";
        EXPECT_EQ(label, c.label);
        EXPECT_EQ(driver, c.driver);
        EXPECT_TRUE(Pump_Until([&] { return !ref; })) << "not destroyed";
    }
}

TEST_F(Catalogue_Dialog_Test, ACatalogueThatCannotBeReadLeavesNoWindow) {
    std::ofstream(folder + "/broken.xml") << "<driversList>";
    const size_t windows = wxTopLevelWindows.GetCount();
    wxString label, driver;
    try {
        new UI_Indi_AddDriver(&label, &driver, {wxString(file), wxString(folder + "/broken.xml")});
        ADD_FAILURE() << "built";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to add INDI devices.\n\nXML files not found.");
    }
    EXPECT_EQ(wxTopLevelWindows.GetCount(), windows);
    unlink((folder + "/broken.xml").c_str());
}

}  // namespace
}  // namespace kvx_test
