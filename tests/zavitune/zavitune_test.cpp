// Tests of the replay tool, calling its logic directly.
//
// The expected rows are worked out by hand from the translation rules,
// poll by poll, in the comments next to them.
#include "zavitune_test.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chart.h"
#include "version.h"

namespace {

// ---- errors ----------------------------------------------------------------

struct ERRORCASE {
    const char* what;
    std::vector<std::string> args;  // "@" stands for the scratch directory
    const char* trace;              // written to @/t.trc when not null
    const char* message;            // must appear in the error line
};

class ToolErrorTest : public ToolTest, public ::testing::WithParamInterface<ERRORCASE> {};

TEST_P(ToolErrorTest, ExitsTwoWithOneLineAndNoOutputFiles)
{
    const ERRORCASE& c = GetParam();
    if (c.trace)
        Write("t.trc", c.trace);
    std::vector<std::string> args = {"--csv", Path("out.csv"), "--svg", Path("out.svg"), "--block", Path("out.bin")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Run(args), 2);
    std::string message = Here(c.message);
    EXPECT_EQ(err.rfind("zavitune: ", 0), 0u) << err;
    EXPECT_NE(err.find(message), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    EXPECT_EQ(out, "");
    std::vector<std::string> files = Files();
    std::vector<std::string> expected;
    if (c.trace)
        expected.push_back("t.trc");
    EXPECT_EQ(files, expected);
}

const char GOOD[] = "0 0 0 0 0 0\n";
const std::string HUGE_NUMBER = "0 " + std::string(10000, '9') + " 0 0 0 0\n";
const std::string LONG_WORD = std::string(10000, 'x') + " 0 0 0 0 0\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ToolErrorTest,
    ::testing::Values(
        ERRORCASE{"UnknownOption", {"--profile", "A", "--frob", "@/t.trc"}, GOOD, "unknown option '--frob'"},
        ERRORCASE{"MissingTrace", {"--profile", "A"}, nullptr, "missing TRACE"},
        ERRORCASE{"TwoTraces", {"--profile", "A", "@/t.trc", "@/t.trc"}, GOOD, "more than one TRACE"},
        ERRORCASE{"BadProfile", {"--profile", "C", "@/t.trc"}, GOOD, "bad profile 'C'"},
        ERRORCASE{"LowerCaseProfile", {"--profile", "a", "@/t.trc"}, GOOD, "bad profile 'a'"},
        ERRORCASE{"NoProfile", {"@/t.trc"}, GOOD, "--profile"},
        ERRORCASE{"ProfileWithoutValue", {"@/t.trc", "--profile"}, GOOD, "--profile needs a value"},
        ERRORCASE{"NoSuchTrace", {"--profile", "A", "@/none.trc"}, nullptr, "@/none.trc"},
        ERRORCASE{
            "NoSuchIni", {"--profile", "A", "--ini", "@/none.ini", "@/t.trc"}, GOOD, "cannot open INI file @/none.ini"},
        ERRORCASE{"FiveNumbers",
                  {"--profile", "A", "@/t.trc"},
                  "# five\n0 0 0 0 0 0\n1 2 3 4 5\n",
                  "@/t.trc:3: expected 6 numbers"},
        ERRORCASE{"SevenNumbers", {"--profile", "B", "@/t.trc"}, "1 2 3 4 5 6 7\n", "@/t.trc:1: expected 6"},
        ERRORCASE{"ReadingTooLarge",
                  {"--profile", "A", "@/t.trc"},
                  "0 0 0 0 0 0\n0 40000 0 0 0 0\n",
                  "@/t.trc:2: head pitch 40000 is out of range -32768..32767"},
        ERRORCASE{"ReadingTooSmall",
                  {"--profile", "A", "@/t.trc"},
                  "-32769 0 0 0 0 0\n",
                  "@/t.trc:1: head yaw -32769 is out of range"},
        ERRORCASE{"Buttons256",
                  {"--profile", "A", "@/t.trc"},
                  "\n\n0,0,0,0,0,256\n",
                  "@/t.trc:3: puck buttons 256 is out of range 0..255"},
        ERRORCASE{"NegativeButtons",
                  {"--profile", "A", "@/t.trc"},
                  "0 0 0 0 0 -1\n",
                  "@/t.trc:1: puck buttons -1 is out of range 0..255"},
        ERRORCASE{"Word",
                  {"--profile", "A", "@/t.trc"},
                  "0 0 0 0 0 0\r\n0 0 yaw 0 0 0\r\n",
                  "@/t.trc:2: 'yaw' is not a number"},
        ERRORCASE{
            "NumberWithTail", {"--profile", "A", "@/t.trc"}, "0 0 0 0 0 12abc\n", "@/t.trc:1: '12abc' is not a number"},
        ERRORCASE{"EmptyField", {"--profile", "A", "@/t.trc"}, "0,0,,0,0,0\n", "@/t.trc:1: number 3 is missing"},
        ERRORCASE{"HugeNumber",
                  {"--profile", "A", "@/t.trc"},
                  "99999999999999999999 0 0 0 0 0\n",
                  "@/t.trc:1: head yaw 99999999999999999999 is out of range"},
        ERRORCASE{"ControlCharactersShown",
                  {"--profile", "A", "@/t.trc"},
                  "0 0 \x1b[2J\x07 0 0 0\n",
                  "@/t.trc:1: '^[[2J^G' is not a number"},
        ERRORCASE{"LongNumberCut",
                  {"--profile", "A", "@/t.trc"},
                  HUGE_NUMBER.c_str(),
                  "@/t.trc:1: head pitch 999999999999999999999999... is out of range -32768..32767"},
        ERRORCASE{"LongWordCut",
                  {"--profile", "A", "@/t.trc"},
                  LONG_WORD.c_str(),
                  "@/t.trc:1: 'xxxxxxxxxxxxxxxxxxxxxxxx...' is not a number"}),
    [](const ::testing::TestParamInfo<ERRORCASE>& info) { return std::string(info.param.what); });

// ---- replays ---------------------------------------------------------------

// Five polls that touch every rule once: yaw steps, a pitch move out of
// and back into the level band, a head roll and puck pitch past their
// bands, puck roll adding to axis 0, and buttons 1, 1+3 and all three.
// Written with comments, a blank line, commas, tabs and CR LF line ends.
const char TRACE[] = "# yaw pitch roll puckpitch puckroll buttons\r\n"
                     "10 0 0 0 0 0\r\n"
                     "\r\n"
                     "70,0,0,0,0,0\r\n"
                     "100\t60\t0\t0\t0\t1\r\n"
                     "  -100, 5, -129, 2500, 200, 5\r\n"
                     "-100 5 3000 -2500 -2000 7";  // no line end on the last line

TEST_F(ToolTest, ReplayProfileA)
{
    Write("t.trc", TRACE);
    ASSERT_EQ(Run({"--profile", "A", "--csv", Path("out.csv"), Path("t.trc")}), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, "");
    // Yaw is rounded toward zero to 64 first; axis 0 is last minus this.
    // Pitch change << 4 when past 50; roll >> 6 when past 2000; puck pitch
    // past 2000 gives 2000; puck roll >> 4 when past 1000. 128 = slot 7.
    EXPECT_EQ(Read("out.csv"), "poll,axis0,axis1,axis2,axis3,axis4,axis5,buttonstate\r\n"
                               // yaw 10 -> 0: 0 - 0 = 0; pitch 0 - 0 = 0
                               "1,0,0,0,0,0,0,128\r\n"
                               // yaw 70 -> 64: 0 - 64 = -64
                               "2,-64,0,0,0,0,0,128\r\n"
                               // yaw 100 -> 64: 0; pitch 60: (60 - 0) << 4 = 960, 60 not level;
                               // button 1: slot 0 -> 128 + 1
                               "3,0,960,0,0,0,0,129\r\n"
                               // yaw -100 -> -64: 64 - (-64) = 128; roll -129 inside 2000;
                               // pitch 5: (5 - 60) << 4 = -880 and level: 0x100;
                               // puck pitch 2500: 2000; roll 200 inside 1000;
                               // buttons 1+3: slot 4 only -> 0x80 + 0x100 + 0x10 = 400
                               "4,128,-880,0,2000,0,0,400\r\n"
                               // yaw -64 again: 0; puck roll -2000 >> 4 = -125; roll 3000 >> 6 = 46;
                               // pitch unchanged; puck pitch -2000; all three: 0x80 + 0x08 = 136
                               "5,-125,0,46,-2000,0,0,136\r\n");
}

TEST_F(ToolTest, ReplayProfileB)
{
    Write("t.trc", TRACE);
    ASSERT_EQ(Run({"--profile", "B", Path("t.trc")}), 0) << err;
    // Without --csv the rows go to standard output. Yaw is used as read.
    EXPECT_EQ(out,
              "poll,axis0,axis1,axis2,axis3,axis4,axis5,buttonstate\r\n"
              "1,-10,0,0,0,0,0,128\r\n"          // 0 - 10
              "2,-60,0,0,0,0,0,128\r\n"          // 10 - 70
              "3,-30,960,0,0,0,0,129\r\n"        // 70 - 100
              "4,200,-880,0,2000,0,0,400\r\n"    // 100 - (-100)
              "5,-125,0,46,-2000,0,0,136\r\n");  // -100 - (-100) = 0, plus puck roll
}

TEST_F(ToolTest, IniSettingsApply)
{
    Write("t.ini", "echo tuning\nbutton13 = -1\npuckrollthresh = 100\n");
    Write("t.trc", "0 0 0 0 200 5\n0 0 0 0 -200 0\n");
    ASSERT_EQ(Run({"--profile", "A", "--ini", Path("t.ini"), Path("t.trc")}), 0) << err;
    // The parser's own output goes where the bridge sends it.
    EXPECT_EQ(standinStdout, "tuning\n");
    EXPECT_EQ(out, "poll,axis0,axis1,axis2,axis3,axis4,axis5,buttonstate\r\n"
                   // puck roll 200 past 100: 200 >> 4 = 12; buttons 1+3 with their
                   // pair test off: slots 0 and 2 -> 0x80 + 0x01 + 0x04 = 133
                   "1,12,0,0,0,0,0,133\r\n"
                   // -200 >> 4 = -13 (rounding toward minus infinity)
                   "2,-13,0,0,0,0,0,128\r\n");
}

TEST_F(ToolTest, EmptyTraceGivesHeaderOnly)
{
    Write("t.trc", "# nothing\n\n");
    ASSERT_EQ(Run({"--profile", "A", Path("t.trc")}), 0) << err;
    EXPECT_EQ(out, "poll,axis0,axis1,axis2,axis3,axis4,axis5,buttonstate\r\n");
}

TEST_F(ToolTest, BlockAsSetUp)
{
    Write("t.trc", "500 500 5000 5000 5000 7\n");
    for (int changed = 0; changed < 2; changed++) {
        std::vector<std::string> args = {"--profile", "A", "--block", Path("b.bin"), Path("t.trc")};
        if (changed)
            args.insert(args.begin(), "--dosbox-changed");
        ASSERT_EQ(Run(args), 0) << err;
        std::string b = Read("b.bin");
        ASSERT_EQ(b.size(), 116u);
        auto byte = [&](int i) { return (int)(unsigned char)b[i]; };
        EXPECT_EQ(byte(0), 0xAD);
        EXPECT_EQ(byte(1), 0xDE);
        EXPECT_EQ(byte(2) | byte(3), 0);  // intnum: no vector chosen
        for (int i = 4; i < 32; i++)      // axes and buttonstate: before the first poll
            EXPECT_EQ(byte(i), 0) << i;
        const int single[9] = {13, 12, 44, 4, 127, 8, 9, 42, 17};
        for (int slot = 0; slot < 32; slot++) {
            EXPECT_EQ(byte(32 + 2 * slot), slot < 9 ? single[slot] : 127) << slot;
            EXPECT_EQ(byte(33 + 2 * slot), 127) << slot;
        }
        const int analog[6] = {0, 5, 1, 127, 127, 127};
        for (int a = 0; a < 6; a++)
            EXPECT_EQ(byte(96 + a), analog[a]);
        EXPECT_EQ(byte(102) | byte(103), 0);  // command
        for (int a = 0; a < 6; a++) {
            EXPECT_EQ(byte(104 + 2 * a), a == 3 ? changed : 127);
            EXPECT_EQ(byte(105 + 2 * a), a == 3 ? 1 - changed : 127);
        }
    }
}

TEST_F(ToolTest, SvgHasEverySeries)
{
    Write("t.trc", TRACE);
    ASSERT_EQ(Run({"--profile", "A", "--svg", Path("t.svg"), "--csv", Path("t.csv"), Path("t.trc")}), 0) << err;
    std::string svg = Read("t.svg");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    const char* ids[] = {"head-yaw",
                         "head-pitch",
                         "head-roll",
                         "puck-pitch",
                         "puck-roll",
                         "puck-buttons",
                         "deadband-head-yaw",
                         "deadband-head-pitch",
                         "deadband-head-roll",
                         "deadband-puck-pitch",
                         "deadband-puck-roll",
                         "axis0",
                         "axis1",
                         "axis2",
                         "axis3",
                         "slot0",
                         "slot1",
                         "slot2",
                         "slot3",
                         "slot4",
                         "slot5",
                         "slot6",
                         "slot7",
                         "slot8"};
    for (const char* id : ids)
        EXPECT_NE(svg.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
    // Labels carry the single-press codes and their names.
    EXPECT_NE(svg.find("13 fire"), std::string::npos);
    EXPECT_NE(svg.find("17 aimcenter"), std::string::npos);
    EXPECT_EQ(svg.find("<script"), std::string::npos);
    EXPECT_EQ(svg.find("href"), std::string::npos);
}

TEST_F(ToolTest, Help)
{
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(out.find("usage: zavitune --profile A|B"), std::string::npos);
    EXPECT_NE(out.find("intnum"), std::string::npos);
    EXPECT_EQ(err, "");
}

TEST_F(ToolTest, Version)
{
    // Alone or with a run's options, nothing else is done; --help wins.
    EXPECT_EQ(Run({"--profile", "A", "--version", "missing.trc"}), 0);
    EXPECT_EQ(out, "zavitune " ZAVI_VERSION "\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(Run({"--version", "--help"}), 0);
    EXPECT_EQ(out.rfind("usage: zavitune", 0), 0u);
}

TEST_F(ToolTest, CtrlZEndsTheTrace)
{
    Write("t.trc", "# as a DOS editor saves it\r\n100 0 0 0 0 1\r\n\x1a\x1a\0garbage\r\n");
    ASSERT_EQ(Run({"--profile", "B", Path("t.trc")}), 0) << err;
    EXPECT_EQ(out, "poll,axis0,axis1,axis2,axis3,axis4,axis5,buttonstate\r\n"
                   "1,-100,0,0,0,0,0,129\r\n");
}

// ---- output files ----------------------------------------------------------

TEST_P(OutputRefusedTest, ChangesNoFile)
{
    ExpectRefused(GetParam().args, GetParam().message);
}

// The outputs every system refuses; each system's own kinds of files
// (devices, pipes, links) are in its own suite.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputRefusedTest,
    ::testing::Values(OUTPUTCASE{"SvgIsADirectory",
                                 {"--csv", "@/old.csv", "--svg", "@/sub"},
                                 "cannot write --svg @/sub: not a regular file"},
                      OUTPUTCASE{"SvgInNoDirectory",
                                 {"--csv", "@/old.csv", "--svg", "@/none/x.svg"},
                                 "cannot write --svg @/none/x.svg: no such directory"},
                      OUTPUTCASE{"CsvIsTheTrace",
                                 {"--svg", "@/old.svg", "--csv", "@/t.trc"},
                                 "cannot write --csv @/t.trc: it is the trace"},
                      OUTPUTCASE{"TraceByAnotherName", {"--svg", "@/hard.trc"}, "it is the trace"},
                      OUTPUTCASE{"BlockIsTheIni", {"--ini", "@/t.ini", "--block", "@/./t.ini"}, "it is the INI file"},
                      OUTPUTCASE{"OneFileTwice",
                                 {"--csv", "@/new.csv", "--svg", "@/./new.csv"},
                                 "cannot write --svg @/./new.csv: it is also the --csv file"}),
    OutputCaseName);

// An existing output is replaced whole, under its own name, with nothing
// left beside it.
TEST_F(ToolTest, ExistingOutputIsReplaced)
{
    Write("t.trc", GOOD);
    Write("out.csv", std::string(1000, 'x'));
    ASSERT_EQ(Run({"--profile", "A", "--csv", Path("out.csv"), Path("t.trc")}), 0) << err;
    EXPECT_EQ(Read("out.csv"), "poll,axis0,axis1,axis2,axis3,axis4,axis5,buttonstate\r\n1,0,0,0,0,0,0,128\r\n");
    std::vector<std::string> files = Files();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"out.csv", "t.trc"})) << "no temporary left";
}

