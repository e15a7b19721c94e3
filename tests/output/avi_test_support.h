#pragma once
// A small AVI reader for the tests: walks the RIFF lists and reads the
// OpenDML indexes back into frame positions.

#include <string>
#include <vector>

#include "output/avi_processor.h"
#include "output_test_support.h"

namespace kvx_test {

// A writer whose RIFF lists and index segments are small, so that a test
// reaches the extended paths with a few megabytes.
class Small_Avi : public Korvinex::AVI_Processor {
public:
    Small_Avi(Capture_Settings* settings, uint16_t width, uint16_t height, uint16_t planes, bool registax,
              std::string* error, uint32_t riff_limit, uint64_t segment_span)
        : AVI_Processor(settings, width, height, 0, planes, registax, error) {
        Use_Limits(riff_limit, segment_span);
    }
};

struct Riff_List {
    std::string type;  // "AVI " or "AVIX"
    std::size_t start;
    uint32_t size;
};

// The top-level RIFF lists; fails the test when they do not tile the file.
inline std::vector<Riff_List> Riff_Lists(const std::vector<uint8_t>& b) {
    std::vector<Riff_List> lists;
    std::size_t at = 0;
    while (at + 12 <= b.size()) {
        if (Text(b, at, 4) != "RIFF") {
            ADD_FAILURE() << "no RIFF at " << at;
            break;
        }
        lists.push_back({Text(b, at + 8, 4), at, LE32(b, at + 4)});
        at += 8 + std::size_t(LE32(b, at + 4));
    }
    EXPECT_EQ(at, b.size()) << "RIFF lists do not end at the end of the file";
    return lists;
}

// Chunk positions ("00db" headers) of every frame in index order, read from
// the super index and its standard indexes; checks each index's header.
inline std::vector<std::size_t> Indexed_Chunks(const std::vector<uint8_t>& b, uint32_t frame_bytes) {
    std::vector<std::size_t> chunks;
    EXPECT_EQ(Text(b, 212, 4), "indx");
    const uint32_t segments = LE32(b, 224);
    for (uint32_t s = 0; s < segments; ++s) {
        const std::size_t e = 244 + 16 * std::size_t(s);
        const std::size_t at = std::size_t(LE64(b, e));
        const uint32_t duration = LE32(b, e + 12);
        EXPECT_EQ(Text(b, at, 4), "ix00") << "segment " << s;
        EXPECT_EQ(LE32(b, e + 8), LE32(b, at + 4) + 8) << "segment " << s;
        EXPECT_EQ(LE16(b, at + 8), 2);
        EXPECT_EQ(b[at + 10], 0);
        EXPECT_EQ(b[at + 11], 1);
        const uint32_t entries = LE32(b, at + 12);
        EXPECT_EQ(entries, duration) << "segment " << s;
        EXPECT_LE(24 + 8 * std::size_t(entries), LE32(b, at + 4)) << "entries beyond the index body";
        EXPECT_EQ(Text(b, at + 16, 4), "00db");
        const uint64_t base = LE64(b, at + 20);
        for (uint32_t i = 0; i < entries; ++i) {
            const std::size_t entry = at + 32 + 8 * std::size_t(i);
            EXPECT_EQ(LE32(b, entry + 4), frame_bytes);
            chunks.push_back(std::size_t(base + LE32(b, entry) - 8));
        }
    }
    return chunks;
}

}  // namespace kvx_test
