// zavilink --show: the view's numbers are the replay tool's rows for the
// same readings and INI file, and the view is drawn as described.
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include "standins.h"
#include "show.h"
#include "link_peer.h"
#include "testos.h"
#include "zavitune.h"

namespace {

// Checks the live view of zavilink against the replay tool and against fixed text. The
// parameterised test gives the same readings, in the same order, to ZaviTune through a trace file
// and to ShowReading one by one, then compares the tool's CSV with rows that ViewRow rebuilds from
// the drawn lines. The plain tests cover option parsing, a missing INI file, the bars and slot
// names, poses past the frame's range and redrawing in place. StartShow comes before ShowReading
// and ViewLines here, while DrawView is handed its result and button map directly.
const STANDINREADING readings[] = {
    {10, 0, 0, 0, 0, 0},
    {70, 0, 0, 0, 0, 0},
    {100, 60, 0, 0, 0, 1},
    {-100, 5, -129, 2500, 200, 5},
    {-100, 5, 3000, -2500, -2000, 7},
    {-3000, -900, 0, 0, 150, 2},
    {32767, -32768, 32767, -32768, 32767, 4},
    {0, 0, 0, 0, -150, 0},
};

struct SHOWCASE {
    char profile;
    const char* ini;  // nullptr: none
};

class ShowTest : public ::testing::TestWithParam<SHOWCASE> {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = MakeScratchFolder("zavilink_show.");
        ASSERT_NE(dir, "");
        standinCapture = 1;
    }
    void TearDown() override
    {
        ASSERT_TRUE(RemoveTree(dir));
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned and the tool opens it. Binary mode keeps each \n a single byte on
        // Windows too.
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
        return dir + "/" + name;
    }
};

// The numbers the view shows: each axis's value, and buttonstate.
std::string ViewRow(size_t poll, const std::vector<std::string>& lines)
{
    std::string row = std::to_string(poll);
    for (int axis = 0; axis < 6; axis++) {
        int number;
        long value;
        EXPECT_EQ(sscanf(lines[3 + axis].c_str(), "%d %ld", &number, &value), 2) << lines[3 + axis];
        EXPECT_EQ(number, axis);
        row += "," + std::to_string(value);
    }
    unsigned long state;
    // The view shows the state in hex and the CSV in decimal, so 00000081 becomes 129 in the row.
    EXPECT_EQ(sscanf(lines[9].c_str(), "buttonstate %lx", &state), 1) << lines[9];
    return row + "," + std::to_string(state) + "\r\n";  // a line of the CSV
}

TEST_P(ShowTest, NumbersAreTheReplayToolsRows)
{
    const SHOWCASE& c = GetParam();
    std::string trace;
    for (const STANDINREADING& r : readings)
        trace += std::to_string(r.headyaw) + " " + std::to_string(r.headpitch) + " " + std::to_string(r.headroll) +
                 " " + std::to_string(r.puckpitch) + " " + std::to_string(r.puckroll) + " " +
                 std::to_string(r.puckbuttons) + "\n";
    std::string profile(1, c.profile);
    std::vector<const char*> args = {"zavitune", "--profile", profile.c_str()};
    // Both paths are declared outside the if because args keeps only their c_str() pointers, which
    // must stay valid until ZaviTune returns. Neither string may change once its pointer is taken.
    std::string iniPath, tracePath = Write("t.trc", trace);
    if (c.ini) {
        iniPath = Write("t.ini", c.ini);
        args.push_back("--ini");
        args.push_back(iniPath.c_str());
    }
    args.push_back(tracePath.c_str());
    std::ostringstream out, err;
    ASSERT_EQ(ZaviTune((int)args.size(), args.data(), out, err), 0) << err.str();
    std::string tuneRows = out.str();
    tuneRows = tuneRows.substr(tuneRows.find('\n') + 1);  // past the header

    SHOWOPTIONS options;
    options.on = true;
    options.profile = c.profile;
    options.haveIni = c.ini != nullptr;
    options.ini = iniPath;
    std::string problem, warning;
    ASSERT_TRUE(StartShow(options, &problem, &warning)) << problem;
    EXPECT_EQ(warning, "");
    std::string viewRows;
    for (size_t i = 0; i < sizeof readings / sizeof readings[0]; i++) {
        std::vector<std::string> lines = ShowReading(c.profile, readings[i]);
        // Fatal on purpose: ViewRow indexes up to lines[9], so a shorter view must end the test
        // here.
        ASSERT_EQ(lines.size(), 10u);
        for (const std::string& line : lines)
            EXPECT_LE(line.size(), 78u) << line;
        // The tool numbers its polls from 1, hence i + 1.
        viewRows += ViewRow(i + 1, lines);
    }
    EXPECT_EQ(viewRows, tuneRows);
}

INSTANTIATE_TEST_SUITE_P(ProfilesAndIni, ShowTest,
                         ::testing::Values(SHOWCASE{'A', nullptr}, SHOWCASE{'B', nullptr},
                                           SHOWCASE{'A', "button13 = -1\npuckrollthresh = 100\nheadyawthresh = 500\n"},
                                           SHOWCASE{'B', "headpitchthresh = 10\nheadpitchsense = 2\nbutton1 = kick\n"}),
                         [](const ::testing::TestParamInfo<SHOWCASE>& info) {
                             // Starting from a std::string makes + append the profile letter; on a
                             // bare literal it would move the pointer. The names come out as
                             // ProfileA or ProfileBWithIni. They must be unique within the suite,
                             // so a second INI case for the same profile needs another suffix.
                             return std::string("Profile") + info.param.profile + (info.param.ini ? "WithIni" : "");
                         });

