// The digital camera output formats dialog on the fake camera: the camera's
// own choices shown with their current values, what OK writes and records,
// a camera that lacks a choice or refuses a value, and cancelling.
#include "cameras/system/dslr_output_formats_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <wx/weakref.h>

#include <gphoto2/gphoto2-result.h>

#include "cameras/system/dslr_processor.h"
#include "cameras/system/fake_gphoto_cameras.h"
#include "core/paths.h"
#include "support/gui_support.h"
#include "support/message_box_recorder.h"

namespace {

using kvx_test::Fake_Gphoto;

// Builds the dialog over a processor opened on one fake camera and works it without showing it: a
// test picks entries in the choices, sends a button event and looks at the return code, the
// camera's settings and the recorded message boxes. Camera changes given as adjust are made before
// the processor opens it, so the dialog sees them from the start. Each rig has its own camera and
// dialog, which keeps the values written by one test away from the next.
struct Dialog_Rig {
    Fake_Gphoto gphoto;
    // Declared after gphoto and so destroyed before it, because the processor works through that
    // object. The dialog is given the address of this pointer, which therefore has to stay in
    // place while the dialog lives.
    std::unique_ptr<Korvinex::Cam_Processor> slot;
    kvx_test::Message_Box_Recorder boxes;
    UI__DSLR_Output_Formats* dialog = nullptr;
    // No button returns -1: OK gives 0 and Cancel 1, so this value means that nothing was clicked
    // yet.
    int result = -1;

