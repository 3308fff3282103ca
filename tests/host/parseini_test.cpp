// The INI command language: number reading, line splitting, every keyword
// with its effect and messages, button names, and whole files.
#include "fixture.h"
#include "parseini.h"
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <string>
#include <vector>
#include "testos.h"

namespace {

// ---- expected configuration --------------------------------------------------
struct NAMEDFIELD {
    // The member's name in DRVCONFIG, which can differ from the INI keyword that sets it:
    // headrollsense, for one, sets headrolldiv.
    std::string name;
    // Points into the DRVCONFIG given to IntFields, so that object must outlive the list. Writing
    // through it changes the configuration itself, which is how ApplyChanges works.
    int16_t* field;
};

// Gives the numeric members names, so that a table row can state a change as text and a failure
// can say which member differs. The list comes out in the same order on each call, and
// ExpectConfig pairs two lists by position because of that. A number member added to DRVCONFIG
// must be added here too, or no test in this file compares it.
std::vector<NAMEDFIELD> IntFields(DRVCONFIG& c)
{
    std::vector<NAMEDFIELD> fields = {
        {"vector", &c.vector},
        {"debug", &c.debug},
        {"headset", &c.headset},
        {"headrolldiv", &c.headrolldiv},
        {"headpitchdiv", &c.headpitchdiv},
        {"headyawdiv", &c.headyawdiv},
        {"headrollthresh", &c.headrollthresh},
        {"headpitchthresh", &c.headpitchthresh},
        {"headyawthresh", &c.headyawthresh},
        {"headmoves", &c.headmoves},
        {"puck", &c.puck},
        {"puckrolldiv", &c.puckrolldiv},
        {"puckpitchdiv", &c.puckpitchdiv},
        {"puckrollthresh", &c.puckrollthresh},
        {"puckpitchthresh", &c.puckpitchthresh},
        {"puckmoves", &c.puckmoves},
    };
    // The index is a sum of button bits, 1 for button 1, 2 for button 2 and 4 for button 3, so 1
    // to 7 covers each combination. Index 0 would be no button at all and gets no name.
    for (int i = 1; i < 8; i++) {
        fields.push_back({"buttons[" + std::to_string(i) + "]", &c.buttons[i]});
        fields.push_back({"doublebuttons[" + std::to_string(i) + "]", &c.doublebuttons[i]});
    }
    return fields;
}

// Applies "field=value;field=value" to a copy of the defaults. The text
// fields take the rest of their item as it stands.
void ApplyChanges(DRVCONFIG& c, const std::string& changes)
{
    // An empty text skips the loop and leaves the defaults, which is how a row says that nothing
    // may change.
    size_t start = 0;
    while (start < changes.size()) {
        size_t end = changes.find(';', start);
        // The last item has no semicolon after it and runs to the end of the text. start then
        // becomes size() + 1, which ends the loop.
        if (end == std::string::npos)
            end = changes.size();
        std::string item = changes.substr(start, end - start);
        start = end + 1;
        // Only the first equals sign splits the item, so "arguments=-x = y" gives the name
        // "arguments" and the value "-x = y". A value cannot hold a semicolon, since that ends the
        // item.
        size_t eq = item.find('=');
        ASSERT_NE(eq, std::string::npos) << item;
        std::string name = item.substr(0, eq), value = item.substr(eq + 1);
        if (name == "application") {
            // Strictly less, because strcpy also writes the closing zero. A failed ASSERT leaves
            // ApplyChanges only; the caller goes on with the changes made so far.
            ASSERT_LT(value.size(), sizeof c.application);
            strcpy(c.application, value.c_str());
            continue;
        }
        if (name == "arguments") {
            ASSERT_LT(value.size(), sizeof c.arguments);
            strcpy(c.arguments, value.c_str());
            continue;
        }
        bool found = false;
        // The list is a temporary that lives as long as the loop, while its pointers lead into c,
        // so the value written through one stays after the list is gone.
        for (NAMEDFIELD& f : IntFields(c)) {
            if (f.name == name) {
                *f.field = (int16_t)std::stoi(value);
                found = true;
            }
        }
        // Catches a misspelt member in a table row, which would otherwise pass for "no change" and
        // make the comparison fail somewhere less obvious.
        ASSERT_TRUE(found) << "no field " << name;
    }
}

// Compares the global config with the expected one member by member. The checks are EXPECT, not
// ASSERT, so one run lists each member that differs. The parameter is not const because IntFields
// hands out pointers that can be written through.
void ExpectConfig(DRVCONFIG& expected)
{
    // The texts are compared up to their closing zero, so old bytes that a shorter text leaves
    // behind it do not count as a difference.
    EXPECT_STREQ(config.application, expected.application);
    EXPECT_STREQ(config.arguments, expected.arguments);
    // Both texts must end inside their fields.
    EXPECT_TRUE(memchr(config.application, 0, sizeof config.application));
    EXPECT_TRUE(memchr(config.arguments, 0, sizeof config.arguments));
    // Both lists are made by IntFields, so entry i names the same member in each.
    std::vector<NAMEDFIELD> want = IntFields(expected), have = IntFields(config);
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_EQ(*have[i].field, *want[i].field) << have[i].name;
}

// Control characters shown as escapes, for the failure messages.
std::string Visible(const std::string& text)
{
    std::string out;
    char hex[8];
    // The loop variable is unsigned so that a byte such as 80h is 128 and is printed as \x80. As a
    // negative char it would be widened by snprintf's int argument to ffffff80 and no longer fit
    // in hex.
    for (unsigned char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c < 32 || c >= 127) {
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else
            out += (char)c;
    }
    return out;
}

// ---- lines -------------------------------------------------------------------
struct LINECASE {
    char profile;                    // a profile's name, or '*' for every one
    std::vector<std::string> lines;  // handed to ParseLine in turn
    std::string changes;             // against the profile's defaults
    // The complete text expected on standard output and on standard error. RunLines compares them
    // whole, so an extra message fails a row just as a missing one does.
    std::string out, err;
    std::string keys = "";  // keys for "pause", each read exactly once
};

// Runs one row under one profile: takes the defaults, hands over the lines, then compares the
// configuration, both outputs and the keys. The lines of a row share one configuration, so "debug
// on" as the first line makes the later ones confirm what they set.
void RunLines(const LINECASE& c, char profileLetter)
{
    std::string all;
    for (const std::string& line : c.lines)
        all += "[" + Visible(line) + "]";
    // Puts the profile and the row's lines into each failure message below. Many rows run through
    // the same checks, so the source line alone would not tell which row failed.
    SCOPED_TRACE(std::string("profile ") + profileLetter + ": " + all);
    SelectProfile(profileLetter);
    // Must be copied between SelectProfile and the first ParseLine: earlier it would hold another
    // profile's values, later it would already contain the changes under test.
    DRVCONFIG expected = config;
    ApplyChanges(expected, c.changes);
    // The keys have to be queued before the lines run, because "pause" reads its key while
    // ParseLine is executing.
    for (char k : c.keys)
        standinKeys.push_back((unsigned char)k);
    for (const std::string& line : c.lines)
        ParseLine(line.c_str());
    ExpectConfig(expected);
    EXPECT_EQ(Visible(standinStdout), Visible(c.out));
    EXPECT_EQ(Visible(standinStderr), Visible(c.err));
    // The two key checks work as a pair. A key left in the queue means that a "pause" did not
    // wait; a read from the empty queue is counted in standinKeysExhausted. Together they hold
    // each row to exactly the keys it lists.
    EXPECT_TRUE(standinKeys.empty()) << "a key was not read";
    EXPECT_EQ(standinKeysExhausted, 0) << "a key too many was read";
}

// A '*' row runs once for each profile that AllProfiles returns, any other row only for the
// profile with its letter. A letter that AllProfiles does not return makes the row run not at all,
// without a failure.
void RunTable(const std::vector<LINECASE>& table)
{
    for (const LINECASE& c : table)
        for (char p : AllProfiles())
            if (c.profile == '*' || c.profile == p)
                RunLines(c, p);
}

// Printed by "debug on" itself, so it comes first in the output of rows that use debugging to make
// confirmations visible.
const std::string D = "Debugging lines are ON.\n";
// Printed only when debugging was on before: "debug off" straight from the defaults is silent, and
// a second "debug off" adds nothing.
const std::string DOFF = "Debugging lines turned OFF.\n";

// Spaces and equals signs are the delimiters, and a run of them counts as one, also ahead of the
// keyword: "=puck off", "puck==off" and "puck = = off" all mean "puck off". ON is already the
// puck's default, so the rows that turn it on use "debug on" first; only the confirmation shows
// that the line was understood.
TEST(ParseLine, SplitsKeywordAndArgument)
{
    // In "headrollsense =\t3" the tab does stay in the argument, yet the value is 3, because
    // ReadNumber skips white space ahead of the digits. ON and OFF are compared as whole words, so
    // there the same tab makes the argument wrong.
    RunTable({
        {'*', {"puck off"}, "puck=0", "", ""},
        {'*', {"puck off", "puck = on"}, "", "", ""},
        {'*', {"debug on", "puck = on"}, "debug=1", D + "The puck has been turned ON.\n", ""},
        {'*', {"debug on", "puck=on"}, "debug=1", D + "The puck has been turned ON.\n", ""},
        {'*', {"debug on", "puck on"}, "debug=1", D + "The puck has been turned ON.\n", ""},
        {'*', {"debug on", "  PUCK   =  ON"}, "debug=1", D + "The puck has been turned ON.\n", ""},
        {'*', {"puck = off"}, "puck=0", "", ""},
        {'*', {"puck=off"}, "puck=0", "", ""},
        {'*', {"  PUCK   =  OFF"}, "puck=0", "", ""},
        {'*', {"puck off\n"}, "puck=0", "", ""},
        {'*', {"puck==off"}, "puck=0", "", ""},
        {'*', {"puck = = off"}, "puck=0", "", ""},
        {'*', {"=puck off"}, "puck=0", "", ""},
        {'*', {" = puck off"}, "puck=0", "", ""},
        {'*', {"puck = off trailing words"}, "puck=0", "", ""},
        {'*', {"puck = onx"}, "", "", "puck expected ON or OFF\n"},
        {'*', {"puck"}, "", "", "puck expected ON or OFF\n"},
        {'*', {"puck ="}, "", "", "puck expected ON or OFF\n"},
        {'*', {"puck\n"}, "", "", "puck expected ON or OFF\n"},
        // A tab is no delimiter: it stays in the argument or the keyword.
        {'*', {"puck =\ton"}, "", "", "puck expected ON or OFF\n"},
        {'*', {"puck\toff"}, "", "", "Unknown command: puck^Ioff\n"},
        {'*', {"\tpuck = off"}, "", "", "Unknown command: ^Ipuck\n"},
        {'*', {"puck\t= off"}, "", "", "Unknown command: puck^I\n"},
        {'*', {"headrollsense =\t3"}, "headrolldiv=3", "", ""},
        // Lines without a keyword do nothing.
        {'*', {""}, "", "", ""},
        {'*', {"\n"}, "", "", ""},
        {'*', {"     "}, "", "", ""},
        {'*', {"==="}, "", "", ""},
        {'*', {" = = \n"}, "", "", ""},
    });
}

// A keyword has to match to its last letter: neither the shorter "puc" nor the longer "pucks" will
// do. "headmoves" is the name of the member, while the keyword is "headmoveslegs". The error
// quotes the keyword without its argument, and percent signs in it must come out as written, so
// the word may not serve as a format string.
TEST(ParseLine, MatchesWholeKeywordsInAnyCase)
{
    // The row with 11h guards the way case is folded. Setting bit 20h on every character would
    // turn 11h into 31h, the digit 1, and the word would then pass for button1.
    RunTable({
        {'*', {"PuCk OfF"}, "puck=0", "", ""},
        {'*', {"HEADSET OFF"}, "headset=0", "", ""},
        {'*', {"pucks off"}, "", "", "Unknown command: pucks\n"},
        {'*', {"puc off"}, "", "", "Unknown command: puc\n"},
        {'*', {"headmoves off"}, "", "", "Unknown command: headmoves\n"},
        {'*', {"button4 = fire"}, "", "", "Unknown command: button4\n"},
        {'*', {"buttons1 = 5"}, "", "", "Unknown command: buttons1\n"},
        {'*', {"doublebutton = 5"}, "", "", "Unknown command: doublebutton\n"},
        {'*', {"vectors = 5"}, "", "", "Unknown command: vectors\n"},
        // Only A to Z are folded: 11h is not "1" in another case.
        {'*', {"button\x11 = 5"}, "", "", "Unknown command: button^Q\n"},
        {'*', {"Unknown command: %s %d"}, "", "", "Unknown command: Unknown\n"},
        {'*', {"%s%s%s%n = 1"}, "", "", "Unknown command: %s%s%s%n\n"},
    });
}

// "#" is a keyword like "rem" and needs a delimiter or the line's end after it. So "# comment" and
// "#=puck off" are ignored, while "#comment" is one unknown word, and "#" with a tab after it is
// another. The last row shows that comments print nothing with debugging on either.
TEST(ParseLine, Comments)
{
    RunTable({
        {'*', {"# comment"}, "", "", ""},
        {'*', {"# puck off"}, "", "", ""},
        {'*', {"#"}, "", "", ""},
        {'*', {"#\n"}, "", "", ""},
        {'*', {"#=puck off"}, "", "", ""},
        {'*', {"   # indented"}, "", "", ""},
        {'*', {"#comment"}, "", "", "Unknown command: #comment\n"},
        {'*', {"#\tcomment"}, "", "", "Unknown command: #^Icomment\n"},
        {'*', {"rem puck off"}, "", "", ""},
        {'*', {"REM"}, "", "", ""},
        {'*', {"Rem=x"}, "", "", ""},
        {'*', {"remark"}, "", "", "Unknown command: remark\n"},
        {'*', {"debug on", "# comment", "rem comment"}, "debug=1", D, ""},
    });
}

// These settings are on by default, so most rows show the effect by turning one off. The words are
// taken in any case but only whole: 1, 0, yes, "o" and "offf" are refused. A refused word leaves
// the setting as it was, prints its error on standard error and gives no confirmation, even with
// debugging on.
TEST(ParseLine, OnOffSettings)
{
    // "puck off" followed by "puck = onon" must end with puck=0. A parser that went by the first
    // letters would turn the puck on again here.
    RunTable({
        {'*', {"headset off"}, "headset=0", "", ""},
        {'*', {"headset = OFF", "headset On"}, "", "", ""},
        {'*', {"headmoveslegs off"}, "headmoves=0", "", ""},
        {'*', {"puckmoveslegs = oFf"}, "puckmoves=0", "", ""},
        {'*', {"headset = 1"}, "", "", "headset expected ON or OFF\n"},
        {'*', {"headset = 0"}, "", "", "headset expected ON or OFF\n"},
        {'*', {"headmoveslegs = yes"}, "", "", "headmoveslegs expected ON or OFF\n"},
        {'*', {"puckmoveslegs"}, "", "", "puckmoveslegs expected ON or OFF\n"},
        {'*', {"puck = o"}, "", "", "puck expected ON or OFF\n"},
        {'*', {"puck = offf"}, "", "", "puck expected ON or OFF\n"},
        {'*', {"puck off", "puck = onon"}, "puck=0", "", "puck expected ON or OFF\n"},
        {'*', {"debug on", "puck off"}, "debug=1;puck=0", D + "The puck has been turned OFF.\n", ""},
        {'*', {"debug on", "headset off"}, "debug=1;headset=0", D + "The headset is OFF.\n", ""},
        {'*', {"debug on", "headset on"}, "debug=1", D + "The headset is ON.\n", ""},
        {'*', {"debug on", "headmoveslegs off"}, "debug=1;headmoves=0", D + "The headmoveslegs is OFF.\n", ""},
        {'*', {"debug on", "headmoveslegs on"}, "debug=1", D + "The headmoveslegs is ON.\n", ""},
        {'*', {"debug on", "puckmoveslegs off"}, "debug=1;puckmoves=0", D + "The puckmoveslegs is OFF.\n", ""},
        {'*', {"debug on", "puckmoveslegs on"}, "debug=1", D + "The puckmoveslegs is ON.\n", ""},
        {'*', {"debug on", "headset maybe"}, "debug=1", D, "headset expected ON or OFF\n"},
    });
}

// "debug on" prints its message each time, even when debugging is already on, whereas "debug off"
// prints only when there was something to turn off. A wrong argument changes nothing, so debugging
// stays on after "debug = maybe".
TEST(ParseLine, Debug)
{
    RunTable({
        {'*', {"debug on"}, "debug=1", D, ""},
        {'*', {"DEBUG = ON"}, "debug=1", D, ""},
        {'*', {"debug = off"}, "", "", ""},
        {'*', {"debug on", "debug off"}, "", D + DOFF, ""},
        {'*', {"debug on", "debug off", "puck off"}, "puck=0", D + DOFF, ""},
        {'*', {"debug on", "debug off", "debug off"}, "", D + DOFF, ""},
        {'*', {"debug on", "debug on"}, "debug=1", D + D, ""},
        {'*', {"debug"}, "", "", "debug expected ON or OFF\n"},
        {'*', {"debug on", "debug = maybe"}, "debug=1", D, "debug expected ON or OFF\n"},
        {'*', {"puck off", "debug on", "puck on"}, "debug=1", D + "The puck has been turned ON.\n", ""},
        // Only the lines after "debug on" are confirmed.
        {'*',
         {"headrollsense 2", "debug on", "headrollsense 3"},
         "debug=1;headrolldiv=3",
         D + "Headset roll sensitivity has been set to 3\n",
         ""},
    });
}

// A number is first reduced to 16 bits and only then checked against its range. So 65543 is
// accepted as a sensitivity, being 65536 + 7, and 131072050 as a threshold, being 2000 x 65536 +
// 50. In the same way 65535 becomes -1 and 98304 becomes -32768, and both are refused. A missing
// argument or one without digits counts as 0.
TEST(ParseLine, NumbersAndRanges)
{
    // The range of puckpitchsense is 0 to 0: it takes 0, or 65536, which is reduced to 0, and
    // refuses 1 and -1. The thresholds are tried on both sides of their upper limit, with 32000
    // accepted and 32001 refused.
    RunTable({
        {'*', {"headrollsense = 3"}, "headrolldiv=3", "", ""},
        {'*', {"headrollsense = 7"}, "headrolldiv=7", "", ""},
        {'*', {"headrollsense"}, "headrolldiv=0", "", ""},
        {'*', {"headrollsense = -0"}, "headrolldiv=0", "", ""},
        {'*', {"headpitchsense = 0"}, "headpitchdiv=0", "", ""},
        {'*', {"headpitchsense = 65543"}, "headpitchdiv=7", "", ""},
        {'*', {"headyawsense = 3abc"}, "headyawdiv=3", "", ""},
        {'*', {"headyawsense 5", "headyawsense = abc"}, "headyawdiv=0", "", ""},
        {'*', {"headrollthresh = 65586"}, "headrollthresh=50", "", ""},
        {'*', {"headrollthresh = 131072050"}, "headrollthresh=50", "", ""},
        {'*', {"headrollthresh = 32000"}, "headrollthresh=32000", "", ""},
        {'*', {"headrollthresh = 0"}, "headrollthresh=0", "", ""},
        {'*', {"headpitchthresh = +100"}, "headpitchthresh=100", "", ""},
        {'*', {"headyawthresh = 00032000"}, "headyawthresh=32000", "", ""},
        {'*', {"puckpitchsense = 0"}, "", "", ""},
        {'*', {"puckpitchsense = 65536"}, "", "", ""},
        {'*', {"puckrollsense = 7"}, "puckrolldiv=7", "", ""},
        {'*', {"puckpitchthresh = 300"}, "puckpitchthresh=300", "", ""},
        {'*', {"puckrollthresh = 0"}, "puckrollthresh=0", "", ""},
        {'*', {"headpitchsense = 8"}, "", "", "headpitchsense must be between 0 and 7\n"},
        {'*', {"headrollsense = -1"}, "", "", "headrollsense must be between 0 and 7\n"},
        {'*', {"headyawsense = 65535"}, "", "", "headyawsense must be between 0 and 7\n"},
        {'*', {"headpitchthresh = 32001"}, "", "", "headpitchthresh must be between 0 and 32000\n"},
        {'*', {"headrollthresh = 32768"}, "", "", "headrollthresh must be between 0 and 32000\n"},
        {'*', {"headrollthresh = 65535"}, "", "", "headrollthresh must be between 0 and 32000\n"},
        {'*', {"headyawthresh = -5"}, "", "", "headyawthresh must be between 0 and 32000\n"},
        {'*', {"puckpitchsense = 1"}, "", "", "puckpitchsense must be between 0 and 0\n"},
        {'*', {"puckpitchsense = -1"}, "", "", "puckpitchsense must be between 0 and 0\n"},
        {'*', {"puckrollsense = 8"}, "", "", "puckrollsense must be between 0 and 7\n"},
        {'*', {"puckpitchthresh = 40000"}, "", "", "puckpitchthresh must be between 0 and 32000\n"},
        {'*', {"puckrollthresh = 98304"}, "", "", "puckrollthresh must be between 0 and 32000\n"},
        // A rejected value leaves the earlier one in place.
        {'*', {"headrollsense 2", "headrollsense 9"}, "headrolldiv=2", "", "headrollsense must be between 0 and 7\n"},
        {'*', {"debug on", "headrollsense = 9"}, "debug=1", D, "headrollsense must be between 0 and 7\n"},
        // Confirmations echo the argument as written, not the stored value.
        {'*',
         {"debug on", "headpitchsense = 5"},
         "debug=1;headpitchdiv=5",
         D + "Headset pitch sensitivity has been set to 5\n",
         ""},
        {'*',
         {"debug on", "headrollsense = 003x"},
         "debug=1;headrolldiv=3",
         D + "Headset roll sensitivity has been set to 003x\n",
         ""},
        {'*',
         {"debug on", "headrollsense"},
         "debug=1;headrolldiv=0",
         D + "Headset roll sensitivity has been set to \n",
         ""},
        {'*',
         {"debug on", "headyawsense = +2"},
         "debug=1;headyawdiv=2",
         D + "Headset yaw sensitivity has been set to +2\n",
         ""},
        {'*',
         {"debug on", "headpitchthresh = 65636"},
         "debug=1;headpitchthresh=100",
         D + "Headset pitch threshold has been set to 65636\n",
         ""},
        {'*',
         {"debug on", "headrollthresh = 1500 more"},
         "debug=1;headrollthresh=1500",
         D + "Headset roll threshold has been set to 1500\n",
         ""},
        {'*',
         {"debug on", "headyawthresh = 32000"},
         "debug=1;headyawthresh=32000",
         D + "Headset yaw threshold has been set to 32000\n",
         ""},
        {'*', {"debug on", "puckpitchsense = 0"}, "debug=1", D + "Puck pitch sensitivity has been set to 0\n", ""},
        {'*',
         {"debug on", "puckrollsense = 7"},
         "debug=1;puckrolldiv=7",
         D + "Puck roll sensitivity has been set to 7\n",
         ""},
        {'*',
         {"debug on", "puckpitchthresh = 0"},
         "debug=1;puckpitchthresh=0",
         D + "Puck pitch threshold has been set to 0\n",
         ""},
        {'*',
         {"debug on", "puckrollthresh = 250"},
         "debug=1;puckrollthresh=250",
         D + "Puck roll threshold has been set to 250\n",
         ""},
    });
}

// "int" and "vector" set the same member and give the same confirmation. There is no range check
// here: 300 and -32768 are stored as they are, and 65633 becomes 97. Reading is decimal only, so
// "0x61" stops at the x and stores 0. The row that ends with -1 expects no change, since -1 is the
// default.
TEST(ParseLine, InterruptVector)
{
    RunTable({
        {'*', {"int = 97"}, "vector=97", "", ""},
        {'*', {"int = 0x61"}, "vector=0", "", ""},
        {'*', {"int"}, "vector=0", "", ""},
        {'*', {"int = abc"}, "vector=0", "", ""},
        {'*', {"int = 97", "int = -1"}, "", "", ""},
        {'*', {"int = 300"}, "vector=300", "", ""},
        {'*', {"int = 65633"}, "vector=97", "", ""},
        {'*', {"int = -32768"}, "vector=-32768", "", ""},
        {'*', {"vector = 97"}, "vector=97", "", ""},
        {'*', {"VECTOR 98"}, "vector=98", "", ""},
        {'*', {"debug on", "int = 0x61"}, "debug=1;vector=0", D + "Interrupt vector has been set to 0x61\n", ""},
        {'*', {"debug on", "vector = 97"}, "debug=1;vector=97", D + "Interrupt vector has been set to 97\n", ""},
    });
}

// "application" takes one word, ended by a space but not by a tab. "args" takes the rest of the
// line with its inner and trailing spaces and any later equals sign; only the delimiters ahead of
// the text are dropped. Either keyword without an argument empties its text.
TEST(ParseLine, ApplicationAndArguments)
{
    // With ".exe" added this makes 30 characters, of which the application field keeps 19, so the
    // cut falls inside the alphabet, after the s.
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
    // Four times ten digits and nine more: the longest text that the arguments field keeps whole.
    // One more character brings on the notice.
    const std::string fortyNine = "0123456789012345678901234567890123456789012345678";
    // The notice about a cut text goes to standard output whether debugging is on or not. With
    // debugging on, the confirmation comes first and quotes the whole word as written; the notice
    // after it shows what was stored. "abcdefghijklmno.exe" has exactly 19 characters and passes
    // without a notice.
    RunTable({
        {'*', {"application = x.exe y"}, "application=x.exe", "", ""},
        {'*', {"APPLICATION=game.exe"}, "application=game.exe", "", ""},
        {'*', {"application"}, "application=", "", ""},
        {'*', {"application = a\tb c"}, "application=a\tb", "", ""},
        {'*', {"args = -a  -b"}, "arguments=-a  -b", "", ""},
        {'*', {"args -a -b  "}, "arguments=-a -b  ", "", ""},
        {'*', {"args == -x = y"}, "arguments=-x = y", "", ""},
        {'*', {"args =\t-x"}, "arguments=\t-x", "", ""},
        {'*', {"args = x", "args"}, "", "", ""},
        {'*',
         {"debug on", "application = x.exe y"},
         "debug=1;application=x.exe",
         D + "Application has been set to x.exe\n",
         ""},
        {'*',
         {"debug on", "args = -a  -b"},
         "debug=1;arguments=-a  -b",
         D + "Application args have been set to -a  -b\n",
         ""},
        {'*', {"debug on", "args"}, "debug=1", D + "Application args have been set to \n", ""},
        // Texts longer than their fields are kept as far as they fit.
        {'*', {"application = abcdefghijklmno.exe"}, "application=abcdefghijklmno.exe", "", ""},
        {'*',
         {"application = abcdefghijklmnop.exe"},
         "application=abcdefghijklmnop.ex",
         "Application name cut to 19 characters: abcdefghijklmnop.ex\n",
         ""},
        {'*',
         {"application = " + alphabet + ".exe"},
         "application=abcdefghijklmnopqrs",
         "Application name cut to 19 characters: abcdefghijklmnopqrs\n",
         ""},
        {'*',
         {"debug on", "application = " + alphabet + ".exe"},
         "debug=1;application=abcdefghijklmnopqrs",
         D + "Application has been set to " + alphabet + ".exe\n" +
             "Application name cut to 19 characters: abcdefghijklmnopqrs\n",
         ""},
        {'*', {"args = " + fortyNine}, "arguments=" + fortyNine, "", ""},
        {'*',
         {"args = " + fortyNine + "X"},
         "arguments=" + fortyNine,
         "Application args cut to 49 characters: " + fortyNine + "\n",
         ""},
        {'*',
         {"args = " + fortyNine + "XYZXYZXYZXYZXYZXYZXYZ"},
         "arguments=" + fortyNine,
         "Application args cut to 49 characters: " + fortyNine + "\n",
         ""},
    });
}

// Two limits meet here. A line counts up to its 79th character, so "echo " with its 5 characters
// leaves 74 of the 100 letters. The argument word of a button command is kept to 69 characters, as
// the confirmation shows, while the error about the same word is cut further for display.
TEST(ParseLine, LongLinesStayInTheirBuffers)
{
    const std::string x37(37, 'x'), x69(69, 'x'), x71(71, 'x');
    RunTable({
        // The argument word is kept to 69 characters.
        {'*',
         {"debug on", "button1=" + x71},
         "debug=1;buttons[1]=0",
         D + x37 + "... is not a valid button function\nButton1=" + x69 + "\n",
         ""},
        // A line handed over whole is read to its 79th character.
        {'*', {"echo " + std::string(100, 'a')}, "", std::string(74, 'a') + "\n", ""},
        {'*', {std::string(120, 'q')}, "", "", "Unknown command: " + std::string(37, 'q') + "...\n"},
    });
}

// The two error lines that quote a word of the file show its control
// characters in caret notation and cut it after 40 columns; echo and pause
// hand the text over as it stands.
TEST(ParseLine, ErrorLinesShowControlCharactersAndCutLongWords)
{
    // 40 columns are the most that is shown whole. From 41 on, the text is cut to 37 columns and
    // three dots are added, which makes 40 again.
    const std::string w40(40, 'w'), w41(41, 'w'), w37(37, 'w');
    // Thirty escape characters take two columns each, 60 in all, so they are cut although there
    // are fewer than 40 of them: the limit counts columns, not bytes.
    const std::string controls(30, '\x1b');
    std::string carets;
    // 18 pairs fill 36 of the 37 columns. A 19th would need 38, and a pair is never split, so one
    // column stays unused.
    for (int i = 0; i < 18; i++)
        carets += "^[";
    // Caret notation adds 40h to the code, so 1Bh becomes ^[ and 07h becomes ^G; 7Fh is shown as
    // ^?. Bytes from 80h up pass unchanged. The echo literal is split ahead of "bold" because b is
    // a hexadecimal digit and would otherwise be read as part of the \x07 escape.
    RunTable({
        {'*', {"\x1b[2J = 1"}, "", "", "Unknown command: ^[[2J\n"},
        {'*', {"a\x01\x02\x1f\x7f"}, "", "", "Unknown command: a^A^B^_^?\n"},
        {'*', {"\x80\xe0\xff"}, "", "", "Unknown command: \x80\xe0\xff\n"},
        {'*', {"^A"}, "", "", "Unknown command: ^A\n"},
        {'*', {w40}, "", "", "Unknown command: " + w40 + "\n"},
        {'*', {w41}, "", "", "Unknown command: " + w37 + "...\n"},
        {'*', {controls}, "", "", "Unknown command: " + carets + "...\n"},
        {'*',
         {"w" + std::string(20, '\x07') + "w"},
         "",
         "",
         "Unknown command: w" +
             [] {
                 // After the one column of "w", 18 pairs fill the 37 columns exactly. The whole
                 // word would need 1 + 20 x 2 + 1 = 42 columns, so it is cut.
                 std::string t;
                 for (int i = 0; i < 18; i++)
                     t += "^G";
                 return t;
             }() +
             "...\n"},
        {'*', {"button1 = \x1b[31mred"}, "buttons[1]=0", "^[[31mred is not a valid button function\n", ""},
        {'*', {"button2 = " + w41}, "buttons[2]=0", w37 + "... is not a valid button function\n", ""},
        {'*',
         {"echo \x1b[1m\x07"
          "bold"},
         "",
         "\x1b[1m\x07"
         "bold\n",
         ""},
        {'*', {"pause \x1b[5m\x01"}, "", "\x1b[5m\x01\n", "", "x"},
    });
}

// Both commands drop the delimiters ahead of their text and keep the rest, trailing spaces
// included. A line end in the input is removed and one is printed, so "echo hi\n" does not leave
// an empty line behind. Percent signs must come out as written.
TEST(ParseLine, EchoAndPause)
{
    // "pause" prints its text before it takes a key, and takes one key each time: two pauses use
    // up "12". It prints a line end even when it has no text.
    RunTable({
        {'*', {"echo Hello, World"}, "", "Hello, World\n", ""},
        {'*', {"echo"}, "", "\n", ""},
        {'*', {"echo\n"}, "", "\n", ""},
        {'*', {"echo ="}, "", "\n", ""},
        {'*', {"echo hi\n"}, "", "hi\n", ""},
        {'*', {"ECHO   two  words  "}, "", "two  words  \n", ""},
        {'*', {"echo  =  = x = y"}, "", "x = y\n", ""},
        {'*', {"echo = 100% %s %d %n"}, "", "100% %s %d %n\n", ""},
        {'*', {"echo\thello"}, "", "", "Unknown command: echo^Ihello\n"},
        {'*', {"debug on", "echo text"}, "debug=1", D + "text\n", ""},
        {'*', {"pause Press a key"}, "", "Press a key\n", "", "x"},
        {'*', {"pause"}, "", "\n", "", "\r"},
        {'*', {"pause = 50% %s"}, "", "50% %s\n", "", "a"},
        // Escape is just a key here: parsing goes on.
        {'*', {"pause go", "puck off"}, "puck=0", "go\n", "", "\x1b"},
        {'*', {"pause one", "pause two"}, "", "one\ntwo\n", "", "12"},
    });
}

// The index is the sum of the bits of the buttons named: button3 is 4, button13 is 1 + 4 = 5 and
// button123 is 7. Each of the first fourteen rows stores a number of its own, and the comparison
// covers all the slots of both arrays, so a command that writes to the wrong slot, or to a second
// one, is noticed.
TEST(ParseLine, ButtonCommandsStoreAtTheirIndex)
{
    RunTable({
        {'*', {"button123 = 101"}, "buttons[7]=101", "", ""},
        {'*', {"button12 = 102"}, "buttons[3]=102", "", ""},
        {'*', {"button13 = 103"}, "buttons[5]=103", "", ""},
        {'*', {"button23 = 104"}, "buttons[6]=104", "", ""},
        {'*', {"button1 = 105"}, "buttons[1]=105", "", ""},
        {'*', {"button2 = 106"}, "buttons[2]=106", "", ""},
        {'*', {"button3 = 107"}, "buttons[4]=107", "", ""},
        {'*', {"doublebutton123 = 108"}, "doublebuttons[7]=108", "", ""},
        {'*', {"doublebutton12 = 109"}, "doublebuttons[3]=109", "", ""},
        {'*', {"doublebutton13 = 110"}, "doublebuttons[5]=110", "", ""},
        {'*', {"doublebutton23 = 111"}, "doublebuttons[6]=111", "", ""},
        {'*', {"doublebutton1 = 112"}, "doublebuttons[1]=112", "", ""},
        {'*', {"doublebutton2 = 113"}, "doublebuttons[2]=113", "", ""},
        {'*', {"doublebutton3 = 114"}, "doublebuttons[4]=114", "", ""},
        {'*', {"debug on", "button123 = 1"}, "debug=1;buttons[7]=1", D + "Button123=1\n", ""},
        {'*', {"debug on", "button12 = 2"}, "debug=1;buttons[3]=2", D + "Button12=2\n", ""},
        {'*', {"debug on", "button13 = 3"}, "debug=1;buttons[5]=3", D + "Button13=3\n", ""},
        {'*', {"debug on", "button23 = 4"}, "debug=1;buttons[6]=4", D + "Button23=4\n", ""},
        {'*', {"debug on", "button1 = 5"}, "debug=1;buttons[1]=5", D + "Button1=5\n", ""},
        {'*', {"debug on", "button2 = 6"}, "debug=1;buttons[2]=6", D + "Button2=6\n", ""},
        {'*', {"debug on", "button3 = 7"}, "debug=1;buttons[4]=7", D + "Button3=7\n", ""},
        {'*', {"debug on", "doublebutton123 = 8"}, "debug=1;doublebuttons[7]=8", D + "DoubleButton123=8\n", ""},
        {'*', {"debug on", "doublebutton12 = 9"}, "debug=1;doublebuttons[3]=9", D + "DoubleButton12=9\n", ""},
        {'*', {"debug on", "doublebutton13 = 10"}, "debug=1;doublebuttons[5]=10", D + "DoubleButton13=10\n", ""},
        {'*', {"debug on", "doublebutton23 = 11"}, "debug=1;doublebuttons[6]=11", D + "DoubleButton23=11\n", ""},
        {'*', {"debug on", "doublebutton1 = 12"}, "debug=1;doublebuttons[1]=12", D + "DoubleButton1=12\n", ""},
        {'*', {"debug on", "doublebutton2 = 13"}, "debug=1;doublebuttons[2]=13", D + "DoubleButton2=13\n", ""},
        {'*', {"debug on", "doublebutton3 = 14"}, "debug=1;doublebuttons[4]=14", D + "DoubleButton3=14\n", ""},
    });
}

// A word that is neither a known name nor a number other than 0 stores 0 in the slot, so the
// earlier function is lost. That differs from the range-checked settings, which keep their old
// value. The message goes to standard output, and with debugging on the confirmation still follows
// and quotes the word.
TEST(ParseLine, ButtonNamesAndNumbers)
{
    // The profiles have their own names and codes: "fire" is 13 in A and 5 in B, "jetpack" is
    // known only to B and "crystalball" only to A. A leading tab is skipped for numbers but not
    // for names, so a tab ahead of "fire" makes it an unknown name.
    RunTable({
        {'A', {"button13 = fire"}, "buttons[5]=13", "", ""},
        {'A', {"button13 = FIRE"}, "buttons[5]=13", "", ""},
        {'A', {"BUTTON13 = Fire"}, "buttons[5]=13", "", ""},
        {'B', {"button13 = fire"}, "buttons[5]=5", "", ""},
        {'B', {"button13 = FIRE"}, "buttons[5]=5", "", ""},
        {'A', {"button13 = fire extra"}, "buttons[5]=13", "", ""},
        {'*', {"button13 = -1"}, "buttons[5]=-1", "", ""},
        {'*', {"doublebutton2 = -1"}, "doublebuttons[2]=-1", "", ""},
        {'*', {"button13 = 300"}, "buttons[5]=300", "", ""},
        {'*', {"button13 = 12abc"}, "buttons[5]=12", "", ""},
        {'*', {"button13 = 65535"}, "buttons[5]=-1", "", ""},
        {'*', {"button1 = nothing"}, "buttons[1]=127", "", ""},
        {'*', {"button13 = warp"}, "buttons[5]=0", "warp is not a valid button function\n", ""},
        {'*', {"button13 = 0"}, "buttons[5]=0", "0 is not a valid button function\n", ""},
        {'*', {"button13 = 65536"}, "buttons[5]=0", "65536 is not a valid button function\n", ""},
        {'*', {"button13 =\tfire"}, "buttons[5]=0", "^Ifire is not a valid button function\n", ""},
        {'*', {"button2"}, "buttons[2]=0", " is not a valid button function\n", ""},
        {'*', {"debug on", "button2"}, "debug=1;buttons[2]=0", D + " is not a valid button function\nButton2=\n", ""},
        {'*',
         {"debug on", "button13 = warp"},
         "debug=1;buttons[5]=0",
         D + "warp is not a valid button function\nButton13=warp\n",
         ""},
        {'A', {"debug on", "button13 = fire"}, "debug=1;buttons[5]=13", D + "Button13=fire\n", ""},
        {'A', {"button13 = jetpack"}, "buttons[5]=0", "jetpack is not a valid button function\n", ""},
        {'B', {"button13 = jetpack"}, "buttons[5]=33", "", ""},
        {'A', {"button1 = crystalball"}, "buttons[1]=49", "", ""},
        {'B', {"button1 = crystalball"}, "buttons[1]=0", "crystalball is not a valid button function\n", ""},
    });
}

// ---- numbers and names, called directly ----------------------------------------
TEST(ReadNumber, DecimalModulo65536)
{
    // White space is skipped first, then one sign is allowed with the digits straight after it: "-
    // 7" and "--7" give 0. Reading stops at the first character that is not a digit, and the
    // result is the low 16 bits, read as signed. So 12345678 - 188 x 65536 = 24910, and 32768
    // turns into -32768.
    struct CASE {
        const char* text;
        int16_t value;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {" \t\r\n\v\f42", 42},
        {"+7", 7},
        {"-7", -7},
        {"- 7", 0},
        {"+-7", 0},
        {"-+7", 0},
        {"--7", 0},
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {"1 2", 1},
        {"007", 7},
        {"0x61", 0},
        {"3.9", 3},
        {"-", 0},
        {"+", 0},
        {"32767", 32767},
        {"32768", -32768},
        {"65535", -1},
        {"65536", 0},
        {"65586", 50},
        {"-32768", -32768},
        {"-32769", 32767},
        {"-65536", 0},
        {"-65537", -1},
        {"12345678", 24910},
        // 10^20 is a multiple of 2^16, so nothing saturates on the way.
        {"100000000000000000000", 0},
        {"99999999999999999999", -1},
        {"100000000000000000050", 50},
        {"-100000000000000000001", -1},
    };
    // A conversion that stops at its largest value would be caught by the 20-digit numbers: 2^63 -
    // 1 has all its low 16 bits set and would give -1 where 10^20 must give 0.
    for (const CASE& c : cases)
        EXPECT_EQ(ReadNumber(c.text), c.value) << "[" << Visible(c.text) << "]";
}

TEST(ButtonFunction, LooksUpTheProfilesNames)
{
    // 0 is the return value for "not found", so a number that comes to 0, such as "00" or "65536",
    // is reported just like an unknown name. Other numbers, -1 among them, are returned whether or
    // not a name has that code.
    struct CASE {
        char profile;
        const char* symbol;
        int16_t code;
        const char* out;
    } cases[] = {
        {'A', "fire", 13, ""},
        {'A', "FIRE", 13, ""},
        {'A', "Fire", 13, ""},
        {'A', "fIrE", 13, ""},
        {'A', "open", 12, ""},
        {'A', "weapon1", 22, ""},
        {'A', "WEAPON5", 26, ""},
        {'A', "weapon10", 31, ""},
        {'A', "inventoryuse", 32, ""},
        {'A', "crystalball", 49, ""},
        {'A', "mouseaim", 42, ""},
        {'A', "aimcenter", 17, ""},
        {'A', "turnaround", 4, ""},
        {'A', "proxbomb", 52, ""},
        {'A', "remotebomb", 53, ""},
        {'A', "nothing", 127, ""},
        {'A', "jetpack", 0, "jetpack is not a valid button function\n"},
        {'A', "map", 0, "map is not a valid button function\n"},
        {'A', "inventory", 0, "inventory is not a valid button function\n"},
        {'A', "weapon11", 0, "weapon11 is not a valid button function\n"},
        {'A', "weapon\x11", 0, "weapon^Q is not a valid button function\n"},
        {'A', "fir", 0, "fir is not a valid button function\n"},
        {'A', "firex", 0, "firex is not a valid button function\n"},
        {'B', "fire", 5, ""},
        {'B', "FIRE", 5, ""},
        {'B', "jetpack", 33, ""},
        {'B', "JetPack", 33, ""},
        {'B', "weapon1", 19, ""},
        {'B', "weapon5", 23, ""},
        {'B', "weapon10", 28, ""},
        {'B', "inventory", 29, ""},
        {'B', "holoduke", 32, ""},
        {'B', "map", 38, ""},
        {'B', "kick", 49, ""},
        {'B', "lastweapon", 51, ""},
        {'B', "turnaround", 36, ""},
        {'B', "nothing", 127, ""},
        {'B', "crystalball", 0, "crystalball is not a valid button function\n"},
        {'B', "maptoggle", 0, "maptoggle is not a valid button function\n"},
        {'B', "inventoryuse", 0, "inventoryuse is not a valid button function\n"},
        {'B', "mouseaim", 0, "mouseaim is not a valid button function\n"},
        // Numbers are taken without a look at the table.
        {'A', "-1", -1, ""},
        {'B', "-1", -1, ""},
        {'A', "300", 300, ""},
        {'A', "12abc", 12, ""},
        {'B', "41", 41, ""},
        {'A', " 7", 7, ""},
        {'A', "65535", -1, ""},
        {'A', "0", 0, "0 is not a valid button function\n"},
        {'B', "00", 0, "00 is not a valid button function\n"},
        {'A', "65536", 0, "65536 is not a valid button function\n"},
        {'A', "", 0, " is not a valid button function\n"},
        {'A', "warp", 0, "warp is not a valid button function\n"},
        {'B', "warp", 0, "warp is not a valid button function\n"},
        {'A', "%s%n", 0, "%s%n is not a valid button function\n"},
    };
    for (const CASE& c : cases) {
        // Needed for each row, not only when the letter changes: the checks below compare the
        // whole captured output, so it must not still hold the message of the row before.
        SelectProfile(c.profile);
        EXPECT_EQ(ButtonFunction(c.symbol), c.code) << c.profile << " " << Visible(c.symbol);
        EXPECT_EQ(Visible(standinStdout), Visible(c.out)) << c.profile << " " << Visible(c.symbol);
        // Unknown names are reported on standard output, so standard error has to stay empty even
        // for the rows that fail to find a name.
        EXPECT_EQ(standinStderr, "");
    }
}

// ---- whole files -------------------------------------------------------------------
std::string TempPath()
{
    // Makes the scratch file and leaves its removal to the caller. The check is an EXPECT because
    // ASSERT can only be used in a function that returns nothing.
    std::string path = MakeScratchFile("parseini_test_");
    EXPECT_NE(path, "");
    return path;
}

void WriteWhole(const std::string& path, const std::string& content)
{
    // Binary mode, so that line ends, Ctrl-Z and zero bytes reach the disk exactly as the row has
    // them; the tests depend on those very bytes.
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_EQ(fwrite(content.data(), 1, content.size(), f), content.size());
    fclose(f);
}

// Returns the bytes unchanged, carriage returns included, which the check of the samples' line
// ends needs. A file that cannot be opened gives an empty string, so a caller that needs the
// content has to test for that.
std::string ReadWhole(const std::string& path)
{
    std::string content;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return content;
    char chunk[512];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        content.append(chunk, n);
    fclose(f);
    return content;
}

// The lowest free descriptor: unchanged when every file opened was closed.
int LowestFreeDescriptor()
{
    // open gives out the lowest number that is free. If 3 is free before ParseFile and ParseFile
    // left its file open, the next call here would give 4 instead of 3.
    int fd = open(NULL_DEVICE, O_RDONLY);
    close(fd);
    return fd;
}

// A std::string made from a plain literal would end at the first zero byte. The length is
// therefore taken from sizeof, less one for the closing zero. This works on literals only: for a
// pointer, sizeof would give the pointer's size.
#define BYTES(literal) std::string(literal, sizeof literal - 1)

struct FILECASE {
    std::string content;
    // The number of bytes after which reading fails; -1 for no failure. An offset beyond the end
    // of the file is never reached, so that file is read normally.
    long failAt;  // standinReadFailAt
    // What ParseFile returns: 0 when the file was read to its end, -1 when it could not be opened,
    // -2 when reading failed on the way.
    int result;
    std::string changes;
    std::string out, err;  // "@" in err stands for the file's path
};

// Does for files what RunTable does for lines: each row is written to a fresh file and parsed
// under each profile, then the result, the configuration, both outputs and the open descriptors
// are checked.
void RunFiles(const std::vector<FILECASE>& table)
{
    for (const FILECASE& c : table) {
        for (char p : AllProfiles()) {
            SCOPED_TRACE(std::string("profile ") + p + ", fail at " + std::to_string(c.failAt) + ": " +
                         Visible(c.content));
            SelectProfile(p);
            std::string path = TempPath();
            WriteWhole(path, c.content);
            DRVCONFIG expected = config;
            ApplyChanges(expected, c.changes);
            // A copy for each run, because the scratch file's path, which replaces the "@", is
            // known only now and the row itself serves all profiles. Only the first "@" is
            // replaced.
            std::string err = c.err;
            size_t at = err.find('@');
            if (at != std::string::npos)
                err.replace(at, 1, path);
            // Taken after WriteWhole has closed the file, so that the only difference seen later
            // is one that ParseFile made.
            int before = LowestFreeDescriptor();
            standinReadFailAt = c.failAt;
            EXPECT_EQ(ParseFile(path.c_str()), c.result);
            // Switched off straight after the call, ahead of the checks, so that the failure set
            // for this row cannot reach any later reading.
            standinReadFailAt = -1;
            EXPECT_EQ(LowestFreeDescriptor(), before) << "the file was left open";
            ExpectConfig(expected);
            EXPECT_EQ(Visible(standinStdout), Visible(c.out));
            EXPECT_EQ(Visible(standinStderr), Visible(err));
            unlink(path.c_str());
        }
    }
}

// Whatever stands ahead of a Ctrl-Z or a zero byte is still executed as a line, which is why "puck
// of" brings an error in those rows. Ctrl-Z ends the whole file, while after a zero byte the next
// line is read as usual, so the headset is still turned off there.
TEST(ParseFile, TextModeReading)
{
    // Dropping a lone carriage return joins the text on both sides of it: "puck off\rheadset
    // off\r" becomes "puck offheadset off", whose argument "offheadset" is neither ON nor OFF.
    RunFiles({
        {"puck off\r\nheadset off\r\n", -1, 0, "puck=0;headset=0", "", ""},
        {"puck off\nheadset off\n", -1, 0, "puck=0;headset=0", "", ""},
        // The last line needs no line end.
        {"puck off\r\nheadset off", -1, 0, "puck=0;headset=0", "", ""},
        {"echo one\r\necho two", -1, 0, "", "one\ntwo\n", ""},
        {"", -1, 0, "", "", ""},
        {"\r\n\r\n   \r\n", -1, 0, "", "", ""},
        // Ctrl-Z ends the file, wherever it stands.
        {"puck off\r\n\x1a", -1, 0, "puck=0", "", ""},
        {"puck off\r\n\x1a"
         "headset off\r\n",
         -1, 0, "puck=0", "", ""},
        {"puck of\x1a"
         "f\r\n",
         -1, 0, "", "", "puck expected ON or OFF\n"},
        {"# stop here\x1a"
         "puck off\r\n",
         -1, 0, "", "", ""},
        {"\x1a"
         "puck off\r\n",
         -1, 0, "", "", ""},
        // Carriage returns are dropped wherever they stand; alone they are
        // no line end.
        {"pu\rck o\rff\r\r\n", -1, 0, "puck=0", "", ""},
        {"puck off\rheadset off\r", -1, 0, "", "", "puck expected ON or OFF\n"},
        // A zero byte ends the text of its line only.
        {BYTES("puck of\0f junk\r\nheadset off\r\n"), -1, 0, "headset=0", "", "puck expected ON or OFF\n"},
    });
}

// A line is read in pieces of at most 79 characters, and each piece is run as a command. 5 + 95
// characters give "echo " with 74 letters and then a line of 21 letters, which is an unknown
// command. The tail of a long comment is executed in the same way: "puck off" behind 79 characters
// of "rem" line takes effect.
TEST(ParseFile, LongLinesAreReadInPieces)
{
    RunFiles({
        // 79 characters, then the rest of the physical line as a line of its own.
        {"rem " + std::string(75, 'x') + "puck off\r\n", -1, 0, "puck=0", "", ""},
        {"echo " + std::string(95, 'a') + "\r\n", -1, 0, "", std::string(74, 'a') + "\n",
         "Unknown command: " + std::string(21, 'a') + "\n"},
        // Exactly 79 characters: the line end alone follows as an empty line.
        {"echo " + std::string(74, 'b') + "\r\nheadset off\r\n", -1, 0, "headset=0", std::string(74, 'b') + "\n", ""},
        {"echo " + std::string(74 + 79 + 3, 'c') + "\n", -1, 0, "", std::string(74, 'c') + "\n",
         "Unknown command: " + std::string(37, 'c') + "...\nUnknown command: ccc\n"},
    });
}

TEST(ParseFile, ReadErrorEndsTheFile)
{
    // The rows' offsets follow from these lengths: 10 is just after the first line, 15 is five
    // bytes into the second, and 42 is the end of the file.
    const std::string three = "puck off\r\nheadset off\r\npuckmoveslegs off\r\n";  // 10 + 13 + 19 bytes
    // The "@" is replaced with the scratch file's path in RunFiles.
    const std::string stopped = "Error reading @ -- the rest of the file is skipped.\n";
    // Lines that were complete before the failure have been executed and stay in effect; nothing
    // is undone. With the failure at 42 all three settings are made and the result is still -2,
    // because the error comes where the end of the file should be found.
    RunFiles({
        {three, 10, -2, "puck=0", "", stopped},
        // The half line read before the failure is not executed.
        {three, 15, -2, "puck=0", "", stopped},
        {three, 0, -2, "", "", stopped},
        {three, 42, -2, "puck=0;headset=0;puckmoves=0", "", stopped},
        {three, 1000, 0, "puck=0;headset=0;puckmoves=0", "", ""},
        {"echo one\r\necho two\r\n", 10, -2, "", "one\n", stopped},
        // Failing in the second block of the file: nine 13-byte lines and
        // "puck off\r\n" fill 127 bytes, the failure falls in "headset off".
        {[] {
             // Nine times 13 bytes and the 10 of "puck off" make 127. A failure at 135 is thus 8
             // bytes into "headset off", which must not be executed.
             std::string s;
             for (int i = 0; i < 9; i++)
                 s += "rem comment\r\n";
             return s + "puck off\r\nheadset off\r\npuckmoveslegs off\r\n";
         }(),
         135, -2, "puck=0", "", stopped},
    });
}

TEST(ParseFile, MissingFile)
{
    // A missing file is reported by the result alone: ParseFile prints nothing and leaves the
    // configuration at the defaults. A message about it is up to the caller, who can tell -1 from
    // the -2 of a failed read.
    for (char p : AllProfiles()) {
        SelectProfile(p);
        DRVCONFIG expected = config;
        EXPECT_EQ(ParseFile("/nonexistent-directory/zavi.ini"), -1);
        ExpectConfig(expected);
        EXPECT_EQ(standinStdout, "");
        EXPECT_EQ(standinStderr, "");
    }
}

// Anything that is not a regular file counts as a file that cannot be
// opened: a device may hand out bytes for ever, a FIFO waits for a writer.
TEST(ParseFile, NotARegularFile)
{
    // The folder serves twice, as the place for the pipe and as one of the paths tried, since a
    // directory is not a regular file either.
    std::string folder = MakeScratchFolder("zavi-notfile-");
    ASSERT_NE(folder, "");
    std::string pipe = MakePipe(folder);
    ASSERT_NE(pipe, "");
    // If ParseFile went on to read the endless device or wait on the pipe, this test would hang
    // instead of failing; a run that stops here points to the check of the file type.
    for (std::string path : {std::string(ENDLESS_DEVICE), std::string(NULL_DEVICE), folder, pipe}) {
        SCOPED_TRACE(path);
        SelectProfile('A');
        DRVCONFIG expected = config;
        // Measured anew for each path, so that a handle left open for one is not blamed on the
        // next.
        int before = LowestFreeDescriptor();
        EXPECT_EQ(ParseFile(path.c_str()), -1);
        EXPECT_EQ(LowestFreeDescriptor(), before) << "the handle was left open";
        ExpectConfig(expected);
        EXPECT_EQ(standinStdout, "");
        EXPECT_EQ(standinStderr, "");
    }
    EXPECT_TRUE(RemoveTree(folder));
}

// ---- the sample files shipped with the programs ----------------------------------
std::string SamplePath(const char* name)
{
    // __FILE__ is the path as the compiler was given it, and cutting it ahead of "tests/host/"
    // leaves the project's top folder with its slash. "/src/tests/host/parseini_test.cpp" gives
    // "/src/". A relative path that begins with "tests/host/" gives an empty prefix, and then, as
    // with the "./" fallback, the tests must be run from the top folder.
    std::string here = __FILE__;
    size_t at = here.rfind("tests/host/");
    return (at == std::string::npos ? std::string("./") : here.substr(0, at)) + name;
}

struct SAMPLE {
    char profile;
    const char* file;
    // The name the sample sets with "application", which StateEveryDefault looks for in the
    // confirmation.
    const char* application;
};
const SAMPLE samples[] = {{'A', "zavifenn.ini", "fenn.exe"}, {'B', "haskzavi.ini", "hask.exe"}};

// The samples may contradict no default. A setting missing from a sample would not be noticed
// here, since the default would stand anyway; StateEveryDefault covers that.
TEST(SampleFiles, ParseSilentlyToTheDefaults)
{
    for (const SAMPLE& s : samples) {
        SCOPED_TRACE(s.file);
        SelectProfile(s.profile);
        DRVCONFIG expected = config;
        EXPECT_EQ(ParseFile(SamplePath(s.file).c_str()), 0);
        ExpectConfig(expected);
        EXPECT_EQ(standinStdout, "");
        EXPECT_EQ(standinStderr, "");
        // No keys are queued, so any "pause" in a sample would read from the empty queue and be
        // counted.
        EXPECT_EQ(standinKeysExhausted, 0) << "the sample waits for a key";
    }
}

TEST(SampleFiles, HaveDosLineEndsAndShortLines)
{
    for (const SAMPLE& s : samples) {
        SCOPED_TRACE(s.file);
        std::string text = ReadWhole(SamplePath(s.file));
        // Has to stop the test here: for an empty text size() - 2 would wrap round to a huge
        // number and substr would throw.
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        // Position of the first character of the current line, moved on past each line feed.
        size_t lineStart = 0;
        for (size_t i = 0; i < text.size(); i++) {
            unsigned char c = (unsigned char)text[i];
            if (c == '\n') {
                EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
                // i - 1 is where the carriage return stands, so the difference is the line's
                // length without its line end: a line "rem" at 0 has its line feed at 4, and 4 - 1
                // - 0 = 3. With more than 79 characters ParseFile would run the rest as a command
                // of its own.
                EXPECT_LE(i - 1 - lineStart, 79u) << "line at " << lineStart;
                lineStart = i + 1;
            } else if (c == '\r') {
                EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at " << i;
            } else {
                // This rules out tabs as well, which the parser does not treat as delimiters and
                // would take as part of a word.
                EXPECT_TRUE(c >= 32 && c < 127) << "byte " << (int)c << " at " << i;
            }
        }
    }
}

// With its "debug off" line turned on, a sample confirms every setting
// with the profile's default.
TEST(SampleFiles, StateEveryDefault)
{
    for (const SAMPLE& s : samples) {
        SCOPED_TRACE(s.file);
        std::string text = ReadWhole(SamplePath(s.file));
        // The line ends on both sides make sure that a whole line is found and not the same words
        // inside a comment. The line therefore cannot be the first of the sample.
        size_t at = text.find("\r\ndebug off\r\n");
        ASSERT_NE(at, std::string::npos);
        // 13 is the length of the text searched for: two line ends of 2 bytes each and the 9
        // characters of "debug off".
        text.replace(at, 13, "\r\ndebug on\r\n");
        std::string path = TempPath();
        WriteWhole(path, text);
        SelectProfile(s.profile);
        DRVCONFIG expected = config;
        // The one difference that the changed line makes; everything else must still be the
        // profile's default.
        expected.debug = 1;
        EXPECT_EQ(ParseFile(path.c_str()), 0);
        unlink(path.c_str());
        ExpectConfig(expected);
        EXPECT_EQ(standinStderr, "");

        // Only lines after "debug on" are confirmed, so a sample that made a setting ahead of its
        // debug line would lack that entry. The buttons are confirmed by the name written in the
        // file, so one list serves both profiles although their codes differ; ExpectConfig above
        // has checked the codes.
        std::vector<std::string> want = {
            "Debugging lines are ON.",
            std::string("Application has been set to ") + s.application,
            "Application args have been set to ",
            "Interrupt vector has been set to -1",
            "The headset is ON.",
            "The headmoveslegs is ON.",
            "Headset pitch sensitivity has been set to 4",
            "Headset roll sensitivity has been set to 6",
            "Headset yaw sensitivity has been set to 0",
            "Headset pitch threshold has been set to 50",
            "Headset roll threshold has been set to 2000",
            "Headset yaw threshold has been set to 0",
            "The puck has been turned ON.",
            "The puckmoveslegs is ON.",
            "Puck pitch sensitivity has been set to 0",
            "Puck roll sensitivity has been set to 4",
            "Puck pitch threshold has been set to 2000",
            "Puck roll threshold has been set to 1000",
            "Button1=fire",
            "Button2=open",
            "Button3=nextweapon",
            "Button12=jump",
            "Button13=nothing",
            "Button23=crouch",
            "Button123=turnaround",
            "DoubleButton1=nothing",
            "DoubleButton2=nothing",
            "DoubleButton3=nothing",
            "DoubleButton12=nothing",
            "DoubleButton13=nothing",
            "DoubleButton23=nothing",
            "DoubleButton123=nothing",
        };
        std::vector<std::string> have;
        size_t start = 0, end;
        // Takes only lines that are ended by a line feed. Text after the last one is left out of
        // the list and is caught by the check on start below.
        while ((end = standinStdout.find('\n', start)) != std::string::npos) {
            have.push_back(standinStdout.substr(start, end - start));
            start = end + 1;
        }
        EXPECT_EQ(start, standinStdout.size()) << "output does not end with a line end";
        // Sorting both lists leaves a sample free to order its settings as it likes. Duplicates
        // still count: a setting made twice, or any other line printed, makes the lists differ.
        std::sort(want.begin(), want.end());
        std::sort(have.begin(), have.end());
        EXPECT_EQ(have, want);
    }
}

}  // namespace