// A rename that fails half-way through (the second output became a
// directory after the checks) puts back the file already replaced and
// removes the one already created.
TEST_F(ToolTest, FailedCommitPutsBackWhatItReplaced)
{
    Write("a.csv", "old a\n");
    Write("b.svg", "old b\n");
    std::vector<OUTPUT> outputs = {{"--csv", Path("a.csv"), "new a\n"},
                                   {"--block", Path("new.bin"), "new\n"},
                                   {"--svg", Path("b.svg"), "new b\n"}};
    std::string error;
    auto Spoil = [&](std::string&) {
        std::error_code error;
        std::filesystem::remove(Path("b.svg"), error);
        return std::filesystem::create_directory(Path("b.svg"), error);
    };
    EXPECT_FALSE(WriteOutputs(outputs, {}, error, Spoil));
    EXPECT_NE(error.find("cannot write --svg " + Path("b.svg")), std::string::npos) << error;
    EXPECT_EQ(Read("a.csv"), "old a\n");
    std::vector<std::string> files = Files();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"a.csv", "b.svg"})) << "no temporary, no second name";
}

// A stream whose every write fails, as standard output on a full disk.
class FullBuffer : public std::streambuf {
protected:
    int overflow(int) override
    {
        return traits_type::eof();
    }
};

