/*
 * Adapts the capture engine's save interface to one Save_Handler that the port owns, so every
 * frame and query of a capture ends up in that same handler. Building the path, opening, writing
 * frames and finishing run through a wrapper that translates the overwrite exception; the other
 * calls are forwarded bare.
 */
#include "output/engine_save_port.h"

#include <stdexcept>

#include "output/motion_gate.h"

namespace Korvinex {

namespace {

const char* const No_Frame_Text = "There is no frame to save in the selected pixel format.";

// Runs a handler call; the writers' refusal to replace a file becomes the
// engine's own exception, every other failure passes unchanged.
template <class Call>
void Passing_Overwrite(Call call) {
    try {
        call();
    } catch (const OverWrite_Exception& e) {
        // Only the type changes, the message text is kept; classes derived from
        // OverWrite_Exception are caught here as well.
        throw Target_Exists_Error(e.what());
    }
}

}  // namespace

// The table behind control_ranges is not copied: it must outlive the last Open_Writer, which
// passes on the pointer kept here.
Engine_Save_Port::Engine_Save_Port(Capture_Settings* settings, const Save_Setup& setup,
                                   const std::vector<Control_Limits>* control_ranges,
                                   Save_Handler::Writer_Maker writer_maker)
    : handler_(settings, setup.state, setup.colour_mode, setup.width, setup.height, setup.channels,
               static_cast<uint16_t>(setup.ser_colour_id), setup.bit_depth, setup.frame_time_ms),
      control_ranges_(control_ranges) {
    if (writer_maker) handler_.Set_Writer_Maker(std::move(writer_maker));
}

void Engine_Save_Port::Set_Event_Receiver(wxEvtHandler*) {}

void Engine_Save_Port::Set_Motion_Detector(Motion_Detector_Port* detector, bool gate) {
    // The cast yields null for a null detector or one of another class, so the handler then gets
    // no gate, just as with gate false.
    handler_.Set_Motion_Gate(gate ? dynamic_cast<Motion_Gate*>(detector) : nullptr);
}

void Engine_Save_Port::Build_Save_Path(int camera_mode) {
    Passing_Overwrite([&] { handler_.Build_Save_Path(camera_mode); });
}

void Engine_Save_Port::Open_Writer(const int32_t*, const uint8_t*) {
    // Both arguments are ignored.
    Passing_Overwrite([&] { handler_.Open_Writer(control_ranges_); });
}

void Engine_Save_Port::Write_Frame_8(const uint8_t* frame, int32_t& counter) {
    // Checked before the handler is reached, so a null frame leaves counter as it was.
    if (frame == nullptr) throw std::runtime_error(No_Frame_Text);
    Passing_Overwrite([&] { handler_.Write_Frame_8(frame, counter); });
}

void Engine_Save_Port::Write_Frame_16(const uint16_t* frame, int32_t& counter) {
    if (frame == nullptr) throw std::runtime_error(No_Frame_Text);
    Passing_Overwrite([&] { handler_.Write_Frame_16(frame, counter); });
}

void Engine_Save_Port::Finish_Writer(int32_t count) {
    Passing_Overwrite([&] { handler_.Finish_Writer(count); });
}

void Engine_Save_Port::Update_Container() { handler_.Update_Writer(); }

void Engine_Save_Port::Append_Name_Suffix(const std::string& text) { handler_.Add_Name_Tag(text); }

void Engine_Save_Port::Write_Whole_Files() { handler_.Write_Whole_Files(); }

std::string Engine_Save_Port::Raw_File_Path() { return handler_.Raw_File_Path(); }

// The counter goes on by reference, so the handler works on the engine's own variable.
void Engine_Save_Port::Skip_Frame(int32_t& counter) { handler_.Skip_Frame(counter); }

int32_t Engine_Save_Port::Take_Dropped_Frames() { return handler_.Take_Dropped_Frames(); }

int32_t Engine_Save_Port::Take_Unwritten_Frames() { return handler_.Take_Unwritten_Frames(); }

int32_t Engine_Save_Port::Frames_Not_Yet_Written() { return handler_.Frames_Not_Yet_Written(); }

int32_t Engine_Save_Port::Wait_For_Writes(int32_t seen, std::chrono::milliseconds limit) {
    return handler_.Wait_For_Writes(seen, limit);
}

}  // namespace Korvinex
