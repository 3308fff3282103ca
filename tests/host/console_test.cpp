/*
 * Compares FormatString's int formats with snprintf's output and its long, string and character
 * formats with literal text, then checks how it cuts.
 */
#include <gtest/gtest.h>
#include "console.h"
#include <stdio.h>

namespace {

TEST(FormatString, AgreesWithPrintfOnTheFormatsUsed)
{
    struct CASE {
        const char* format;
        long a;
    } ints[] = {{"%d", 0},    {"%d", -32768}, {"%d", 32767},  {"%5d|", -42},
                {"%-4d|", 7}, {"%03d", 5},    {"%x", 0xDEAD}, {"%u", 65535}};
    char ours[64], theirs[64];
    for (const CASE& c : ints) {
        FormatString(ours, sizeof ours, c.format, (int)c.a);
        snprintf(theirs, sizeof theirs, c.format, (int)c.a);
        EXPECT_STREQ(ours, theirs) << c.format;
    }
    // The lowest 32-bit value is written as a subtraction, since 2147483648 does not fit a 32-bit
    // long.
    FormatString(ours, sizeof ours, "%lu %ld", 4294967295ul, -2147483647l - 1);
    EXPECT_STREQ(ours, "4294967295 -2147483648");
    FormatString(ours, sizeof ours, "[%s][%c][%%][%s]", "abc", 'x', "");
    EXPECT_STREQ(ours, "[abc][x][%][]");
}

TEST(FormatString, TruncatesButReportsTheFullLength)
{
    // Room for four characters and the terminator, half of the text.
    char small[5];
    EXPECT_EQ(FormatString(small, sizeof small, "%s", "abcdefgh"), 8);
    EXPECT_STREQ(small, "abcd");
}

}  // namespace
