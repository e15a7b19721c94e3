#pragma once
// Frame_Queue: the frames of a capture on their way from the capture thread
// to the writer. The capture thread copies each frame into a free slot and
// goes on with the next one; a thread of the queue's own hands the slots to
// the writer in the order they came. A disk that stalls for a while (a USB
// disk, a laptop's card, a disk another program fills) then holds up the
// queue's thread, not the camera: the frames that come meanwhile wait in
// their slots, and the writer catches up once the disk answers again.
//
// Each frame keeps beside its slot the facts of the moment it was handed
// over (exposure, controls, temperature, times: Frame_Facts), so that its
// file says what the camera did for that frame, not for a later one.
//
// The slots are made once, with the queue, in one mapping of anonymous
// memory: as many frames as fit in the memory bound, two at the least and
// 4096 at the most (Slots_For). A
// page costs memory only once a frame has been copied into it, and a free
// slot is taken last-freed first, so a capture whose writer keeps up uses a
// slot or two however large the bound; the mapping goes back to the system
// when the queue ends.
//
// A frame that finds every slot taken is refused; its caller counts it as
// dropped. A failed write ends the queue's work: the frames still waiting
// are let go unwritten (they and the failed one are counted as unwritten),
// later frames are refused (also one whose copy was under way as the write
// failed), and the failure stays for the owner to tell. The sink is never
// called again after a write failed: once Push answers Failed, or Failed(),
// Drain or Finish has seen the failure, what the sink wrote (its reason) is
// the owner's alone, handed over under the queue's lock.
//
// Push, Drain, Finish and Take_Unwritten belong to one thread (the capture
// thread); the sink runs on the queue's thread only, never while Drain or
// Finish has returned and no frame has been pushed since, so the owner may
// use what the sink uses between a Drain and the next Push. Nothing is
// allocated per frame, and the queue's thread is joined on every path.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "output/output_engine.h"

namespace Korvinex {

class Frame_Queue {
public:
    // What the queue's thread does with each frame: writes it. False when
    // the write failed; the sink keeps the reason for its owner.
    class Sink {
    public:
        virtual bool Write_Queued(const void* frame, bool sixteen_bit, const Frame_Facts& facts) = 0;

    protected:
        ~Sink() = default;
    };

    enum class Pushed { Queued, Full, Failed };

    // The memory the slots of one capture may take: 256 MiB, or an eighth of
    // the machine's memory when that is less.
    static std::size_t Default_Memory_Bound();
    // Slots of frame_bytes that fit in memory_bound; never fewer than two,
    // never more than 4096.
    static std::size_t Slots_For(std::size_t frame_bytes, std::size_t memory_bound);

    // Makes the slots and starts the thread. Throws std::system_error when
    // the memory cannot be mapped or the thread cannot be started.
    Frame_Queue(Sink& sink, std::size_t frame_bytes, std::size_t slots);
    // Writes the frames still waiting (unless a write failed) and ends the thread.
    ~Frame_Queue();
    Frame_Queue(const Frame_Queue&) = delete;
    Frame_Queue& operator=(const Frame_Queue&) = delete;

    // Copies bytes (at most the slot size) of the frame and its facts into a
    // free slot and hands it to the thread: Queued. Full: every slot waits for the writer,
    // the frame is not taken. Failed: a write has failed (before or while the
    // frame was copied), nothing is taken.
    Pushed Push(const void* frame, std::size_t bytes, bool sixteen_bit, const Frame_Facts& facts);
    // Returns once every frame pushed has been written, or let go after a failure.
    void Drain();
    // Drains and ends the thread; later pushes answer Failed.
    void Finish();
    // A write has failed.
    bool Failed() const;
    // Frames pushed that were not written because a write failed (the
    // failed one included), counted since the last call.
    int32_t Take_Unwritten();

    std::size_t Slots() const { return slots_; }
    std::size_t Slot_Bytes() const { return slot_bytes_; }
    // Frames waiting for the writer or being written now.
    std::size_t Waiting() const;
    // Waits until Waiting() differs from seen, or the limit has passed, and
    // answers it. Any thread may wait (one watching the writer catch up).
    std::size_t Wait_For_Change(std::size_t seen, std::chrono::milliseconds limit) const;
    // Frames pushed that a failed write lost, not yet taken (Take_Unwritten).
    int32_t Unwritten() const;
    // The most frames that waited at once.
    std::size_t Deepest() const;

private:
    // Made with the queue, one a slot: nothing is allocated per frame.
    struct Slot_Record {
        std::size_t bytes = 0;
        bool sixteen_bit = false;
        Frame_Facts facts;
    };

    void Loop();
    uint8_t* Slot_Data(std::size_t slot) const { return memory_ + slot * slot_bytes_; }

    Sink& sink_;
    std::size_t slot_bytes_ = 0;
    std::size_t slots_ = 0;
    std::size_t mapped_bytes_ = 0;
    uint8_t* memory_ = nullptr;
    std::vector<Slot_Record> records_;

    mutable std::mutex mutex_;
    std::condition_variable work_;  // the thread waits for frames or the end
    mutable std::condition_variable done_;  // Drain and Wait_For_Change wait for the thread
    // Free slots, the last freed on top; frames waiting, in order (a ring).
    std::vector<std::size_t> free_;
    std::vector<std::size_t> ring_;
    std::size_t ring_head_ = 0;
    std::size_t ring_count_ = 0;
    std::size_t deepest_ = 0;
    bool writing_ = false;  // the thread holds the ring's first frame
    bool stopping_ = false;
    bool finished_ = false;
    bool failed_ = false;
    int32_t unwritten_ = 0;
    std::thread thread_;
};

}  // namespace Korvinex