TEST_F(ToolTest, FailedStandardOutputIsAnError)
{
    Write("t.trc", GOOD);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--profile", "A", "@/t.trc"}, std::vector<std::string>{"--help"}}) {
        FullBuffer full;
        std::ostream o(&full);
        EXPECT_EQ(RunTo(o, args), 2) << args[0];
        EXPECT_EQ(err, "zavitune: cannot write standard output\n");
    }
}

// Without --csv the rows go to standard output, also beside the chart,
// and only once every file is ready: the same rows and the same chart as
// with --csv, and nothing else left behind.
TEST_F(ToolTest, CsvOnStandardOutputBesideTheFiles)
{
    Write("t.trc", TRACE);
    ASSERT_EQ(Run({"--profile", "A", "--csv", Path("a.csv"), "--svg", Path("a.svg"), Path("t.trc")}), 0) << err;
    ASSERT_EQ(Run({"--profile", "A", "--svg", Path("b.svg"), "--block", Path("b.bin"), Path("t.trc")}), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, Read("a.csv"));
    EXPECT_EQ(Read("b.svg"), Read("a.svg"));
    std::vector<std::string> files = Files();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"a.csv", "a.svg", "b.bin", "b.svg", "t.trc"}));
}

// Standard output that fails leaves every file as it was, whichever
// files go with it.
TEST_F(ToolTest, FailedStandardOutputChangesNoFile)
{
    Write("t.trc", TRACE);
    for (const std::vector<std::string>& files :
         {std::vector<std::string>{"--svg", "@/t.svg"}, std::vector<std::string>{"--block", "@/t.bin"},
          std::vector<std::string>{"--svg", "@/t.svg", "--block", "@/t.bin"}}) {
        std::vector<std::string> args = {"--profile", "A"};
        args.insert(args.end(), files.begin(), files.end());
        args.push_back("@/t.trc");
        FullBuffer full;
        std::ostream o(&full);
        EXPECT_EQ(RunTo(o, args), 2) << files[0];
        EXPECT_EQ(err, "zavitune: cannot write standard output\n");
        EXPECT_EQ(Files(), std::vector<std::string>{"t.trc"}) << files[0];
    }
}

