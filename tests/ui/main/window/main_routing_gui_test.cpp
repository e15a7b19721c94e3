// Where the main window's events go: the rows of its event table in order,
// events dispatched through it and through the observatory bindings, the
// menu bar as built, and the start state of the fixed choices and menu marks
// at start-up and after every master reset.
#include <gtest/gtest.h>

#include <wx/spinctrl.h>

#include "indi/kvx_indi_event.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/main_window_test_support.h"
#include "ui/mount/site_location_dialog.h"

namespace kvx_test {
namespace {

// One row of an event table boiled down to what can be compared and printed. The actual table and
// the expected list are both turned into vectors of these, so the test can compare them position
// by position.
struct Row {
    wxEventType type;
    int id;
    // The handler as an untyped member pointer. Handlers take different event classes, so they
    // must be cast to this common type before they can be stored side by side.
    wxEventFunction method;
    // Only for the failure text: Table() leaves it empty, because a member pointer cannot be
    // turned back into a name, and Expected() fills it from the source text of the handler.
    const char* name;
};

// The name is left out on purpose. Actual rows carry an empty one and expected rows a real one, so
// comparing it would make the rows differ throughout.
bool operator==(const Row& a, const Row& b) {
    return a.type == b.type && a.id == b.id && a.method == b.method;
}

// Picked up by the test framework when a comparison fails. The method itself is not printed, so
// two rows that differ in their handler alone show the same type and id, and the expected side's
// name tells which handler was meant.
std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << "{type " << r.type << ", id " << r.id << ", " << r.name << "}";
}

// The handlers' addresses, which only a derived class may take.
struct Access : Test_Window {
    // Reads the window class's static event table through the protected member a derived class may
    // reach. Handlers attached at run time with Bind are not in this table and so do not show up
    // here.
    static std::vector<Row> Table() {
        std::vector<Row> rows;
        // The toolkit ends a static table with an entry whose function is null, and that entry is
        // the only end mark: the array carries no length.
        for (const wxEventTableEntry* e = sm_eventTable.entries; e->m_fn != nullptr; ++e)
            rows.push_back({e->m_eventType, e->m_id, e->m_fn->GetEvtMethod(), ""});
        return rows;
    }

