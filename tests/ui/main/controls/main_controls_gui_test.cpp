// What the main window learns of a camera when its controls are populated:
// the stand-in libraries' ZWO, SVBONY and QHY models through the whole
// connection, and a
// scripted camera whose ranges, modes and lists the test chooses, populated
// directly. The defaults sent at the first frame are checked on the same
// scripted camera.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ASICamera2.h"
#include "kvx_sim_control.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/stream_test_support.h"
#include "ui/main/streaming_engine.h"

namespace kvx_test {
namespace {

// A camera whose controls the test scripts. Generic control numbers are its
// own control ids (the fake maps them one to one).
class Control_Camera : public Watched_Processor {
public:
    // The fixture passes the address of its own destroyed_ member here, so the flag outlives a
    // camera that is deleted in the middle of a test.
    explicit Control_Camera(std::atomic<bool>* destroyed) : Watched_Processor(destroyed) {}

    // The order is default, minimum, maximum, so a test that writes {100, 0, 400} means a default
    // of 100 within 0 to 400. Swapping the first two fields would still compile and would silently
    // change the ranges in the tests below.
    struct Range {
        int default_value;
        int minimum;
        int maximum;
    };
    // A control without an entry here makes Get_Control_Range return false, which is how a test
    // scripts a control the camera accepts but has no range for.
    std::map<int, Range> ranges;
    // Lists exceptions: an id that is not in the set counts as available, so a test names just the
    // controls its camera lacks.
    std::set<int> unavailable;
    std::set<int> auto_modes;
    // Checked before ranges, so an id that is in both throws instead of answering.
    std::set<int> range_throws;
    std::map<int, int> reads;
    std::set<int> read_throws;
    // The tests use -9999 as the value for "no reading yet"; other values, such as -10.5, are
    // shown as degrees.
    double temperature = 20.0;
    bool has_exposure_range = true;
    int roi_answer = 1;
    bool roi_throws = false;
    // Copied into max_binning_ when Update_Max_Binning runs, so a change made by a test takes
    // effect at the next population and not at once.
    int binning_levels = 1;
    // Keyed by the kind number the window asks for. 11500 holds the shutter speeds and 11502 the
    // ISO values; dslr_current gives the selected index for the same key.
    std::map<int, std::vector<std::string>> dslr_lists;
    std::map<int, int> dslr_current;
    std::set<int> dslr_failing;

    bool Is_Control_Available(int id) override { return unavailable.count(id) == 0; }
    // When it throws or returns false the output arguments are left untouched, and the last one is
    // not written even on success. A caller must therefore look at the return value before it uses
    // the numbers.
    bool Get_Control_Range(int id, int& default_value, int& minimum, int& maximum,
                           int&) override {
        if (range_throws.count(id)) throw std::runtime_error("range of " + std::to_string(id));
        auto it = ranges.find(id);
        if (it == ranges.end()) return false;
        default_value = it->second.default_value;
        minimum = it->second.minimum;
        maximum = it->second.maximum;
        return true;
    }
    // Fills in the range even when has_exposure_range is false, so the return value alone tells
    // the caller whether there is a range. A caller that ignored it would get 32 to 60000000 with
    // a default of 10000 from a camera scripted to have none.
    bool Discover_Exposure_Range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                                 int& extra) override {
        default_value = 10000;
        minimum = 32;
        maximum = 60000000;
        extra = 1;
        return has_exposure_range;
    }
    bool Has_Auto_Mode(int id) override { return auto_modes.count(id) != 0; }
    // An id with no scripted value reads as 0, so a poll of controls the test did not mention sees
    // zeros. A throw takes precedence over a scripted value, which lets a test make a control fail
    // later without erasing what it read before.
    int Read_Control(int id) override {
        if (read_throws.count(id)) throw std::runtime_error("read of " + std::to_string(id));
        auto it = reads.find(id);
        return it == reads.end() ? 0 : it->second;
    }
    // The region is reported at 0, 0 whatever the frame size. The centred positions the region
    // test expects must therefore be worked out by the window and cannot have been copied from the
    // camera.
    int Get_Roi_Start(int& x, int& y) override {
        if (roi_throws) throw std::runtime_error("the camera lost its region");
        x = y = 0;
        return roi_answer;
    }
    double Get_Sensor_Temperature() override { return temperature; }
    void Update_Max_Binning() override { max_binning_ = binning_levels; }
    // Throws for the kinds a test marks as failing and otherwise does nothing, because the lists
    // are already in place. The window then asks for the count and for each text.
    void Discover_Dslr_Parameters(int kind) override {
        if (dslr_failing.count(kind)) throw std::runtime_error("no such list");
    }
    // Indexing the maps creates missing entries, so a kind the test never scripted answers with a
    // count of 0 and a current index of 0 instead of failing. An unscripted list therefore behaves
    // as an empty one.
    int Get_Dslr_Choice_Count(int kind, int& current) override {
        current = dslr_current[kind];
        return static_cast<int>(dslr_lists[kind].size());
    }
    // The at() call throws for an index beyond the list, and a negative index turns into a huge
    // unsigned number and throws as well. A caller that asks for more texts than it was told exist
    // is noticed at once.
    std::string Get_Dslr_Choice_Text(int kind, int index) override {
        return dslr_lists[kind].at(static_cast<size_t>(index));
    }
    void Set_Adc(int bits) { adc_bits_ = bits; }

    // The values sent for one control id, in order.
    std::vector<int> Sent(int id) const {
        std::vector<int> values;
        // Each record holds the control id first and the value second. An empty result means that
        // nothing was recorded for the id, and the tests below use that to prove a control was
        // skipped.
        for (const auto& call : controls_set)
            if (std::get<0>(call) == id) values.push_back(std::get<1>(call));
        return values;
    }
};

// Tests reach the window in two ways. Those that set the dialog hook and call Connect go through
// the whole connection and the capture engine, while those that call Attach place a Control_Camera
// straight into the window and call Populate_Controls themselves.
class Main_Controls_Test : public Main_Stream_Test {
protected:
    void TearDown() override {
        Main_Stream_Test::TearDown();
        kvx_sim::Reset();
    }

    // A window with the scripted camera connected but no engine: the
    // population runs on its own.
    Control_Camera* Attach(int mode = Korvinex::Camera_Mode_Zwo, bool percent = false) {
        // The window is opened once and reused, so a test can call Attach again after Detach and
        // work with a second camera in the same window.
        if (window_ == nullptr) Open_Stream();
        // Set on every call, so percent units chosen for one camera do not carry over to the next
        // one.
        window_->capture_settings.display_units = percent;
        auto camera = std::make_unique<Control_Camera>(&destroyed_);
        // The mode is given to the camera here and to the window a few lines down. The two must
        // agree, because the rules for each camera family are chosen by it.
        camera->Set_Camera_Mode(static_cast<uint16_t>(mode));
        camera->Set_Capture_State(&window_->capture_state);
        Control_Camera* raw = camera.get();
        // Ownership passes to the window's plain pointer, and nothing is deleted by this
        // assignment. A camera that is already there must be removed with Detach first or it
        // leaks. The raw pointer returned to the test is for scripting and must not be deleted.
        window_->Camera_Processor = camera.release();
        window_->camera_mode = static_cast<int16_t>(mode);
        window_->camera_connected.exchange(true);
        return raw;
    }

    // The scripted camera goes, and the window starts again as after a
    // disconnection.
    void Detach() {
        // The camera is deleted and the pointer cleared before Master_Reset runs, so the reset
        // cannot touch a dead object. Pointers a test got from Attach are invalid from here on.
        delete window_->Camera_Processor;
        window_->Camera_Processor = nullptr;
        window_->Master_Reset();
    }

