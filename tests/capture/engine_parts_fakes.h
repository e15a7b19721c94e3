/*
 * Hands an engine part objects that note down what they are asked to do and do just enough for the
 * engine to carry on. A test builds a Fake_Maker and gives it to the engine, whose Make_ calls
 * return small fakes that hold references into the maker's records. Frame sizes travel the same
 * way: the Make_ calls and Reinitialise store pixel or sample counts, and the fakes use those
 * counts to decide how much to read through bare pointers, so a size must be told before a frame
 * of that size arrives. The maker has to outlive the engine, because the destructors of several
 * fakes still write into the records. Nothing here locks, so a test that runs the engine on its
 * own thread joins it before reading a record.
 */
#pragma once
// Recording stand-ins for the parts the engine drives through its narrow
// interfaces: preview, capture log, save handler, motion detector,
// calibration, integration, demosaic and white balance, and the maker that
// makes them. Each part writes into a record that the test owns, so what a
// part saw can be read after the engine has deleted it. Failures are
// scripted per operation, as a queue of steps (empty text: the call works).

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "capture/capture_state.h"
#include "capture/engine_parts.h"

namespace kvx_test {

// A queue of scripted outcomes per operation name.
class Failure_Script {
public:
    // Each text is one call's outcome: "" works, any other text is thrown;
    // "exists:" in front throws Target_Exists_Error with the rest.
    void Script(const std::string& operation, std::vector<std::string> outcomes) {
        // The subscript makes an empty queue for a new operation. Outcomes go to the end, so
        // scripting twice extends what is still waiting instead of replacing it.
        auto& queue = scripts_[operation];
        queue.insert(queue.end(), outcomes.begin(), outcomes.end());
    }
    // Takes one step off the operation's queue for each call; an operation without a script, or
    // with its queue used up, works. With Script("Write_Frame", {"", "disk full"}) the first write
    // succeeds, the second throws "disk full" and the third succeeds again.
    void Run(const std::string& operation) {
        auto it = scripts_.find(operation);
        if (it == scripts_.end() || it->second.empty()) return;
        // Copied, not referenced, since the pop on the next line destroys the front element.
        // Popping before the throw also means a failure happens once and is not met again by a
        // retry.
        const std::string outcome = it->second.front();
        it->second.pop_front();
        if (outcome.empty()) return;
        // The prefix picks the exception type and is cut off the message: "exists:/a/b" throws
        // Target_Exists_Error with "/a/b", while "/a/b" alone would be a plain runtime_error.
        const std::string exists = "exists:";
        if (outcome.compare(0, exists.size(), exists) == 0)
            throw Korvinex::Target_Exists_Error(outcome.substr(exists.size()));
        throw std::runtime_error(outcome);
    }

private:
    // Keyed by the exact text that the fakes pass to Run, so a misspelt operation name makes no
    // noise; its steps simply stay in the queue.
    std::map<std::string, std::deque<std::string>> scripts_;
};

// ---- Preview.

struct Taken_Frame {
    int channels;
    int bit_width;
    bool sixteen;  // Take_Frame_16
    // Holds 8-bit frames too, one sample per element, so a test can compare both depths with the
    // same vector type.
    std::vector<uint16_t> samples;
};

struct Preview_Record {
    std::vector<std::tuple<std::string, int, int, int>> messages;
    std::vector<Taken_Frame> frames;
    int expires = 0;
    int resets = 0;
    int stops = 0;
    bool stop_throws = false;
    bool destroyed = false;
    std::vector<std::pair<uint16_t, uint16_t>> reinitialised;
    // Multiplied by the channel count to know how many samples to copy. Fake_Demosaic refers to
    // this same field, so a change here resizes its work as well.
    size_t pixels = 0;  // width x height of the engine's frames
    // Filled in by Make_Preview from the setup; while it is null, Request_Reset just counts.
    Capture_State* state = nullptr;

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : messages) texts.push_back(std::get<0>(m));
        return texts;
    }
};

