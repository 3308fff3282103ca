// The trace reader, fed whole files byte by byte as the tools feed it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trace.h"

namespace {

// What one run of the reader gave. Without a failure, line stays 0 and message stays empty, so
// both mean something only when failed is set.
struct TRACERESULT {
    std::vector<std::vector<int>> polls;
    bool failed = false;
    unsigned long line = 0;
    std::string message;
    size_t bytesTaken = 0;  // bytes read before the reader stopped
};

// Hands over the text one char at a time and calls EndTrace only if the reader has not stopped by
// then. After a failure or an end, the rest of the text is left unread.
TRACERESULT Read(const std::string& text)
{
    TRACERESULT result;
    TRACEREADER reader;
    StartTrace(&reader);
    // Handles the step from ReadTraceByte and from EndTrace alike, because a last line without a
    // line end is completed only by EndTrace: the "12" in "7 8 9 10 11 12" could still have more
    // digits. Returns true when reading must stop.
    auto Take = [&](int step) {
        if (step == TRACE_POLL) {
            // The six numbers are copied out now, before another byte goes to the same reader.
            const TRACEPOLL& p = reader.poll;
            result.polls.push_back({p.headyaw, p.headpitch, p.headroll, p.puckpitch, p.puckroll, p.puckbuttons});
        }
        if (step == TRACE_FAILED) {
            result.failed = true;
            result.line = reader.lineNumber;
            result.message = reader.message;
        }
        return step == TRACE_FAILED || step == TRACE_ENDED;
    };
    for (char c : text) {
        // Counted before the call, so the byte that stops the reader is included.
        result.bytesTaken++;
        if (Take(ReadTraceByte(&reader, c)))
            return result;
    }
    Take(EndTrace(&reader));
    return result;
}

struct GOODCASE {
    const char* name;
    std::string text;
    std::vector<std::vector<int>> polls;
};

class TraceGoodTest : public ::testing::TestWithParam<GOODCASE> {};

TEST_P(TraceGoodTest, GivesThePolls)
{
    const GOODCASE& c = GetParam();
    TRACERESULT r = Read(c.text);
    EXPECT_FALSE(r.failed) << r.line << ": " << r.message;
    EXPECT_EQ(r.polls, c.polls);
}

// Kept as a string of its own: in one literal, \x1a followed by 7 would be read as the single
// longer escape \x1a7.
const std::string CTRL_Z = "\x1a";

// The name of each case becomes part of its test's name, so it has to be unique and hold no spaces
// or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, TraceGoodTest,
    ::testing::Values(
        GOODCASE{"AsZavirecWritesIt",
                 "# ZAVIREC trace, every 1 tick: yaw pitch roll puckpitch puckroll buttons\r\n"
                 "12 -340 5 0 -20 1\r\n-32768 32767 0 0 0 255\r\n",
                 {{12, -340, 5, 0, -20, 1}, {-32768, 32767, 0, 0, 0, 255}}},
        GOODCASE{"CommasTabsAndSigns", "  +1,\t-2 , 3,4 ,5,  6\n", {{1, -2, 3, 4, 5, 6}}},
        GOODCASE{"BlankAndCommentLines", "\n   \n\t# 1 2 3\n#\n1 2 3 4 5 6\n\n", {{1, 2, 3, 4, 5, 6}}},
        GOODCASE{"LastLineWithoutLineEnd", "1 2 3 4 5 6\n7 8 9 10 11 12", {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}},
        GOODCASE{"CtrlZEndsTheTrace", "1 2 3 4 5 6\r\n" + CTRL_Z + "garbage\r\n1 2\r\n", {{1, 2, 3, 4, 5, 6}}},
        GOODCASE{"CtrlZEndsALine", "1 2 3 4 5 6" + CTRL_Z + "7", {{1, 2, 3, 4, 5, 6}}},
        GOODCASE{"CtrlZInAComment", "# note" + CTRL_Z + "\n1 2", {}},
        GOODCASE{"LongCommentLine", "#" + std::string(100000, 'x') + "\n0 0 0 0 0 0\n", {{0, 0, 0, 0, 0, 0}}},
        GOODCASE{"Empty", "", {}}),
    [](const ::testing::TestParamInfo<GOODCASE>& info) { return std::string(info.param.name); });

struct BADCASE {
    const char* name;
    std::string text;
    // Counted from 1, with comment and blank lines included: in "# x\n\n1 2 3 4 5\n" the short
    // line is 3.
    unsigned long line;
    std::string message;  // the whole message
};

class TraceBadTest : public ::testing::TestWithParam<BADCASE> {};

TEST_P(TraceBadTest, NamesTheLineAndWhatIsWrong)
{
    const BADCASE& c = GetParam();
    TRACERESULT r = Read(c.text);
    // Stops the test here, as line and message are not filled in without a failure.
    ASSERT_TRUE(r.failed);
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.message, c.message);
}

const char COUNT[] = "expected 6 numbers (yaw, pitch, roll, puck pitch, roll, buttons), found ";