    // Sends the event straight to the control's own handlers and returns after they have run, so a
    // test can check the slider on the next line without pumping the event loop.
    static void Right_Click(wxWindow* control) {
        wxMouseEvent click(wxEVT_RIGHT_DOWN);
        click.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(click);
    }
    static std::vector<std::string> Entries(wxChoice* choice) {
        std::vector<std::string> entries;
        for (unsigned i = 0; i < choice->GetCount(); ++i)
            entries.push_back(choice->GetString(i).ToStdString());
        return entries;
    }

    // Lives in the fixture and not in a test body because the cameras keep its address and may be
    // destroyed as late as teardown.
    std::atomic<bool> destroyed_{false};
};

// ---------------------------------------------------------------------------
// The stand-in ZWO models, connected and streaming.

struct Zwo_Profile {
    const char* name;
    int model;  // index in the stand-in's catalogue
    bool colour;
    bool cooled;
    // Expected in feature_flags[44], which the population sets when the region can be placed.
    bool movable_region;
    bool high_speed;
    std::vector<std::string> binning;
};

// Each parameter runs as a separate test with its own window and its own camera list, so the
// models cannot influence one another.
class Zwo_Profiles : public Main_Controls_Test,
                     public ::testing::WithParamInterface<Zwo_Profile> {};

TEST_P(Zwo_Profiles, ControlsFollowTheModel) {
    const Zwo_Profile& p = GetParam();
    const auto models = kvx_sim::Catalogue(kvx_sim::Maker::Zwo_Asi);
    // Stops the test before the index below is used, should the catalogue be shorter than the
    // table expects.
    ASSERT_GT(models.size(), size_t(p.model));
    // Only the chosen model is plugged in, so it is camera 0 for Open_Zwo whatever its place in
    // the catalogue.
    kvx_sim::Set_Cameras(kvx_sim::Maker::Zwo_Asi, {models[size_t(p.model)]});

    Stream_Window* w = Open_Stream();
    w->dialog = [](auto* slot) { return Open_Zwo(slot, 0); };
    // Logging has to start before Connect, since the controls are looked up while the camera
    // connects.
    Start_Log();
    Connect();
    // The controls a model lacks are not failures.
    const std::string log = Stop_Log();
    EXPECT_FALSE(Contains(log, "Unable to get exposure")) << log;
    // An assertion and not an expectation: if the population did not finish, all the flags and
    // sliders checked below would be meaningless.
    ASSERT_TRUE(w->capture_state.controls_populated.load());
    const auto& f = w->feature_flags;
    EXPECT_EQ(f[4], 1);  // gain
    EXPECT_EQ(f[6], 1);   // the offset is its brightness
    EXPECT_EQ(f[15], 0);  // no black level of its own
    EXPECT_EQ(f[8], 0);   // nor sharpness
    EXPECT_EQ(f[11], p.colour ? 1 : 0);
    EXPECT_EQ(f[43], p.colour ? 1 : 0);
    EXPECT_EQ(f[47], p.colour ? 1 : 0);
    EXPECT_EQ(f[1], 1);
    EXPECT_EQ(f[2], p.high_speed ? 1 : 0);
    // All five thermal controls follow the one cooled property of the profile. The number is
    // printed on failure because the loop would otherwise not tell which one differed.
    for (int n : {24, 25, 26, 32, 33}) EXPECT_EQ(f[size_t(n)], p.cooled ? 1 : 0) << n;
    // Every model reads its sensor temperature, so every one is polled.
    EXPECT_EQ(f[29], 1);
    EXPECT_EQ(f[31], 1);
    ASSERT_NE(w->cooler_timer, nullptr);
    EXPECT_TRUE(w->cooler_timer->Is_Running());
    EXPECT_EQ(Entries(w->temperature_sensor_choice), std::vector<std::string>{"0"});
    if (p.cooled) {
        EXPECT_EQ(Entries(w->cooler_state_choice), (std::vector<std::string>{"Off", "Active"}));
        EXPECT_EQ(Entries(w->cooling_fan_choice), (std::vector<std::string>{"Off", "1"}));
    }
    EXPECT_EQ(f[44], p.movable_region ? 1 : 0);
    EXPECT_EQ(f[42], 1);
    EXPECT_EQ(Entries(w->binning_choice), p.binning);

    // The camera's own gain default is on the slider and in the record.
    const int gain = w->capture_state.control_values.gain.load();
    // The gain is compared with what the camera reported instead of a fixed number, so the test
    // holds for every model. The same value must appear on the slider, in the text field and in
    // the recorded default.
    EXPECT_EQ(w->gain_slider->GetValue(), gain);
    EXPECT_EQ(w->gain_field->GetValue(), wxString::Format("%d", gain));
    // The table is flat with three numbers for each control: minimum, maximum, default. For
    // control 4 they are at 12, 13 and 14, so this reads the default and the next line compares
    // the two ends of the range.
    EXPECT_EQ(w->control_ranges[4 * 3 + 2], gain);
    EXPECT_LT(w->control_ranges[4 * 3], w->control_ranges[4 * 3 + 1]);

    // The first frame sends the stored values back.
    kvx_sim::Reset_Call_Counts();
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
    // The count was cleared just before the wait, so calls made during the connection do not help
    // to pass. More than three means that at least four values were sent.
    EXPECT_TRUE(w->capture_state.defaults_set.load());
    EXPECT_GT(kvx_sim::Call_Count(kvx_sim::Maker::Zwo_Asi, "ASISetControlValue"), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Models, Zwo_Profiles,
    ::testing::Values(
        Zwo_Profile{"ColourUsb3", 0, true, false, true, true, {"1x1", "2x2", "3x3"}},
        Zwo_Profile{"CooledColour", 1, true, true, true, true, {"1x1", "2x2", "3x3", "4x4"}},
        Zwo_Profile{"MonoUsb2FixedStart", 2, false, false, false, false, {"1x1", "2x2"}}),
    [](const ::testing::TestParamInfo<Zwo_Profile>& info) { return info.param.name; });

// A new pixel format restarts the camera loop: the values sent to the
// camera again are those the user set and those the camera reported, never
// what a slider happens to show (the white balance rows show the bottom of
// their range while the camera's automatic white balance runs).
TEST_F(Main_Controls_Test, FormatChangeSendsTheKeptValuesBack) {
    const auto models = kvx_sim::Catalogue(kvx_sim::Maker::Zwo_Asi);
    kvx_sim::Set_Cameras(kvx_sim::Maker::Zwo_Asi, {models[0]});
    Stream_Window* w = Open_Stream();
    w->dialog = [](auto* slot) { return Open_Zwo(slot, 0); };
    Connect();
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
    // Asks the library itself and not the window, so it tells what really reached the camera. The
    // value starts at -1, which cannot be mistaken for one of the values expected here if the read
    // fails.
    const auto camera_value = [](int control) {
        long value = -1;
        bool automatic = false;
        EXPECT_EQ(ASIGetControlValue(0, control, &value, &automatic), ASI_SUCCESS);
        return value;
    };
    // The two white balance values are read before the format changes and compared again
    // afterwards. Fixing them at 52 and 95 makes sure that the later comparison is not between two
    // meaningless numbers.
    const long red = camera_value(ASI_WB_R);
    const long blue = camera_value(ASI_WB_B);
    EXPECT_EQ(red, 52);
    EXPECT_EQ(blue, 95);
    // The user sets the gain.
    w->capture_state.Post_Control_Change(Pending_Change::Gain, 321);
    // The posted gain is applied some time later, so the test waits until the camera itself
    // reports 321. Changing the format earlier could overtake the pending change and the test
    // would no longer show that an applied value survives.
    ASSERT_TRUE(Pump_Until([&] { return camera_value(ASI_GAIN) == 321; }));

    // Still true from the first frame of the connection. Without clearing it, the wait below could
    // be satisfied before the restarted loop had sent anything.
    w->capture_state.defaults_set.exchange(false);
    w->pixel_format_choice->SetSelection(2);  // RGB24
    wxCommandEvent choice(wxEVT_CHOICE, Main_Id::Choice_Pixel_Format);
    // Selecting an entry in the program raises no choice event, so the handler is called directly
    // with an event made by hand.
    w->On_Pixel_Format_Choice(choice);
    ASSERT_TRUE(Pump_Until([&] {
        return w->camera_streaming.load() && w->capture_state.defaults_set.load();
    }));
    // The first three checks read the camera and the next three the window's record. Both must
    // hold the old values, because a correct record with a wrong camera, or the reverse, would
    // break at the following restart.
    EXPECT_EQ(camera_value(ASI_WB_R), red);
    EXPECT_EQ(camera_value(ASI_WB_B), blue);
    EXPECT_EQ(camera_value(ASI_GAIN), 321);
    EXPECT_EQ(w->capture_state.control_values.wb_red.load(), red);
    EXPECT_EQ(w->capture_state.control_values.wb_blue.load(), blue);
    EXPECT_EQ(w->capture_state.control_values.gain.load(), 321);
}

// ---------------------------------------------------------------------------
// The stand-in SVBONY and QHY cooled models: what the control column offers,
// and a gain and a cooler target set from it that reach the camera.

struct Family_Profile {
    const char* name;
    kvx_sim::Maker maker;
    int library;            // row in the camera library table
    int model;              // index in the stand-in's catalogue
    // Numbers of feature_flags entries that must be 1 after the connection. The missing list below
    // names those that must be 0, and entries in neither list are not checked.
    std::vector<int> offered;
    std::vector<int> missing;
};

class Family_Profiles : public Main_Controls_Test,
                        public ::testing::WithParamInterface<Family_Profile> {};

TEST_P(Family_Profiles, ControlsFollowTheCameraAndReachIt) {
    const Family_Profile& p = GetParam();
    const auto models = kvx_sim::Catalogue(p.maker);
    ASSERT_GT(models.size(), size_t(p.model));
    kvx_sim::Set_Cameras(p.maker, {models[size_t(p.model)]});

    Stream_Window* w = Open_Stream();
    // The lambda copies just this number, so it does not depend on the profile reference when the
    // window calls it.
    const int library = p.library;
    w->dialog = [library](auto* slot) { return Open_Library_Camera(slot, library, 0); };
    Connect();
    ASSERT_TRUE(w->capture_state.controls_populated.load());
    for (int n : p.offered) EXPECT_EQ(w->feature_flags[size_t(n)], 1) << n;
    for (int n : p.missing) EXPECT_EQ(w->feature_flags[size_t(n)], 0) << n;
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
    ASSERT_TRUE(w->capture_state.defaults_set.load());

    Korvinex::Cam_Processor& camera = *w->Camera_Processor;
    // Seven above the minimum the camera reported, read from entry 12 of the range table. This
    // gives a value that suits either maker without writing a number for each.
    const int gain = w->control_ranges[4 * 3] + 7;
    w->gain_slider->SetValue(gain);
    // A thumb release is sent by hand, as at the end of a drag. The slider was moved first, so the
    // position in the event and the one the slider shows agree whichever of them the handler
    // reads.
    wxScrollEvent release(wxEVT_SCROLL_THUMBRELEASE, Main_Id::Slider_Gain, gain, wxHORIZONTAL);
    release.SetEventObject(w->gain_slider);
    w->ProcessWindowEvent(release);
    // Control 4 is the window's number for the gain, and Map_Control_Id turns it into the camera's
    // own id before the read. The wait is needed because the value is applied on another thread.
    EXPECT_TRUE(Pump_Until([&] { return camera.Read_Control(camera.Map_Control_Id(4)) == gain; }))
        << "the capture thread applies the gain";

    ASSERT_NE(w->cooler_target_slider, nullptr);
    w->cooler_target_slider->SetValue(-12);
    wxScrollEvent target(wxEVT_SCROLL_THUMBRELEASE, Main_Id::Slider_Cooler_Target, -12, wxHORIZONTAL);
    target.SetEventObject(w->cooler_target_slider);
    w->ProcessWindowEvent(target);
    // Unlike the gain, the cooler target is checked at once, without pumping. The handler must
    // therefore have sent it to the camera before it returns.
    EXPECT_EQ(camera.Read_Control(camera.Map_Control_Id(25)), -12);
    EXPECT_EQ(Count_Shown("Critical Error"), 0);
}

// The names returned by the last argument become part of the test names, so they have to be unique
// and made of letters and digits, without spaces.
INSTANTIATE_TEST_SUITE_P(
    Makers, Family_Profiles,
    ::testing::Values(
        // Black level of its own; white balance in three parts; no USB traffic.
        Family_Profile{"SvbonyCooled", kvx_sim::Maker::Svbony, 9, 1, {4, 11, 12, 13, 15, 24, 25}, {1, 6}},
        // The offset is its brightness; USB traffic and three white balance parts.
        Family_Profile{"QhyCooled", kvx_sim::Maker::Qhy, 5, 1, {1, 4, 6, 11, 12, 13, 24, 25}, {15, 8}}),
    [](const ::testing::TestParamInfo<Family_Profile>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Value rows

struct Row_Case {
    const char* name;
    bool percent;
    int control;
    int minimum;
    int maximum;
    int default_value;
    // The exact text expected in the field beside the slider, including the space before the
    // percent sign.
    std::string text;
};

class Value_Rows : public Main_Controls_Test, public ::testing::WithParamInterface<Row_Case> {};

TEST_P(Value_Rows, RowShowsTheCameraRangeAndDefault) {
    const Row_Case& c = GetParam();
    Control_Camera* camera = Attach(Korvinex::Camera_Mode_Zwo, c.percent);
    // The order changes here: a Row_Case lists minimum, maximum, default, whereas Range wants the
    // default first.
    camera->ranges[c.control] = {c.default_value, c.minimum, c.maximum};
    window_->Populate_Controls();

    // Links a control number to its widgets. White balance sits at index 3 for control 11 and 5
    // for control 13. A new Row_Case for another control needs a line here, because at() throws
    // for a number that is not in the table.
    const std::map<int, std::pair<yqSlider*, wxTextCtrl*>> rows = {
        {4, {window_->gain_slider, window_->gain_field}},
        {6, {window_->intensity_sliders[1], window_->intensity_fields[1]}},
        {11, {window_->colour_sliders[3], window_->colour_fields[3]}},
        {13, {window_->colour_sliders[5], window_->colour_fields[5]}},
        {15, {window_->black_level_slider, window_->black_level_field}},
    };
    yqSlider* slider = rows.at(c.control).first;
    wxTextCtrl* field = rows.at(c.control).second;
    EXPECT_EQ(window_->feature_flags[size_t(c.control)], 1);
    EXPECT_EQ(slider->GetMin(), c.minimum);
    EXPECT_EQ(slider->GetMax(), c.maximum);
    EXPECT_EQ(slider->GetValue(), c.default_value);
    EXPECT_EQ(field->GetValue().ToStdString(), c.text);
    EXPECT_EQ(window_->capture_state.Control_Field(c.control)->load(), c.default_value);
    const size_t base = size_t(c.control) * 3;
    EXPECT_EQ(window_->control_ranges[base], c.minimum);
    EXPECT_EQ(window_->control_ranges[base + 1], c.maximum);
    EXPECT_EQ(window_->control_ranges[base + 2], c.default_value);
    // A right click puts the slider back to the camera's default.
    slider->SetValue(c.minimum);
    // The slider was first moved to the minimum, which differs from the default in every case of
    // the table, so a click that did nothing would be noticed.
    Right_Click(slider);
    EXPECT_EQ(slider->GetValue(), c.default_value);
}

// The percentage is the position within the range and not the raw number. Gain 100 in 0 to 400
// gives 25. Brightness 0 in -50 to 50 is 50 steps of 100 and gives 50. Black level 30 of 240 is
// 12.5 and is shown as 12.
INSTANTIATE_TEST_SUITE_P(
    Units, Value_Rows,
    ::testing::Values(Row_Case{"GainPercent", true, 4, 0, 400, 100, "25 %"},
                      Row_Case{"GainNative", false, 4, 0, 400, 100, "100"},
                      Row_Case{"BrightnessPercent", true, 6, -50, 50, 0, "50 %"},
                      // White balance always shows the camera's number.
                      Row_Case{"WbRedPercentUnits", true, 11, 0, 200, 52, "52"},
                      Row_Case{"WbBluePercentUnits", true, 13, 1, 99, 95, "95"},
                      Row_Case{"BlackLevelPercent", true, 15, 0, 240, 30, "12 %"}),
    [](const ::testing::TestParamInfo<Row_Case>& info) { return info.param.name; });

TEST_F(Main_Controls_Test, MissingAndRefusedControlsAreRecordedAbsent) {
    Control_Camera* camera = Attach();
    camera->ranges[4] = {100, 0, 400};
    camera->ranges[5] = {50, 1, 100};
    // These controls have no id on the fake camera, which differs from having an id but no range.
    // Control 8 stands for the second case: it is not listed here and simply has no entry in
    // ranges.
    camera->missing_controls = {6, 45, 46, 47};
    camera->range_throws = {7};
    camera->has_exposure_range = false;
    // The starting flags are chosen to show a change. Entry 5 begins at 0 and must become 1, entry
    // 6 begins at 1 and must be cleared, and entry 7 begins at 1 to prove that a throwing lookup
    // leaves it alone.
    window_->feature_flags[5] = 0;
    window_->feature_flags[6] = 1;  // left over from an earlier camera
    window_->feature_flags[7] = 1;
    Start_Log();
    window_->Populate_Controls();
    const std::string log = Stop_Log();
    const auto& f = window_->feature_flags;
    EXPECT_EQ(f[4], 1);
    EXPECT_EQ(f[5], 1);
    EXPECT_EQ(f[6], 0);
    EXPECT_EQ(f[8], 0);  // no range
    EXPECT_EQ(f[3], 0);  // both tries failed
    // A throwing control is logged and the next one still looked up.
    EXPECT_TRUE(Contains(log, "[MAIN] Control lookup failed ( range of 7 ) for control number 7"));
    EXPECT_EQ(f[7], 1);  // a failed lookup changes nothing
    EXPECT_EQ(f[38], 1);
    // A control without a range has no default to take over, so its record keeps the marker for
    // "not set". Set_Default_Controls relies on that marker to skip such values.
    EXPECT_EQ(window_->capture_state.control_values.sharpness.load(), Control_Not_Set);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(Main_Controls_Test, RestartKeepsTheUserValues) {
    Control_Camera* camera = Attach();
    camera->ranges[1] = {60, 40, 100};
    camera->ranges[4] = {100, 0, 400};
    camera->ranges[6] = {10, 0, 50};
    camera->ranges[15] = {10, 0, 255};
    camera->ranges[25] = {0, -40, 30};
    window_->Populate_Controls();
    // The user moves gain, black level, the cooler target; bandwidth changes too.
    window_->gain_slider->SetValue(300);
    // The slider and the record are set together, since no scroll event is sent that would carry
    // the value from one to the other.
    window_->capture_state.control_values.gain.exchange(300);
    window_->black_level_slider->SetValue(200);
    window_->capture_state.control_values.black_level.exchange(200);
    window_->capture_state.control_values.bandwidth.exchange(80);
    window_->usb_bandwidth_slider->SetValue(80);
    window_->cooler_target_slider->SetValue(-15);

    // The camera answers other defaults after it was reopened, and a
    // narrower black level range.
    camera->ranges[1] = {50, 40, 100};
    camera->ranges[4] = {150, 0, 400};
    camera->ranges[15] = {10, 0, 120};
    // Entry 81 tells the population that the same camera has come back. With it set, the user's
    // values win over the new defaults; for a new camera it is 0.
    window_->feature_flags[81] = 1;
    window_->Populate_Controls();
    EXPECT_EQ(window_->gain_slider->GetValue(), 300);
    EXPECT_EQ(window_->capture_state.control_values.gain.load(), 300);
    EXPECT_EQ(window_->gain_field->GetValue(), "300");
    // The recorded default is kept from the first population as well. It stays 100 although the
    // reopened camera now answers 150, and likewise the bandwidth default stays 60 and not 50.
    EXPECT_EQ(window_->control_ranges[4 * 3 + 2], 100);
    // A control the user never set takes the camera's default.
    EXPECT_EQ(window_->intensity_sliders[1]->GetValue(), 10);
    EXPECT_EQ(window_->capture_state.control_values.bandwidth.load(), 80);
    EXPECT_EQ(window_->usb_bandwidth_slider->GetValue(), 80);
    EXPECT_EQ(window_->control_ranges[1 * 3 + 2], 60);
    EXPECT_EQ(window_->remembered_cooler_target, -15);
    // The user's 200 no longer fits the new range of 0 to 120, so it is limited to 120. The slider
    // and the record must both take the limited value, or a later send would go outside the
    // camera's range.
    EXPECT_EQ(window_->black_level_slider->GetValue(), 120);
    EXPECT_EQ(window_->capture_state.control_values.black_level.load(), 120);
}

TEST_F(Main_Controls_Test, AutomaticModesLockTheirRows) {
    Control_Camera* camera = Attach();
    camera->ranges[4] = {100, 0, 400};
    camera->ranges[11] = {50, 0, 100};
    // Control 50 is scripted as absent at the same time, and its flag is set beforehand, so the
    // test also shows that a stale automatic mode is cleared although the camera reports all modes
    // as on.
    camera->control_enabled = true;  // every automatic mode is on
    camera->unavailable = {50};
    window_->feature_flags[50] = 1;
    window_->Populate_Controls();
    const auto& f = window_->feature_flags;
    EXPECT_EQ(f[45], 1);
    EXPECT_EQ(f[46], 1);
    EXPECT_EQ(f[47], 1);
    EXPECT_EQ(f[49], 1);
    EXPECT_EQ(f[50], 0);
    EXPECT_TRUE(window_->capture_state.control_45_on.load());
    EXPECT_TRUE(window_->capture_state.control_47_on.load());
    // The word replaces the number, so the field cannot be read back as a gain while the automatic
    // mode runs. The field and the slider are locked together.
    EXPECT_EQ(window_->gain_field->GetValue(), "AUTO");
    EXPECT_FALSE(window_->gain_slider->IsEnabled());
    EXPECT_FALSE(window_->gain_field->IsEnabled());
    EXPECT_FALSE(window_->exposure_field->IsEnabled());
    EXPECT_FALSE(window_->colour_fields[3]->IsEnabled());
    EXPECT_FALSE(window_->colour_sliders[3]->IsEnabled());
    EXPECT_FALSE(window_->FindWindow(Main_Id::Button_One_Touch_WB)->IsEnabled());
    EXPECT_EQ(window_->auto_wb_button->GetLabel(), "Auto WB: ON");

    // Off again: the rows are free.
    camera->control_enabled = false;
    // The same window is populated again without a reset, so the rows must be enabled explicitly.
    // A population that merely locked rows would leave them disabled.
    window_->Populate_Controls();
    EXPECT_TRUE(window_->gain_field->IsEnabled());
    EXPECT_TRUE(window_->gain_slider->IsEnabled());
    EXPECT_TRUE(window_->colour_fields[3]->IsEnabled());
    EXPECT_EQ(window_->auto_gain_button->GetLabel(), "Auto Gain: OFF");
}

TEST_F(Main_Controls_Test, UsbRowsFollowTheAutomaticMode) {
    Control_Camera* camera = Attach();
    camera->ranges[1] = {50, 40, 100};
    camera->ranges[2] = {0, 0, 1};
    // Bandwidth has an automatic mode and speed has none, so the two rows must come out as
    // opposites: for bandwidth the slider is locked and the button works, for speed the slider
    // works and the button is disabled.
    camera->auto_modes = {1};
    window_->Populate_Controls();
    EXPECT_EQ(window_->feature_flags[1], 1);
    EXPECT_FALSE(window_->usb_bandwidth_slider->IsEnabled());
    EXPECT_TRUE(window_->usb_bandwidth_auto_button->IsEnabled());
    EXPECT_EQ(window_->usb_bandwidth_slider->GetValue(), 50);
    EXPECT_EQ(window_->usb_bandwidth_field->GetValue(), "50");
    EXPECT_EQ(window_->capture_state.control_values.bandwidth.load(), 50);
    EXPECT_TRUE(window_->usb_speed_slider->IsEnabled());
    EXPECT_FALSE(window_->usb_speed_auto_button->IsEnabled());
    EXPECT_EQ(window_->usb_speed_auto_button->GetLabel(), "Not supported by camera");

    // Unsupported leaves the entry alone; a failed range clears it.
    camera->missing_controls = {1};
    camera->ranges.erase(2);
    window_->Populate_Controls();
    EXPECT_EQ(window_->feature_flags[1], 1);
    EXPECT_EQ(window_->feature_flags[2], 0);
}

// ---------------------------------------------------------------------------
// Frame rows

TEST_F(Main_Controls_Test, BinningListsEveryLevel) {
    struct Case {
        int levels;
        std::vector<std::string> entries;
        int flag;
    };
    // A camera that reports 0 levels still gets the entry 1x1, so the list is never empty and
    // entry 0 can be selected. Its flag is 0, however, which separates it from a camera that
    // reports one real level.
    const Case cases[] = {{4, {"1x1", "2x2", "3x3", "4x4"}, 1}, {1, {"1x1"}, 1}, {0, {"1x1"}, 0}};
    Control_Camera* camera = Attach();
    for (const Case& c : cases) {
        camera->binning_levels = c.levels;
        window_->Populate_Controls();
        EXPECT_EQ(Entries(window_->binning_choice), c.entries) << c.levels;
        EXPECT_EQ(window_->binning_choice->GetSelection(), 0) << c.levels;
        EXPECT_EQ(window_->feature_flags[42], c.flag) << c.levels;
    }
    // The current binning level is selected.
    camera->binning_levels = 4;
    window_->binning_level = 3;
    window_->Populate_Controls();
    // Entries start at 1x1, so level n sits at index n - 1 and level 3 is entry 2.
    EXPECT_EQ(window_->binning_choice->GetSelection(), 2);
    EXPECT_EQ(window_->binning_selection, 2);
}

TEST_F(Main_Controls_Test, RegionIsCentredAndLockedWhenTheFrameFillsTheSensor) {
    struct Case {
        int frame_width;
        int frame_height;
        bool movable;
        int x;
        int y;
    };
    // Sensor 640 x 480.
    const Case cases[] = {{320, 240, true, 160, 120},
                          {640, 240, false, 0, 120},
                          {320, 480, false, 160, 0},
                          {322, 241, true, 159, 119}};
    // The expected origin is half of the free space, rounded down. A 320 x 240 frame gives (640 -
    // 320) / 2 = 160 and (480 - 240) / 2 = 120. With 322 x 241 it is 318 / 2 = 159 and 239 / 2 =
    // 119. If either side fills the sensor, both sliders are locked.
    Control_Camera* camera = Attach();
    camera->Set_Sensor(640, 480);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frame_width) + " x " + std::to_string(c.frame_height));
        camera->Set_Frame_Size(uint16_t(c.frame_width), uint16_t(c.frame_height), 1);
        // Cleared in each round, so that the pending change found at the end was posted by this
        // population and not by the previous one.
        window_->capture_state.Clear_Pending_Change(Pending_Change::Apply_Roi);
        window_->Populate_Controls();
        EXPECT_EQ(window_->feature_flags[44], 1);
        EXPECT_EQ(window_->roi_horizontal_slider->IsEnabled(), c.movable);
        EXPECT_EQ(window_->roi_vertical_slider->IsEnabled(), c.movable);
        EXPECT_EQ(window_->capture_state.roi_enabled.load(), c.movable);
        EXPECT_EQ(window_->roi_horizontal_slider->GetValue(), c.x);
        EXPECT_EQ(window_->roi_vertical_slider->GetValue(), c.y);
        // The slider's maximum is the sensor size less the frame size, the last origin at which
        // the frame still fits: 320 for a frame 320 wide. It is left unchecked for locked rows,
        // where there is no range to speak of.
        if (c.movable) {
            EXPECT_EQ(window_->roi_horizontal_slider->GetMax(), 640 - c.frame_width);
            EXPECT_EQ(window_->roi_vertical_slider->GetMax(), 480 - c.frame_height);
        }
        // Slider position and region origin are one number.
        EXPECT_EQ(window_->capture_state.roi_x.load(), c.x);
        EXPECT_EQ(window_->capture_state.roi_y.load(), c.y);
        EXPECT_EQ(window_->roi_horizontal_field->GetValue(), wxString::Format("%d", c.x));
        EXPECT_EQ(window_->roi_vertical_field->GetValue(), wxString::Format("%d", c.y));
        EXPECT_TRUE(window_->capture_state.Is_Change_Pending(Pending_Change::Apply_Roi));
        // Moved away from the centre first, so the right click has something to restore. In the
        // case where the frame is 640 wide the centre is itself 0.
        window_->roi_horizontal_slider->SetValue(0);
        Right_Click(window_->roi_horizontal_slider);
        EXPECT_EQ(window_->roi_horizontal_slider->GetValue(), c.x);
    }

    // Without a region start, or while the engine is kept, nothing moves.
    camera->roi_answer = 0;
    window_->feature_flags[44] = 0;
    window_->Populate_Controls();
    EXPECT_EQ(window_->feature_flags[44], 0);
    camera->roi_answer = 1;
    // The camera answers with a region start again, so entry 82 is the only thing left that can
    // keep entry 44 at 0. Entry 82 marks that the engine is kept.
    window_->feature_flags[82] = 1;
    window_->Populate_Controls();
    EXPECT_EQ(window_->feature_flags[44], 0);
}

TEST_F(Main_Controls_Test, ColourBitDepthAndFlip) {
    Control_Camera* camera = Attach(Korvinex::Camera_Mode_Indi);
    camera->raw_bayer = true;
    camera->bayer_pattern = 2;
    // Controls 40 and 41 are absent while 39 stays available, so the flags checked below must
    // differ within the same group.
    camera->unavailable = {40, 41};
    camera->Set_16_Bit_Format(true);
    // A flip left over from earlier use, in both the record and the check box. The population must
    // clear the two together, otherwise the picture and the box would disagree.
    window_->capture_state.flip_mode.exchange(3);
    window_->flip_horizontal_check->SetValue(true);
    window_->Populate_Controls();
    const auto& f = window_->feature_flags;
    EXPECT_EQ(f[43], 1);
    EXPECT_TRUE(window_->capture_state.raw_bayer.load());
    EXPECT_EQ(window_->capture_state.bayer_pattern.load(), 2);
    EXPECT_EQ(window_->bayer_pattern_choice->GetSelection(), 2);
    EXPECT_EQ(f[39], 1);
    EXPECT_EQ(f[40], 0);
    EXPECT_EQ(f[41], 0);
    EXPECT_EQ(window_->capture_state.flip_mode.load(), 0);
    EXPECT_FALSE(window_->flip_horizontal_check->GetValue());
    // An INDI camera stretches its preview.
    EXPECT_TRUE(window_->preview_stretch_check->GetValue());
    EXPECT_TRUE(window_->capture_state.endpoint_trim.load());
    // A 16-bit format has no software white balance for saved data.
    EXPECT_FALSE(window_->software_wb_save_check->IsShown());
}

TEST_F(Main_Controls_Test, SoftwareControlsGoBackToNeutral) {
    Control_Camera* camera = Attach();
    camera->unavailable = {54};
    // Every setting here is moved off its neutral value first, because a fresh window would pass
    // the checks below even if the population reset nothing.
    window_->software_sliders[0]->SetValue(40);
    window_->capture_state.software_wb.exchange(2);
    window_->software_wb_save_check->SetValue(true);
    window_->software_save_check->SetValue(true);
    window_->Populate_Controls();
    EXPECT_EQ(window_->software_sliders[0]->GetValue(), 10);
    EXPECT_EQ(window_->software_sliders[1]->GetMax(), 510);
    // 255 is half of the slider's maximum of 510, so the neutral position leaves room in both
    // directions.
    EXPECT_EQ(window_->software_sliders[1]->GetValue(), 255);
    EXPECT_EQ(window_->software_sliders[3]->GetValue(), 100);
    EXPECT_EQ(window_->software_fields[0]->GetValue(), "1.0");  // gain
    EXPECT_EQ(window_->software_fields[1]->GetValue(), "1");    // gamma
    EXPECT_EQ(window_->capture_state.software_contrast.load(), 255);
    EXPECT_EQ(window_->capture_state.software_wb.load(), 1);
    EXPECT_FALSE(window_->software_wb_save_check->GetValue());
    EXPECT_FALSE(window_->software_save_check->GetValue());
    EXPECT_EQ(window_->feature_flags[54], 0);
    EXPECT_EQ(window_->feature_flags[55], 1);
    EXPECT_EQ(window_->feature_flags[53], 1);

    // While the engine is kept, the user's software settings stay.
    window_->software_sliders[0]->SetValue(40);
    // The slider is at 40 again, and with entry 82 set the population must not bring it back to
    // 10.
    window_->feature_flags[82] = 1;
    window_->Populate_Controls();
    EXPECT_EQ(window_->software_sliders[0]->GetValue(), 40);
}

// ---------------------------------------------------------------------------
// Thermal

TEST_F(Main_Controls_Test, ThermalChoicesAndThePollTimer) {
    struct Case {
        int sensors;
        std::vector<std::string> entries;
        // Index into the update interval list. The cases tie entry 0 to 1000 ms, entry 1 to 5000
        // ms and entry 3 to 30000 ms.
        int update_selection;
        int period_ms;
    };
    const Case cases[] = {{2, {"0", "1"}, 0, 1000},
                          {-9999, {"0"}, 1, 5000},
                          {1, {"0"}, 3, 30000}};
    Control_Camera* camera = Attach();
    camera->ranges[25] = {0, -40, 30};
    camera->ranges[32] = {0, 0, 3};
    camera->ranges[33] = {0, 0, 1};
    camera->reads[25] = -10;
    camera->reads[32] = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sensors);
        // Control 28 gives the number of temperature sensors. Two give the entries 0 and 1, while
        // the failure value -9999 still gives a single entry 0, so that the list has something to
        // select.
        camera->reads[28] = c.sensors;
        window_->cooler_update_choice->SetSelection(c.update_selection);
        window_->Populate_Controls();
        EXPECT_EQ(Entries(window_->temperature_sensor_choice), c.entries);
        EXPECT_EQ(window_->temperature_sensor_choice->GetSelection(), 0);
        ASSERT_NE(window_->cooler_timer, nullptr);
        EXPECT_TRUE(window_->cooler_timer->Is_Running());
        // The timer has just been started, so the remaining time must lie within half a second
        // below the full period. For 5000 ms that is above 4500 and at most 5000, which also rules
        // out a timer still running with the previous period.
        EXPECT_LE(window_->cooler_timer->Remaining_Ms(), c.period_ms);
        EXPECT_GT(window_->cooler_timer->Remaining_Ms(), c.period_ms - 500);
    }
    const auto& f = window_->feature_flags;
    for (int n : {24, 25, 26, 29, 31, 32, 33}) EXPECT_EQ(f[size_t(n)], 1) << n;
    EXPECT_EQ(Entries(window_->cooler_state_choice), (std::vector<std::string>{"Off", "Active"}));
    // The fan's maximum is 3, so Off is followed by three steps. The dew heater's maximum is 1 and
    // gives Off and one step.
    EXPECT_EQ(Entries(window_->cooling_fan_choice),
              (std::vector<std::string>{"Off", "1", "2", "3"}));
    EXPECT_EQ(Entries(window_->dew_heater_choice), (std::vector<std::string>{"Off", "1"}));
    EXPECT_EQ(window_->cooler_target_slider->GetMin(), -40);
    EXPECT_EQ(window_->cooler_target_slider->GetMax(), 30);
    // The first poll ran at once.
    EXPECT_EQ(window_->cooler_target_field->GetValue(), "-10");
    // The camera reads -10 for control 25 although its default is 0, so this value can have come
    // from the poll and not from the range.
    EXPECT_EQ(window_->cooler_target_slider->GetValue(), -10);
    EXPECT_EQ(window_->cooling_fan_field->GetValue(), "Active");
    EXPECT_EQ(window_->cooling_fan_choice->GetSelection(), 2);

