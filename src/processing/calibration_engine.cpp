#include "processing/calibration_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <exception>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "core/log.h"
#include "core/worker_pool.h"
#include "processing/calibration_simd.h"

namespace {

// Frames smaller than this are corrected on the calling thread: waking the
// pool costs more than it saves.
constexpr std::size_t Pool_Threshold = std::size_t{1} << 18;

template <typename T>
constexpr bool Is_Wide() {
    return sizeof(T) == 2;
}

// One correction over samples [begin, end). The frame keeps each result
// clamped to [0, maximum]; a copy, when there is one, receives the same
// result clamped to [0, copy_maximum]. The flat multipliers are finite (the
// engine makes them so when they are installed).
template <typename T, typename C>
void Correct_Dark(T* frame, const int32_t* dark, C* copy, std::size_t begin, std::size_t end, int32_t maximum,
                  int32_t copy_maximum) {
    if (copy == nullptr) {
        for (std::size_t i = begin; i < end; ++i) {
            const int32_t v = static_cast<int32_t>(frame[i]) - dark[i];
            frame[i] = static_cast<T>(std::min(std::max(v, 0), maximum));
        }
        return;
    }
    for (std::size_t i = begin; i < end; ++i) {
        const int32_t v = static_cast<int32_t>(frame[i]) - dark[i];
        frame[i] = static_cast<T>(std::min(std::max(v, 0), maximum));
        copy[i] = static_cast<C>(std::min(std::max(v, 0), copy_maximum));
    }
}

// Truncation toward zero after the clamp: the same as truncating first,
// because the bounds are whole numbers.
inline int32_t Clamped(double v, double maximum) {
    return static_cast<int32_t>(std::min(std::max(v, 0.0), maximum));
}

template <typename T, typename C>
void Correct_Flat(T* frame, const double* flat, C* copy, std::size_t begin, std::size_t end, int32_t maximum,
                  int32_t copy_maximum) {
    const double top = maximum;
    if (copy == nullptr) {
        for (std::size_t i = begin; i < end; ++i)
            frame[i] = static_cast<T>(Clamped(static_cast<double>(frame[i]) * flat[i], top));
        return;
    }
    const double copy_top = copy_maximum;
    for (std::size_t i = begin; i < end; ++i) {
        const double v = static_cast<double>(frame[i]) * flat[i];
        frame[i] = static_cast<T>(Clamped(v, top));
        copy[i] = static_cast<C>(Clamped(v, copy_top));
    }
}

// Dark, then flat over the dark-corrected (clamped) value, in one pass.
template <typename T, typename C>
void Correct_Dark_Flat(T* frame, const int32_t* dark, const double* flat, C* copy, std::size_t begin,
                       std::size_t end, int32_t maximum, int32_t copy_maximum) {
    const double top = maximum;
    if (copy == nullptr) {
        for (std::size_t i = begin; i < end; ++i) {
            const int32_t d = std::min(std::max(static_cast<int32_t>(frame[i]) - dark[i], 0), maximum);
            frame[i] = static_cast<T>(Clamped(static_cast<double>(d) * flat[i], top));
        }
        return;
    }
    const double copy_top = copy_maximum;
    for (std::size_t i = begin; i < end; ++i) {
        const int32_t d = std::min(std::max(static_cast<int32_t>(frame[i]) - dark[i], 0), maximum);
        const double v = static_cast<double>(d) * flat[i];
        frame[i] = static_cast<T>(Clamped(v, top));
        copy[i] = static_cast<C>(Clamped(v, copy_top));
    }
}

template <typename T, typename C>
void Copy_Into(const T* frame, C* copy, std::size_t begin, std::size_t end, int32_t copy_maximum) {
    for (std::size_t i = begin; i < end; ++i)
        copy[i] = static_cast<C>(std::min<int32_t>(frame[i], copy_maximum));
}

// The small forms of the masters (see the header). Each reader answers the
// corrected value of sample i.
template <typename D>
struct Dark_Reader {
    const D* dark;
    int32_t maximum;
    int32_t operator()(std::size_t i, int32_t v) const {
        return std::min(std::max(v - static_cast<int32_t>(dark[i]), 0), maximum);
    }
};

struct No_Dark {
    int32_t operator()(std::size_t, int32_t v) const { return v; }
};

struct Flat_Reader {
    const double* multipliers;
    double top;
    int32_t operator()(std::size_t i, int32_t v) const {
        return Clamped(static_cast<double>(v) * multipliers[i], top);
    }
};

struct Flat_Table_Reader {
    const uint8_t* index;
    const uint8_t* table;
    int32_t operator()(std::size_t i, int32_t v) const { return table[std::size_t{index[i]} << 8 | uint32_t(v)]; }
};

struct No_Flat {
    int32_t operator()(std::size_t, int32_t v) const { return v; }
};

// The readers come by value: their pointers are then the loop's own, which
// the stores into a frame of bytes cannot change (a reference would make the
// compiler load them again after every store).
template <typename T, class Dark, class Flat>
void Correct_Small(T* __restrict frame, T* __restrict copy, std::size_t begin, std::size_t end, Dark dark,
                   Flat flat) {
    if (copy == nullptr) {
        for (std::size_t i = begin; i < end; ++i) frame[i] = static_cast<T>(flat(i, dark(i, frame[i])));
        return;
    }
    for (std::size_t i = begin; i < end; ++i) {
        const T v = static_cast<T>(flat(i, dark(i, frame[i])));
        frame[i] = v;
        copy[i] = v;
    }
}

template <typename V>
void Swap_Red_Blue(std::vector<V>& master) {
    for (std::size_t i = 0; i + 2 < master.size(); i += 3) std::swap(master[i], master[i + 2]);
}

}  // namespace