TEST(Show, OptionsParsedAndChecked)
{
    struct CASE {
        std::vector<const char*> args;
        const char* problem;  // nullptr: accepted
        char profile;
        const char* ini;
    } cases[] = {
        {{"--show", "--profile", "A"}, nullptr, 'A', ""},
        {{"--profile=B", "--ini", "x.ini", "--show"}, nullptr, 'B', "x.ini"},
        {{"--show"}, "--show needs --profile A or --profile B", 0, nullptr},
        {{"--show", "--profile", "C"}, "--profile must be A or B: C", 0, nullptr},
        {{"--profile", "A"}, "--profile goes with --show", 0, nullptr},
        {{"--ini", "x.ini"}, "--ini goes with --show", 0, nullptr},
        {{"--show", "--profile", "A", "--quiet"}, "--show and --quiet exclude each other", 0, nullptr},
        {{"--show=1", "--profile", "A"}, "--show takes no value", 0, nullptr},
        {{"--show", "--profile", "A", "--ini="}, "--ini needs a file name", 0, nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.args[0]);
        LINKOPTIONS options;
        // Refused rows have a null ini, which the checks below dereference, so they must not get
        // past this point.
        if (!ParsesAs(c.args, c.problem, &options))
            continue;
        EXPECT_TRUE(options.show.on);
        EXPECT_EQ(options.show.profile, c.profile);
        EXPECT_EQ(options.show.ini, c.ini);
        EXPECT_EQ(options.show.haveIni, *c.ini != 0);
    }
}

TEST(Show, MissingIniIsRefused)
{
    SHOWOPTIONS options;
    options.on = true;
    options.profile = 'A';
    options.haveIni = true;
    options.ini = "/nonexistent/zavi.ini";
    std::string problem, warning;
    EXPECT_FALSE(StartShow(options, &problem, &warning));
    EXPECT_EQ(problem, "cannot open INI file /nonexistent/zavi.ini");
}

TEST(Show, BarsValuesAndSlotNames)
{
    // Six different values, so that two fields swapped in the reading line would show.
    STANDINREADING reading = {1, 2, 3, 4, 5, 6};
    // 5 bits to the right; 1 bit to the left; more bits than cells: an arrow.
    POLLRESULT result = {{21, -1, 0, 1 << 30, -(1 << 23), 7}, 0x81};
    // State 0x81 has bits 0 and 7 set, so these two slots get an entry; 13 is shown as fire and 44
    // as nextweapon.
    uint8_t buttonmap[32][2] = {};
    buttonmap[0][0] = 13;
    buttonmap[7][0] = 44;
    std::vector<std::string> lines = DrawView('A', reading, result, buttonmap);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[1], "reading: head 1 2 3   puck 4 5 buttons 6");
    // Each side has 24 cells, and a bar is as long as its magnitude has bits: 21 is 10101 in
    // binary, 5 cells. 8388608 is 2^23, 24 bits, and just fills its side; 2^30 takes 31, so an
    // arrow ends the bar.
    EXPECT_EQ(lines[3], "0          21                         |#####");
    EXPECT_EQ(lines[4], "1          -1                        #|");
    EXPECT_EQ(lines[5], "2           0                         |");
    EXPECT_EQ(lines[6], "3  1073741824                         |#######################>");
    EXPECT_EQ(lines[7], "4    -8388608 ########################|");
    EXPECT_EQ(lines[8], "5           7                         |###");
    EXPECT_EQ(lines[9], "buttonstate 00000081  0 fire  7 nextweapon");
}

TEST(Show, PoseBeyondTheFramesRangeIsDrawnAsTheFrameCarriesIt)
{
    LINK link;
    link.options.show.on = true;
    link.options.show.profile = 'A';
    std::string problem, warning;
    ASSERT_TRUE(StartShow(link.options.show, &problem, &warning)) << problem;
    link.connection.line.description = DescribeLine(link.options);  // DOSBox's line, as OpenLink makes it
    // Yaw and pitch clamp to the ends of the 16-bit range, 32767 and -32768. Roll is 0.04 * 32768
    // / 180 = 7.28, rounded to 7 units, which the status line shows as 0.0 degrees.
    link.newest.pose = {0, 0, 0, 1e308, -1e130, 0.04};
    link.newest.havePose = true;
    link.totals.ignored = 1;
    SHOWVIEW view;
    view.link = &link;
    view.statusLine = StatusLine(&link, 250, 250);
    std::vector<std::string> lines = ViewLines(&view);
    // The ten lines of the view, then the status line as the eleventh.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[1], "reading: head 32767 -32768 7   puck 0 0 buttons 0");
    EXPECT_EQ(lines[10], "in 250/s  out 250/s  DOSBox waiting  yaw 180.0 pitch -180.0 roll 0.0  ignored 1");
}

TEST(Show, RedrawGoesBackOverTheLastDrawing)
{
    // The second argument is how many lines the last drawing had: 0 means no move up.
    EXPECT_EQ(RedrawInPlace({"ab", "c"}, 0), "\rab\x1b[K\n\rc\x1b[K\n");
    // Three lines shrink to one, so after drawing it the rest of the screen is cleared, or two old
    // lines would remain.
    EXPECT_EQ(RedrawInPlace({"x"}, 3), "\r\x1b[3A\rx\x1b[K\n\x1b[J");
    EXPECT_EQ(RedrawInPlace({"x", "y"}, 2), "\r\x1b[2A\rx\x1b[K\n\ry\x1b[K\n");
    // In a terminal of 4 columns no line reaches the last one.
    EXPECT_EQ(RedrawInPlace({"abcdef", "abc", "ab"}, 0, 4), "\rabc\x1b[K\n\rabc\x1b[K\n\rab\x1b[K\n");
}

}  // namespace