class Fake_Preview : public Korvinex::Preview_Port {
public:
    explicit Fake_Preview(Preview_Record& record) : record_(record) {}
    ~Fake_Preview() override { record_.destroyed = true; }
    void Show_Message(const std::string& text, int position, int seconds, int resize) override {
        record_.messages.emplace_back(text, position, seconds, resize);
    }
    void Expire_Frame_Message() override { ++record_.expires; }
    void Take_Frame_8(const uint8_t* frame, int channels, int bit_width, uint16_t,
                      uint16_t) override {
        Taken_Frame taken{channels, bit_width, false, {}};
        // The frame pointer carries no length, so the copy trusts pixels: 8 x 6 pixels with 3
        // channels read 144 samples. If a preview set up for 640 x 480 got an 8 x 6 frame before
        // Reinitialise, this would read far past its end. Copying also keeps the picture after the
        // engine reuses its buffer.
        taken.samples.assign(frame, frame + record_.pixels * static_cast<size_t>(channels));
        record_.frames.push_back(std::move(taken));
    }
    void Take_Frame_16(const uint16_t* frame, int channels, int bit_width, uint16_t,
                       uint16_t) override {
        Taken_Frame taken{channels, bit_width, true, {}};
        taken.samples.assign(frame, frame + record_.pixels * static_cast<size_t>(channels));
        record_.frames.push_back(std::move(taken));
    }
    // Serves the request within the call: colour_mode_changed is already down when the engine gets
    // control back, with no preview thread needed to clear it.
    void Request_Reset() override {
        ++record_.resets;
        if (record_.state != nullptr) record_.state->colour_mode_changed.store(false);
    }
    // The width is widened to size_t before multiplying, because two uint16_t values multiply as
    // int and 65535 x 65535 would overflow it.
    void Reinitialise(uint16_t width, uint16_t height) override {
        record_.reinitialised.emplace_back(width, height);
        // The frames taken from now on have the new size.
        record_.pixels = static_cast<size_t>(width) * height;
    }
    void Stop_Thread() override {
        // Counted before the scripted throw, so a stop that fails still shows up in the record.
        ++record_.stops;
        if (record_.stop_throws) throw std::runtime_error("Preview thread will not stop");
    }

private:
    // A reference, so the record must live longer than the fake. In a fixture that means declaring
    // the maker before the engine: members are destroyed in reverse order, and the engine goes
    // first.
    Preview_Record& record_;
};

// ---- Capture log.

struct Log_Call {
    int32_t frames;
    int32_t integration_frames;
    int32_t dropped_frames;
    double rate;
};

struct Log_Record {
    // The two pointers are kept as given, without copying what they point to. They can be compared
    // with the engine's arrays at any time, but read only while those arrays exist.
    const uint8_t* flags = nullptr;
    const int32_t* ranges = nullptr;
    int starts = 0;
    std::vector<Log_Call> writes;
    Failure_Script failures;  // "Write_Log"
};

class Fake_Log : public Korvinex::Capture_Log_Port {
public:
    explicit Fake_Log(Log_Record& record) : record_(record) {}
    void Set_Control_Flags(const uint8_t* flags) override { record_.flags = flags; }
    void Set_Control_Ranges(const int32_t* ranges) override { record_.ranges = ranges; }
    void Mark_Start() override { ++record_.starts; }
    void Write_Log(int32_t frames, int32_t integration_frames, int32_t dropped_frames, double rate) override {
        // The script runs first, so a write that throws leaves no entry and writes.size() counts
        // the successful ones.
        record_.failures.Run("Write_Log");
        record_.writes.push_back({frames, integration_frames, dropped_frames, rate});
    }

private:
    Log_Record& record_;
};

// ---- Save handler: one history per handler the engine made.