Calibration_Engine::Calibration_Engine(Capture_State* state, uint16_t width, uint16_t height, int channels,
                                       int bits, const Software_Lookup_Tables*, unsigned threads)
    : state_(state),
      width_(width),
      height_(height),
      channels_(static_cast<uint16_t>(channels)),
      bits_(static_cast<uint16_t>(bits)),
      samples_(std::size_t{width} * height * static_cast<std::size_t>(channels > 0 ? channels : 0)),
      threads_(threads) {
    if (channels != 1 && channels != 3)
        throw std::runtime_error("Calibration is only available for greyscale and RGB frames.");
    if (bits != 8 && bits != 16)
        throw std::runtime_error("Calibration is only available for 8-bit and 16-bit frames.");
    sums_.assign(samples_, 0);
    (void)state_;
    Log_Line("[CALIBRATION] Constructed Engine", 33);
}

Calibration_Engine::~Calibration_Engine() {
    pool_.reset();
    Log_Line("[CALIBRATION] Destroyed Engine", 34);
}

Worker_Pool* Calibration_Engine::Pool() {
    if (threads_ == 1) return nullptr;
    if (!pool_) {
        try {
            pool_ = std::make_unique<Worker_Pool>(threads_);
        } catch (const std::exception&) {
            threads_ = 1;  // every frame on the calling thread
            return nullptr;
        }
    }
    return pool_.get();
}

template <class Job>
void Calibration_Engine::For_Rows(const Job& job) {
    const std::size_t row = std::size_t{width_} * channels_;
    auto rows = [&](unsigned first, unsigned last) {
        for (unsigned y = first; y < last; ++y) {
            if (abort_.load(std::memory_order_relaxed)) return;
            job(row * y, row * (y + 1));
        }
    };
    Worker_Pool* pool = samples_ >= Pool_Threshold ? Pool() : nullptr;
    if (pool == nullptr) {
        rows(0, height_);
        return;
    }
    const Row_Bands bands(height_, pool->Lane_Count(), 8);
    pool->Run(bands.count, [&](unsigned band, unsigned) { rows(bands.Band_Start(band), bands.Band_Start(band + 1)); });
}

// ---- Realtime corrections.