    // The table as it has to be, in order. Order is part of the contract: for one event the
    // toolkit tries matching rows from the top and stops at the first handler that does not call
    // Skip(), so moving a row can change who receives an event.
    static std::vector<Row> Expected() {
        using namespace Main_Id;
        std::vector<Row> rows;
// The event-class cast makes the compiler check that the handler takes that kind of event; only
// then does the reinterpret_cast drop the type so that it equals what GetEvtMethod() returns.
// Naming the handler through Access is what permits taking the address of a protected member.
#define KVX_ROW(type, id, cast, handler) \
    rows.push_back({type, id, reinterpret_cast<wxEventFunction>(cast(Access::handler)), #handler})
// Shorthand for handlers that take a wxCommandEvent. Like KVX_ROW it expands to one statement
// without its closing semicolon, so it can stand as the whole body of a for loop.
#define KVX_CMD(type, id, handler) KVX_ROW(type, id, wxCommandEventHandler, handler)
        // Buttons.
        KVX_CMD(wxEVT_BUTTON, 12004, On_Toggle_Section_Intensity);
        KVX_CMD(wxEVT_BUTTON, 12000, On_Toggle_Section_Camera);
        KVX_CMD(wxEVT_BUTTON, 12001, On_Toggle_Section_Exposure);
        KVX_CMD(wxEVT_BUTTON, 12005, On_Toggle_Section_Colour);
        KVX_CMD(wxEVT_BUTTON, 12003, On_Toggle_Section_Histogram);
        KVX_CMD(wxEVT_BUTTON, 12002, On_Toggle_Section_Preview);
        KVX_CMD(wxEVT_BUTTON, 12007, On_Toggle_Section_Misc);
        KVX_CMD(wxEVT_BUTTON, 12008, On_Toggle_Section_Profiles);
        KVX_CMD(wxEVT_BUTTON, 12009, On_Toggle_Section_Thermal);
        KVX_CMD(wxEVT_BUTTON, 12010, On_Capture_Button);
        KVX_CMD(wxEVT_BUTTON, 12013, On_Reset_Dropped_Frames);
        KVX_CMD(wxEVT_BUTTON, 12014, On_Auto_WB_Button);
        KVX_CMD(wxEVT_BUTTON, 12015, On_Auto_Exposure_Button);
        KVX_CMD(wxEVT_BUTTON, 12018, On_Auto_Gain_Button);
        KVX_CMD(wxEVT_BUTTON, 12038, On_Software_WB_Button);
        KVX_CMD(wxEVT_BUTTON, 12021, On_Custom_Resolution_Button);
        // A loop stands for several neighbouring rows that share a handler: this one gives three
        // rows, for 12022, 12023 and 12024 in that order.
        for (int id : {12022, 12023, 12024}) KVX_CMD(wxEVT_BUTTON, id, On_Misc_Button);
        KVX_CMD(wxEVT_BUTTON, 12025, On_Fire_Shutter);
        KVX_CMD(wxEVT_BUTTON, 12026, On_Cancel_Exposure_Button);
        KVX_CMD(wxEVT_BUTTON, 12029, On_Shutter_Loop);
        KVX_CMD(wxEVT_BUTTON, 12027, On_USB_Speed_Auto);
        KVX_CMD(wxEVT_BUTTON, 12028, On_USB_Bandwidth_Auto);
        // The ids are listed in the order of the table, not of their numbers. Sorting them here
        // would make the position-by-position comparison fail.
        for (int id : {12020, 12019, 12017}) KVX_CMD(wxEVT_BUTTON, id, On_One_Touch);
        KVX_CMD(wxEVT_BUTTON, 12030, On_Live_View);
        KVX_CMD(wxEVT_BUTTON, 12011, On_Take_Snapshot);
        KVX_CMD(wxEVT_BUTTON, 12012, On_Snapshot_Config);
        KVX_CMD(wxEVT_BUTTON, 12016, On_Expose_Now);
        KVX_CMD(wxEVT_BUTTON, 12031, On_Dslr_Resync);
        for (int id : {12034, 12035, 12036, 12037}) KVX_CMD(wxEVT_BUTTON, id, On_Profile_Button);
        for (int id : {12039, 12040, 12041}) KVX_CMD(wxEVT_BUTTON, id, On_Toggle_Column);
        KVX_CMD(wxEVT_BUTTON, 12042, On_Connect_Camera);
        // Window-wide.
        KVX_ROW(wxEVT_MENU_OPEN, wxID_ANY, wxMenuEventHandler, On_Menu_Open);
        KVX_ROW(wxEVT_MENU_CLOSE, wxID_ANY, wxMenuEventHandler, On_Menu_Close);
        KVX_ROW(wxEVT_CLOSE_WINDOW, wxID_ANY, wxCloseEventHandler, On_Close_Window);
        KVX_ROW(wxEVT_SYS_COLOUR_CHANGED, wxID_ANY, wxSysColourChangedEventHandler,
                On_System_Colour_Changed);
        KVX_ROW(wxEVT_SIZE, wxID_ANY, wxSizeEventHandler, On_Size);
        KVX_ROW(wxEVT_MAXIMIZE, wxID_ANY, wxMaximizeEventHandler, On_Maximize);
        // Menu items.
        KVX_CMD(wxEVT_MENU, 10000, On_Menu_Exit);
        KVX_CMD(wxEVT_MENU, 10020, On_About);
        KVX_CMD(wxEVT_MENU, 10021, On_System_Information);
        KVX_CMD(wxEVT_MENU, 10002, On_Output_Options);
        KVX_CMD(wxEVT_MENU, 10003, On_Run_Duration);
        KVX_CMD(wxEVT_MENU, 10004, On_Connection_Monitor_Options);
        KVX_CMD(wxEVT_MENU, 10005, On_Snapshot_Settings);
        KVX_CMD(wxEVT_MENU, 11013, On_Motion_Detection);
        KVX_CMD(wxEVT_MENU, 10012, On_Version_Check_Toggle);
        for (int id : {10013, 10014, 10015, 10016}) KVX_CMD(wxEVT_MENU, id, On_Font_Size);
        for (int id : {10017, 10018}) KVX_CMD(wxEVT_MENU, id, On_Units_Menu);
        KVX_CMD(wxEVT_MENU, 10001, On_System_Log);
        for (int id : {10024, 10025}) KVX_CMD(wxEVT_MENU, id, On_Calibration_Flats);
        for (int id : {10026, 10028}) KVX_CMD(wxEVT_MENU, id, On_Calibration_Darks);
        KVX_CMD(wxEVT_MENU, 10027, On_Calibration_Bias);
        for (int id : {10029, 10030}) KVX_CMD(wxEVT_MENU, id, On_Realtime_Calibration);
        for (int id : {10031, 10032, 10033, 10034}) KVX_CMD(wxEVT_MENU, id, On_Saturation_Colour);
        KVX_CMD(wxEVT_MENU, 10035, On_Saturation_Sensitivity);
        for (int id : {10036, 10037, 10038, 10039}) KVX_CMD(wxEVT_MENU, id, On_Reticle_Colour);
        KVX_CMD(wxEVT_MENU, 10048, On_Show_Reticle);
        // Table order again: 10041 comes before 10040 and 10046 before 10045.
        for (int id : {10041, 10040, 10043, 10044, 10046, 10045})
            KVX_CMD(wxEVT_MENU, id, On_Reticle_Type);
        KVX_CMD(wxEVT_MENU, 10042, On_Custom_Reticle);
        KVX_CMD(wxEVT_MENU, 10047, On_Show_Saturation);
        KVX_CMD(wxEVT_MENU, 10049, On_Filter_Wheel_Connect);
        KVX_CMD(wxEVT_MENU, 10050, On_Filter_Wheel_Disconnect);
        KVX_CMD(wxEVT_MENU, 10051, On_Filter_Wheel_Config);
        KVX_CMD(wxEVT_MENU, 10052, On_Use_Filter_Ratios);
        KVX_CMD(wxEVT_MENU, 10007, On_Hardware_Acceleration);
        KVX_CMD(wxEVT_MENU, 10022, On_Donate);
        KVX_CMD(wxEVT_MENU, 10023, On_Check_Version);
        KVX_CMD(wxEVT_MENU, 11002, On_Frame_Lag);
        KVX_CMD(wxEVT_MENU, 10009, On_Remember_Size);
        KVX_CMD(wxEVT_MENU, 10010, On_Toggle_Connection_Monitor);
        KVX_CMD(wxEVT_MENU, 10011, On_Debug_Mode);
        KVX_CMD(wxEVT_MENU, 10019, On_Disconnect_Camera);
        KVX_CMD(wxEVT_MENU, 10006, On_Reset_Notices);
        for (int id : {11003, 11004, 11005, 11006, 11008, 11009}) KVX_CMD(wxEVT_MENU, id, On_Panning);
        for (int id : {11010, 11011, 11012}) KVX_CMD(wxEVT_MENU, id, On_Metadata);
        for (int id : {11014, 11015}) KVX_CMD(wxEVT_MENU, id, On_Dark_Mode);
        // Slider scroll events.
        const wxEventType scroll_types[9] = {
            wxEVT_SCROLL_TOP,      wxEVT_SCROLL_BOTTOM,     wxEVT_SCROLL_LINEUP,
            wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,     wxEVT_SCROLL_PAGEDOWN,
            wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED};
        // The scroll rows come to 55: this one, nine for any slider, 27 for three stretch sliders,
        // nine for zoom and nine for exposure. The wildcard rows stand first, so a slider with its
        // own rows gets its event there only if the generic handlers skip it.
        KVX_ROW(wxEVT_SCROLL_THUMBRELEASE, wxID_ANY, wxScrollEventHandler, On_Slider_Release);
        // A thumb release matches two wildcard rows, the one above and one of these nine.
        // On_Slider_Release is therefore asked first, and On_Slider_Scroll sees the release only
        // when the event is skipped.
        for (wxEventType t : scroll_types) KVX_ROW(t, wxID_ANY, wxScrollEventHandler, On_Slider_Scroll);
        // The id is the outer loop: the nine scroll types of 15024 come first, then nine for
        // 15028, then nine for 15029. Swapping the loops would give the same rows in another order
        // and fail.
        for (int id : {15024, 15028, 15029})
            for (wxEventType t : scroll_types) KVX_ROW(t, id, wxScrollEventHandler, On_Stretch_Slider);
        for (wxEventType t : scroll_types) KVX_ROW(t, 15015, wxScrollEventHandler, On_Zoom_Slider);
        for (wxEventType t : scroll_types) KVX_ROW(t, 15000, wxScrollEventHandler, On_Exposure_Slider);
        // Timers.
        KVX_ROW(Kvx_TimerEvent_Type, 17002, Kvx_TimerEventHandler, On_Progress_Step);
        KVX_ROW(Kvx_TimerEvent_Type, 17004, Kvx_TimerEventHandler, On_Connection_Monitor);
        KVX_ROW(Kvx_TimerEvent_Type, 17003, Kvx_TimerEventHandler, On_Cooler_Timer);
        KVX_ROW(Kvx_TimerEvent_Type, 17001, Kvx_TimerEventHandler, On_Timer_Tick);
        // Choices.
        KVX_CMD(wxEVT_CHOICE, 12055, On_Exposure_Scale);
        KVX_CMD(wxEVT_CHOICE, 12044, On_Resolution_Choice);
        KVX_CMD(wxEVT_CHOICE, 12045, On_Pixel_Format_Choice);
        KVX_CMD(wxEVT_CHOICE, 12046, On_Frame_Integration_Choice);
        KVX_CMD(wxEVT_CHOICE, 12058, On_Temperature_Sensor);
        KVX_CMD(wxEVT_CHOICE, 12049, On_Bayer_Pattern_Choice);
        KVX_CMD(wxEVT_CHOICE, 12050, On_Debayer_Algorithm_Choice);
        KVX_CMD(wxEVT_CHOICE, 12051, On_Debayer_Mode_Choice);
        KVX_CMD(wxEVT_CHOICE, 12052, On_Bit_Mapping_Choice);
        KVX_CMD(wxEVT_CHOICE, 12048, On_Preview_Option);
        KVX_CMD(wxEVT_CHOICE, 12047, On_Binning_Choice);
        KVX_CMD(wxEVT_CHOICE, 12059, On_Shutter_Mode);
        for (int id : {12061, 12062, 12063, 12064, 12065, 12066}) KVX_CMD(wxEVT_CHOICE, id, On_Dslr_Choice);
        KVX_CMD(wxEVT_CHOICE, 12067, On_Adc_Bits_Choice);
        KVX_CMD(wxEVT_CHOICE, 12068, On_Dslr_Processing_Choice);
        // Goes to the same handler as 12061 to 12066 but stays apart from that loop, because the
        // rows of 12067 and 12068 lie between them in the table.
        KVX_CMD(wxEVT_CHOICE, 12069, On_Dslr_Choice);
        KVX_CMD(wxEVT_CHOICE, 12060, On_Display_Scale);
        KVX_CMD(wxEVT_CHOICE, 12057, On_Exposure_Mode_Choice);
        KVX_CMD(wxEVT_CHOICE, 12070, On_Cooler_Update_Interval);
        KVX_CMD(wxEVT_CHOICE, 12056, On_Exposure_Delay);
        KVX_CMD(wxEVT_CHOICE, 12074, On_Brightness_16);
        KVX_CMD(wxEVT_CHOICE, 12075, On_Profile_Choice);
        for (int id : {12071, 12072, 12073}) KVX_CMD(wxEVT_CHOICE, id, On_Thermal_Choice);
        // Check boxes.
        KVX_CMD(wxEVT_CHECKBOX, 14000, On_Greyscale_Check);
        KVX_CMD(wxEVT_CHECKBOX, 14002, On_Software_Controls_Check);
        KVX_CMD(wxEVT_CHECKBOX, 14003, On_Software_Save_Check);
        KVX_CMD(wxEVT_CHECKBOX, 14004, On_Auto_Bayer_Check);
        // This id lies in the number range of the notifications further down but is matched as a
        // check box event. A row matches on type and id together, so a wxEVT_TEXT event with the
        // same id would not reach this handler.
        KVX_CMD(wxEVT_CHECKBOX, 1000073, On_Histogram_Toggled);
        for (int id : {14005, 14006}) KVX_CMD(wxEVT_CHECKBOX, id, On_Camera_Check);
        KVX_CMD(wxEVT_CHECKBOX, 14007, On_Display_Performance_Check);
        for (int id : {14008, 14009}) KVX_CMD(wxEVT_CHECKBOX, id, On_Software_WB_Option);
        KVX_CMD(wxEVT_CHECKBOX, 14010, On_Preview_Option);
        for (int id : {14011, 14012}) KVX_CMD(wxEVT_CHECKBOX, id, On_Flip_Check);
        for (int id : {14013, 14014, 14015, 14016}) KVX_CMD(wxEVT_CHECKBOX, id, On_Preview_Option);
        // Enter in a value field.
        for (int id : {16021, 16022, 16023}) KVX_CMD(wxEVT_TEXT_ENTER, id, On_Software_Text_Enter);
        KVX_CMD(wxEVT_TEXT_ENTER, 16006, On_Zoom_Text_Enter);
        KVX_CMD(wxEVT_TEXT_ENTER, 16001, On_Exposure_Text_Enter);
        KVX_CMD(wxEVT_TEXT_ENTER, 16017, On_Cooler_Power);
        // The wildcard has to come after the rows for single fields. Enter in 16001 then meets
        // On_Exposure_Text_Enter first, while 16002, which has no row of its own, falls through to
        // here.
        KVX_CMD(wxEVT_TEXT_ENTER, wxID_ANY, On_Text_Enter);
        // Notifications.
        KVX_CMD(wxEVT_TEXT, 1000057, On_Run_Option_Changed);
        KVX_CMD(wxEVT_TEXT, 1000041, On_Capture_Thread_Ended);
        KVX_CMD(wxEVT_TEXT, 1000080, On_Capture_File_Finished);
        KVX_CMD(wxEVT_TEXT, 1000002, On_Warning);
        KVX_CMD(wxEVT_TEXT, 1000000, On_Critical_Error);
        KVX_CMD(wxEVT_TEXT, 1000001, On_Startup_Error);
        KVX_CMD(wxEVT_TEXT, 1000003, On_Unsupported_Format);
        KVX_CMD(wxEVT_TEXT, 1000004, On_Capture_Card_Question);
        KVX_CMD(wxEVT_TEXT, 1000012, On_Frame);
        KVX_CMD(wxEVT_TEXT, 1000030, On_Shutter_State);
        KVX_CMD(wxEVT_TEXT, 1000032, On_Fast_Preview_State);
        KVX_CMD(wxEVT_TEXT, 1000034, On_Dropped_Frames);
        KVX_CMD(wxEVT_TEXT, 1000035, On_Enable_Exposure_Slider);
        KVX_CMD(wxEVT_TEXT, 1000036, On_Bayer_Detected);
        KVX_CMD(wxEVT_TEXT, 1000039, On_Roi_Sync);
        KVX_CMD(wxEVT_TEXT, 1000040, On_Capture_Dialog_Closed);
        KVX_CMD(wxEVT_TEXT, 1000046, On_Filter_Moved);
        KVX_CMD(wxEVT_TEXT, 1000047, On_Capture_Progress);
        KVX_CMD(wxEVT_TEXT, 1000070, On_Focus_Request);
        KVX_CMD(wxEVT_TEXT, 1000048, On_Exposure_Started);
        KVX_CMD(wxEVT_TEXT, 1000049, On_Exposure_Stopped);
        KVX_CMD(wxEVT_TEXT, 1000050, On_Exposure_Restarted);
        KVX_CMD(wxEVT_TEXT, 1000055, On_Time_Remaining);
        KVX_CMD(wxEVT_TEXT, 1000056, On_Connection_Lost);
        KVX_CMD(wxEVT_TEXT, 1000058, On_V4L2_Reinitialise);
        KVX_CMD(wxEVT_TEXT, 1000059, On_Pause_Connection_Monitor);
        KVX_CMD(wxEVT_TEXT, 1000060, On_Preview_Error);
        // One handler for three ids, again in table order: 1000064 comes before 1000063.
        for (int id : {1000062, 1000064, 1000063}) KVX_CMD(wxEVT_TEXT, id, On_Control_Read_Back);
        KVX_CMD(wxEVT_TEXT, 1000068, On_Snapshot_Done);
        KVX_CMD(wxEVT_TEXT, 1000006, On_Snapshot_Write_Error);
        KVX_CMD(wxEVT_TEXT, 1000074, On_Exposure_Error);
        KVX_CMD(wxEVT_TEXT, 1000014, On_Dslr_Frame_Size);
        KVX_CMD(wxEVT_TEXT, 1000051, On_Exposure_Finished);
        KVX_CMD(wxEVT_TEXT, 1000052, On_Dslr_Downloading);
        KVX_CMD(wxEVT_TEXT, 1000021, On_Dialog_Photo_Request);
        KVX_CMD(wxEVT_TEXT, 1000015, On_Exposure_Mode_Buttons);
        KVX_CMD(wxEVT_TEXT, 1000016, On_Cancel_Request);
        KVX_CMD(wxEVT_TEXT, 1000018, On_Dslr_Error);
        KVX_CMD(wxEVT_TEXT, 1000019, On_Error_Text);
        KVX_CMD(wxEVT_TEXT, 1000020, On_Battery_Warning);
        KVX_CMD(wxEVT_TEXT, 1000017, On_Bulb_Time);
        KVX_CMD(wxEVT_TEXT, 1000013, On_Delay_Countdown_Text);
        KVX_CMD(wxEVT_TEXT, 1000075, On_Delay_State);
        KVX_CMD(wxEVT_TEXT, 1000076, On_Usb_Long_Mode);
        KVX_CMD(wxEVT_TEXT, 1000043, Set_ROI);
        KVX_CMD(wxEVT_TEXT, 1000078, On_INDI_Format_Changed);
        KVX_CMD(wxEVT_TEXT, 1000053, On_Battery_Level);
        // Splitter sashes.
        for (int id : {17006, 17007, 17008})
            KVX_ROW(wxEVT_SPLITTER_SASH_POS_CHANGED, id, wxSplitterEventHandler, On_Sash_Moved);
#undef KVX_CMD
#undef KVX_ROW
        return rows;
    }
};

// Compares the two lists row by row, so a row added, dropped, moved or pointed at another handler
// is reported with its position.
TEST(Event_Table, EveryRowInTableOrder) {
    const std::vector<Row> actual = Access::Table();
    const std::vector<Row> expected = Access::Expected();
    // A fixed number beside the list comparison: adding a row to the table and to Expected() alike
    // still fails until this count is raised too. It is not fatal, so the comparison below still
    // gets its turn.
    EXPECT_EQ(actual.size(), 276u);
    // Fatal, because the loop indexes both vectors by the length of the expected one and would
    // read past the end of a shorter table.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "row " << i;
}

// ---- Dispatch: an event sent to the window reaches the handler of its row.

struct Dispatch_Case {
    // Also becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must not occur twice in the list.
    const char* name;
    // A factory instead of an event, because the cases need different event classes and a test
    // parameter has to be copyable. It returns a new object that the caller must delete.
    std::function<wxEvent*()> make;
    const char* reported;  // the handler's name in the log; nullptr: none
    const char* logged = nullptr;  // a line the handler logs, when it has one
};

// These three helpers return heap objects without an owner. The test body puts the result into a
// unique_ptr at once.
wxEvent* Command(wxEventType type, int id) { return new wxCommandEvent(type, id); }
wxEvent* Scroll(wxEventType type, int id) { return new wxScrollEvent(type, id); }
wxEvent* Indi(int id) { return new Kvx_INDI_Event(Kvx_INDI_Event_Type, id); }

// The list is built on the first call and lives until the program ends, so the references handed
// out stay valid. The lambdas run only inside a test, which gives each test an event of its own.
const std::vector<Dispatch_Case>& Dispatch_Cases() {
    static const std::vector<Dispatch_Case> cases = {
        // Without a camera the re-synchronisation asks nothing.
        {"Button", [] { return Command(wxEVT_BUTTON, Main_Id::Button_Dslr_Resync); }, nullptr},
        {"Choice", [] { return Command(wxEVT_CHOICE, 12067); }, nullptr},
        {"HistogramNotice", [] { return Command(wxEVT_CHECKBOX, 1000073); }, nullptr},
        // The exposure field's own row: without a camera it does nothing, and
        // the generic value-field row never sees the event.
        {"OwnEnter", [] { return Command(wxEVT_TEXT_ENTER, 16001); }, nullptr},
        {"OtherEnter", [] { return Command(wxEVT_TEXT_ENTER, 16002); }, nullptr},
        {"Notification", [] { return Command(wxEVT_TEXT, 1000053); }, nullptr, "[MAIN] Got battery value: 0"},
        {"NotificationOfNoRow", [] { return Command(wxEVT_TEXT, 1000005); }, nullptr},
        // The exposure slider's rows: without a camera nothing is applied, and
        // no value-slider row takes the event.
        {"ExposureRelease", [] { return Scroll(wxEVT_SCROLL_THUMBRELEASE, 15000); }, nullptr},
        {"ExposureTrack", [] { return Scroll(wxEVT_SCROLL_THUMBTRACK, 15000); }, nullptr},
        {"StretchRelease", [] { return Scroll(wxEVT_SCROLL_THUMBRELEASE, 15028); }, nullptr},
        {"ZoomChanged", [] { return Scroll(wxEVT_SCROLL_CHANGED, 15015); }, nullptr},
        {"ValueSlider", [] { return Scroll(wxEVT_SCROLL_THUMBTRACK, 15003); }, nullptr},
        {"DisplayPerformanceSlider", [] { return Scroll(wxEVT_SCROLL_THUMBTRACK, 15026); }, nullptr},
        {"SoftwareSlider", [] { return Scroll(wxEVT_SCROLL_PAGEUP, 15021); }, nullptr},
        // The observatory's own bindings. The panels' handlers are built: no
        // row of theirs reaches a "not available" report any more (their own
        // tests drive them through these bindings).
        {"ServerButton", [] { return Command(wxEVT_BUTTON, 30017); }, nullptr},
        {"GotoText", [] { return Command(wxEVT_TEXT, 30076); }, nullptr},
        {"MountChoice", [] { return Command(wxEVT_CHOICE, 30081); }, nullptr},
        {"FilterCombo", [] { return Command(wxEVT_COMBOBOX, 30084); }, nullptr},
        {"FocuserSpin", [] { return new wxSpinEvent(wxEVT_SPINCTRL, 30091); }, nullptr},
        {"FocuserCheck", [] { return Command(wxEVT_CHECKBOX, 30093); }, nullptr},
        {"ObservatoryEnter", [] { return Command(wxEVT_TEXT_ENTER, 30076); }, nullptr},
        {"TransitTimer", [] { return new Kvx_TimerEvent(Kvx_TimerEvent_Type, 30097); }, nullptr},
        {"FocuserPosition", [] { return Indi(1100035); }, nullptr},
        {"FilterNames", [] { return Indi(1100041); }, nullptr},
        {"MountPierSide", [] { return Indi(1100010); }, nullptr},
        {"SlewRates", [] { return Indi(1100014); }, nullptr},
        {"TrackModes", [] { return Indi(1100011); }, nullptr},
        {"MountTime", [] { return Indi(1100022); }, nullptr},
        {"FocuserMax", [] { return Indi(1100037); }, nullptr},
        {"FilterSlot", [] { return Indi(1100042); }, nullptr},
        {"Astrometry", [] { return Indi(8); }, nullptr},
    };
    return cases;
}

class Dispatch : public Main_Window_Test, public ::testing::WithParamInterface<Dispatch_Case> {};

// Opens a window, sends it one event and judges the outcome by the lines logged meanwhile. No
// camera is connected, so a handler may well run and do nothing visible.
TEST_P(Dispatch, ReachesTheHandlerOfItsRow) {
    const Dispatch_Case& c = GetParam();
    Write_Settings("");
    Test_Window* window = Open();
    std::unique_ptr<wxEvent> event(c.make());
    // Started only after the window is open. Start-up writes lines of its own, which would upset
    // the count of exactly one line below.
    Start_Log();
    // Runs the handlers before it returns, so the log can be stopped on the next line without
    // pumping events.
    window->ProcessWindowEvent(*event);
    const std::string log = Stop_Log();
    if (c.reported != nullptr) {
        EXPECT_TRUE(Contains(log, std::string("[EVENTS] Not available yet: ") + c.reported + "\n"))
            << log;
        // Reported once, not by a second row.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    } else {
        // With no name given, the check is that nothing was reported as unavailable. Id 1000005,
        // which has no row in the table, passes in the same way as an event whose handler has
        // nothing to do.
        EXPECT_FALSE(Contains(log, "Not available yet")) << log;
    }
    // The added newline ties the expected text to the end of its log line: "Got battery value: 0"
    // does not match a line that goes on after the 0.
    if (c.logged != nullptr) {
        EXPECT_TRUE(Contains(log, std::string(c.logged) + "\n")) << log;
    }
}

// The generator replaces the numeric suffix by the case's name, giving names such as
// Events/Dispatch.ReachesTheHandlerOfItsRow/OwnEnter.
INSTANTIATE_TEST_SUITE_P(Events, Dispatch, ::testing::ValuesIn(Dispatch_Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// "Site Location" opens the site dialog on the window's own site, which
// holds the stored site once the dialog returns.
TEST_F(Main_Window_Test, SiteLocationSetsTheWindowsSite) {
    Write_Settings("");
    Test_Window* window = Open();
    // Has to come before the event is sent: the step below presses buttons and fills fields in the
    // live dialog.
    Let_Dialogs_Open();
    dialog_test::Modal_Answerer answer(std::vector<std::pair<wxString, dialog_test::Modal_Answerer::Step>>{
        {"Geographical Location", [](wxDialog* d) {
             // The cast is unchecked. It relies on the step being tied to the title "Geographical
             // Location", so a different dialog under that title would be treated as this class.
             auto* site = static_cast<UI_GeographicalLocation*>(d);
             dialog_test::Click(d, UI_GeographicalLocation::Id_Add_Profile);
             // The name goes in between opening the new profile and applying it. ChangeValue,
             // unlike SetValue, sends no text event, so the dialog sees the name when the button
             // is clicked.
             site->name_entry->ChangeValue("Garden");
             dialog_test::Click(d, UI_GeographicalLocation::Id_Apply_Add);
             // Degrees, minutes and seconds of latitude, then of longitude, then the elevation.
             // The sign stands on the degrees alone and covers the whole angle: -33 51 0 means
             // -(33 + 51/60), which is -33.85, not -33 + 0.85.
             const char* texts[7] = {"-33", "51", "0", "151", "12", "0", "58"};
             // Runs parallel to texts, index by index, so an entry moved in one array must be
             // moved in the other.
             wxTextCtrl* fields[7] = {site->latitude_text[0],  site->latitude_text[1],  site->latitude_text[2],
                                      site->longitude_text[0], site->longitude_text[1], site->longitude_text[2],
                                      site->elevation_text};
             for (int i = 0; i < 7; ++i) fields[i]->ChangeValue(texts[i]);
             // Comes after the fields are filled, since it is the click that takes their values
             // over as the site.
             dialog_test::Click(d, UI_GeographicalLocation::Id_Set_Location);
         }}});
    wxCommandEvent event(wxEVT_BUTTON, Main_Id::Obs_Site_Location);
    window->ProcessWindowEvent(event);
    // Shows that the dialog really opened and was driven. Without this, a window that already had
    // such a site would satisfy the checks below.
    EXPECT_EQ(answer.Steps_Run(), 1u);
    EXPECT_TRUE(window->Observing_Site.set);
    EXPECT_EQ(window->Observing_Site.profile_name, "Garden");
    // A tolerance is needed because 51/60 has no exact binary form. Longitude works the same way:
    // 151 + 12/60 is 151.2. The elevation is compared exactly.
    EXPECT_NEAR(window->Observing_Site.latitude, -33.85, 1e-6);
    EXPECT_NEAR(window->Observing_Site.longitude, 151.2, 1e-6);
    EXPECT_EQ(window->Observing_Site.elevation, 58);
    Answer({});
}

// Error texts posted by the preview and the digital camera come up under
// their own captions.
TEST_F(Main_Window_Test, ErrorNoticesShowTheirTextUnderTheirCaption) {
    Write_Settings("");
    Test_Window* window = Open();
    const struct {
        // The two captions differ only in their letters' case, and the comparison below respects
        // case, so mixing up the two handlers is noticed.
        int id;
        const char* caption;
    } cases[] = {{Main_Id::Note_Error_Text, "Error"}, {Main_Id::Note_Preview_Error, "ERROR"}};
    for (const auto& c : cases) {
        wxCommandEvent event(wxEVT_TEXT, c.id);
        // The id is worked into the text because the list of shown boxes is not emptied between
        // the rounds. If the second notice showed nothing, back() would still be the first box,
        // and the differing id would give it away.
        event.SetString("the text of " + std::to_string(c.id));
        window->ProcessWindowEvent(event);
        // Fatal, because back() on an empty list is undefined.
        ASSERT_FALSE(Shown().empty());
        EXPECT_EQ(Shown().back().caption, c.caption);
        EXPECT_EQ(Shown().back().text, "the text of " + std::to_string(c.id));
        // The style is a set of flags, so the icon is tested with a mask and the buttons chosen
        // beside it do not matter.
        EXPECT_TRUE(Shown().back().style & wxICON_ERROR);
    }
}

TEST_F(Main_Window_Test, DroppedFrameCountAndExposureSliderFollowTheirNotices) {
    Write_Settings("");
    Test_Window* window = Open();
    wxCommandEvent dropped(wxEVT_TEXT, Main_Id::Note_Dropped_Frames);
    // The same event is sent twice. The first time it must leave the count at 0, the second time
    // it must set 1234, and only the camera flag differs between the two.
    dropped.SetInt(1234);
    // With no camera connected a count can only be one left over from the
    // engine of a camera that is gone.
    window->ProcessWindowEvent(dropped);
    EXPECT_EQ(window->dropped_frames, 0);
    EXPECT_EQ(window->dropped_frames_field->GetValue(), "0");
    // The flag is set by hand and cleared right after the dispatch, so that no later step, closing
    // the window included, takes it that a camera is there.
    window->camera_connected = true;  // as while a camera streams
    window->ProcessWindowEvent(dropped);
    window->camera_connected = false;
    EXPECT_EQ(window->dropped_frames, 1234);
    EXPECT_EQ(window->dropped_frames_field->GetValue(), "1234");

    // The loop dereferences the slider, so its absence has to end the test here.
    ASSERT_NE(window->exposure_slider, nullptr);
    // The 5 shows that any value other than 0 counts as "enable", not just 1. The 0 after it shows
    // that the notice also switches an enabled slider off again.
    for (int value : {0, 5, 0}) {
        wxCommandEvent enable(wxEVT_TEXT, Main_Id::Note_Enable_Exposure_Slider);
        enable.SetInt(value);
        window->ProcessWindowEvent(enable);
        EXPECT_EQ(window->exposure_slider->IsEnabled(), value != 0) << value;
    }
}

TEST_F(Main_Window_Test, TheEquipmentButtonOpensTheEquipmentProfiles) {
    Write_Settings("");
    Test_Window* window = Open();
    wxCommandEvent press(wxEVT_BUTTON, Main_Id::Obs_Equipment);
    // In this test the dialog does not wait for a user: by the time the call returns, its title
    // stands as a caption in the list of shown messages.
    window->ProcessWindowEvent(press);
    ASSERT_FALSE(Shown().empty());
    EXPECT_EQ(Shown().back().caption, "Korvinex - Equipment Profile");
}

// The id has no menu item; its row opens the empty log window all the same.
TEST_F(Main_Window_Test, SystemLogRowOpensTheEmptyLogWindow) {
    Write_Settings("");
    Test_Window* window = Open();
    wxCommandEvent event(wxEVT_MENU, Main_Id::Menu_System_Log);
    window->ProcessWindowEvent(event);
    ASSERT_FALSE(Shown().empty());
    EXPECT_EQ(Shown().back().caption, "System Log");
    EXPECT_EQ(Shown().back().text, "");
    // Looks the id up in the menu bar and expects nothing, while the dispatch above worked: the
    // event table matches on type and id and needs no menu item to exist.
    EXPECT_EQ(window->GetMenuBar()->FindItem(Main_Id::Menu_System_Log), nullptr);
}

TEST_F(Main_Window_Test, TheConfiguratorButtonOpensTheConfiguratorAndItGoes) {
    Write_Settings("");
    Test_Window* window = Open();
    wxCommandEvent press(wxEVT_BUTTON, Main_Id::Obs_INDI_Configurator);
    window->ProcessWindowEvent(press);
    // The dialog itself, not a question it may ask about a server it finds.
    const auto opened = std::count_if(Shown().begin(), Shown().end(), [](const Shown_Message& m) {
        // A dialog is recorded with its title and no text, whereas a question box under the same
        // caption has text. Looking at the last entry alone could pick up the question.
        return m.caption == "INDI Configurator" && m.text.empty();
    });
    EXPECT_EQ(opened, 1);
    // Its modal run ended at once here; it is gone all the same.
    EXPECT_TRUE(Pump_Until([] {
        // The toolkit's list of top-level windows holds frames as well as dialogs, hence the
        // dynamic_cast. Destroying such a window is put off until events are processed, which is
        // why this is polled and not checked once.
        for (wxWindow* top : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(top);
            if (dialog != nullptr && dialog->GetTitle() == "INDI Configurator") return false;
        }
        return true;
    }));
}

TEST_F(Main_Window_Test, IndiMessagesReachTheIndiLog) {
    Write_Settings("");
    Test_Window* window = Open();
    Kvx_INDI_Event event(Kvx_INDI_Event_Type, 1100007);
    event.SetString("CCD Simulator is online.");
    window->ProcessWindowEvent(event);
    // Exactly one line: the message is neither lost nor entered twice. It is fatal because the
    // next line reads entry 0.
    ASSERT_EQ(window->INDI_Log_List->GetCount(), 1u);
    EXPECT_EQ(window->INDI_Log_List->GetString(0), "CCD Simulator is online.");
}

// ---- The menu bar.

struct Menu_Row {
    // For an entry of the font submenu this is "Options/Font Size", while the submenu's own row
    // has the path "Options" and the label "Font Size".
    std::string path;  // menu titles and submenu labels, joined by "/"
    std::string label;
    // Set to 0 for separators and submenus, whose ids say nothing about what a command does.
    int id;
    char kind;  // 'n' normal, 'c' check, '-' separator, 's' submenu
    // Only meaningful for kind 'c'. Walk() leaves it false for the other kinds.
    bool checked;
    bool enabled;
};

// State is compared along with structure, so the expected menus also pin down which items start
// ticked and which are greyed out.
bool operator==(const Menu_Row& a, const Menu_Row& b) {
    return a.path == b.path && a.label == b.label && a.id == b.id && a.kind == b.kind &&
           a.checked == b.checked && a.enabled == b.enabled;
}

// Snapshot() writes its menu part with this operator too. A field left out here would no longer be
// compared after a master reset.
std::ostream& operator<<(std::ostream& out, const Menu_Row& r) {
    return out << r.path << " | " << r.label << " | " << r.id << " | " << r.kind << " | "
               << (r.checked ? "checked" : "-") << " | " << (r.enabled ? "enabled" : "disabled");
}

// Depth first: a submenu's own row is added, then its items, before the walk goes on with the next
// item. The expected list follows the same order.
void Walk(wxMenu* menu, const std::string& path, std::vector<Menu_Row>& rows) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        // GetItemLabelText() gives the label without mnemonic marks and accelerator text, so the
        // expected list can use the words as a user reads them.
        Menu_Row row{path, item->GetItemLabelText().ToStdString(), item->GetId(), 'n', false,
                     item->IsEnabled()};
        if (item->IsSeparator()) {
            // The whole row is replaced, because a separator's id is a toolkit constant and its
            // enabled state carries no meaning.
            row = {path, "", 0, '-', false, true};
        } else if (item->IsSubMenu()) {
            row.kind = 's';
            // The id is set to 0 so that the comparison does not depend on the number an entry
            // with a submenu was given, and the enabled state is likewise fixed just below.
            row.id = 0;
            row.enabled = true;
        } else if (item->IsCheckable()) {
            // Radio items count as checkable too and come out as 'c'. The test before it matters:
            // asking a plain item whether it is checked is not allowed.
            row.kind = 'c';
            row.checked = item->IsChecked();
        }
        rows.push_back(row);
        // The label in the row is already free of mnemonics, so it can be joined to the path as it
        // stands.
        if (item->IsSubMenu()) Walk(item->GetSubMenu(), path + "/" + row.label, rows);
    }
}

// Flattens the whole bar from left to right. The menu titles are stripped of their mnemonics as
// well and start the paths.
std::vector<Menu_Row> Menu_Rows(wxMenuBar* bar) {
    std::vector<Menu_Row> rows;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        Walk(bar->GetMenu(i), bar->GetMenuLabelText(i).ToStdString(), rows);
    return rows;
}

// The bar with default settings and no camera. The parameter decides two things: whether the
// hardware acceleration item is ticked, and whether the "Panning Options" menu is there, which
// makes nine menus instead of eight.
std::vector<Menu_Row> Expected_Menus(bool opengl) {
    // Short names for the last two columns, checked and enabled in that order, to keep the table
    // readable.
    const bool on = true, off = false;
    std::vector<Menu_Row> rows = {
        {"File", "Exit", 10000, 'n', off, on},
        {"Options", "Setup Output Format", 10002, 'n', off, on},
        {"Options", "Setup Run Duration", 10003, 'n', off, on},
        {"Options", "Connection Monitor / Timeouts", 10004, 'n', off, on},
        {"Options", "Snapshot Settings", 10005, 'n', off, on},
        {"Options", "Frame Lag Control", 11002, 'n', off, off},
        {"Options", "Motion Detection", 11013, 'n', off, on},
        {"Options", "", 0, '-', off, on},
        {"Options", "Font Size", 0, 's', off, on},
        {"Options/Font Size", "Small (Default Size)", 10013, 'c', on, on},
        {"Options/Font Size", "Medium", 10014, 'c', off, on},
        {"Options/Font Size", "Large", 10015, 'c', off, on},
        {"Options/Font Size", "Largest", 10016, 'c', off, on},
        {"Options", "Display Camera Units", 0, 's', off, on},
        {"Options/Display Camera Units", "Native Units", 10017, 'c', on, on},
        {"Options/Display Camera Units", "Percentage Units", 10018, 'c', off, on},
        {"Options", "", 0, '-', off, on},
        {"Options", "Remember Startup Size", 10009, 'c', on, on},
        {"Options", "", 0, '-', off, on},
        {"Options", "Connection Monitor: Enabled", 10010, 'c', on, on},
        {"Options", "", 0, '-', off, on},
        {"Options", "Use Hardware Acceleration (Requires Restart)", 10007, 'c', opengl, on},
        {"Options", "Automatically check for new versions", 10012, 'c', off, on},
        {"Options", "", 0, '-', off, on},
        {"Options", "Activate Debugging Mode", 10011, 'c', off, on},
        {"Reset Options", "", 0, '-', off, on},
        {"Reset Options", "Disconnect Camera", 10019, 'n', off, off},
        {"Reset Options", "", 0, '-', off, on},
        {"Reset Options", "Reset 'Do not show again' messages", 10006, 'n', off, on},
        {"Calibration Frames", "Flats", 0, 's', off, on},
        {"Calibration Frames/Flats", "Vuvadur Flats", 10024, 'n', off, off},
        {"Calibration Frames/Flats", "Load Master Flat", 10025, 'n', off, off},
        {"Calibration Frames", "Darks", 0, 's', off, on},
        {"Calibration Frames/Darks", "Vuvadur Dark", 10026, 'n', off, off},
        {"Calibration Frames/Darks", "Load Master Dark", 10028, 'n', off, off},
        {"Calibration Frames", "Bias", 0, 's', off, on},
        {"Calibration Frames/Bias", "Vuvadur Bias Frames", 10027, 'n', off, off},
        {"Calibration Frames", "", 0, '-', off, on},
        {"Calibration Frames", "Apply Flatfield in Realtime", 10029, 'c', off, off},
        {"Calibration Frames", "Apply Dark Frame in Realtime", 10030, 'c', off, off},
        {"Markers and Guides", "Saturation Sensitivity", 10035, 'n', off, off},
        {"Markers and Guides", "Saturation Indicator Colour", 0, 's', off, on},
        {"Markers and Guides/Saturation Indicator Colour", "Red", 10031, 'c', on, on},
        {"Markers and Guides/Saturation Indicator Colour", "Green", 10032, 'c', off, on},
        {"Markers and Guides/Saturation Indicator Colour", "Blue", 10033, 'c', off, on},
        {"Markers and Guides/Saturation Indicator Colour", "", 0, '-', off, on},
        {"Markers and Guides/Saturation Indicator Colour", "Custom Colour", 10034, 'n', off, on},
        {"Markers and Guides", "", 0, '-', off, on},
        {"Markers and Guides", "Reticle Type", 0, 's', off, on},
        {"Markers and Guides/Reticle Type", "Concentric (Custom)", 10041, 'c', on, on},
        {"Markers and Guides/Reticle Type", "Concentric", 10040, 'c', off, on},
        {"Markers and Guides/Reticle Type", "Crosshair", 10045, 'c', off, on},
        {"Markers and Guides/Reticle Type", "Thirds", 10046, 'c', off, on},
        {"Markers and Guides/Reticle Type", "Perimeter Marker", 10044, 'c', off, on},
        {"Markers and Guides/Reticle Type", "Edge and Centre Marker", 10043, 'c', off, on},
        {"Markers and Guides", "Reticle Colour", 0, 's', off, on},
        {"Markers and Guides/Reticle Colour", "Red", 10036, 'c', off, on},
        {"Markers and Guides/Reticle Colour", "Green", 10037, 'c', on, on},
        {"Markers and Guides/Reticle Colour", "Blue", 10038, 'c', off, on},
        {"Markers and Guides/Reticle Colour", "", 0, '-', off, on},
        {"Markers and Guides/Reticle Colour", "Custom Colour", 10039, 'n', off, on},
        {"Markers and Guides", "Custom Reticle Configuration", 10042, 'n', off, on},
        {"Markers and Guides", "", 0, '-', off, on},
        {"Markers and Guides", "Show Saturation Indicator", 10047, 'c', off, on},
        {"Markers and Guides", "Show Reticle", 10048, 'c', off, on},
        {"Filter Wheel (Deprecated)", "Connect", 10049, 'n', off, off},
        {"Filter Wheel (Deprecated)", "Disconnect", 10050, 'n', off, off},
        {"Filter Wheel (Deprecated)", "", 0, '-', off, on},
        {"Filter Wheel (Deprecated)", "Configuration", 10051, 'n', off, off},
        {"Filter Wheel (Deprecated)", "Use Filter Exposure Ratios", 10052, 'c', on, off},
        {"Metadata", "FITS Metadata", 11010, 'n', off, on},
        {"Metadata", "SER Metadata", 11011, 'n', off, on},
        {"Metadata", "AVI Frame Rate", 11012, 'n', off, on},
    };
    // The panning menu belongs between "Metadata" and "Help", which makes it the eighth menu,
    // index 7. That is why the rows are joined in three parts.
    if (opengl) {
        // The speed items are greyed out because scrollbar panning is the default mode. "Fast Pan"
        // is ticked all the same, as the tick shows the stored speed whether or not it is in use.
        const std::vector<Menu_Row> panning = {
            {"Panning Options", "Panning Mode", 0, 's', off, on},
            {"Panning Options/Panning Mode", "Scrollbar Panning", 11008, 'c', on, on},
            {"Panning Options/Panning Mode", "Mouse Panning", 11009, 'c', off, on},
            {"Panning Options", "Mouse Panning Speed", 0, 's', off, on},
            {"Panning Options/Mouse Panning Speed", "Maximum Speed", 11003, 'c', off, off},
            {"Panning Options/Mouse Panning Speed", "Fast Pan", 11004, 'c', on, off},
            {"Panning Options/Mouse Panning Speed", "Intermediate Pan", 11005, 'c', off, off},
            {"Panning Options/Mouse Panning Speed", "Slow Pan", 11006, 'c', off, off},
        };
        rows.insert(rows.end(), panning.begin(), panning.end());
    }
    const std::vector<Menu_Row> help = {
        {"Help", "About", 10020, 'n', off, on},
        {"Help", "System Information", 10021, 'n', off, on},
        {"Help", "", 0, '-', off, on},
        {"Help", "Check for New Version", 10023, 'n', off, on},
        {"Help", "Donate Information", 10022, 'n', off, on},
    };
    rows.insert(rows.end(), help.begin(), help.end());
    return rows;
}

TEST_F(Main_Window_Test, MenuBarWithTheOpenGLPreview) {
    Write_Settings("");
    Test_Window* window = Open();
    wxMenuBar* bar = window->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetMenuCount(), 9u);
    EXPECT_EQ(bar->GetMenuLabelText(7), "Panning Options");
    const std::vector<Menu_Row> rows = Menu_Rows(bar);
    const std::vector<Menu_Row> expected = Expected_Menus(true);
    // Fatal, since the loop reads both lists by one index. A missing item thus shows as a
    // difference in length, without a run of shifted rows after it.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << i;
}

TEST_F(Main_Window_Test, MenuBarWithTheSdlPreviewAnsweredNo) {
    Write_Settings("preview_screen_mode=0");
    // The setting 0 makes the start ask a question before the window is ready, so the answer has
    // to be given along with the call that opens it.
    Test_Window* window = Open({wxID_NO});
    ASSERT_FALSE(Shown().empty());
    EXPECT_EQ(Shown()[0].caption, "Information");
    EXPECT_TRUE(Shown()[0].text.StartsWith("Korvinex is configured for software acceleration."));
    EXPECT_FALSE(window->IsBeingDeleted());
    EXPECT_EQ(window->preview_mode.load(), 0);
    // Exactly one of the two canvases exists: answering "No" keeps the SDL one and the OpenGL one
    // is never made.
    EXPECT_NE(window->sdl_canvas, nullptr);
    EXPECT_EQ(window->gl_canvas, nullptr);
    wxMenuBar* bar = window->GetMenuBar();
    EXPECT_EQ(bar->GetMenuCount(), 8u);
    const std::vector<Menu_Row> rows = Menu_Rows(bar);
    const std::vector<Menu_Row> expected = Expected_Menus(false);
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << i;
}

TEST_F(Main_Window_Test, SdlPreviewAnsweredYesShutsDownForTheHardwarePreview) {
    Write_Settings("preview_screen_mode=0");
    Start_Log();
    // A weak reference, because the window destroys itself after this answer. It turns null at
    // that moment, where a plain pointer would be left dangling.
    wxWeakRef<Test_Window> window(Open({wxID_YES}));
    const std::string log = Stop_Log();
    // The window can still be looked at here: its closing has begun, but the object goes only once
    // events are processed, which happens in the last line.
    EXPECT_TRUE(window->closing.load());
    EXPECT_EQ(window->preview_mode.load(), 1);
    EXPECT_TRUE(Contains(log, "[UI_INIT] Setting up for SDL\n")) << log;
    EXPECT_TRUE(Contains(log, "[MAIN] Starting shutdown procedure\n")) << log;
    // Construction stops there: no version check, no notices.
    EXPECT_FALSE(Contains(log, "[MAIN] Constructed Main Application")) << log;
    EXPECT_FALSE(Contains(log, "[VERSION_CHECK]")) << log;
    // The question is the only box. A second one would mean that construction had gone on to its
    // notices.
    EXPECT_EQ(Shown().size(), 1u);
    // The next start uses the hardware preview.
    EXPECT_TRUE(Contains(Read_Text(Settings_File("korvinex_settings")), "preview_screen_mode=1"));
    EXPECT_TRUE(Pump_Until([&] { return !window; }));
}

TEST_F(Main_Window_Test, OpenGLCanvasIsHiddenUntilAnEngineStarts) {
    Write_Settings("");
    Test_Window* window = Open();
    ASSERT_NE(window->gl_canvas, nullptr);
    EXPECT_FALSE(window->gl_canvas->IsShown());
    // The canvas has to be a child of the preview area to be laid out and shown there later. With
    // no engine started it exists but stays hidden.
    EXPECT_EQ(window->gl_canvas->GetParent(), window->preview_area);
}

TEST_F(Main_Window_Test, PanningMenuFollowsTheSettings) {
    struct Case {
        const char* lines;
        int checked_speed;  // -1: none
        bool mouse;
    };
    // Speed 3 is the fourth entry of the array below, so 11006 is ticked. Speed 7 is outside 0 to
    // 3 and ticks none of them, which -1 expresses because it equals no index.
    for (const Case& c : {Case{"control_gl_pan_speed=3\ncontrol_gl_pan_mode=true", 3, true},
                          Case{"control_gl_pan_speed=7\ncontrol_gl_pan_mode=false", -1, false}}) {
        Write_Settings(c.lines);
        Test_Window* window = Open();
        const int speeds[4] = {11003, 11004, 11005, 11006};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(window->Menu_Is_Checked(speeds[i]), i == c.checked_speed) << c.lines;
            // The speeds can be chosen only while the mouse pans, whatever the stored speed is.
            EXPECT_EQ(window->GetMenuBar()->IsEnabled(speeds[i]), c.mouse) << c.lines;
        }
        // The two modes exclude each other, so both items are checked from the one flag.
        EXPECT_EQ(window->Menu_Is_Checked(11009), c.mouse);
        EXPECT_EQ(window->Menu_Is_Checked(11008), !c.mouse);
        // Settings are read when a window opens, so the second case needs a new window and the
        // first has to be gone by then.
        Close_All();
    }
}

TEST_F(Main_Window_Test, ConnectionMonitorItemFollowsItsState) {
    Write_Settings("");
    Test_Window* window = Open();
    window->Set_Connection_Monitor_Menu(false);
    // The pointer is looked up once and used across the second call, so this relies on the item
    // being relabelled in place and not replaced by a new one.
    wxMenuItem* item = window->GetMenuBar()->FindItem(Main_Id::Menu_Connection_Monitor);
    EXPECT_EQ(item->GetItemLabelText(), "Connection Monitor: Disabled");
    EXPECT_FALSE(item->IsChecked());
    window->Set_Connection_Monitor_Menu(true);
    EXPECT_EQ(item->GetItemLabelText(), "Connection Monitor: Enabled");
    EXPECT_TRUE(item->IsChecked());
}

// ---- The start state, at start-up and after every master reset.

// Stand-ins for the section controls that the start state fills.
struct Section_Controls {
    // Sets the window's member pointers to new controls. They are children of the control column,
    // which destroys them, so this object holds nothing and needs no destructor. It has to be made
    // before the calls that fill, lock or label these controls.
    explicit Section_Controls(Test_Window* w) {
        wxWindow* p = w->control_column;
        // The slot is taken by reference, so the window's own member is set and not a copy of the
        // pointer. The choices start out empty; filling them is left to the code under test.
        const auto choice = [p](wxChoice*& slot, int id) { slot = new wxChoice(p, id); };
        choice(w->brightness_16_choice, Main_Id::Choice_Brightness_16);
        choice(w->frame_integration_choice, Main_Id::Choice_Frame_Integration);
        choice(w->preview_transform_choice, Main_Id::Choice_Preview_Transform);
        choice(w->shutter_mode_choice, Main_Id::Choice_Shutter_Mode);
        choice(w->temperature_sensor_choice, Main_Id::Choice_Temperature_Sensor);
        choice(w->bayer_pattern_choice, Main_Id::Choice_Bayer_Pattern);
        choice(w->debayer_algorithm_choice, Main_Id::Choice_Debayer_Algorithm);
        choice(w->display_scale_choice, Main_Id::Choice_Display_Scale);
        choice(w->exposure_mode_choice, Main_Id::Choice_Exposure_Mode);
        choice(w->debayer_mode_choice, Main_Id::Choice_Debayer_Mode);
        choice(w->cooler_update_choice, Main_Id::Choice_Cooler_Update);
        choice(w->exposure_delay_choice, Main_Id::Choice_Exposure_Delay);
        choice(w->bit_mapping_choice, Main_Id::Choice_Bit_Mapping);
        choice(w->dslr_processing_choice, Main_Id::Choice_Dslr_Processing);
        choice(w->profile_choice, Main_Id::Choice_Profile);
        choice(w->pixel_format_choice, Main_Id::Choice_Pixel_Format);
        choice(w->resolution_choice, Main_Id::Choice_Resolution);
        choice(w->binning_choice, Main_Id::Choice_Binning);
        choice(w->exposure_scale_choice, Main_Id::Choice_Exposure_Scale);
        // Starts at 0, so the 100 found later can only have been put there by the start state.
        w->zoom_slider = new yqSlider(p, Main_Id::Slider_Zoom, 0, 0, 300, true);
        w->zoom_field = new yqTextCtrl(p, Main_Id::Field_Zoom, wxDefaultValidator);
        w->expose_now_button = new wxButton(p, Main_Id::Button_Expose_Now, "Expose Now");
        w->capture_button = new wxButton(p, Main_Id::Button_Capture, "C&apture Data");
        w->auto_wb_button = new wxButton(p, Main_Id::Button_Auto_WB, "Auto WB: ON");
        w->greyscale_check = new wxCheckBox(p, Main_Id::Check_Greyscale, "Greyscale");
        w->auto_bayer_check = new wxCheckBox(p, Main_Id::Check_Auto_Bayer, "Auto");
        w->software_save_check = new wxCheckBox(p, Main_Id::Check_Software_Save, "Save");
        w->flip_horizontal_check = new wxCheckBox(p, Main_Id::Check_Flip_Horizontal, "Flop");
        w->flip_vertical_check = new wxCheckBox(p, Main_Id::Check_Flip_Vertical, "Flip");
        w->bulb_field = new wxTextCtrl(p, Main_Id::Field_Bulb);
        w->display_performance_field = new wxTextCtrl(p, wxID_ANY, "");
        w->display_performance_slider =
            new yqSlider(p, Main_Id::Slider_Display_Performance, 3, 0, 3, true);
    }
};

// Everything the start state decides, as one comparable text.
std::string Snapshot(Test_Window* w) {
    // Plain text instead of a structure: one comparison covers everything, and a failure shows the
    // differing lines. A control added to the start state has to be written here to be covered by
    // the reset test.
    std::ostringstream out;
    for (wxChoice* c :
         {w->brightness_16_choice, w->frame_integration_choice, w->preview_transform_choice,
          w->shutter_mode_choice, w->temperature_sensor_choice, w->bayer_pattern_choice,
          w->debayer_algorithm_choice, w->display_scale_choice, w->exposure_mode_choice,
          w->debayer_mode_choice, w->cooler_update_choice, w->exposure_delay_choice,
          w->bit_mapping_choice, w->dslr_processing_choice, w->profile_choice,
          w->pixel_format_choice, w->resolution_choice, w->binning_choice}) {
        out << c->GetId() << ":";
        // The entries are written in order along with the selection, so an entry left over or
        // added twice shows up even when the right one is selected.
        for (unsigned i = 0; i < c->GetCount(); ++i) out << c->GetString(i) << ",";
        out << " sel " << c->GetSelection() << (c->IsEnabled() ? " on" : " off") << "\n";
    }
    out << "zoom " << w->zoom_slider->GetValue() << " " << w->zoom_field->GetValue() << "\n";
    for (wxWindow* b : {static_cast<wxWindow*>(w->expose_now_button),
                        static_cast<wxWindow*>(w->capture_button),
                        static_cast<wxWindow*>(w->software_save_check),
                        static_cast<wxWindow*>(w->auto_wb_button)})
        out << b->GetId() << (b->IsEnabled() ? " on" : " off") << "\n";
    for (wxCheckBox* c : {w->greyscale_check, w->auto_bayer_check, w->flip_horizontal_check,
                          w->flip_vertical_check})
        out << c->GetId() << (c->GetValue() ? " ticked" : " clear") << "\n";
    out << "performance " << w->bulb_field->GetValue() << " "
        << w->display_performance_slider->GetValue() << " "
        << w->display_performance_field->GetValue() << "\n";
    // Covers the label, tick and enabled state of the items, not just those that Disturb()
    // changes.
    for (const Menu_Row& r : Menu_Rows(w->GetMenuBar())) out << r << "\n";
    for (int i = 0; i < 6; ++i) out << w->GetStatusBar()->GetStatusText(i) << "|";
    // Of each colour one component is enough here: the first for saturation and the second for the
    // reticle. The buffer and frame numbers are in the text so that a reset which fell back to
    // built-in values would be noticed.
    out << "\nreticle " << w->capture_state.reticle_type.load() << " colours "
        << w->capture_state.saturation_colour[0].load() << w->capture_state.reticle_colour[1].load()
        << " buffers " << w->capture_state.transfer_buffers.load() << " frames "
        << w->capture_state.error_after_frames.load() << "\n";
    return out.str();
}

// Moves the window away from its start state in many places, so that a reset which left something
// out cannot pass because nothing had changed.
void Disturb(Test_Window* w) {
    for (wxChoice* c : {w->exposure_delay_choice, w->exposure_mode_choice, w->dslr_processing_choice,
                        w->display_scale_choice, w->cooler_update_choice}) {
        // An extra entry, selected on the next line, tells replacing from adding: if a reset only
        // appended its entries, "stale" would still be in the list.
        c->Append("stale");
        c->SetSelection(static_cast<int>(c->GetCount()) - 1);
    }
    // Goes against the start state, in which the display scale is locked and frame integration is
    // not.
    w->display_scale_choice->Enable();
    w->frame_integration_choice->Disable();
    w->zoom_slider->SetValue(250);
    w->zoom_field->SetValue("250 %");
    w->greyscale_check->SetValue(true);
    w->flip_horizontal_check->SetValue(true);
    w->auto_wb_button->Disable();
    w->Menu_Check(Main_Id::Menu_Show_Reticle, true);
    w->Menu_Check(Main_Id::Menu_Reticle_Thirds, true);
    w->Menu_Enable(Main_Id::Menu_Disconnect_Camera, true);
    w->Menu_Enable(Main_Id::Menu_Capture_Flats, true);
    // The value that belongs to the "Thirds" item ticked above, so the menu and the capture state
    // are disturbed alike and both have to come back.
    w->capture_state.reticle_type.exchange(2);
    w->SetStatusText("FPS: 30", 2);
}

// Takes a snapshot after start-up, checks its main values by hand, then disturbs and resets the
// window twice and expects the same text each time.
TEST_F(Main_Window_Test, StartStateComesBackWithEveryMasterReset) {
    // The 5 and the 12 are looked for in the capture state further down. Both are also in the
    // snapshot, so a reset must bring back the stored values.
    Write_Settings("", "[Connection_Monitor]\ntimeout_frame_count=5\n"
                       "[v4l2_buffers]\nbuffer_count=12\nbuffer_save=true\n");
    Test_Window* window = Open();
    Section_Controls controls(window);
    window->Populate_Choices();
    // Has to come before the snapshot: the master reset writes the status texts too, and the start
    // text must hold the same ones to be equal.
    window->Reset_Status_Bar();
    const std::string start = Snapshot(window);

    // What the start state is.
    EXPECT_EQ(window->exposure_delay_choice->GetCount(), 9u);
    EXPECT_EQ(window->exposure_delay_choice->GetSelection(), 0);
    EXPECT_EQ(window->exposure_mode_choice->GetStringSelection(), "Video Mode");
    EXPECT_EQ(window->dslr_processing_choice->GetStringSelection(), "Active");
    EXPECT_EQ(window->debayer_mode_choice->GetStringSelection(), "Colour Display / RAW Out");
    EXPECT_EQ(window->display_scale_choice->GetStringSelection(), "FIT");
    EXPECT_FALSE(window->display_scale_choice->IsEnabled());
    EXPECT_EQ(window->bit_mapping_choice->GetStringSelection(), "Map to Upper");
    EXPECT_EQ(window->cooler_update_choice->GetStringSelection(), "10 seconds");
    EXPECT_EQ(window->zoom_field->GetValue(), "100 %");
    EXPECT_EQ(window->zoom_slider->GetValue(), 100);
    EXPECT_EQ(window->profile_choice->GetStringSelection(), "No Profiles Defined");
    EXPECT_EQ(window->capture_state.error_after_frames.load(), 5);
    EXPECT_EQ(window->capture_state.transfer_buffers.load(), 12);
    EXPECT_FALSE(window->capture_button->IsEnabled());

    // Two rounds, because a reset that adds to what it finds can look right once and differ only
    // the second time.
    for (int reset = 0; reset < 2; ++reset) {
        Disturb(window);
        window->Master_Reset();
        EXPECT_EQ(Snapshot(window), start) << "after reset " << reset;
    }
    // The reset's own status texts.
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(5), "STATUS: Not Streaming");
    // Worked out at run time, since the number depends on the machine.
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(1),
              wxString::Format("CORES: %u", std::thread::hardware_concurrency()));
}

