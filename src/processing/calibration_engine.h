#pragma once
// Dark, flat and bias calibration of live frames. One engine lives inside a
// capture engine while the calibration dialog or a realtime correction needs
// it. It does three jobs:
//  - while calibration frames are gathered, every frame is added into a
//    per-sample sum and the average of the sums becomes the master frame;
//  - it corrects live frames with an installed dark master (one level per
//    sample, subtracted) and flat master (one multiplier per sample), in
//    place; the capture thread corrects the frame that is shown and saved,
//    the preview's render thread only its own display copy;
//  - it keeps a copy of the last display-corrected frame for the histogram.
//
// Every buffer is in the frame's own sample order (row-major, channels
// interleaved), width x height x channels values.
//
// Threads. The corrections take the engine's master lock for a whole frame,
// so a master installed or reordered from the user-interface thread never
// changes under a frame being corrected. A large frame is spread over every
// core. After Abort every correction stops at the end of the row it is on
// and later ones return at once; the owner waits for Is_Busy to read false
// before it deletes the engine.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "capture/engine_parts.h"

struct Capture_State;
struct Software_Lookup_Tables;
class Worker_Pool;

class Calibration_Engine : public Korvinex::Calibration_Port {
public:
    // channels 1 or 3, bits 8 or 16 (the capture engine's sample depth);
    // anything else throws std::runtime_error. The state and the tables are
    // not used by the calibration itself. threads: how many threads share a
    // large frame, the calling thread included; 0 uses every core.
    Calibration_Engine(Capture_State* state, uint16_t width, uint16_t height, int channels, int bits,
                       const Software_Lookup_Tables* tables, unsigned threads = 0);
    ~Calibration_Engine() override;

    Calibration_Engine(const Calibration_Engine&) = delete;
    Calibration_Engine& operator=(const Calibration_Engine&) = delete;

    // ---- Realtime corrections. in_place 1: only the frame is corrected (the
    // capture thread); 0: the result also goes into the corrected copy (the
    // preview). A correction whose master is not installed leaves the frame
    // as it is.
    void Apply_Flat_8(uint8_t* frame, int in_place) override;
    void Apply_Dark_8(uint8_t* frame, int in_place) override;
    void Apply_Dark_Flat_8(uint8_t* frame, int in_place) override;
    void Apply_Flat_16(uint16_t* frame, int in_place) override;
    void Apply_Dark_16(uint16_t* frame, int in_place) override;
    void Apply_Dark_Flat_16(uint16_t* frame, int in_place) override;

    // ---- Master making (capture thread).
    void Accumulate_8(const uint8_t* frame) override;
    void Accumulate_16(const uint16_t* frame) override;
    const uint8_t* Average_8() override;
    const uint16_t* Average_16() override;

    // ---- Masters (user-interface thread).
    void Set_Dark_Master(std::vector<int32_t> levels) override;
    void Set_Flat_Master(std::vector<double> multipliers) override;
    std::vector<int32_t> Dark_Master() const override;
    std::vector<double> Flat_Master() const override;
    void Set_Colour_Order(int order) override;
    int Colour_Order() const override { return colour_order_.load(); }
    bool Is_Measuring_Brightness() const override { return measuring_brightness_; }
    std::size_t Frame_Samples() const override { return samples_; }

    // ---- Shutdown.
    void Abort() override { abort_.store(true); }
    bool Is_Busy() const override { return busy_.load(); }

    const uint8_t* Corrected_Buffer_8() override;
    const uint16_t* Corrected_Buffer_16() override;

    // Read-only views for tests.
    bool Has_Dark_Master() const;
    bool Has_Flat_Master() const;
    uint32_t Frames_Added() const { return frames_added_; }

private:
    enum Correction { Flat = 1, Dark = 2, Dark_Flat = 3 };

    template <typename T>
    void Apply(T* frame, int in_place, Correction correction);
    // The corrections with the masters in their small forms (below), for
    // frames of the engine's own depth; false when a master has none.
    template <typename T>
    bool Apply_Small(T* frame, T* copy, bool with_dark, bool with_flat);
    // Builds the small forms from dark_ and flat_ (under the master lock).
    void Make_Small_Dark();
    void Make_Small_Flat();
    template <typename T>
    void Accumulate(const T* frame);
    template <typename T>
    const T* Average(std::vector<T>& master);
    // Runs job(first sample, end sample) over the frame in row bands, on the
    // pool for large frames; a band checks the abort flag before each row.
    template <class Job>
    void For_Rows(const Job& job);
    Worker_Pool* Pool();

    Capture_State* state_;
    std::atomic<int> colour_order_{1};  // 1 red first, 0 blue first
    bool measuring_brightness_ = false;
    uint16_t width_;
    uint16_t height_;
    uint16_t channels_;
    uint16_t bits_;
    std::size_t samples_;
    uint32_t frames_added_ = 0;
    std::atomic<bool> busy_{false};
    std::atomic<bool> abort_{false};
    std::atomic<bool> no_master_{false};

    // Held by every correction for its whole frame and by every change of
    // the masters; the corrected copies are written under it too.
    mutable std::mutex masters_mutex_;
    std::vector<uint8_t> corrected_8_;
    std::vector<uint8_t> master_8_;
    std::vector<uint16_t> master_16_;
    std::vector<uint16_t> corrected_16_;
    std::vector<uint32_t> sums_;
    std::vector<double> flat_;
    std::vector<int32_t> dark_;
    // The masters in the forms the corrections read: a frame's correction
    // is bound by memory, and a double and an int32 per sample are seven
    // times the bytes of an 8-bit frame. Each gives exactly the results of
    // the full form. Dark levels limited to the range that can change a
    // result: one byte per sample for an 8-bit engine whose levels are all
    // at least 0 (two bytes otherwise), two bytes for a 16-bit engine whose
    // levels are all at least 0. An 8-bit engine's flat of at most 256
    // different multipliers (a flat made from an 8-bit frame has no more
    // than its samples' levels) as an index per sample, and each result read
    // from a table of 256 per multiplier; other flats are read in full.
    std::vector<uint8_t> dark_u8_;
    std::vector<int16_t> dark_s16_;
    std::vector<uint16_t> dark_u16_;
    std::vector<uint8_t> flat_index_8_;
    std::vector<double> flat_values_;
    std::vector<uint8_t> flat_table_8_;  // [multiplier][level], then 3 bytes of padding

    unsigned threads_;
    std::unique_ptr<Worker_Pool> pool_;
};