// Some cases fix which complaint wins: "0 99999 0" is reported for its count, not its range, and
// of two numbers out of range the first is named. NulBytes passes the length 7, since std::string
// would otherwise stop at the first zero byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, TraceBadTest,
    ::testing::Values(
        BADCASE{"FiveNumbers", "# x\n\n1 2 3 4 5\n", 3, std::string(COUNT) + "5"},
        BADCASE{"SevenNumbers", "1 2 3 4 5 6 7\n", 1, std::string(COUNT) + "more"},
        BADCASE{"FiveAtTheEnd", "1 2 3 4 5", 1, std::string(COUNT) + "5"},
        BADCASE{"LeadingComma", ",1 2 3 4 5 6\n", 1, "number 1 is missing"},
        BADCASE{"TwoCommas", "1,2,,3\n", 1, "number 3 is missing"},
        BADCASE{"TrailingComma", "1 2 3 4 5 6,\r\n", 1, "number 7 is missing"},
        BADCASE{"Word", "0 0 yaw 0 0 0\n", 1, "'yaw' is not a number"},
        BADCASE{"SignAlone", "0 - 0 0 0 0\n", 1, "'-' is not a number"},
        BADCASE{"SignInside", "0 1-2 0 0 0 0\n", 1, "'1-2' is not a number"},
        BADCASE{"CommentAfterNumbers", "0 0 0 0 0 0 # note\n", 1, "'#' is not a number"},
        BADCASE{"ControlCharactersShown", "0 0 \x1b[2J\x07 0 0 0\n", 1, "'^[[2J^G' is not a number"},
        BADCASE{"HighBytesShown", "0 0 \xe0\x7f 0 0 0\n", 1, "'\\xE0\\x7F' is not a number"},
        BADCASE{"NulBytes", std::string("1 2\0\0 3", 7), 1, "'2^@^@' is not a number"},
        BADCASE{"LongWordCut", "0 " + std::string(30, 'x') + "\n", 1, "'xxxxxxxxxxxxxxxxxxxxxxxx...' is not a number"},
        BADCASE{"TooLarge", "0 40000 0 0 0 0\n", 1, "head pitch 40000 is out of range -32768..32767"},
        BADCASE{"TooSmall", "-32769 0 0 0 0 0\n", 1, "head yaw -32769 is out of range -32768..32767"},
        BADCASE{"Buttons256", "0 0 0 0 0 256\n", 1, "puck buttons 256 is out of range 0..255"},
        BADCASE{"NegativeButtons", "0 0 0 0 0 -1\n", 1, "puck buttons -1 is out of range 0..255"},
        BADCASE{"CountBeforeRange", "0 99999 0\n", 1, std::string(COUNT) + "3"},
        BADCASE{"FirstOutOfRangeNamed", "0 99999 0 0 -99999 0\n", 1, "head pitch 99999 is out of range -32768..32767"},
        BADCASE{"HugeNumberCut", "1 2 3 4 " + std::string(10000, '9') + " 6\n", 1,
                "puck roll 999999999999999999999999... is out of range -32768..32767"},
        BADCASE{"SecondLine", "1 2 3 4 5 6\r\n1 2 3 4 5 x\r\n", 2, "'x' is not a number"}),
    [](const ::testing::TestParamInfo<BADCASE>& info) { return std::string(info.param.name); });

// Input that never ends in a good line stops the reader within a few
// bytes: a device that returns zeros or digits for ever does not hang it.
TEST(TraceReader, StopsEarlyOnEndlessInput)
{
    for (char c : {'\0', '7', 'x'}) {
        TRACERESULT r = Read("0 " + std::string(1000000, c));
        EXPECT_TRUE(r.failed) << (int)c;
        // Two bytes come before the endless run, and messages show at most 24 characters of a
        // word, so 40 leaves some room. Reading to the end would give 1000002.
        EXPECT_LT(r.bytesTaken, 40u) << (int)c;
    }
}

// The end is lasting: a digit after Ctrl-Z starts no line, so EndTrace finds no short line to
// complain of.
TEST(TraceReader, TakesNothingAfterTheEnd)
{
    TRACEREADER reader;
    StartTrace(&reader);
    EXPECT_EQ(ReadTraceByte(&reader, '\x1a'), TRACE_ENDED);
    EXPECT_EQ(ReadTraceByte(&reader, '1'), TRACE_ENDED);
    EXPECT_EQ(EndTrace(&reader), TRACE_ENDED);
}

TEST(ShowText, MarksControlsAndCuts)
{
    char out[32];
    // A control character is shown as ^ and the character 64 above it: tab is 9, and 73 is I.
    ShowText(out, sizeof out, "a\tb\x1b", 4, 24, 0);
    EXPECT_STREQ(out, "a^Ib^[");
    ShowText(out, sizeof out, "abcdef", 6, 3, 0);
    EXPECT_STREQ(out, "abc...");
    // All three characters fit, but the last argument, 1, still adds the dots.
    ShowText(out, sizeof out, "abc", 3, 24, 1);
    EXPECT_STREQ(out, "abc...");
    // Two marks and the closing zero take 5 of the 6 bytes. A third mark would need 7, and no half
    // mark is written.
    ShowText(out, 6, "\x01\x02\x03\x04", 4, 24, 0);  // never past its buffer
    EXPECT_STREQ(out, "^A^B");
}

}  // namespace