struct Handler_History {
    Korvinex::Save_Setup setup;
    std::vector<std::string> calls;  // in order; "Finish_Writer 3", "Destroyed"
    std::vector<std::vector<uint16_t>> frames;  // every frame written, widened
    wxEvtHandler* receiver = nullptr;
    Korvinex::Motion_Detector_Port* detector = nullptr;
    bool gate = false;
    int writes = 0;  // frames written into the file now open
};

struct Save_Record {
    std::vector<Handler_History> handlers;
    // One script serves all handlers, so its steps are used up in call order, whichever handler
    // makes the call.
    Failure_Script failures;  // per operation: "Build_Save_Path", "Open_Writer",
                              // "Write_Frame", "Finish_Writer", "Append_Name_Suffix"
    int null_writes = 0;
    // Kept here and not in the handler so that the numbering runs on when the engine replaces its
    // handler: a path from the second handler follows the last one from the first.
    int raw_paths = 0;  // raw file paths handed out, by every handler
    // What each Take_Dropped_Frames answers, in turn (then 0), and what
    // Take_Unwritten_Frames answers once the file has been finished.
    std::deque<int32_t> dropped;
    int32_t unwritten_at_finish = 0;

    // Every handler's file that held frames was finished once, with the
    // number of frames in it, before the handler went.
    bool Every_File_Finished() const {
        // Replays the call list of each handler. Two writes followed by "Finish_Writer 2" pass;
        // "Finish_Writer 3", a second finish, or writes with no finish at all fail. A handler
        // without writes passes with no finish or with a count of 0. Skip_Frame is not counted as
        // a frame in the file.
        for (const Handler_History& h : handlers) {
            int in_file = 0;
            bool finished = false;
            for (const std::string& c : h.calls) {
                if (c == "Write_Frame_8" || c == "Write_Frame_16") {
                    if (finished) continue;  // a master written after the end
                    ++in_file;
                } else if (c.rfind("Finish_Writer ", 0) == 0) {
                    // The prefix "Finish_Writer " is 14 characters long, so the number starts at
                    // index 14. Changing the text that Finish_Writer records means changing both
                    // this and the prefix above.
                    if (finished || std::stoi(c.substr(14)) != in_file) return false;
                    finished = true;
                }
            }
            if (in_file > 0 && !finished) return false;
        }
        return true;
    }
};

class Fake_Save_Handler : public Korvinex::Save_Handler_Port {
public:
    Fake_Save_Handler(Save_Record& record, size_t index) : record_(record), index_(index) {}
    ~Fake_Save_Handler() override { History().calls.push_back("Destroyed"); }

    // The receiver and the detector are stored as plain pointers for comparison; the record does
    // not own them.
    void Set_Event_Receiver(wxEvtHandler* window) override { History().receiver = window; }
    void Set_Motion_Detector(Korvinex::Motion_Detector_Port* detector, bool gate) override {
        History().detector = detector;
        History().gate = gate;
    }
    void Build_Save_Path(int camera_mode) override {
        // The call is noted before the script may throw, here and in the other path and writer
        // operations, so a failed attempt stays visible in calls. Write does it the other way
        // round.
        History().calls.push_back("Build_Save_Path " + std::to_string(camera_mode));
        record_.failures.Run("Build_Save_Path");
    }
    void Open_Writer(const int32_t*, const uint8_t*) override {
        History().calls.push_back("Open_Writer");
        record_.failures.Run("Open_Writer");
    }
    void Write_Frame_8(const uint8_t* frame, int32_t& counter) override {
        Write(frame, counter, "Write_Frame_8");
    }
    void Write_Frame_16(const uint16_t* frame, int32_t& counter) override {
        Write(frame, counter, "Write_Frame_16");
    }
    void Finish_Writer(int32_t count) override {
        History().calls.push_back("Finish_Writer " + std::to_string(count));
        // Set ahead of the script, so Take_Unwritten_Frames gives its answer even when finishing
        // throws.
        finished_ = true;
        record_.failures.Run("Finish_Writer");
    }
    int32_t Take_Dropped_Frames() override {
        if (record_.dropped.empty()) return 0;
        const int32_t n = record_.dropped.front();
        record_.dropped.pop_front();
        return n;
    }
    int32_t Take_Unwritten_Frames() override {
        // Frames are reported as unwritten just after this handler has finished its file, and
        // once: with unwritten_at_finish at 2 the first call gives 2 and the next gives 0.
        if (!finished_) return 0;
        const int32_t n = record_.unwritten_at_finish;
        record_.unwritten_at_finish = 0;
        return n;
    }
    void Append_Name_Suffix(const std::string& text) override {
        History().calls.push_back("Append_Name_Suffix " + text);
        record_.failures.Run("Append_Name_Suffix");
    }
    void Write_Whole_Files() override { History().calls.push_back("Write_Whole_Files"); }
    std::string Raw_File_Path() override {
        History().calls.push_back("Raw_File_Path");
        return "/raw/path" + std::to_string(++record_.raw_paths);
    }
    // Advances the engine's counter as a write does but stores no frame, so a capture that keeps
    // raw files alone still counts its photos.
    void Skip_Frame(int32_t& counter) override {
        History().calls.push_back("Skip_Frame");
        ++counter;
    }

private:
    // Looks the history up by index at each use. The handlers vector may reallocate when the
    // engine makes another handler, and a stored reference or pointer would then dangle.
    Handler_History& History() { return record_.handlers[index_]; }