TEST_F(Main_Window_Test, StartStateChecksFollowTheStoredChoices) {
    struct Case {
        const char* name;
        std::string lines;
        std::vector<int> checked;
        std::vector<int> unchecked;
        // The expected type in the capture state, or -1 when the stored one is not accepted. The
        // value 5 stands in the cases that store no type.
        int reticle_type;
    };
    // Type 7 belongs to no menu item, so none is ticked. Saturation 255, 0, 1 is one step away
    // from red, and none of the presets is ticked either: a colour has to match exactly. Reticle
    // 0, 0, 255 does match, and "Blue" is ticked.
    const std::vector<Case> cases = {
        {"ReticleSeven", "[Reticle]\ntype=7\n", {}, {10040, 10041, 10043, 10044, 10045, 10046}, -1},
        {"ReticleThirds", "[Reticle]\ntype=2\n", {10046}, {10040, 10041, 10043, 10044, 10045}, 2},
        {"SaturationAlmostRed",
         "[Saturation_Markers]\ncolour_red=255\ncolour_green=0\ncolour_blue=1\n",
         {},
         {10031, 10032, 10033},
         5},
        {"ReticleBlue", "[Reticle]\ncolour_red=0\ncolour_green=0\ncolour_blue=255\n",
         {10038},
         {10036, 10037},
         5},
        {"Percentages", "", {10018}, {10017}, 5},
    };
    for (const Case& c : cases) {
        // An empty text also serves as the mark of the percentage case: it alone gets
        // display_units=true in the main settings, while the others leave those empty.
        Write_Settings(c.lines.empty() ? "display_units=true" : "", c.lines);
        Start_Log();
        Test_Window* window = Open();
        const std::string log = Stop_Log();
        for (int id : c.checked) EXPECT_TRUE(window->Menu_Is_Checked(id)) << c.name << " " << id;
        for (int id : c.unchecked) EXPECT_FALSE(window->Menu_Is_Checked(id)) << c.name << " " << id;
        // -1: the type the capture state starts with is left as it is.
        Capture_State fresh;
        // A second capture state, reset in the same way, supplies the starting type, so the test
        // need not repeat that number.
        fresh.Reset();
        const int expected = c.reticle_type >= 0 ? c.reticle_type : fresh.reticle_type.load();
        EXPECT_EQ(window->capture_state.reticle_type.load(), expected) << c.name;
        if (std::string(c.name) == "Percentages") {
            EXPECT_TRUE(Contains(log, "[MAIN] Units are in percentages\n")) << log;
        }
        Close_All();
    }
}

