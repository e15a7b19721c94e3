// The capture half of the engine: how a capture starts on its first saved
// frame, what follows every saved frame, how a capture ends, how save errors
// are reported, how calibration frames are gathered into a master and how
// frame integration feeds the save.
//
// Whatever way a capture ends, a file that holds frames is closed with the
// number of frames in it, so that video containers stay readable.

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <thread>

#include "capture/cam_processor.h"
#include "capture/video_engine.h"
#include "core/log.h"
#include "core/texts.h"

namespace Korvinex {

namespace {

const char* const Product_Title = "Korvinex Vuvadur";
const char* const Master_Suffix = "_master";

}  // namespace

bool Video_Engine::Request_Capture_Stop() {
    const bool previous = force_stop_.exchange(true);
    // With no capture running there is nothing to stop, and the request must
    // not end the next capture after its first frame.
    if (!state_->capturing.load()) force_stop_.store(false);
    return previous;
}

void Video_Engine::End_Capture(const std::string& reason) {
    Log_Line("[PROC] Capture ended before the stream restarts", 37);
    End_Capture_After_Report(reason);
}

// ---- Start of a capture.

bool Video_Engine::Start_Capture(int frame_time_ms, bool first_start) {
    if (part_maker_ == nullptr)
        throw std::runtime_error("The capture cannot start before the preview has been set up.");

    if (save_handler_) {
        // The output size changed: the frames so far stay in a finished file.
        std::string close_error;
        if (!Finish_Open_File(close_error) && capture_sink_)
            Kvx_SendEvent_Text(*capture_sink_, close_error, Event_Capture_Error);
        save_handler_.reset();
    }

    Save_Setup setup;
    setup.main_window = main_window_;
    setup.state = state_;
    setup.camera_mode = camera_mode_;
    setup.colour_mode = colour_mode_;
    setup.width = frame_width_;
    setup.height = frame_height_;
    setup.channels = channels_;
    setup.ser_colour_id = ser_colour_id_;
    setup.bit_depth = bit_depth_;
    setup.frame_time_ms = frame_time_ms;
    save_handler_ = part_maker_->Make_Save_Handler(setup);
    if (!save_handler_) throw std::runtime_error("The save handler of the capture could not be made.");
    const Event_Target capture_window = Capture_Target();
    save_handler_->Set_Event_Receiver(capture_window.Window());

    if (first_start) {
        motion_test_capture_ = state_->motion_test.load();
        motion_detector_.reset();
        if (state_->motion_settings != nullptr) {
            const Motion_Flags motion = part_maker_->Read_Motion_Settings(*state_->motion_settings);
            if (motion.detection || motion.test) {
                motion_detector_ = part_maker_->Make_Motion_Detector(frame_width_, frame_height_,
                                                                     state_, Motion_Target().Window());
                if (motion_detector_) {
                    motion_detector_->Set_Sample_Bits(Motion_Sample_Bits());
                    save_handler_->Set_Motion_Detector(motion_detector_.get(), true);
                    Log_Line("SAVE: Motion detection active", 37);
                }
            }
        }
        if (!state_->snapshot.load()) save_handler_->Build_Save_Path(camera_mode_);
        if (!capture_sink_) capture_sink_ = std::make_unique<Event_Target>(capture_window);
        Log_Line_Value("[PROC] Save initialised and running with pixel format: ", colour_mode_, 37);
        Log_Time_Stamped("Vuvadur Started");
    } else {
        Log_Line_Value(
            "[PROC] Output size has changed, save handler has been reinitialised as a result",
            colour_mode_, 37);
    }

    save_handler_->Open_Writer(dslr_output_, dslr_flags_);
    frames_at_open_ = saved_frames_;
    if (first_start) capture_dropped_ = 0;
    if (capture_log_) capture_log_->Mark_Start();
    return true;
}

int Video_Engine::Motion_Sample_Bits() const {
    // Integrated frames are sums of 8-bit frames: as many bits as the sum
    // of that many frames can fill.
    if (state_->integration.load() && integration_frames_ > 1) {
        int bits = 8;
        while (bits < 16 && (1 << (bits - 8)) < integration_frames_) ++bits;
        return bits;
    }
    // Samples left as the camera delivers them span the whole word; others
    // were brought down to the ADC depth.
    if (state_->adc_mapping.load() != 0 || adc_bits_ <= 8 || adc_bits_ > 16) return 16;
    return adc_bits_;
}

// ---- After every saved frame.

void Video_Engine::After_Frame_Saved() {
    if (force_stop_.load()) {
        Abandon_Capture("[PROC] Capture cancelled, frames saved: ", Capture_Target());
        force_stop_.store(false);
        Log_Line("[PROC] Force termination of capture", 37);
        return;
    }

    if (state_->motion_test.load()) {
        const bool test_on = state_->motion_settings != nullptr && part_maker_ != nullptr &&
                             part_maker_->Read_Motion_Settings(*state_->motion_settings).test;
        if (!test_on) {
            state_->capturing.store(false);
            state_->motion_test.store(false);
            Abandon_Capture("[PROC] Motion test ended, frames saved: ", Event_Target(), false);
            Kvx_SendEvent_Id(Motion_Target(), Event_Motion_Test_Ended);
        }
        return;
    }

    const int capture_mode = state_->capture_mode.load();
    const Event_Target sink = capture_sink_ ? *capture_sink_ : Event_Target();
    if (capture_mode == Capture_Mode_Snapshot || capture_mode == Capture_Mode_Solver_Image) {
        state_->stop_after_frame.store(true);
        if (sink.Window() != nullptr) {
            Kvx_SendEvent_Id(sink, capture_mode == Capture_Mode_Solver_Image
                                       ? Event_Solver_Image_Saved
                                       : Event_Snapshot_Saved);
        } else {
            Log_Line("[PROC] Event handler was null", 37);
        }
        end_mode_ = true;
    }

    if (!state_->stop_after_frame.load()) {
        // The count the window shows is of the frames in the file: those
        // still waiting for a writer that is behind are not counted yet.
        const int32_t in_file = Frames_In_File();
        if (capture_mode != Capture_Mode_Timelapse) {
            Kvx_Post_Quiet_Value(sink, in_file, Event_Frames_Saved);
        } else {
            // A time-lapse counts its frames one notification each.
            for (int32_t n = last_posted_count_ + 1; n <= in_file; ++n)
                Kvx_Post_Quiet_Value(sink, n, Event_Frames_Saved);
            last_posted_count_ = std::max(last_posted_count_, in_file);
        }
        return;
    }

    // The end of the capture: its file is finished, its log written and the
    // end reported, at once or, while the writer is behind, as the camera
    // goes on.
    Capture_Ending ending = Take_Ending(!end_mode_, sink);
    ending.errors = sink;
    ending.sink = sink;
    ending.report_end = true;
    ending.timelapse = capture_mode == Capture_Mode_Timelapse;
    ending.log_stopped = true;
    if (master_pending_ && camera_mode_ != Camera_Mode_Dslr && ending.handler) {
        // The average is taken now; it is written after the capture's file.
        std::lock_guard<std::mutex> hold(calibration_mutex_);
        if (calibration_engine_) {
            const std::size_t samples = calibration_engine_->Frame_Samples();
            if (bit_depth_ == 8) {
                if (const uint8_t* master = calibration_engine_->Average_8())
                    ending.master_8.assign(master, master + samples);
            } else if (const uint16_t* master = calibration_engine_->Average_16()) {
                ending.master_16.assign(master, master + samples);
            }
            ending.master = !ending.master_8.empty() || !ending.master_16.empty();
        }
    }
    Finish_Ending(std::move(ending));
}

// ---- The capture log.

void Video_Engine::Note_Saved_At(std::chrono::steady_clock::time_point when) {
    if (!saved_clock_started_) {
        first_saved_at_ = when;
        saved_clock_started_ = true;
    }
    last_saved_at_ = when;
}

void Video_Engine::Take_Save_Drops() {
    // The writer refuses frames only as they come to be written, which a
    // time-lapse does only while a group records.
    if (save_handler_) Count_Dropped_Frames(save_handler_->Take_Dropped_Frames(), true);
}

int32_t Video_Engine::Frames_In_File() const {
    if (!save_handler_) return saved_frames_;
    return std::max(0, saved_frames_ - save_handler_->Frames_Not_Yet_Written());
}

Capture_Ending Video_Engine::Take_Ending(bool with_log, const Event_Target& warn,
                                         std::chrono::milliseconds grace) {
    // The frames dropped so far are known: the writer refuses frames only as
    // they are handed to it.
    Take_Save_Drops();
    Capture_Ending ending;
    ending.counted = saved_frames_;
    ending.in_file = saved_frames_ - frames_at_open_;
    ending.dropped = capture_dropped_;
    ending.saved_span = last_saved_at_ - first_saved_at_;
    ending.rate_known = saved_clock_started_;
    ending.last_posted = last_posted_count_;
    ending.warnings = warn;
    ending.main = main_target_;
    ending.state = state_;
    ending.handler = std::move(save_handler_);
    ending.detector = std::move(motion_detector_);
    capture_sink_.reset();
    frames_at_open_ = saved_frames_;
    ending.behind = Capture_Finish::Needs_Thread(ending, grace);
    if (!with_log || !capture_log_) return ending;

    const int32_t integration = integration_frames_;
    const int32_t dropped = capture_dropped_;
    if (!ending.behind) {
        // Finished at once, here: the log is written with the frames the
        // file holds once it is closed.
        Capture_Log_Port* log = capture_log_.get();
        ending.write_log = [log, integration, dropped](int32_t saved, double rate) {
            log->Write_Log(saved, integration, dropped, rate);
        };
        return ending;
    }
    // Finished as the camera goes on: the log is composed now, as the
    // capture ends, and written with the frames the file holds once the
    // writer has caught up.
    std::shared_ptr<Prepared_Capture_Log> prepared(capture_log_->Prepare_Log(integration, dropped));
    if (prepared) {
        ending.write_log = [prepared](int32_t saved, double rate) { prepared->Write(saved, rate); };
        return ending;
    }
    // A log that can only be written at once has the frames counted.
    const double rate =
        ending.rate_known && ending.counted >= 2 ? Frames_Per_Second(ending.counted - 1, ending.saved_span) : 0.0;
    try {
        capture_log_->Write_Log(ending.counted, integration, dropped, rate);
    } catch (const std::exception& e) {
        Log_Line(std::string("[PROC] Unable to write the camera log file: ") + e.what(), 31);
        Kvx_SendEvent_Text(warn, std::string("Unable to write the camera log file.\n\n") + e.what(), Event_Warning);
    }
    state_->capture_log_written.store(true);
    return ending;
}

void Video_Engine::Finish_Ending(Capture_Ending ending) {
    if (ending.behind) {
        Log_Line_Value("[PROC] Frames still to write as the capture ends: ",
                       ending.handler->Frames_Not_Yet_Written(), 37);
        if (finish_) Capture_Finish::Keep(std::move(finish_));
        finish_ = Capture_Finish::Start(std::move(ending));
    } else {
        Capture_Finish::Now(ending);
    }
    Reset_Capture_Counters();
}

bool Video_Engine::Last_File_Finished() {
    if (finish_ && finish_->Done()) finish_.reset();
    const bool finished = !finish_ && Capture_Finish::Running() == 0;
    if (finished) {
        waiting_for_finish_logged_ = false;
    } else if (!waiting_for_finish_logged_) {
        Log_Line("[PROC] The capture starts once the file of the last one is finished", 37);
        waiting_for_finish_logged_ = true;
    }
    return finished;
}

bool Video_Engine::Log_Due_After_Abandon() const {
    // A capture that saved frames keeps its log however it ends; snapshots,
    // images for the plate solver and motion test runs have none.
    const int capture_mode = state_->capture_mode.load();
    return save_handler_ && capture_log_ && saved_frames_ > 0 && !end_mode_ &&
           capture_mode != Capture_Mode_Snapshot && capture_mode != Capture_Mode_Solver_Image &&
           !state_->snapshot.load() && !state_->motion_test.load();
}

// ---- Ends other than the normal one.

bool Video_Engine::Finish_Open_File(std::string& close_error) {
    const int32_t in_file = saved_frames_ - frames_at_open_;
    if (!save_handler_ || in_file <= 0) return true;
    // Whatever happens next, this file is not closed a second time.
    frames_at_open_ = saved_frames_;
    bool closed = false;
    try {
        save_handler_->Finish_Writer(in_file);
        closed = true;
    } catch (const std::exception& e) {
        close_error = e.what();
    } catch (...) {
        close_error = "Unable to close the capture file.";
    }
    // Frames that were counted on their way to the file but that a failed
    // write lost are not saved; frames that found the writer too far behind
    // at the end are dropped.
    const int32_t unwritten = save_handler_->Take_Unwritten_Frames();
    saved_frames_ -= unwritten;
    frames_at_open_ -= unwritten;
    Take_Save_Drops();
    if (closed) return true;
    Log_Line("[PROC] Unable to close the capture file: " + close_error, 31);
    return false;
}

void Video_Engine::Abandon_Capture(const char* log_text, Event_Target close_errors, bool with_log,
                                   Event_Target end_report) {
    if (!save_handler_) {
        motion_detector_.reset();
        capture_sink_.reset();
        if (end_report.Window() != nullptr) Kvx_SendEvent_Value(end_report, saved_frames_, Event_Capture_Ended);
        Reset_Capture_Counters();
        return;
    }
    // The capture window may be going: a failure to write the log is told to
    // the main window.
    Capture_Ending ending = Take_Ending(with_log && Log_Due_After_Abandon(), main_target_);
    ending.saved_text = log_text;
    ending.log_file_count = true;
    ending.log_stopped = false;
    ending.errors = close_errors;
    ending.sink = end_report;
    ending.report_end = end_report.Window() != nullptr;
    Finish_Ending(std::move(ending));
}

void Video_Engine::Finish_Frame_Save() {
    state_->capturing.store(false);
    state_->calibration_gather.store(0);
    Abandon_Capture("[PROC] Capture could not start, frames saved: ");
    Kvx_SendEvent_Text_Value(Capture_Target(), error_text_, -1, Event_Capture_Error);
}

void Video_Engine::End_Capture_After_Report(const std::string& message) {
    const int capture_mode = state_->capture_mode.load();
    const int id = capture_mode == Capture_Mode_Snapshot       ? Event_Snapshot_Error
                   : capture_mode == Capture_Mode_Solver_Image ? Event_Solver_Image_Error
                                                               : Event_Capture_Error;
    const Event_Target window = Capture_Target();
    Kvx_SendEvent_Text(window, message, id);
    // After the error the capture window hears what the file holds, as the
    // end of the capture (a snapshot or an image for the plate solver has
    // its own report).
    const bool run = id == Event_Capture_Error;
    Abandon_Capture("[PROC] Capture ended by an error, frames saved: ", Event_Target(), true,
                    run ? window : Event_Target());
}

void Video_Engine::Report_Save_Format_Error(const std::string& tag) {
    const std::string message =
        std::string(Product_Title) +
        " was unable to save your data.\n\nThe selected colour-space setting is not currently "
        "supported for saving data.";
    Log_Line(tag + ": Unable to save data: " + Replace_All(message, "\n\n", false), 31);
    End_Capture_After_Report(message);
}

void Video_Engine::Report_Save_Error(const std::string& tag, const std::string& reason,
                                     bool clear_photo) {
    if (clear_photo) state_->photo_request.store(false);
    error_text_ = reason;
    Log_Line(tag + ": Unable to save data: " + Replace_All(reason, "\n\n", false), 31);
    End_Capture_After_Report(reason);
}

void Video_Engine::Report_Overwrite(const std::string& reason, bool clear_photo) {
    if (clear_photo) state_->photo_request.store(false);
    End_Capture_After_Report(reason);
}

// ---- A family's save call.

void Video_Engine::Save_Current_Frame(const Frame_To_Save& frame, int frame_time_ms,
                                      const std::string& tag, bool clear_photo) {
    if (motion_test_dropped_.exchange(false) && !first_frame_ && motion_test_capture_) {
        // A motion test that the options dialog gave up on still holds its
        // file: finish it, and let this capture start its own.
        const bool capturing = state_->capturing.load();
        Abandon_Capture("[PROC] Motion test ended, frames saved: ");
        state_->capturing.store(capturing);
    }
    // A file of the last capture still being finished holds up the start of
    // the next: the frames meanwhile are shown, not saved.
    if (first_frame_ && !Last_File_Finished()) return;
    const auto turn_time = Capture_Clock();
    const int32_t saved_before = saved_frames_;
    try {
        if (first_frame_) {
            Compute_Colour_Mode();
            if (!Start_Capture(frame_time_ms, true)) {
                Finish_Frame_Save();
                return;
            }
            first_frame_ = false;
        }
        if (!state_->cancel_exposure.load() && !frame_in_hand_saved_) {
            // Greyscale is saved from the grey frame only where the colour
            // mode makes one; elsewhere the frame itself is already one
            // channel (Compute_Colour_Mode) and is saved as it is.
            const bool grey_path = state_->integration.load() ||
                                   (state_->greyscale.load() && frame.grey != nullptr);
            if (grey_path) {
                if (Integrate_Before_Save(frame.grey) == 0) return;
            } else if (frame.frame_16 != nullptr) {
                save_handler_->Write_Frame_16(frame.frame_16, saved_frames_);
            } else if (frame.frame_8 != nullptr) {
                save_handler_->Write_Frame_8(frame.frame_8, saved_frames_);
            } else {
                Report_Save_Format_Error(tag);
                return;
            }
            frame_in_hand_saved_ = true;
            Take_Save_Drops();
            if (saved_frames_ > saved_before) Note_Saved_At(turn_time);
        }
        After_Frame_Saved();
    } catch (const Target_Exists_Error& e) {
        Report_Overwrite(e.what(), clear_photo);
    } catch (const std::exception& e) {
        Report_Save_Error(tag, e.what(), clear_photo);
    }
}

void Video_Engine::Count_Unwritten_Frame() {
    if (save_handler_)
        save_handler_->Skip_Frame(saved_frames_);
    else
        ++saved_frames_;
    ++frames_at_open_;
    Note_Saved_At(Capture_Clock());
}

int Video_Engine::Integrate_Before_Save(const uint8_t* frame) {
    if (!save_handler_) throw std::runtime_error("No capture is running to save the frame.");
    if (state_->integration.load()) {
        std::lock_guard<std::mutex> hold(integration_save_mutex_);
        if (!integration_engine_ || !integration_engine_->Has_Result()) return 0;
        const uint16_t* sums = integration_engine_->Sum_Buffer();
        if (sums == nullptr) return 0;  // released meanwhile
        save_handler_->Write_Frame_16(sums, saved_frames_);
        // While calibration frames are gathered, each integrated frame goes
        // into the sums once, before the integration starts again; the last
        // one is saved after the gathering has marked the master due.
        if (state_->calibration_gather.load() == 1 || master_pending_) {
            std::lock_guard<std::mutex> calibrate(calibration_mutex_);
            if (calibration_engine_) calibration_engine_->Accumulate_16(sums);
        }
        integration_engine_->Reset();
        return 1;
    }
    if (frame == nullptr)
        throw std::runtime_error("There is no greyscale frame to save in this pixel format.");
    save_handler_->Write_Frame_8(frame, saved_frames_);
    return 1;
}

// ---- Calibration frames.

int Video_Engine::Add_To_Calibration_Sums() {
    // Integrated frames go into the sums as they are saved.
    if (state_->integration.load()) return 0;
    const uint16_t* frame_16 = nullptr;
    const uint8_t* frame_8 = nullptr;
    if (bit_depth_ == 16)
        frame_16 = Get_Frame_16(true);
    else
        frame_8 = Get_Frame_8(true);
    std::lock_guard<std::mutex> hold(calibration_mutex_);
    if (!calibration_engine_) return 0;
    if (bit_depth_ == 16)
        calibration_engine_->Accumulate_16(frame_16);
    else
        calibration_engine_->Accumulate_8(frame_8);
    return 1;
}

void Video_Engine::Mark_Master_Due() {
    master_pending_ = true;
    state_->stop_after_frame.store(true);
    state_->calibration_gather.store(0);
}

int Video_Engine::Gather_Calibration_Frame() {
    switch (state_->calibration_gather.load()) {
        case 1: {
            {
                std::lock_guard<std::mutex> hold(calibration_mutex_);
                if (!calibration_engine_) return 0;  // the dialog makes it first
            }
            // Every frame saved while gathering goes into the sums, the one
            // that completes the count included, so that the master is the
            // mean of exactly the frames saved.
            state_->capturing.store(true);
            const int added = Add_To_Calibration_Sums();
            if (state_->calibration_count.load() == saved_frames_) Mark_Master_Due();
            return added;
        }
        case 3: {
            if (first_frame_) {
                // Finished before a frame was saved: there is nothing to
                // average and no file to close; the window hears of it at once.
                state_->calibration_gather.store(0);
                state_->capturing.store(false);
                Log_Line("[PROC] Calibration capture ended before a frame was saved", 37);
                Kvx_SendEvent_Value(Capture_Target(), 0, Event_Capture_Ended);
                return 0;
            }
            // This frame is saved and averaged with the others, then the
            // capture ends (also from a pause).
            state_->capturing.store(true);
            const int added = Add_To_Calibration_Sums();
            Mark_Master_Due();
            return added;
        }
        case 4:
            state_->capturing.store(false);
            return 0;
        default:
            return 0;
    }
}

void Video_Engine::Save_Calibration_Master() {
    if (camera_mode_ == Camera_Mode_Dslr || !save_handler_) return;
    std::lock_guard<std::mutex> hold(calibration_mutex_);
    if (!calibration_engine_) return;
    try {
        save_handler_->Append_Name_Suffix(Master_Suffix);
        // The master appears under its name whole or not at all.
        save_handler_->Write_Whole_Files();
        int32_t written = 0;
        if (bit_depth_ == 8) {
            if (const uint8_t* master = calibration_engine_->Average_8())
                save_handler_->Write_Frame_8(master, written);
        } else {
            if (const uint16_t* master = calibration_engine_->Average_16())
                save_handler_->Write_Frame_16(master, written);
        }
    } catch (const std::exception& e) {
        Kvx_SendEvent_Text(Capture_Target(),
                           std::string(Product_Title) +
                               " has been unable to save your average calibration frame.\n\n" +
                               e.what(),
                           Event_Capture_Error);
    }
}

Calibration_Port* Video_Engine::Get_Calibration_Engine() {
    if (calibration_engine_) return calibration_engine_.get();
    if (part_maker_ == nullptr)
        throw std::runtime_error("The calibration engine cannot be made before the preview has been set up.");
    Compute_Colour_Mode();
    const int channels =
        camera_mode_ == Camera_Mode_Uvc && state_->greyscale.load() ? 1 : static_cast<int>(channels_);
    std::unique_ptr<Calibration_Port> made = part_maker_->Make_Calibration_Engine(
        state_, frame_width_, frame_height_, channels, bit_depth_, lookup_tables_);
    if (!made) throw std::runtime_error("The calibration engine could not be made.");
    {
        std::lock_guard<std::mutex> hold(calibration_mutex_);
        calibration_engine_ = std::move(made);
    }
    Log_Line("[PROC] Allocated object and memory for the calibration engine", 37);
    return calibration_engine_.get();
}

void Video_Engine::Release_Calibration_Engine() {
    // Out of the slot first, so that no hand-off can start a step on it.
    std::unique_ptr<Calibration_Port> going;
    {
        std::lock_guard<std::mutex> hold(calibration_mutex_);
        going = std::move(calibration_engine_);
    }
    if (!going) return;
    going->Abort();
    while (going->Is_Busy()) {
        Log_Line("[PROC] Waiting for calibration to complete", 37);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    going.reset();
    Log_Line("[PROC] Calibration system memory allocation released", 37);
}

// ---- Frame integration.

void Video_Engine::Start_Integration(int frames) {
    if (!Can_Integrate())
        throw std::runtime_error("Frame integration is not available for the selected pixel format.");
    std::lock_guard<std::mutex> hold(integration_save_mutex_);
    if (!integration_engine_) {
        if (part_maker_ == nullptr)
            throw std::runtime_error("Frame integration cannot start before the preview has been set up.");
        integration_engine_ = part_maker_->Make_Integration_Engine(state_, lookup_tables_);
        if (!integration_engine_)
            throw std::runtime_error("The frame integration could not be made.");
    }
    Compute_Colour_Mode();
    integration_engine_->Set_Frame_Count(frames);
    integration_engine_->Allocate(frame_width_, frame_height_, channels_);
    state_->integration.store(true);
    integration_frames_ = frames;
    Log_Line_Value("[PROC] Frame Integration system active: frame number: ", frames, 37);
}

void Video_Engine::Stop_Integration() {
    std::lock_guard<std::mutex> hold(integration_save_mutex_);
    if (!integration_engine_) return;
    integration_engine_->Release();
    state_->integration.store(false);
    integration_frames_ = 0;
}

}  // namespace Korvinex