    template <class Sample>
    void Write(const Sample* frame, int32_t& counter, const char* name) {
        // Checked before the script, so a null frame uses up no scripted step. The separate count
        // tells this failure apart from a scripted one, even if the engine swallows the exception.
        if (frame == nullptr) {
            ++record_.null_writes;
            throw std::runtime_error("No frame to write");
        }
        // Both depths share the script name "Write_Frame", though calls records the full name. A
        // throw here leaves calls, frames and counter untouched, which is what Every_File_Finished
        // relies on to match the count of frames in the file.
        record_.failures.Run("Write_Frame");
        Handler_History& h = History();
        h.calls.push_back(name);
        const Korvinex::Save_Setup& s = h.setup;
        // The size comes from the handler's setup, not from the frame: 8 x 6 with 3 channels reads
        // 144 samples. A 48-sample mosaic passed to such a handler would be read past its end, so
        // the engine must turn away a frame of another layout before writing.
        const size_t n = static_cast<size_t>(s.width) * s.height * s.channels;
        h.frames.emplace_back(frame, frame + n);
        ++counter;
    }

    Save_Record& record_;
    size_t index_;
    bool finished_ = false;
};

// ---- Motion detector.

struct Motion_Record {
    Korvinex::Motion_Flags flags;
    // Shared by all detectors the maker hands out; made equal to destroyed means that none is left
    // alive.
    int made = 0;
    int destroyed = 0;
    wxEvtHandler* window = nullptr;
};

class Fake_Motion : public Korvinex::Motion_Detector_Port {
public:
    explicit Fake_Motion(Motion_Record& record) : record_(record) { ++record_.made; }
    ~Fake_Motion() override { ++record_.destroyed; }

private:
    Motion_Record& record_;
};

// ---- Calibration engine.

struct Calibration_Record {
    std::vector<std::string> calls;  // "Apply_Dark_8", "Accumulate_8", "Average_8", "Abort"
    std::vector<std::vector<uint16_t>> accumulated;
    size_t samples = 0;  // width x height x channels, from the engine
    int channels = 0;
    int bit_depth = 0;
    // When false, the averages return null, as if there were no master, but the call is still
    // recorded.
    bool has_master = true;
    int busy_answers = 0;  // Is_Busy answers true this many times
    bool destroyed = false;
    std::vector<uint8_t> master_8;
    std::vector<uint16_t> master_16;
    int colour_order = 1;
};

class Fake_Calibration : public Korvinex::Calibration_Port {
public:
    explicit Fake_Calibration(Calibration_Record& record) : record_(record) {}
    ~Fake_Calibration() override { record_.destroyed = true; }