TEST_F(Main_Window_Test, MissingSaveFolderIsMadeOwnerOnly) {
    // None of the three levels exists yet, so the start has to create the parents as well and not
    // just the last folder.
    Write_Settings("", "", home_ + "/deep/down/data");
    Start_Log();
    Test_Window* window = Open();
    const std::string log = Stop_Log();
    EXPECT_EQ(window->capture_settings.path, home_ + "/deep/down/data");
    // Octal 0700: read, write and enter for the owner, nothing for the group or others. The check
    // is made on the innermost folder.
    EXPECT_EQ(Mode_Of(home_ + "/deep/down/data"), 0700u);
    EXPECT_TRUE(Contains(log, "[MAIN]: Created the top level directory: " + home_ +
                                  "/deep/down/data\n"))
        << log;
}

// ---- Enabling, locking and tooltips.

TEST_F(Main_Window_Test, LocksForTheCaptureDialogAndIntegration) {
    Write_Settings("");
    Test_Window* window = Open();
    Section_Controls controls(window);
    // Fills the lists, which the second case depends on: selecting entry 2 of the integration
    // choice needs at least three entries.
    window->Populate_Choices();
    // Loads the stored tooltip texts, which the function under test puts back when a control
    // becomes free.
    window->Set_Tooltips();
    struct Case {
        const char* name;
        bool dialog_open;
        // Set apart from the flag below because the choice shown in the window and the state of
        // the capture are two separate things, and a case sets both.
        int integration_selection;
        bool integrating;
        // 12052, 12047, 12045, 12044, 14000, 12046
        std::array<bool, 6> enabled;
        // An empty string means that no tooltip is expected, which differs from nullptr, where the
        // control's stored text has to be back.
        std::array<const char*, 6> tips;  // nullptr: the stored tooltip
    };
    const char* dialog = "This control is locked because the capture dialog box is open";
    const char* integration = "This control is locked until integration is disabled";
    // The cases run on one window in this order. "Free" comes last, so it also shows that the
    // locks and texts of the two before it are taken off again.
    const std::vector<Case> cases = {
        {"DialogOpen", true, 0, false, {false, false, false, false, false, false},
         {dialog, dialog, dialog, dialog, dialog, dialog}},
        {"Integrating", false, 2, true, {true, false, false, false, false, true},
         {"", integration, integration, integration, integration, nullptr}},
        {"Free", false, 0, false, {true, true, true, true, true, true},
         {nullptr, "", nullptr, nullptr, "", nullptr}},
    };
    // The order has to be that of the ids noted at the case's enabled array, since controls, flags
    // and tooltips are matched by index alone.
    wxWindow* controls_in_order[6] = {window->bit_mapping_choice,  window->binning_choice,
                                      window->pixel_format_choice, window->resolution_choice,
                                      window->greyscale_check,     window->frame_integration_choice};
    // The empty entries belong to binning and greyscale, for which the "Free" case names the empty
    // text itself.
    const wxString stored[6] = {window->tooltip_text[Tip_Bit_Mapping], "",
                                window->tooltip_text[Tip_Pixel_Format],
                                window->tooltip_text[Tip_Resolution], "",
                                window->tooltip_text[Tip_Frame_Integration]};
    for (const Case& c : cases) {
        window->capture_dialog_open = c.dialog_open;
        window->frame_integration_choice->SetSelection(c.integration_selection);
        window->capture_state.integration.exchange(c.integrating);
        // Clears what the case before left behind. While integrating, the empty text expected for
        // the bit mapping then means that the call gave it none; otherwise the dialog's text from
        // the first case would still be there.
        window->bit_mapping_choice->SetToolTip("");
        // Enabled afresh so that a locked debayer mode after the call is this call's doing and not
        // left over from the case before.
        window->debayer_mode_choice->Enable();
        window->Lock_Controls_For_Capture();
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(controls_in_order[i]->IsEnabled(), c.enabled[i]) << c.name << " " << i;
            EXPECT_EQ(controls_in_order[i]->GetToolTipText(),
                      c.tips[i] == nullptr ? stored[i] : wxString(c.tips[i]))
                << c.name << " " << i;
        }
        // While integrating the debayer mode is locked, whatever the case.
        EXPECT_EQ(window->debayer_mode_choice->IsEnabled(), !c.integrating) << c.name;
    }
    // Put back before the fixture closes the window, which would otherwise still count a capture
    // dialog as open.
    window->capture_dialog_open = false;
}

