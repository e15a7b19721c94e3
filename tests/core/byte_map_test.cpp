#include "core/byte_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

TEST(Byte_Map_Test, EveryLengthAndOffsetMapsLikeThePlainLoop) {
    std::mt19937 random(5);
    uint8_t table[256];
    for (uint8_t& t : table) t = static_cast<uint8_t>(random());
    std::vector<uint8_t> data(300000);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());

    // Short runs and the ends of long ones, starting off any alignment;
    // the bytes around each run must stay as they are.
    for (std::size_t length : {0u, 1u, 63u, 64u, 65u, 127u, 128u, 200u, 299990u})
        for (std::size_t offset : {0u, 1u, 5u}) {
            SCOPED_TRACE(::testing::Message() << length << " bytes at " << offset);
            std::vector<uint8_t> got = data, expected = data;
            Map_Bytes(got.data() + offset, length, table);
            Map_Bytes_Plain(expected.data() + offset, length, table);
            ASSERT_EQ(got, expected);
            for (std::size_t i = 0; i < length; i += 997)
                ASSERT_EQ(got[offset + i], table[data[offset + i]]);
            // Each vector form this processor has, not only the one chosen.
            for (Byte_Map_Form form : {Byte_Map_Form::Vbmi, Byte_Map_Form::Avx512bw, Byte_Map_Form::Avx2}) {
                std::vector<uint8_t> own = data;
                if (!Map_Bytes_As(form, own.data() + offset, length, table)) continue;
                ASSERT_EQ(own, expected) << "form " << static_cast<int>(form);
            }
        }
}

}  // namespace