template <typename T>
void Calibration_Engine::Apply(T* frame, int in_place, Correction correction) {
    if (abort_.load()) {
        busy_.store(false);
        return;
    }
    if (frame == nullptr) return;
    std::lock_guard<std::mutex> hold(masters_mutex_);
    busy_.store(true);
    const int32_t maximum = Is_Wide<T>() && bits_ == 16 ? 65535 : 255;
    const int32_t* dark = (correction & Dark) && !dark_.empty() ? dark_.data() : nullptr;
    const double* flat = (correction & Flat) && !flat_.empty() ? flat_.data() : nullptr;

    auto run = [&](auto* copy, int32_t copy_maximum) {
        For_Rows([&](std::size_t begin, std::size_t end) {
            if (dark && flat)
                Correct_Dark_Flat(frame, dark, flat, copy, begin, end, maximum, copy_maximum);
            else if (dark)
                Correct_Dark(frame, dark, copy, begin, end, maximum, copy_maximum);
            else if (flat)
                Correct_Flat(frame, flat, copy, begin, end, maximum, copy_maximum);
            else if (copy)
                Copy_Into(frame, copy, begin, end, copy_maximum);
        });
    };

    try {
        // Frames of the engine's own depth read the small forms; the copy, if
        // any, then has the frame's type and maximum.
        const bool own_depth = Is_Wide<T>() == (bits_ == 16);
        T* own_copy = nullptr;
        if (own_depth && !in_place) {
            if constexpr (Is_Wide<T>()) {
                if (corrected_16_.size() != samples_) corrected_16_.assign(samples_, 0);
                own_copy = corrected_16_.data();
            } else {
                if (corrected_8_.size() != samples_) corrected_8_.assign(samples_, 0);
                own_copy = corrected_8_.data();
            }
        }
        if (own_depth && (dark || flat) && Apply_Small(frame, own_copy, dark != nullptr, flat != nullptr)) {
            // corrected by the small forms
        } else if (in_place) {
            if (dark || flat) run(static_cast<T*>(nullptr), maximum);
        } else if (bits_ == 8) {
            if (corrected_8_.size() != samples_) corrected_8_.assign(samples_, 0);
            run(corrected_8_.data(), 255);
        } else {
            if (corrected_16_.size() != samples_) corrected_16_.assign(samples_, 0);
            run(corrected_16_.data(), 65535);
        }
    } catch (const std::exception& e) {
        // Only the first use of the display copy can fail (no memory): the
        // frame is shown as it came.
        Log_Line(std::string("[CALIBRATION] Unable to calibrate the frame: ") + e.what(), 31);
    }
    busy_.store(false);
}

template <typename T>
bool Calibration_Engine::Apply_Small(T* frame, T* copy, bool with_dark, bool with_flat) {
    constexpr int32_t maximum = Is_Wide<T>() ? 65535 : 255;
    // The vector form, where the processor has one, takes each row as far
    // as its vectors reach; the plain loop does the rest of the row.
    std::conditional_t<Is_Wide<T>(), Calibration_Masters_16, Calibration_Masters_8> vector_masters;
    if constexpr (Is_Wide<T>()) {
        if (with_dark && !dark_u16_.empty()) vector_masters.dark = dark_u16_.data();
        if (with_flat) vector_masters.flat = flat_.data();
    } else {
        if (with_dark && !dark_u8_.empty()) vector_masters.dark_u8 = dark_u8_.data();
        if (with_dark && !dark_s16_.empty()) vector_masters.dark_s16 = dark_s16_.data();
        if (with_flat && !flat_table_8_.empty()) {
            vector_masters.flat_index = flat_index_8_.data();
            vector_masters.flat_table = flat_table_8_.data();
        } else if (with_flat) {
            vector_masters.flat = flat_.data();
        }
    }
    const Calibration_Vectors vectors = Calibration_Cpu_Vectors();
    // The flat's reader, then the dark's, each chosen once per frame.
    auto with_flat_reader = [&](const auto& dark) -> bool {
        auto run = [&](const auto& flat) {
            For_Rows([&](std::size_t begin, std::size_t end) {
                std::size_t done;
                if constexpr (Is_Wide<T>())
                    done = Correct_Run_16(vectors, frame, begin, end, vector_masters);
                else
                    done = Correct_Run_8(vectors, frame, begin, end, vector_masters);
                if (copy != nullptr && done > begin) std::memcpy(copy + begin, frame + begin, (done - begin) * sizeof(T));
                Correct_Small(frame, copy, done, end, dark, flat);
            });
            return true;
        };
        if (!with_flat) return run(No_Flat{});
        if (!Is_Wide<T>() && !flat_table_8_.empty())
            return run(Flat_Table_Reader{flat_index_8_.data(), flat_table_8_.data()});
        // An index into the multipliers saves bytes but not time: the
        // multiply in the loop's own vector lanes is faster than a lookup
        // per sample.
        return run(Flat_Reader{flat_.data(), double(maximum)});
    };
    if (!with_dark) return with_flat_reader(No_Dark{});
    if (!dark_u8_.empty()) return with_flat_reader(Dark_Reader<uint8_t>{dark_u8_.data(), maximum});
    if (!dark_s16_.empty()) return with_flat_reader(Dark_Reader<int16_t>{dark_s16_.data(), maximum});
    if (!dark_u16_.empty()) return with_flat_reader(Dark_Reader<uint16_t>{dark_u16_.data(), maximum});
    return false;
}