    // An uncooled camera clears the thermal entries.
    camera->unavailable = {24, 25, 26, 32, 33, 29};
    // The ranges for 25, 32 and 33 are still scripted, so it is the missing availability that
    // clears the entries. The reference f shows the new values without being taken again.
    window_->Populate_Controls();
    for (int n : {24, 25, 26, 29, 32, 33}) EXPECT_EQ(f[size_t(n)], 0) << n;
}

TEST_F(Main_Controls_Test, CoolerPollShowsEachValueOnItsOwn) {
    Control_Camera* camera = Attach();
    camera->ranges[25] = {0, -40, 30};
    camera->ranges[32] = {0, 0, 3};
    camera->ranges[33] = {0, 0, 2};
    window_->Populate_Controls();

    struct Status_Case {
        int status;
        const char* text;
        int selection;
        bool choice_enabled;
    };
    // Cooling counts as switched on and warming as switched off, so the choice shows 1 for status
    // 2 and 0 for status 3. An unknown status such as 7 shows an error and falls back to 0. Status
    // 4 reads as on, but locks the choice.
    const Status_Case statuses[] = {{0, "Cooler: OFF", 0, true}, {1, "Cooler: ON", 1, true},
                                    {2, "COOLING", 1, true},     {3, "WARMING", 0, true},
                                    {7, "< ERROR >", 0, true},   {4, "Cooler: ON", 1, false}};
    for (const Status_Case& c : statuses) {
        camera->reads[27] = c.status;
        window_->Poll_Cooler_Status();
        EXPECT_EQ(window_->cooler_state_field->GetValue(), c.text) << c.status;
        EXPECT_EQ(window_->cooler_state_choice->GetSelection(), c.selection) << c.status;
        EXPECT_EQ(window_->cooler_state_choice->IsEnabled(), c.choice_enabled) << c.status;
    }

    // Good and bad values are mixed in one poll. The dew heater reports -9999 and must show an
    // error while the temperature, power and fan beside it are still updated.
    camera->temperature = -10.5;
    camera->reads[26] = 40;
    camera->reads[32] = 3;
    camera->reads[33] = -9999;
    window_->Poll_Cooler_Status();
    EXPECT_EQ(window_->temperature_field->GetValue(), "-10.5");
    EXPECT_DOUBLE_EQ(window_->capture_state.sensor_temperature.load(), -10.5);
    EXPECT_EQ(window_->cooler_power_field->GetValue(), "40 %");
    EXPECT_EQ(window_->cooling_fan_field->GetValue(), "Active");
    EXPECT_EQ(window_->cooling_fan_choice->GetSelection(), 3);
    EXPECT_EQ(window_->dew_heater_field->GetValue(), "< ERROR >");

    // No temperature yet keeps the last one; a failing read marks only its own field.
    camera->temperature = -9999.0;
    camera->read_throws = {26};
    // The fan changes from 3 to 0 in the same poll in which the power read throws. Seeing it
    // become inactive proves that the poll went on after the failure.
    camera->reads[32] = 0;
    Start_Log();
    window_->Poll_Cooler_Status();
    const std::string log = Stop_Log();
    // The field says that it is waiting while the stored temperature stays at -10.5, so other
    // users of that number do not receive -9999 as a temperature.
    EXPECT_EQ(window_->temperature_field->GetValue(), "< Waiting >");
    EXPECT_DOUBLE_EQ(window_->capture_state.sensor_temperature.load(), -10.5);
    EXPECT_EQ(window_->cooler_power_field->GetValue(), "< ERROR >");
    EXPECT_TRUE(Contains(log, "[EVENTS] Get Cooler power value error: read of 26"));
    EXPECT_EQ(window_->cooling_fan_field->GetValue(), "Inactive");
    EXPECT_EQ(window_->cooling_fan_choice->GetSelection(), 0);

    // The timer's tick runs the same poll.
    camera->reads[32] = 1;
    // The fan was 0 after the last poll and now reads 1, so the selection can change only if the
    // tick really runs the poll. The event is sent directly and no time has to pass.
    Kvx_TimerEvent tick(Kvx_TimerEvent_Type, Main_Id::Timer_Cooler);
    window_->ProcessWindowEvent(tick);
    EXPECT_EQ(window_->cooling_fan_choice->GetSelection(), 1);
}