TEST_F(Main_Window_Test, ExposingLockKeepsFormatLockedWhileTheDialogIsOpen) {
    Write_Settings("");
    Test_Window* window = Open();
    Section_Controls controls(window);
    window->Set_Tooltips();
    window->capture_dialog_open = true;
    // The argument says whether the controls may be used: true is the state without an exposure,
    // and false locks them. Here it frees the capture button while the open dialog keeps the
    // format and resolution locked.
    window->Lock_Controls_While_Exposing(true);
    EXPECT_FALSE(window->pixel_format_choice->IsEnabled());
    EXPECT_FALSE(window->resolution_choice->IsEnabled());
    EXPECT_TRUE(window->capture_button->IsEnabled());
    window->capture_dialog_open = false;
    // The dialog is no longer open, so what is locked from here on is locked by the exposure
    // alone, and the tooltip names that reason.
    window->Lock_Controls_While_Exposing(false);
    EXPECT_FALSE(window->capture_button->IsEnabled());
    EXPECT_EQ(window->pixel_format_choice->GetToolTipText(),
              "This control is locked because the camera is exposing");
    // The processing choice keeps its own tooltip during an exposure, as it is not among the
    // controls labelled as locked.
    EXPECT_EQ(window->dslr_processing_choice->GetToolTipText(),
              window->tooltip_text[Tip_Dslr_Processing]);
    // With neither an exposure nor a dialog, the format choice is free and its stored tooltip
    // returns in place of the reason for the lock.
    window->Lock_Controls_While_Exposing(true);
    EXPECT_TRUE(window->pixel_format_choice->IsEnabled());
    EXPECT_EQ(window->pixel_format_choice->GetToolTipText(),
              window->tooltip_text[Tip_Pixel_Format]);
}

