#include "processing/software_controls.h"

#include "core/byte_map.h"
#include "core/log.h"
#include "processing/gray_world.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The gray-world balancer's saturation threshold (the library's default
// would be 0.9).
constexpr float kSaturationThreshold = 0.99f;

// Frames are shared out in pieces of at least this many pixels, at most
// kMaxPieces of them.
constexpr std::size_t kMinPiecePixels = std::size_t{16} << 10;
constexpr unsigned kMaxPieces = 64;

// One piece's sums, on a cache line of its own so that lanes do not share
// lines while they add.
struct alignas(64) Piece_Sums {
    Gray_World_Sums sums;
};

// The largest spread a counted pixel may have, rounded as the library
// rounds it.
template <typename T>
unsigned Saturation_Limit() {
    static const unsigned limit = static_cast<unsigned>(
        std::lrint(kSaturationThreshold * static_cast<float>(std::numeric_limits<T>::max())));
    return limit;
}

// The brightness compensation: scales every sample so that the balanced
// frame's mean comes back to the unbalanced frame's mean. The gray-world
// balancer only ever lowers channels, so the factor is 1 or more; within
// one percent of 1 the frame is left as it is. Each sample value maps
// through one table.
template <typename T>
void Compensate(T* frame, std::size_t n, unsigned long long sum_before, unsigned long long sum_after,
                std::vector<T>& table, Worker_Pool* pool) {
    const double factor = static_cast<double>(sum_before) / static_cast<double>(sum_after);
    if (std::fabs(factor - 1.0) <= 0.01) return;
    constexpr double kMax = std::numeric_limits<T>::max();
    table.resize(std::size_t{1} << (8 * sizeof(T)));
    for (std::size_t v = 0; v < table.size(); ++v) {
        const double scaled = static_cast<double>(v) * factor + 0.5;
        table[v] = static_cast<T>(scaled >= kMax ? kMax : scaled);
    }
    const T* map = table.data();
    Run_In_Pieces(pool, n, kMinPiecePixels * 3, kMaxPieces, [frame, map](unsigned, std::size_t b, std::size_t e) {
        if constexpr (sizeof(T) == 1) {
            Map_Bytes(frame + b, e - b, map);
        } else {
            for (std::size_t i = b; i < e; ++i) frame[i] = map[frame[i]];
        }
    });
}

}  // namespace

Software_Controls::Software_Controls(unsigned threads) : pool_(threads) {}

Software_Controls::~Software_Controls() = default;

template <typename T>
T* Software_Controls::Store_Of(std::size_t n) {
    if constexpr (sizeof(T) == 1) {
        if (!store_8_ || store_8_samples_ < n) {
            store_8_.reset(new uint8_t[n]);
            store_8_samples_ = n;
            Log_Line("[SOFTWARE_CONTROL] Allocated 8-bit buffer", 37);
        }
        return store_8_.get();
    } else {
        if (!store_16_ || store_16_samples_ < n) {
            store_16_.reset(new uint16_t[n]);
            store_16_samples_ = n;
            Log_Line("[SOFTWARE_CONTROL] Allocated 16-bit buffer", 37);
        }
        return store_16_.get();
    }
}

template <typename T>
void Software_Controls::Store(const T* source, int width, int height) {
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    T* store = Store_Of<T>(n);
    Run_In_Pieces(pool_.Get(), n, kMinPiecePixels * 3, kMaxPieces,
                  [store, source](unsigned, std::size_t b, std::size_t e) {
                      std::memcpy(store + b, source + b, (e - b) * sizeof(T));
                  });
}

void Software_Controls::Store_Frame_8(const uint8_t* source, int bits, int width, int height) {
    if (source == nullptr || width <= 0 || height <= 0) return;
    if (bits == 8) Store(source, width, height);
    // A 16-bit request through the byte pointer would read past the frame.
}

void Software_Controls::Store_Frame_16(const uint16_t* source, int bits, int width, int height) {
    if (source == nullptr || width <= 0 || height <= 0) return;
    if (bits == 16) Store(source, width, height);
}

template <typename T>
void Software_Controls::Balance(T* frame, int width, int height, int channels, bool brightness_compensation) {
    if (channels != 3) {
        Log_Line("[SOFTWARE_CTRL] Colour mode is not equal to 3", 31);
        return;
    }
    if (frame == nullptr || width <= 0 || height <= 0) return;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t n = pixels * 3;
    try {
        Worker_Pool* pool = pool_.Get();
        // With compensation the unbalanced frame goes into the store as the
        // sums are taken.
        T* store = brightness_compensation ? Store_Of<T>(n) : nullptr;

        // The sums of the whole frame are those of its pieces; each piece is
        // then scaled with the whole frame's gains.
        std::array<Piece_Sums, kMaxPieces> pieces;
        const unsigned count =
            Run_In_Pieces(pool, pixels, kMinPiecePixels, kMaxPieces, [&](unsigned i, std::size_t b, std::size_t e) {
                Gray_World_Sum(frame + 3 * b, e - b, Saturation_Limit<T>(), store != nullptr ? store + 3 * b : nullptr,
                               pieces[i].sums);
            });
        unsigned long long sums[3] = {0, 0, 0};
        unsigned long long before = 0;
        for (unsigned i = 0; i < count; ++i) {
            for (int c = 0; c < 3; ++c) sums[c] += pieces[i].sums.channel[c];
            before += pieces[i].sums.all;
        }

        // A frame where no pixel counts (all black, or every pixel too
        // saturated) says nothing about the light: it is left as it is,
        // where the library's balancer would turn it black.
        unsigned long long after = before;
        uint32_t gains[3];
        if (Gray_World_Gains(sums, 8 * static_cast<int>(sizeof(T)), gains)) {
            Run_In_Pieces(pool, pixels, kMinPiecePixels, kMaxPieces, [&](unsigned i, std::size_t b, std::size_t e) {
                pieces[i].sums.all = Gray_World_Scale(frame + 3 * b, e - b, gains);
            });
            after = 0;
            for (unsigned i = 0; i < count; ++i) after += pieces[i].sums.all;
        }

        if (brightness_compensation) {
            const unsigned long long mean_before = before / n, mean_after = after / n;
            if (mean_after == 0) {
                Log_Line("[SOFTWARE_CTRL] block error: changed = " + std::to_string(mean_after) +
                             " original = " + std::to_string(mean_before),
                         31);
            } else {
                if constexpr (sizeof(T) == 1) {
                    Compensate(frame, n, before, after, table_8_, pool);
                } else {
                    Compensate(frame, n, before, after, table_16_, pool);
                }
            }
        }
    } catch (...) {
        // The store could not be made; the frame keeps what it holds now.
        Log_Line("[SOFTWARE_CTRL] Error 2 processing Kvx white balance control", 31);
    }
}

void Software_Controls::White_Balance_8(uint8_t* frame, int width, int height, int, int channels,
                                        bool brightness_compensation) {
    Balance(frame, width, height, channels, brightness_compensation);
}

void Software_Controls::White_Balance_16(uint16_t* frame, int width, int height, int, int channels,
                                         bool brightness_compensation) {
    Balance(frame, width, height, channels, brightness_compensation);
}
