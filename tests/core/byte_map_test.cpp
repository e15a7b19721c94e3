#include "core/byte_map.h"

#include "core/channel_order.h"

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

// The map with red and blue exchanged against the map followed by the
// exchange: pixel counts around the vector blocks (64 and 32 pixels) and
// their tails, off any alignment, every byte value in every channel.
TEST(Byte_Map_Test, MapExchangingRedBlueEqualsMapThenExchange) {
    std::mt19937 random(11);
    uint8_t table[256];
    for (uint8_t& t : table) t = static_cast<uint8_t>(random());
    std::vector<uint8_t> data(3 * 70000 + 8);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());

    for (std::size_t pixels : {0u, 1u, 2u, 31u, 32u, 33u, 63u, 64u, 65u, 95u, 96u, 128u, 191u, 69999u})
        for (std::size_t offset : {0u, 1u, 7u}) {
            SCOPED_TRACE(::testing::Message() << pixels << " pixels at " << offset);
            std::vector<uint8_t> expected = data;
            Map_Bytes_Plain(expected.data() + offset, 3 * pixels, table);
            Swap_Red_Blue_8(expected.data() + offset, pixels);
            for (std::size_t i = 0; i < pixels; i += 331) {
                const std::size_t at = offset + 3 * i;
                ASSERT_EQ(expected[at], table[data[at + 2]]);
                ASSERT_EQ(expected[at + 2], table[data[at]]);
            }

            std::vector<uint8_t> plain = data, chosen = data;
            Map_Bytes_Exchanging_Red_Blue_Plain(plain.data() + offset, pixels, table);
            ASSERT_EQ(plain, expected);
            Map_Bytes_Exchanging_Red_Blue(chosen.data() + offset, pixels, table);
            ASSERT_EQ(chosen, expected);
            for (Byte_Map_Form form : {Byte_Map_Form::Vbmi, Byte_Map_Form::Avx512bw, Byte_Map_Form::Avx2}) {
                std::vector<uint8_t> own = data;
                if (!Map_Bytes_Exchanging_Red_Blue_As(form, own.data() + offset, pixels, table)) continue;
                ASSERT_EQ(own, expected) << "form " << static_cast<int>(form);
            }
        }
}

}  // namespace