void Calibration_Engine::Make_Small_Dark() {
    dark_u8_.clear();
    dark_s16_.clear();
    dark_u16_.clear();
    if (dark_.empty()) return;
    const int32_t maximum = bits_ == 16 ? 65535 : 255;
    // A sample less a level of at least its maximum is 0 whatever the
    // sample, and a sample less a level of at most minus the maximum is the
    // maximum: levels outside that range are cut to it without changing a
    // result.
    const bool none_below_0 = std::all_of(dark_.begin(), dark_.end(), [](int32_t d) { return d >= 0; });
    try {
        if (bits_ == 8 && none_below_0) {
            dark_u8_.resize(samples_);
            for (std::size_t i = 0; i < samples_; ++i) dark_u8_[i] = static_cast<uint8_t>(std::min(dark_[i], maximum));
        } else if (bits_ == 8) {
            dark_s16_.resize(samples_);
            for (std::size_t i = 0; i < samples_; ++i)
                dark_s16_[i] = static_cast<int16_t>(std::min(std::max(dark_[i], -maximum), maximum));
        } else if (none_below_0) {
            dark_u16_.resize(samples_);
            for (std::size_t i = 0; i < samples_; ++i) dark_u16_[i] = static_cast<uint16_t>(std::min(dark_[i], maximum));
        }
    } catch (const std::bad_alloc&) {
        dark_u8_.clear();  // the full form serves
        dark_s16_.clear();
        dark_u16_.clear();
    }
}

void Calibration_Engine::Make_Small_Flat() {
    flat_index_8_.clear();
    flat_values_.clear();
    flat_table_8_.clear();
    if (flat_.empty() || bits_ != 8) return;
    try {
        // The different multipliers, by their bits, in an open hash table
        // that gives up beyond 256 of them.
        constexpr std::size_t Limit = 256;
        constexpr unsigned Table_Bits = 12;
        constexpr uint64_t Free = 0x7ff8dead0000beefULL;  // a NaN: never a multiplier (they are finite)
        std::vector<uint64_t> keys(std::size_t{1} << Table_Bits, Free);
        std::vector<uint8_t> numbers(std::size_t{1} << Table_Bits, 0);
        std::vector<uint8_t> index(samples_);
        const std::size_t mask = (std::size_t{1} << Table_Bits) - 1;
        for (std::size_t i = 0; i < samples_; ++i) {
            uint64_t bits;
            std::memcpy(&bits, &flat_[i], sizeof bits);
            std::size_t slot = static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ULL) >> (64 - Table_Bits));
            while (keys[slot] != bits && keys[slot] != Free) slot = (slot + 1) & mask;
            if (keys[slot] == Free) {
                if (flat_values_.size() == Limit) {
                    flat_values_.clear();
                    return;  // too many: the full form serves
                }
                keys[slot] = bits;
                numbers[slot] = static_cast<uint8_t>(flat_values_.size());
                flat_values_.push_back(flat_[i]);
            }
            index[i] = numbers[slot];
        }
        // 3 bytes more for the vector form's 32-bit reads of the last entries.
        flat_table_8_.resize(flat_values_.size() * 256 + 3);
        for (std::size_t m = 0; m < flat_values_.size(); ++m)
            for (int32_t level = 0; level < 256; ++level)
                flat_table_8_[m << 8 | std::size_t(level)] =
                    static_cast<uint8_t>(Clamped(static_cast<double>(level) * flat_values_[m], 255.0));
        flat_index_8_ = std::move(index);
    } catch (const std::bad_alloc&) {
        flat_index_8_.clear();  // the full form serves
        flat_values_.clear();
        flat_table_8_.clear();
    }
}

