/*
 * Tests n_numerical's bit helpers on rt::nlong and rt::nint values. It covers 32-character binary
 * text in both directions, reading and changing single bits numbered 1 to 32, and bitwise and, or,
 * xor and not. One shared const instance serves every test, so each tested method must be callable
 * on a const object. Null values and bit numbers outside 1..32 are checked next to ordinary
 * values. For 16-bit integers, only bits 1 to 16 can be changed, and the sign repeats above them.
 */
#include "foundation/n_numerical.h"

#include <gtest/gtest.h>

namespace {

const n_numerical lnv_numerical;
using L = rt::nlong;
using I = rt::nint;
// 2147483648 does not fit a 32-bit int, so the minimum is built by subtracting from the largest
// int instead of written as one literal.
constexpr std::int32_t kMinLong = -2147483647 - 1;

// Builds the expected text: 32 '0' characters, with '1' at each 1-based bit number, the first
// character being the least significant bit. For example {1, 3} gives "101" followed by 29 zeros,
// which is 5.
std::string bits_at(std::initializer_list<int> ones) {
    std::string s(32, '0');
    for (int b : ones) s[static_cast<std::size_t>(b - 1)] = '1';
    return s;
}

TEST(NNumerical, BinaryTextRunsFromTheLeastSignificantBit) {
    EXPECT_EQ(lnv_numerical.of_binary(L(5)), bits_at({1, 3}));
    EXPECT_EQ(lnv_numerical.of_binary(L(0)), std::string(32, '0'));
    EXPECT_EQ(lnv_numerical.of_binary(L(-1)), std::string(32, '1'));
    // Only the sign bit is set, so the single '1' is the last character.
    EXPECT_EQ(lnv_numerical.of_binary(L(kMinLong)), bits_at({32}));
    // A null value gives a null text.
    EXPECT_EQ(lnv_numerical.of_binary(L()), rt::null);

    // Traced from the cases below: "01" has bit 1 = 0 and bit 2 = 1, and the last '1' repeats up
    // to bit 32, so the bits are ...11110, which is -2.
    struct Case {
        rt::nstring text;
        rt::nlong value;
    } cases[] = {
        {"10", 1},
        {"01", -2},
        {"1", -1},
        {"101", -3},
        {"2", -2},                        // the last character repeats to bit 32
        {std::string(32, '0') + "11", 0}, // characters after 32 do not count
        {"", 0},
        {rt::null, rt::null},
    };
    // or_empty lets the failure message print a null text.
    for (const Case& c : cases) EXPECT_EQ(lnv_numerical.of_decimal(c.text), c.value) << rt::or_empty(c.text);
    // Round trip through text for zero, both extremes and mixed signs.
    for (std::int32_t v : {0, 1, 5, -6, 12345678, kMinLong, 2147483647})
        EXPECT_EQ(lnv_numerical.of_decimal(lnv_numerical.of_binary(L(v))), v);
}

TEST(NNumerical, SingleBitsOfLongs) {
    for (std::uint16_t bit = 1; bit <= 32; ++bit) {
        EXPECT_TRUE(lnv_numerical.of_getbit(L(-1), bit));
        EXPECT_EQ(lnv_numerical.of_getbit(L(5), bit), bit == 1 || bit == 3);
    }
    EXPECT_FALSE(lnv_numerical.of_getbit(L(), 1));
    // Bit numbers 0 and 33 are outside 1..32 and read as false, even on -1.
    EXPECT_FALSE(lnv_numerical.of_getbit(L(-1), 0));
    EXPECT_FALSE(lnv_numerical.of_getbit(L(-1), 33));

    // Setting bit 32 of 0 gives the sign bit alone, the minimum long.
    EXPECT_EQ(lnv_numerical.of_setbit(L(0), 32), kMinLong);
    EXPECT_EQ(lnv_numerical.of_clearbit(L(-1), 32), 2147483647);
    EXPECT_EQ(lnv_numerical.of_setbit(L(5), 1), 5);
    EXPECT_EQ(lnv_numerical.of_setbit(L(5), 2), 7);
    EXPECT_EQ(lnv_numerical.of_clearbit(L(5), 2), 5);
    // 5 is 101; flipping bit 1 gives 100, which is 4.
    EXPECT_EQ(lnv_numerical.of_flipbit(L(5), 1), 4);
    EXPECT_EQ(lnv_numerical.of_flipbit(L(4), 1), 5);
    EXPECT_EQ(lnv_numerical.of_setbit(L(5), 0), 5); // no such bit: the value as it was
    EXPECT_EQ(lnv_numerical.of_setbit(L(5), 33), 5);
    // A null value stays null under set, clear and flip, while of_getbit reads it as false.
    EXPECT_EQ(lnv_numerical.of_setbit(L(), 1), rt::null);
    EXPECT_EQ(lnv_numerical.of_clearbit(L(), 1), rt::null);
    EXPECT_EQ(lnv_numerical.of_flipbit(L(), 1), rt::null);
}

TEST(NNumerical, CombiningLongs) {
    // 12 is 1100 and 10 is 1010: and gives 1000 (8), or gives 1110 (14), xor gives 0110 (6).
    EXPECT_EQ(lnv_numerical.of_bitwiseand(L(12), L(10)), 8);
    EXPECT_EQ(lnv_numerical.of_bitwiseor(L(12), L(10)), 14);
    EXPECT_EQ(lnv_numerical.of_bitwisexor(L(12), L(10)), 6);
    EXPECT_EQ(lnv_numerical.of_bitwisenot(L(0)), -1);
    EXPECT_EQ(lnv_numerical.of_bitwisenot(L(5)), -6);
    EXPECT_EQ(lnv_numerical.of_bitwiseand(L(-1), L(-1)), -1);
    EXPECT_EQ(lnv_numerical.of_bitwiseor(L(kMinLong), L(1)), kMinLong + 1);
    // A null operand has no bit set.
    EXPECT_EQ(lnv_numerical.of_bitwiseand(L(), L(7)), 0);
    EXPECT_EQ(lnv_numerical.of_bitwiseor(L(), L(7)), 7);
    EXPECT_EQ(lnv_numerical.of_bitwisexor(L(7), L()), 7);
    // Null counts as 0, so its complement is -1.
    EXPECT_EQ(lnv_numerical.of_bitwisenot(L()), -1);
}

TEST(NNumerical, IntegersKeepSixteenBits) {
    // For an nint, bit 16 is the sign, so setting it on 0 gives -32768.
    EXPECT_EQ(lnv_numerical.of_setbit(I(0), 16), -32768);
    EXPECT_EQ(lnv_numerical.of_clearbit(I(-1), 16), 32767);
    EXPECT_EQ(lnv_numerical.of_flipbit(I(5), 3), 1);
    // Bits 17 and up cannot be changed on an nint; the value comes back as it was.
    for (std::uint16_t bit : {17, 20, 32}) {
        EXPECT_EQ(lnv_numerical.of_setbit(I(5), bit), 5);
        EXPECT_EQ(lnv_numerical.of_clearbit(I(-1), bit), -1);
        EXPECT_EQ(lnv_numerical.of_flipbit(I(5), bit), 5);
    }
    EXPECT_TRUE(lnv_numerical.of_getbit(I(-2), 20)); // the sign repeats above bit 16
    EXPECT_EQ(lnv_numerical.of_bitwisenot(I(5)), -6);
    EXPECT_EQ(lnv_numerical.of_bitwisenot(I()), -1);
    EXPECT_EQ(lnv_numerical.of_bitwiseand(I(-1), I(12)), 12);
    // -32768 has only bit 16 set; or-ing in bit 1 gives -32767.
    EXPECT_EQ(lnv_numerical.of_bitwiseor(I(-32768), I(1)), -32767);
    EXPECT_EQ(lnv_numerical.of_bitwisexor(I(-1), I(1)), -2);
    EXPECT_EQ(lnv_numerical.of_bitwiseand(I(), I(12)), 0);
    EXPECT_EQ(lnv_numerical.of_setbit(I(), 1), rt::null);
}

} // namespace
