// The DOS programs' command-line numbers: whole texts only, never wrapped
// into another number past 32 bits or a width.
#include <gtest/gtest.h>

#include "switches.h"

namespace {

TEST(Switches, NumbersAreWholeAndBounded)
{
    struct CASE {
        const char* text;
        unsigned base, digits;
        int good;
        uint32_t value;
    } cases[] = {
        {"2", 10, 2, 1, 2},
        {"02", 10, 2, 1, 2},
        {"002", 10, 2, 0, 0},  // longer than a port number is
        {"4294967295", 10, 10, 1, 4294967295u},
        {"4294967296", 10, 10, 0, 0},  // 2^32 would wrap to 0
        {"4294967298", 10, 10, 0, 0},  // ... and this one to 2
        {"99999999999", 10, 11, 0, 0},
        {"6a", 16, 2, 1, 0x6A},
        {"06A", 16, 2, 0, 0},
        {"FFFFFFFF", 16, 8, 1, 0xFFFFFFFFu},
        {"10000006B", 16, 9, 0, 0},  // past 32 bits, not 6Bh
        {"", 10, 10, 0, 0},
        {"1x", 10, 10, 0, 0},
        {"-1", 10, 10, 0, 0},
        {"12", 16, 8, 1, 0x12},
        {"AB", 10, 10, 0, 0},
    };
    for (const CASE& c : cases) {
        uint32_t value = 12345;
        int good = c.base == 10 ? ParseDecimal(c.text, &value, c.digits) : ParseHex(c.text, &value, c.digits);
        EXPECT_EQ(good, c.good) << c.text;
        EXPECT_EQ(value, c.good ? c.value : 12345u) << c.text;
    }
}

}  // namespace
