#include "output/frame_queue.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <system_error>
#include <type_traits>
#include <unistd.h>

namespace Korvinex {

// A frame's facts are copied into its slot's record on the capture thread.
static_assert(std::is_trivially_copyable_v<Frame_Facts>, "a frame's facts are copied without allocating");

namespace {

constexpr std::size_t Memory_Bound_Most = std::size_t(256) << 20;
// Small frames (a small region of interest) come fast, but this many of
// them cover seconds at any rate a camera reaches.
constexpr std::size_t Slots_Most = 4096;
// Each slot starts on a line of its own.
constexpr std::size_t Slot_Alignment = 64;

std::size_t Page_Size() {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

}  // namespace

std::size_t Frame_Queue::Default_Memory_Bound() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    if (pages <= 0) return Memory_Bound_Most;
    const std::size_t eighth = static_cast<std::size_t>(pages) / 8 * Page_Size();
    return std::min(Memory_Bound_Most, eighth);
}

std::size_t Frame_Queue::Slots_For(std::size_t frame_bytes, std::size_t memory_bound) {
    if (frame_bytes == 0) return 2;
    return std::clamp<std::size_t>(memory_bound / frame_bytes, 2, Slots_Most);
}

Frame_Queue::Frame_Queue(Sink& sink, std::size_t frame_bytes, std::size_t slots)
    : sink_(sink), slots_(std::max<std::size_t>(slots, 1)) {
    slot_bytes_ = std::max<std::size_t>(frame_bytes, 1);
    const std::size_t stride = (slot_bytes_ + Slot_Alignment - 1) / Slot_Alignment * Slot_Alignment;
    mapped_bytes_ = stride * slots_;
    void* memory = ::mmap(nullptr, mapped_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                          -1, 0);
    if (memory == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "frame queue memory");
    memory_ = static_cast<uint8_t*>(memory);
    slot_bytes_ = stride;
    records_.resize(slots_);
    ring_.resize(slots_);
    free_.reserve(slots_);
    // The first slot on top: it is taken first.
    for (std::size_t i = slots_; i-- > 0;) free_.push_back(i);
    try {
        thread_ = std::thread(&Frame_Queue::Loop, this);
    } catch (...) {
        ::munmap(memory_, mapped_bytes_);
        throw;
    }
}

Frame_Queue::~Frame_Queue() {
    Finish();
    ::munmap(memory_, mapped_bytes_);
}

Frame_Queue::Pushed Frame_Queue::Push(const void* frame, std::size_t bytes, bool sixteen_bit, const Frame_Facts& facts) {
    std::size_t slot = 0;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (failed_ || finished_) return Pushed::Failed;
        if (free_.empty()) return Pushed::Full;
        slot = free_.back();
        free_.pop_back();
    }
    // The slot is this thread's until it is in the ring: copied unlocked.
    const std::size_t n = std::min(bytes, slot_bytes_);
    std::memcpy(Slot_Data(slot), frame, n);
    Slot_Record& record = records_[slot];
    record.bytes = n;
    record.sixteen_bit = sixteen_bit;
    record.facts = facts;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // A write may have failed while the frame was copied: nothing is
        // written after a failure, so the frame is not taken after all.
        if (failed_) {
            free_.push_back(slot);
            return Pushed::Failed;
        }
        ring_[(ring_head_ + ring_count_) % slots_] = slot;
        ++ring_count_;
        deepest_ = std::max(deepest_, ring_count_ + (writing_ ? 1 : 0));
    }
    work_.notify_one();
    return Pushed::Queued;
}

void Frame_Queue::Drain() {
    std::unique_lock<std::mutex> hold(mutex_);
    done_.wait(hold, [this] { return (ring_count_ == 0 && !writing_) || finished_; });
}

void Frame_Queue::Finish() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    work_.notify_one();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> hold(mutex_);
    finished_ = true;
}

bool Frame_Queue::Failed() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return failed_;
}

int32_t Frame_Queue::Take_Unwritten() {
    std::lock_guard<std::mutex> hold(mutex_);
    const int32_t n = unwritten_;
    unwritten_ = 0;
    return n;
}

std::size_t Frame_Queue::Waiting() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return ring_count_ + (writing_ ? 1 : 0);
}

std::size_t Frame_Queue::Wait_For_Change(std::size_t seen, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> hold(mutex_);
    done_.wait_for(hold, limit, [&] { return ring_count_ + (writing_ ? 1 : 0) != seen || finished_; });
    return ring_count_ + (writing_ ? 1 : 0);
}

int32_t Frame_Queue::Unwritten() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return unwritten_;
}

std::size_t Frame_Queue::Deepest() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return deepest_;
}

void Frame_Queue::Loop() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        work_.wait(hold, [this] { return ring_count_ > 0 || stopping_; });
        if (ring_count_ == 0) break;  // stopping, and every frame is out
        const std::size_t slot = ring_[ring_head_];
        ring_head_ = (ring_head_ + 1) % slots_;
        --ring_count_;
        writing_ = true;
        const Slot_Record record = records_[slot];
        hold.unlock();
        bool ok = false;
        try {
            ok = sink_.Write_Queued(Slot_Data(slot), record.sixteen_bit, record.facts);
        } catch (...) {
            ok = false;  // a sink that throws has failed; its text says what it could
        }
        hold.lock();
        writing_ = false;
        free_.push_back(slot);
        if (!ok) {
            // Nothing more is written: the frames waiting go back unwritten.
            failed_ = true;
            unwritten_ += static_cast<int32_t>(1 + ring_count_);
            while (ring_count_ > 0) {
                free_.push_back(ring_[ring_head_]);
                ring_head_ = (ring_head_ + 1) % slots_;
                --ring_count_;
            }
        }
        done_.notify_all();
    }
    done_.notify_all();
}

}  // namespace Korvinex