// ---------------------------------------------------------------------------
// Digital still cameras

TEST_F(Main_Controls_Test, DigitalCameraShutterSpeedsAndChoices) {
    struct Case {
        std::vector<std::string> speeds;
        int exposure_entry;
    };
    // One shutter speed leaves nothing to choose, so the exposure entry stays 0. With three speeds
    // it becomes 1.
    const Case cases[] = {{{"1/100"}, 0}, {{"1/100", "1/50", "Bulb"}, 1}};
    for (const Case& c : cases) {
        Control_Camera* camera = Attach(Korvinex::Camera_Mode_Dslr);
        camera->dslr_lists[11500] = c.speeds;
        // The last speed is the current one: index 0 for the single entry and index 2 for the
        // three, where the exposure field must show Bulb.
        camera->dslr_current[11500] = int(c.speeds.size()) - 1;
        camera->dslr_lists[11502] = {"100", "200", "400"};
        camera->dslr_current[11502] = 1;
        camera->dslr_lists[11501] = {"f/4"};  // fewer than two
        camera->dslr_lists[11508] = {};
        camera->dslr_failing = {11503, 11504};
        camera->Set_Adc(14);
        // The flags start at 1 so that the test can tell an entry the population clears, such as
        // 60 and 61, from one it leaves alone, such as 63 and 66.
        window_->feature_flags[60] = 1;
        window_->feature_flags[61] = 1;
        window_->feature_flags[63] = 1;  // a short list leaves it
        window_->feature_flags[66] = 1;  // a failed output list leaves it
        window_->Populate_Controls();
        const auto& f = window_->feature_flags;
        EXPECT_EQ(f[3], c.exposure_entry);
        EXPECT_EQ(f[20], 1);
        EXPECT_EQ(f[58], 1);
        EXPECT_EQ(f[57], 1);
        EXPECT_EQ(f[38], 0);
        // For these cameras the exposure slider holds an index into the list of speeds and not a
        // time.
        EXPECT_EQ(window_->exposure_slider->Get_Value64(), int64_t(c.speeds.size()) - 1);
        EXPECT_EQ(window_->exposure_field->GetValue().ToStdString(), c.speeds.back());
        EXPECT_EQ(Entries(window_->iso_choice), (std::vector<std::string>{"100", "200", "400"}));
        EXPECT_EQ(window_->iso_choice->GetSelection(), 1);
        EXPECT_EQ(f[59], 1);
        // The remembered choices are indexed by the last digit of the kind, so slot 2 belongs to
        // 11502 and holds its current index 1, the entry 200.
        EXPECT_EQ(window_->dslr_choice_remembered[2], 1);
        EXPECT_EQ(f[60], 0);
        EXPECT_EQ(f[61], 0);
        EXPECT_EQ(f[63], 1);
        EXPECT_EQ(f[65], 0);
        EXPECT_EQ(f[66], 1);
        EXPECT_TRUE(Entries(window_->f_stop_choice).empty());
        EXPECT_EQ(window_->adc_bits_choice->GetSelection(), 1);
        EXPECT_EQ(Field(5), "STATUS: DSLR Connected");
        EXPECT_EQ(Field(2), "FPS: N/A");
        // The streaming flag is already set when the population returns. No engine runs in this
        // test, so it cannot have come from a first frame.
        EXPECT_TRUE(window_->camera_streaming.load());
        EXPECT_TRUE(Shown().empty());
        // A digital camera gets no defaults sent.
        window_->Set_Default_Controls();
        EXPECT_TRUE(camera->controls_set.empty());
        // Must close each round, because the next Attach would otherwise overwrite the window's
        // pointer without deleting this camera.
        Detach();
    }
}

