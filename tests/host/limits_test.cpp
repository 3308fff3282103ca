// The build's check that a message names the limits it is written with
// (text.h): which texts name which numbers.
#include <gtest/gtest.h>
#include "text.h"

namespace {

TEST(NamesNumber, WholeNumbersInTheirBase)
{
    struct CASE {
        const char* text;
        long number;
        unsigned base;
        bool named;
    } cases[] = {
        {"bad IRQ %s (2 to 15)", 2, 10, true},
        {"bad IRQ %s (2 to 15)", 15, 10, true},
        {"bad IRQ %s (2 to 155)", 15, 10, false},  // part of a longer number
        {"bad IRQ %s (12 to 15)", 2, 10, false},
        {"(polls, ticks: 1..65535)", 1, 10, true},
        {"from -1000 to 1000", -1000, 10, true},
        {"from -1000 to 10", 1000, 10, false},  // only its negative
        {"from 1000", -1000, 10, false},
        {"hex, 100 to 3F8", 0x3F8, 16, true},
        {"hex, 100 to 3F8", 0x3F, 16, false},
        {"between 0x60 and 0x65", 0x65, 16, true},
        {"default 6A", 0x6A, 16, true},
        {"default 6A", 6, 10, false},
        {"0", 0, 10, true},
        {"", 0, 10, false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(NamesNumber(c.text, c.number, c.base), c.named) << c.text << " " << c.number;
    const unsigned rates[] = {115200, 9600};
    EXPECT_TRUE(NamesEach("115200 or 9600", rates, 2));
    EXPECT_FALSE(NamesEach("115200 or 19200", rates, 2));
    EXPECT_TRUE(NamesNumbers("2 to 15", 10, 2, 15));
    EXPECT_FALSE(NamesNumbers("2 to 15", 10, 2, 16));
}

}  // namespace
