#include "capture/software_tables.h"

#include <algorithm>

#include "capture/capture_state.h"
#include "core/byte_map.h"

namespace {

// A lane gets at least this many bytes: below that, waking the pool's lanes
// costs more than they save (more so on a busy computer). Whole-register
// byte permutes map bytes so fast that only large frames are worth sharing;
// the shuffle forms take some 0.2 ms a megabyte on one core, so that the
// 6 MB of a 1920 x 1080 colour frame are shared out and the 2 MB of a raw
// one are not.
std::size_t Min_Piece_Bytes() {
    if (Map_Bytes_Has_Byte_Permute()) return std::size_t{4} << 20;
    return Map_Bytes_Has_Vector() ? std::size_t{1} << 20 : std::size_t{64} << 10;
}
constexpr unsigned kMaxPieces = 64;

// The controls' result depends on the byte's value alone: each of the 256
// values mapped once. False when there are no tables or the controls
// together leave every value as it is.
bool Build_Map(const Software_Lookup_Tables* tables, const Capture_State& state, std::uint8_t map[256]) {
    using T = Software_Lookup_Tables;
    if (tables == nullptr || tables->gamma == nullptr || tables->contrast == nullptr || tables->brightness == nullptr)
        return false;

    const float gain = state.software_gain.load();
    const std::int32_t* gamma_row =
        tables->gamma + std::clamp(state.software_gamma.load(), 0, T::Gamma_Rows - 1) * T::Gamma_Stride;
    const std::int32_t* contrast_row =
        tables->contrast +
        std::clamp(state.software_contrast.load(), 0, T::Contrast_Rows - 1) * T::Contrast_Stride;
    const std::int32_t* brightness_row =
        tables->brightness +
        std::clamp(state.software_brightness.load(), 0, T::Brightness_Rows - 1) * T::Brightness_Stride;

    bool identity = true;
    for (int v = 0; v < 256; ++v) {
        const float scaled = static_cast<float>(v) * gain;
        int x = 0;
        if (scaled > 255.0f)
            x = 255;
        else if (scaled > 0.0f)  // also turns a NaN gain into 0
            x = static_cast<int>(scaled);
        x = gamma_row[x] & 0xFF;
        x = contrast_row[x] & 0xFF;
        x = brightness_row[x] & 0xFF;
        map[v] = static_cast<std::uint8_t>(x);
        identity = identity && x == v;
    }
    return !identity;
}

}  // namespace

void Apply_Software_Controls(std::uint8_t* frame, std::size_t bytes,
                             const Software_Lookup_Tables* tables, const Capture_State& state,
                             Worker_Pool* pool) {
    std::uint8_t map[256];
    if (frame == nullptr || !Build_Map(tables, state, map)) return;
    const std::uint8_t* const table = map;
    Run_In_Pieces(pool, bytes, Min_Piece_Bytes(), kMaxPieces,
                  [frame, table](unsigned, std::size_t begin, std::size_t end) {
                      Map_Bytes(frame + begin, end - begin, table);
                  });
}

bool Apply_Software_Controls_Exchanging_Red_Blue(std::uint8_t* rgb, std::size_t pixels,
                                                 const Software_Lookup_Tables* tables,
                                                 const Capture_State& state, Worker_Pool* pool) {
    std::uint8_t map[256];
    if (rgb == nullptr || !Build_Map(tables, state, map)) return false;
    const std::uint8_t* const table = map;
    Run_In_Pieces(pool, pixels, Min_Piece_Bytes() / 3, kMaxPieces,
                  [rgb, table](unsigned, std::size_t begin, std::size_t end) {
                      Map_Bytes_Exchanging_Red_Blue(rgb + 3 * begin, end - begin, table);
                  });
    return true;
}