// ---- long traces -----------------------------------------------------------

// What the chart keeps of a run: a column per poll while they fit the
// plot, then a fixed number of columns, each spanning its own polls.
TEST(ChartData, ColumnsSpanTheirPolls)
{
    CHARTDATA wide;
    StartChart(wide, 4000000000u);
    const size_t width = wide.columns.size();
    ASSERT_GT(width, 100u);
    ASSERT_LT(width, 1000u) << "no more columns than the chart has pixels";
    for (size_t polls : {(size_t)0, (size_t)5, width, width + 1, 2 * width, 2 * width + 1, (size_t)100003}) {
        CHARTDATA chart;
        StartChart(chart, polls);
        ASSERT_EQ(chart.columns.size(), std::min(polls, width)) << polls;
        // Head yaw counts the polls, head pitch counts down, axis 0 (as
        // the game gets it) is 0; button 1 is down at poll 3 only.
        for (size_t p = 0; p < polls; p++) {
            STANDINREADING reading = {(int16_t)(p % 30000), (int16_t) - (int)(p % 30000), 0, 0, 0, (int16_t)(p == 3)};
            AddToChart(chart, reading, POLLRESULT{{0, 0, 0, 0, 0, 0}, p == 3 ? 1u : 0u});
        }
        for (size_t x = 0; x < chart.columns.size(); x++) {
            // The column's polls: first to end, the end not included.
            size_t first = polls > width ? x * polls / width : x;
            size_t end = polls > width ? (x + 1) * polls / width : x + 1;
            const CHARTCOLUMN& c = chart.columns[x];
            ASSERT_GT(end, first) << polls << " " << x;
            if (end <= 30000) {
                EXPECT_EQ(c.low[0], (int32_t)first) << polls << " " << x;
                EXPECT_EQ(c.high[0], (int32_t)(end - 1)) << polls << " " << x;
                EXPECT_EQ(c.low[1], -(int32_t)(end - 1)) << polls << " " << x;
                EXPECT_EQ(c.high[1], -(int32_t)first) << polls << " " << x;
            }
            bool down = first <= 3 && 3 < end;
            EXPECT_EQ(c.buttonstate, down ? 1u : 0u) << polls << " " << x;
            EXPECT_EQ(c.puckbuttons, down ? 1u : 0u) << polls << " " << x;
        }
    }
}