void Calibration_Engine::Apply_Flat_8(uint8_t* frame, int in_place) { Apply(frame, in_place, Flat); }
void Calibration_Engine::Apply_Dark_8(uint8_t* frame, int in_place) { Apply(frame, in_place, Dark); }
void Calibration_Engine::Apply_Dark_Flat_8(uint8_t* frame, int in_place) { Apply(frame, in_place, Dark_Flat); }
void Calibration_Engine::Apply_Flat_16(uint16_t* frame, int in_place) { Apply(frame, in_place, Flat); }
void Calibration_Engine::Apply_Dark_16(uint16_t* frame, int in_place) { Apply(frame, in_place, Dark); }
void Calibration_Engine::Apply_Dark_Flat_16(uint16_t* frame, int in_place) { Apply(frame, in_place, Dark_Flat); }

const uint8_t* Calibration_Engine::Corrected_Buffer_8() {
    std::lock_guard<std::mutex> hold(masters_mutex_);
    return corrected_8_.empty() ? nullptr : corrected_8_.data();
}

const uint16_t* Calibration_Engine::Corrected_Buffer_16() {
    std::lock_guard<std::mutex> hold(masters_mutex_);
    return corrected_16_.empty() ? nullptr : corrected_16_.data();
}

// ---- Master making.

template <typename T>
void Calibration_Engine::Accumulate(const T* frame) {
    if (frame == nullptr) {
        if (!no_master_.exchange(true))
            Log_Line("[CALIBRATION] Buffer is null, average calibration frame will not be saved", 31);
        return;
    }
    std::lock_guard<std::mutex> hold(masters_mutex_);
    uint32_t* sums = sums_.data();
    For_Rows([&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) sums[i] += frame[i];
    });
    ++frames_added_;
}

void Calibration_Engine::Accumulate_8(const uint8_t* frame) { Accumulate(frame); }
void Calibration_Engine::Accumulate_16(const uint16_t* frame) { Accumulate(frame); }

template <typename T>
const T* Calibration_Engine::Average(std::vector<T>& master) {
    std::lock_guard<std::mutex> hold(masters_mutex_);
    if (no_master_.load() || frames_added_ == 0) return nullptr;
    if (master.size() != samples_) master.assign(samples_, 0);
    const uint32_t top = Is_Wide<T>() ? 65535 : 255;
    for (std::size_t i = 0; i < samples_; ++i) master[i] = static_cast<T>(std::min(sums_[i] / frames_added_, top));
    std::fill(sums_.begin(), sums_.end(), 0);
    frames_added_ = 0;
    return master.data();
}

const uint8_t* Calibration_Engine::Average_8() { return Average(master_8_); }
const uint16_t* Calibration_Engine::Average_16() { return Average(master_16_); }

// ---- Masters.

void Calibration_Engine::Set_Dark_Master(std::vector<int32_t> levels) {
    if (!levels.empty() && levels.size() != samples_)
        throw std::runtime_error("The dark frame does not match the size of the frames it is to correct.");
    std::lock_guard<std::mutex> hold(masters_mutex_);
    dark_ = std::move(levels);
    Make_Small_Dark();
}

void Calibration_Engine::Set_Flat_Master(std::vector<double> multipliers) {
    if (!multipliers.empty() && multipliers.size() != samples_)
        throw std::runtime_error("The flat frame does not match the size of the frames it is to correct.");
    // A multiplier that is not a number or infinite gives 0, whatever the sample.
    for (double& m : multipliers)
        if (!std::isfinite(m)) m = 0.0;
    std::lock_guard<std::mutex> hold(masters_mutex_);
    flat_ = std::move(multipliers);
    Make_Small_Flat();
}

std::vector<int32_t> Calibration_Engine::Dark_Master() const {
    std::lock_guard<std::mutex> hold(masters_mutex_);
    return dark_;
}

std::vector<double> Calibration_Engine::Flat_Master() const {
    std::lock_guard<std::mutex> hold(masters_mutex_);
    return flat_;
}

void Calibration_Engine::Set_Colour_Order(int order) {
    if (channels_ != 3) return;
    std::lock_guard<std::mutex> hold(masters_mutex_);
    Swap_Red_Blue(dark_);
    Swap_Red_Blue(flat_);
    Make_Small_Dark();
    Make_Small_Flat();
    colour_order_.store(order);
}

bool Calibration_Engine::Has_Dark_Master() const {
    std::lock_guard<std::mutex> hold(masters_mutex_);
    return !dark_.empty();
}

bool Calibration_Engine::Has_Flat_Master() const {
    std::lock_guard<std::mutex> hold(masters_mutex_);
    return !flat_.empty();
}