    // Each correction adds its own mark to every sample, so the order shows.
    void Apply_Flat_8(uint8_t* f, int) override { Mark(f, "Apply_Flat_8", 1); }
    void Apply_Dark_8(uint8_t* f, int) override { Mark(f, "Apply_Dark_8", 2); }
    void Apply_Dark_Flat_8(uint8_t* f, int) override { Mark(f, "Apply_Dark_Flat_8", 3); }
    void Apply_Flat_16(uint16_t* f, int) override { Mark(f, "Apply_Flat_16", 1); }
    void Apply_Dark_16(uint16_t* f, int) override { Mark(f, "Apply_Dark_16", 2); }
    void Apply_Dark_Flat_16(uint16_t* f, int) override { Mark(f, "Apply_Dark_Flat_16", 3); }
    void Accumulate_8(const uint8_t* frame) override {
        record_.calls.push_back("Accumulate_8");
        // Reads as many samples as the size given to Make_Calibration_Engine implies, and widens
        // 8-bit ones to 16 bits.
        record_.accumulated.emplace_back(frame, frame + record_.samples);
    }
    void Accumulate_16(const uint16_t* frame) override {
        record_.calls.push_back("Accumulate_16");
        record_.accumulated.emplace_back(frame, frame + record_.samples);
    }
    const uint8_t* Average_8() override {
        record_.calls.push_back("Average_8");
        if (!record_.has_master) return nullptr;
        // The master lives in the record, so the returned pointer outlasts the fake. It holds
        // until the next Average_8 call, which may reallocate the vector.
        record_.master_8.assign(record_.samples, 77);
        return record_.master_8.data();
    }
    const uint16_t* Average_16() override {
        record_.calls.push_back("Average_16");
        if (!record_.has_master) return nullptr;
        // 7777 does not fit in eight bits, so a 16-bit master cannot be mistaken for the 8-bit one
        // or pass through an 8-bit buffer unchanged.
        record_.master_16.assign(record_.samples, 7777);
        return record_.master_16.data();
    }
    void Abort() override { record_.calls.push_back("Abort"); }
    // Counts down on each call: busy_answers of 2 gives true, true, then false. The method can be
    // const because the counter is reached through a reference.
    bool Is_Busy() const override { return record_.busy_answers-- > 0; }
    const uint8_t* Corrected_Buffer_8() override { return nullptr; }
    const uint16_t* Corrected_Buffer_16() override { return nullptr; }
    void Set_Dark_Master(std::vector<int32_t>) override { record_.calls.push_back("Set_Dark_Master"); }
    void Set_Flat_Master(std::vector<double>) override { record_.calls.push_back("Set_Flat_Master"); }
    std::vector<int32_t> Dark_Master() const override { return {}; }
    std::vector<double> Flat_Master() const override { return {}; }
    void Set_Colour_Order(int order) override { record_.colour_order = order; }
    int Colour_Order() const override { return record_.colour_order; }
    bool Is_Measuring_Brightness() const override { return false; }
    size_t Frame_Samples() const override { return record_.samples; }

private:
    template <class Sample>
    void Mark(Sample* frame, const char* name, int mark) {
        // Changes the engine's buffer in place. A sample of 10 becomes 13 after flat and dark,
        // while calls tells which corrections ran and in what order. The cast wraps at the sample
        // width: an 8-bit 255 plus 2 becomes 1.
        record_.calls.push_back(name);
        for (size_t i = 0; i < record_.samples; ++i) frame[i] = static_cast<Sample>(frame[i] + mark);
    }
    Calibration_Record& record_;
};

// ---- Frame integration.

struct Integration_Record {
    Capture_State* state = nullptr;
    std::vector<std::string> calls;  // "Set_Frame_Count 4", "Allocate 4x3x1", "Reset", "Release"
    // Raised by the test itself or by Release; adding frames does not raise it.
    bool ready = false;
    std::vector<uint16_t> sums;
    int frames_added = 0;
};