    explicit Dialog_Rig(const std::function<void(kvx_test::Fake_Gphoto_Camera&)>& adjust = {},
                        const wxString& format = "RAW") {
        gphoto.cameras = {kvx_test::Canon_Camera()};
        // The default is an empty function, which tests as false and must not be called.
        if (adjust) adjust(gphoto.cameras[0]);
        auto processor = std::make_unique<Korvinex::dslr_Processor>(gphoto);
        processor->Count_Cameras();
        processor->Open_Camera(0);
        // Counting and opening are done through the concrete type; ownership then moves to the
        // base pointer the dialog expects.
        slot = std::move(processor);
        dialog = new UI__DSLR_Output_Formats(&slot, format);
    }
    ~Dialog_Rig() {
        wxWeakRef<UI__DSLR_Output_Formats> ref(dialog);
        // wxWidgets deletes a destroyed dialog later, from its event loop. Pumping events lets
        // that happen while slot and boxes still exist.
        if (ref && !ref->IsBeingDeleted()) ref->Destroy();
        kvx_test::Pump_Events();
    }
    wxChoice* Choice(const char* name) { return static_cast<wxChoice*>(dialog->FindWindow(name)); }
    void Click(int id) {
        // The event goes straight to the dialog's handlers, so no modal loop has to run and the
        // return code can be read at once.
        wxCommandEvent click(wxEVT_BUTTON, id);
        dialog->ProcessWindowEvent(click);
        result = dialog->GetReturnCode();
    }
    // Reads what the fake camera holds, not what the dialog shows.
    const std::string& Widget(const char* name) { return gphoto.cameras[0].Find(name)->value; }
};

TEST(Dslr_Output_Formats, TheCamerasChoicesAreShownAndOkWritesThemAndRecordsTheDepth) {
    // The entry chosen and the depth it must record. Each pair gets a new rig that starts at 14
    // bits, so 12 and 16 can come from OK alone.
    for (const auto& [selection, bits] : std::vector<std::pair<int, int>>{{0, 12}, {1, 14}, {2, 16}}) {
        SCOPED_TRACE(bits);
        Dialog_Rig rig;
        wxChoice* mode = rig.Choice(UI__DSLR_Output_Formats::Mode_Name);
        wxChoice* target = rig.Choice(UI__DSLR_Output_Formats::Target_Name);
        wxChoice* adc = rig.Choice(UI__DSLR_Output_Formats::Adc_Name);
        ASSERT_NE(mode, nullptr);
        ASSERT_NE(target, nullptr);
        ASSERT_NE(adc, nullptr);
        EXPECT_EQ(mode->GetCount(), 3u);
        EXPECT_EQ(mode->GetStringSelection(), "RAW");
        EXPECT_EQ(target->GetStringSelection(), "Internal RAM");
        EXPECT_EQ(adc->GetStringSelection(), "14 Bit");

        mode->SetSelection(0);
        target->SetSelection(1);
        adc->SetSelection(selection);
        rig.Click(UI__DSLR_Output_Formats::Id_Ok);
        EXPECT_EQ(rig.result, 0);
        EXPECT_EQ(rig.Widget("imageformat"), "Large Fine JPEG");
        EXPECT_EQ(rig.Widget("capturetarget"), "Memory card");
        EXPECT_EQ(rig.slot->Get_Adc_Bits(), bits);
        EXPECT_TRUE(rig.boxes.Shown().empty());
    }
}

TEST(Dslr_Output_Formats, AChoiceTheCameraLacksIsExplainedAndTheRestIsApplied) {
    // The setting is removed before the camera is opened, so the dialog is built without it.
    Dialog_Rig rig([](kvx_test::Fake_Gphoto_Camera& c) { c.Remove("capturetarget"); }, "JPEG");
    EXPECT_TRUE(rig.dialog->Mode_Supported());
    EXPECT_FALSE(rig.dialog->Target_Supported());
    EXPECT_EQ(rig.Choice(UI__DSLR_Output_Formats::Target_Name)->GetStringSelection(), "Unsupported by Camera");
    rig.Choice(UI__DSLR_Output_Formats::Adc_Name)->SetSelection(2);
    rig.Click(UI__DSLR_Output_Formats::Id_Ok);
    // One message explains the missing choice, yet OK still ends with 0 and the depth of 16 bits
    // is recorded.
    ASSERT_EQ(rig.boxes.Shown().size(), 1u);
    EXPECT_EQ(rig.boxes.Shown()[0].caption, " Information");
    EXPECT_TRUE(rig.boxes.Shown()[0].text.StartsWith(
        "The function required to set the capture target does not appear to be supported"));
    EXPECT_EQ(rig.result, 0);
    EXPECT_EQ(rig.slot->Get_Adc_Bits(), 16);
}

TEST(Dslr_Output_Formats, AValueTheCameraRefusesKeepsTheDialogOpenAndCancelWritesNothing) {
    Dialog_Rig rig;
    // The camera answers the write made by OK with an error, so its stored format stays RAW.
    rig.gphoto.cameras[0].set_config_answers = {GP_ERROR_NOT_SUPPORTED};
    rig.Choice(UI__DSLR_Output_Formats::Mode_Name)->SetSelection(0);
    rig.Click(UI__DSLR_Output_Formats::Id_Ok);
    ASSERT_EQ(rig.boxes.Shown().size(), 1u);
    EXPECT_EQ(rig.boxes.Shown()[0].caption, " Error");
    EXPECT_FALSE(rig.dialog->IsBeingDeleted());
    EXPECT_EQ(rig.Widget("imageformat"), "RAW");

    // Refused writes may be counted too, so Cancel is compared with the count just before it, not
    // with zero.
    const int written = rig.gphoto.cameras[0].set_configs;
    rig.Click(UI__DSLR_Output_Formats::Id_Cancel);
    EXPECT_EQ(rig.result, 1);
    EXPECT_EQ(rig.gphoto.cameras[0].set_configs, written);
    EXPECT_EQ(rig.Widget("imageformat"), "RAW");
}

TEST(Dslr_Output_Formats, TheInstructionNamesTheFormatAndWrapsByTheFontSize) {
    const int old = Font_Size_Addition;
    Font_Size_Addition = 2;
    Dialog_Rig rig({}, "RAW");
    // Restored right after the dialog is built, so that other tests find the old value. The width
    // expected below shows that the size was read during construction.
    Font_Size_Addition = old;
    EXPECT_EQ(rig.dialog->Wrap_Width(), 440);
    bool found = false;
    // A std::function with a name can call itself through the captured reference; the walk reaches
    // nested windows too, wherever the text sits.
    std::function<void(wxWindow*)> visit = [&](wxWindow* w) {
        if (w->GetLabel() == "Set 'DSLR Mode' to operate in RAW.") found = true;
        for (wxWindow* child : w->GetChildren()) visit(child);
    };
    visit(rig.dialog);
    EXPECT_TRUE(found);
}

}  // namespace