TEST_F(Main_Controls_Test, DigitalCameraWithoutShutterControlIsWarned) {
    Control_Camera* camera = Attach(Korvinex::Camera_Mode_Dslr);
    camera->dslr_failing = {11500};
    camera->dslr_lists[11502] = {"100", "200"};
    window_->Populate_Controls();
    ASSERT_EQ(Count_Shown("Warning"), 1);
    EXPECT_TRUE(Shown_Text("Shutter controls not supported by this camera."));
    // A failing shutter list clears all the entries that depend on it, while the ISO list, which
    // is read separately, still sets its own entry.
    for (int n : {62, 20, 3, 58}) EXPECT_EQ(window_->feature_flags[size_t(n)], 0) << n;
    // The other choices are still read.
    EXPECT_EQ(window_->feature_flags[59], 1);

    // An empty list marks the camera as having no shutter speeds.
    camera->dslr_failing.clear();
    // Kind 11500 no longer throws, but it was never given a list, so the fake answers with a count
    // of 0. An empty list is thus a different case from a failing one.
    window_->Populate_Controls();
    EXPECT_TRUE(window_->dslr_no_shutter_speeds);
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(Main_Controls_Test, FailingStepIsShownAndThePopulationGoesOn) {
    Control_Camera* camera = Attach();
    camera->roi_throws = true;
    camera->binning_levels = 2;
    window_->Populate_Controls();
    // Asserted before the message itself is read, because taking the first entry of an empty list
    // would be undefined.
    ASSERT_EQ(Count_Shown("Control Error"), 1);
    EXPECT_EQ(Shown()[0].text, "Control discovery error: \n\nthe camera lost its region");
    EXPECT_TRUE(Shown()[0].style & wxICON_ERROR);
    // Steps before and after it ran.
    EXPECT_EQ(window_->feature_flags[42], 1);
    EXPECT_EQ(window_->feature_flags[43], 0);
    EXPECT_EQ(window_->feature_flags[52], 1);
    EXPECT_EQ(window_->feature_flags[76], 1);
    // A step that fails does not hold back the final flag. Code that waits for the controls would
    // otherwise wait for good after one bad answer.
    EXPECT_TRUE(window_->capture_state.controls_populated.load());
}

TEST_F(Main_Controls_Test, CalibrationMenuIsResetOnlyForANewCamera) {
    Attach();
    // Both items are put into the state opposite to the one a reset gives, so the first population
    // must leave them as they are and the second must turn both around.
    window_->Menu_Enable(Main_Id::Menu_Realtime_Flat, true);
    window_->Menu_Enable(Main_Id::Menu_Load_Dark, false);
    window_->feature_flags[81] = 1;
    window_->Populate_Controls();
    EXPECT_TRUE(window_->menu_bar->IsEnabled(Main_Id::Menu_Realtime_Flat));
    EXPECT_FALSE(window_->menu_bar->IsEnabled(Main_Id::Menu_Load_Dark));
    window_->feature_flags[81] = 0;
    window_->Populate_Controls();
    EXPECT_FALSE(window_->menu_bar->IsEnabled(Main_Id::Menu_Realtime_Flat));
    EXPECT_FALSE(window_->menu_bar->IsEnabled(Main_Id::Menu_Realtime_Dark));
    EXPECT_TRUE(window_->menu_bar->IsEnabled(Main_Id::Menu_Load_Dark));
    EXPECT_TRUE(window_->menu_bar->IsEnabled(Main_Id::Menu_Capture_Flats));
}

// ---------------------------------------------------------------------------
// Defaults sent to the camera

TEST_F(Main_Controls_Test, DefaultsSendTheStoredValuesAndSkipTheRest) {
    Control_Camera* camera = Attach();
    camera->ranges[1] = {50, 40, 100};
    camera->ranges[4] = {100, 0, 400};
    camera->ranges[5] = {50, 1, 100};
    camera->ranges[6] = {10, 0, 50};
    camera->ranges[11] = {52, 1, 99};
    window_->Populate_Controls();
    // Differs from the camera's default of 100, so the check below can tell the stored value from
    // the default.
    window_->capture_state.control_values.gain.exchange(250);
    window_->capture_state.exposure.exchange(20000);
    // Offered but never set; set but not offered; offered, set, but unmapped.
    window_->capture_state.control_values.gamma.exchange(Control_Not_Set);
    window_->capture_state.control_values.sharpness.exchange(7);
    // Removed after the population, so control 6 is offered and has a stored value of 10, yet has
    // no id when the defaults are sent. It must be skipped without stopping the others.
    camera->missing_controls = {6};
    camera->Script("Set_Control", {Fake_Step::Text("busy")});  // bandwidth fails first
    Start_Log();
    window_->Set_Default_Controls();
    const std::string log = Stop_Log();

    EXPECT_TRUE(Contains(log, "[MAIN] Unable to set the default parameter for control number 1"));
    EXPECT_EQ(camera->Sent(4), std::vector<int>{250});
    EXPECT_EQ(camera->Sent(11), std::vector<int>{52});
    // Three reasons for silence: control 5 is offered but its record says "not set", control 6 has
    // lost its id, and control 8 has a stored 7 but was never offered.
    EXPECT_TRUE(camera->Sent(5).empty());
    EXPECT_TRUE(camera->Sent(6).empty());
    EXPECT_TRUE(camera->Sent(8).empty());
    // The exposure goes through a call of its own with a 64-bit value, so it is recorded apart
    // from the numbered controls.
    EXPECT_EQ(camera->exposures_set, std::vector<int64_t>{20000});
    // The automatic modes go as they stand.
    EXPECT_EQ(camera->Sent(45), std::vector<int>{0});
    EXPECT_EQ(camera->Sent(47), std::vector<int>{0});
    // Set although the bandwidth was refused, so one busy control does not mark the whole set as
    // unsent.
    EXPECT_TRUE(window_->capture_state.defaults_set.load());
}

TEST_F(Main_Controls_Test, FamilyRulesForTheDefaults) {
    // SVBONY keeps its own white balance.
    Control_Camera* svbony = Attach(Korvinex::Camera_Mode_Svbony);
    // Controls 11 and 14 get the same range and default, so the family rule is the only thing that
    // can make one of them go out and the other not.
    svbony->ranges[11] = {52, 1, 99};
    svbony->ranges[14] = {52, 1, 99};
    window_->Populate_Controls();
    window_->Set_Default_Controls();
    EXPECT_TRUE(svbony->Sent(11).empty());
    EXPECT_EQ(svbony->Sent(14), std::vector<int>{52});
    Detach();

    // QHY: high speed follows the bit depth, bandwidth goes as 0.
    Control_Camera* qhy = Attach(Korvinex::Camera_Mode_Qhy);
    qhy->ranges[1] = {50, 0, 255};
    qhy->ranges[2] = {1, 0, 1};
    qhy->ranges[4] = {30, 0, 100};
    // High speed has a default of 1 but must be sent as 0 with a 16-bit format. Its text field has
    // to follow the value actually sent, so it is checked along with the camera.
    qhy->Set_16_Bit_Format(true);
    window_->Populate_Controls();
    // The slider is moved to 70 first, so the 0 that reaches the camera comes from the rule and
    // not from the slider. The slider must then drop to 0 as well, to show what was sent.
    window_->usb_bandwidth_slider->SetValue(70);
    window_->Set_Default_Controls();
    EXPECT_EQ(qhy->Sent(1), std::vector<int>{0});
    EXPECT_EQ(qhy->Sent(2), std::vector<int>{0});
    EXPECT_EQ(qhy->Sent(4), std::vector<int>{30});
    EXPECT_EQ(window_->usb_speed_field->GetValue(), "0");
    EXPECT_EQ(window_->usb_bandwidth_slider->GetValue(), 0);
}

TEST_F(Main_Controls_Test, ReinitialisedCameraGetsItsThermalStateBack) {
    Control_Camera* camera = Attach();
    camera->ranges[25] = {0, -40, 30};
    camera->ranges[32] = {0, 0, 3};
    camera->unavailable = {33};
    window_->Populate_Controls();
    // The target is taken from the slider by the second population, which must keep it because
    // entry 81 is set. The cooler state and the fan are remembered as list positions, and those
    // positions are sent as the values 1 and 2.
    window_->cooler_target_slider->SetValue(-20);
    window_->cooler_state_selection = 1;
    window_->cooling_fan_selection = 2;
    window_->feature_flags[81] = 1;
    window_->Populate_Controls();
    window_->restore_thermal = true;
    window_->Set_Default_Controls();
    EXPECT_EQ(camera->Sent(24), std::vector<int>{1});
    EXPECT_EQ(camera->Sent(32), std::vector<int>{2});
    EXPECT_EQ(camera->Sent(25), std::vector<int>{-20});
    EXPECT_TRUE(camera->Sent(33).empty());
    // The request is used up by one call. If it stayed set, every later restart would send the
    // thermal values again.
    EXPECT_FALSE(window_->restore_thermal);
    // Without the flag nothing thermal is sent.
    camera->controls_set.clear();
    window_->Set_Default_Controls();
    EXPECT_TRUE(camera->Sent(24).empty());
}

TEST_F(Main_Controls_Test, FirstFrameSendsTheDefaults) {
    Stream_Window* w = Open_Stream();
    // The engine receives the addresses of these two locals and writes to them, so it must be gone
    // before the test function returns.
    std::atomic<bool> engine_gone{false};
    std::atomic<int> frames{0};
    Control_Camera* camera = nullptr;
    // The window calls this in place of the connection dialog. The lambda refers to the test's
    // locals, so it must not be called after the test has ended.
    w->dialog = [&](auto* slot) {
        auto made = std::make_unique<Control_Camera>(&destroyed_);
        made->Set_Camera_Mode(Korvinex::Camera_Mode_Simulated);
        made->ranges[4] = {120, 0, 400};
        // Taken before the move, since the owning pointer is empty afterwards. The window owns the
        // camera from then on, and this copy serves only for looking at what was sent.
        camera = made.get();
        *slot = std::move(made);
        return 0;
    };
    // Runs when the window needs its engine, after the dialog hook has supplied the camera, so
    // Camera_Processor is read at that moment and not while the test is still setting up.
    w->make_engine = [&] {
        return new Streaming_Engine(w, &w->capture_state, w->Camera_Processor, &w->reply_queue,
                                    &frames, &engine_gone);
    };
    Connect();
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(w->capture_state.controls_populated.load());
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
    EXPECT_TRUE(w->capture_state.defaults_set.load());
    // Sent on this thread by the first frame's handler.
    EXPECT_EQ(camera->Sent(4), std::vector<int>{120});
    // The engine reports to this test's counters: it goes first.
    w->Master_Reset();
}

}  // namespace
}  // namespace kvx_test