class Fake_Integration : public Korvinex::Integration_Port {
public:
    explicit Fake_Integration(Integration_Record& record) : record_(record) {}
    void Set_Frame_Count(int frames) override {
        record_.calls.push_back("Set_Frame_Count " + std::to_string(frames));
    }
    void Allocate(uint16_t width, uint16_t height, int channels) override {
        record_.calls.push_back("Allocate " + std::to_string(width) + "x" + std::to_string(height) +
                                "x" + std::to_string(channels));
        record_.sums.assign(static_cast<size_t>(width) * height * channels, 0);
    }
    bool Has_Result() const override { return record_.ready; }
    const uint16_t* Sum_Buffer() override { return record_.sums.empty() ? nullptr : record_.sums.data(); }
    // Zeroes the sums but keeps their size, so the buffer stays usable without another Allocate.
    void Reset() override {
        record_.calls.push_back("Reset");
        std::fill(record_.sums.begin(), record_.sums.end(), 0);
        record_.ready = false;
    }
    // Afterwards Has_Result answers true while Sum_Buffer answers null, so a ready result must not
    // be read without checking the buffer. The engine's integration flag is lowered during the
    // call.
    void Release() override {
        record_.calls.push_back("Release");
        record_.sums.clear();
        record_.ready = true;
        if (record_.state != nullptr) record_.state->integration.store(false);
    }
    // Counts the frame without summing it; a test that needs a result puts the values into sums
    // and sets ready.
    void Add_Frame_8(const uint8_t*) override { ++record_.frames_added; }

private:
    Integration_Record& record_;
};

// ---- Demosaic and white balance.

struct Demosaic_Record {
    std::vector<std::string> calls;  // "Demosaic_8 pattern mode algorithm"
};

class Fake_Demosaic : public Korvinex::Demosaic_Port {
public:
    // pixels: width x height, read at each call.
    Fake_Demosaic(Demosaic_Record& record, const size_t& pixels) : record_(record), pixels_(pixels) {}
    // Spreads every raw sample over the three samples of its pixel.
    void Demosaic_8(const uint8_t* raw, uint8_t* rgb, int pattern, int mode, int algorithm,
                    uint16_t, uint16_t, int, int) override {
        Note("Demosaic_8", pattern, mode, algorithm);
        // Two raw samples {5, 9} become {5, 5, 5, 9, 9, 9}. The mean of a pixel's three samples is
        // thus the raw sample again, which lets a greyscale result be compared with the mosaic.
        // The target must have room for three samples a pixel.
        for (size_t i = 0; i < pixels_ * 3; ++i) rgb[i] = raw[i / 3];
    }
    void Demosaic_16(const uint16_t* raw, uint16_t* rgb, int pattern, int mode, int algorithm,
                     uint16_t, uint16_t, int, int) override {
        Note("Demosaic_16", pattern, mode, algorithm);
        for (size_t i = 0; i < pixels_ * 3; ++i) rgb[i] = raw[i / 3];
    }
    void Reset() override { record_.calls.push_back("Reset"); }

private:
    void Note(const char* name, int pattern, int mode, int algorithm) {
        record_.calls.push_back(std::string(name) + " " + std::to_string(pattern) + " " +
                                std::to_string(mode) + " " + std::to_string(algorithm));
    }
    Demosaic_Record& record_;
    // A reference to the count, not a copy, so a demosaic made before the preview was
    // reinitialised works with the new size.
    const size_t& pixels_;
};

struct White_Balance_Record {
    std::vector<std::string> calls;
};