TEST_F(Main_Window_Test, FrameLagControlOnlyForVideoCameras) {
    Write_Settings("");
    Test_Window* window = Open();
    // Only mode 0 switches the frame lag item on. The filter wheel item is on for all four modes,
    // which shows that the call took effect even where frame lag stays off.
    for (int mode : {0, 1, 4, 12}) {
        window->Set_Controls_Enabled(true, mode);
        EXPECT_EQ(window->GetMenuBar()->IsEnabled(Main_Id::Menu_Frame_Lag), mode == 0) << mode;
        EXPECT_TRUE(window->GetMenuBar()->IsEnabled(Main_Id::Menu_Wheel_Connect));
    }
    // Mode 0 would allow frame lag, so this shows that a false first argument wins over the mode.
    window->Set_Controls_Enabled(false, 0);
    EXPECT_FALSE(window->GetMenuBar()->IsEnabled(Main_Id::Menu_Frame_Lag));
    EXPECT_FALSE(window->GetMenuBar()->IsEnabled(Main_Id::Menu_Wheel_Connect));
}

TEST_F(Main_Window_Test, HidingEmptySectionsTwiceLeavesThemHidden) {
    Write_Settings("");
    Test_Window* window = Open();
    // Builds small sections by hand, each with one row of content and one end row. The camera
    // section is built like the others but is left out of the check for hidden ones, to show that
    // hiding does not reach it.
    for (int index : {Section_Index_Exposure, Section_Index_Intensity, Section_Index_Colour,
                      Section_Index_Thermal, Section_Index_Camera}) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(window->control_column, wxID_ANY, "row"));
        auto* end = new wxBoxSizer(wxVERTICAL);
        end->Add(new wxStaticText(window->control_column, wxID_ANY, "end"));
        // From here the control sizer owns both sizers; the two arrays only point at them.
        window->control_sizer->Add(sizer);
        window->control_sizer->Add(end);
        window->section_content[index] = sizer;
        window->section_end[index] = end;
    }
    // The second run finds the sections hidden already. If the call toggled them instead of hiding
    // them, they would come back here.
    for (int run = 0; run < 2; ++run) {
        window->Hide_Section_Sizers();
        for (int index : {Section_Index_Exposure, Section_Index_Intensity, Section_Index_Colour,
                          Section_Index_Thermal}) {
            // The cast is needed: a bare 0 could also be a null window or sizer pointer, and the
            // call would be ambiguous between the overloads of GetItem.
            EXPECT_FALSE(window->section_content[index]->GetItem(size_t(0))->IsShown());
            EXPECT_FALSE(window->section_end[index]->GetItem(size_t(0))->IsShown());
            // The flag has to agree with what is seen, since a section marked open while its rows
            // are hidden would contradict itself.
            EXPECT_TRUE(window->section_minimised[index]);
        }
        EXPECT_TRUE(window->section_content[Section_Index_Camera]->GetItem(size_t(0))->IsShown());
        EXPECT_FALSE(window->section_minimised[Section_Index_Camera]);
    }
}

}  // namespace
}  // namespace kvx_test