TEST_F(ToolTest, LongTraceChartStaysSmall)
{
    // 20,000 polls: head yaw flat but for one spike, button 1 toggling at
    // each poll.
    const int POLLS = 20000;
    std::string trace;
    for (int p = 0; p < POLLS; p++)
        trace += std::string(p == 12345 ? "30000" : "0") + " 0 0 0 0 " + std::to_string(p % 2) + "\n";
    Write("t.trc", trace);
    ASSERT_EQ(Run({"--profile", "A", "--svg", Path("t.svg"), "--csv", Path("t.csv"), Path("t.trc")}), 0) << err;
    std::string svg = Read("t.svg");
    EXPECT_LT(svg.size(), 300000u);
    EXPECT_NE(svg.find("about 29 polls"), std::string::npos) << "the chart says it summarises";
    // Every strip is down across the whole plot: one run each.
    size_t slot0 = svg.find("<g id=\"slot0\">"), end = svg.find("</g>", slot0);
    ASSERT_NE(slot0, std::string::npos);
    std::string strip = svg.substr(slot0, end - slot0);
    size_t rects = 0;
    for (size_t at = strip.find("<rect"); at != std::string::npos; at = strip.find("<rect", at + 1))
        rects++;
    EXPECT_EQ(rects, 2u) << strip;  // the background and one run
    // The spike survives: the head yaw envelope spans most of its panel.
    size_t yaw = svg.find("<g id=\"head-yaw\">");
    size_t points = svg.find("points=\"", yaw) + 8;
    std::istringstream list(svg.substr(points, svg.find('"', points) - points));
    double low = 1e9, high = -1e9, x, y;
    char comma;
    while (list >> x >> comma >> y) {
        low = std::min(low, y);
        high = std::max(high, y);
    }
    EXPECT_GT(high - low, 25.0) << "a 30000 spike in a panel scaled to 40000";
}

}  // namespace