class Fake_White_Balance : public Korvinex::White_Balance_Port {
public:
    explicit Fake_White_Balance(White_Balance_Record& record) : record_(record) {}
    void White_Balance_8(uint8_t*, uint16_t, uint16_t, int, int channels, bool refresh) override {
        // The flag is written as 1 or 0, giving for example "White_Balance_8 3 1". The frame
        // itself is left as it was.
        record_.calls.push_back("White_Balance_8 " + std::to_string(channels) + " " +
                                std::to_string(refresh));
    }
    void White_Balance_16(uint16_t*, uint16_t, uint16_t, int, int channels, bool refresh) override {
        record_.calls.push_back("White_Balance_16 " + std::to_string(channels) + " " +
                                std::to_string(refresh));
    }

private:
    White_Balance_Record& record_;
};

// ---- The maker.

class Fake_Maker : public Korvinex::Engine_Part_Maker {
public:
    // The fakes hold references to these members, so the maker must stay at one address for as
    // long as a part exists. Parts of the same kind share a record, and its lists run on from one
    // part to the next; save handlers alone get a history each.
    Preview_Record preview;
    Log_Record log;
    Save_Record save;
    Motion_Record motion;
    Calibration_Record calibration;
    Integration_Record integration;
    Demosaic_Record demosaic;
    White_Balance_Record white_balance;
    Korvinex::Preview_Setup setup;
    int previews_made = 0;
    int calibrations_made = 0;

    std::unique_ptr<Korvinex::Capture_Log_Port> Make_Capture_Log(Capture_State*,
                                                                 Korvinex::Cam_Processor*) override {
        return std::make_unique<Fake_Log>(log);
    }
    std::unique_ptr<Korvinex::Preview_Port> Make_Preview(const Korvinex::Preview_Setup& s) override {
        ++previews_made;
        setup = s;
        // Gives the first frames a size before any Reinitialise has been seen.
        preview.pixels = static_cast<size_t>(s.width) * s.height;
        preview.state = s.state;
        return std::make_unique<Fake_Preview>(preview);
    }
    std::unique_ptr<Korvinex::Demosaic_Port> Make_Demosaic() override {
        return std::make_unique<Fake_Demosaic>(demosaic, preview.pixels);
    }
    std::unique_ptr<Korvinex::White_Balance_Port> Make_White_Balance() override {
        return std::make_unique<Fake_White_Balance>(white_balance);
    }
    std::unique_ptr<Korvinex::Save_Handler_Port> Make_Save_Handler(
        const Korvinex::Save_Setup& s) override {
        // The history is added before the handler is built, so the handler's index is already
        // valid and the setup is there for its first write.
        save.handlers.emplace_back();
        save.handlers.back().setup = s;
        return std::make_unique<Fake_Save_Handler>(save, save.handlers.size() - 1);
    }
    std::unique_ptr<Korvinex::Motion_Detector_Port> Make_Motion_Detector(
        uint16_t, uint16_t, Capture_State*, wxEvtHandler* window) override {
        motion.window = window;
        return std::make_unique<Fake_Motion>(motion);
    }
    Korvinex::Motion_Flags Read_Motion_Settings(const Motion_Settings&) override {
        // The settings passed in are ignored; the engine gets the flags that the test put into the
        // record.
        return motion.flags;
    }
    std::unique_ptr<Korvinex::Calibration_Port> Make_Calibration_Engine(
        Capture_State*, uint16_t width, uint16_t height, int channels, int bit_depth,
        const Software_Lookup_Tables*) override {
        ++calibrations_made;
        // Describes the calibration engine made last: 8 x 6 with 3 channels gives 144 samples. An
        // older one still alive would use the new count too, since both read the same record.
        calibration.samples = static_cast<size_t>(width) * height * channels;
        calibration.channels = channels;
        calibration.bit_depth = bit_depth;
        // Lowered for the new engine, as the flag may be left over from an earlier one; calls and
        // accumulated are kept.
        calibration.destroyed = false;
        return std::make_unique<Fake_Calibration>(calibration);
    }
    std::unique_ptr<Korvinex::Integration_Port> Make_Integration_Engine(
        Capture_State* state, const Software_Lookup_Tables*) override {
        integration.state = state;
        return std::make_unique<Fake_Integration>(integration);
    }
};

}  // namespace kvx_test
