#include "fixture.h"
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "testos.h"

namespace {

// The command interpreter the tests give the bridge, spelt as on DOS.
const std::string INTERPRETER = std::string(DOS_DRIVE) + "COMMAND.COM";

// Runs the whole start-up sequence in a fresh directory holding the given
// INI files, with the stand-in driver at 0x60 unless told otherwise.
class StartupTest : public ::testing::Test {
protected:
    // Order matters here: the old directory is saved before the change to the scratch folder, and
    // files are written after it, so relative names such as zavifenn.ini land in the scratch
    // folder and TearDown can find the way back.
    void SetUp() override
    {
        // The defaults the tests expect, such as fenn.exe as the application, come from this
        // profile, so it has to be selected before Run.
        SelectProfile('A');
        dir = MakeScratchFolder("zavi-startup-");
        ASSERT_NE(dir, "");
        home = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        // The interpreter must be a file the bridge can open.
        SetVariable("COMSPEC", INTERPRETER.c_str());
        WriteFile(INTERPRETER.c_str(), "");
        standinDriver.present = 1;
        standinDriver.id = 0x60;
        // Gives every entry a nonzero value of its own, the entry number in the low half: entry
        // 0x21 holds 0xF0000021. The shift binds tighter than the OR, so no parentheses are
        // needed.
        for (int v = 0; v < 256; v++)
            standinVectors[v] = 0xF000u << 16 | (uint32_t)v;  // all in use ...
        // With a single entry free, a scan for an unused vector has one possible result, and tests
        // can expect exactly 0x62 in the block.
        standinVectors[0x62] = 0;                             // ... but one
    }
    // The working directory goes back first, since some systems refuse to remove a folder that is
    // a process's current one.
    void TearDown() override
    {
        std::filesystem::current_path(home);
        ASSERT_TRUE(RemoveTree(dir));
        UnsetVariable("COMSPEC");
    }
    // Binary mode keeps each newline as the single byte in the text. The temporary stream is
    // closed at the end of the statement, so the file is complete before Run can open it.
    void WriteFile(const char* name, const char* text)
    {
        std::ofstream(name, std::ios::binary) << text;
    }
    // Takes the arguments without the program's name, which is put in front here as argv[0]. The
    // vector is a copy, so the bridge may write to the strings without changing a test case's
    // data.
    int Run(std::vector<std::string> args)
    {
        // Must come before the pointers are collected: inserting moves the strings, and pointers
        // taken earlier would no longer be valid.
        args.insert(args.begin(), "ZAVIFENN.COM");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        // The null pointer ends argv as the C convention demands. It is not counted, because argc
        // is taken from args and not from argv.
        argv.push_back(nullptr);
        return RunBridge((int)args.size(), argv.data());
    }
    // The command tail the interpreter gets for this application and arguments.
    std::string ExpectedTail(const std::string& application, const std::string& arguments)
    {
        // The control block's address is in decimal, and the blank after it stays even when there
        // are no arguments. Arguments that begin with a blank therefore give two blanks in a row.
        return "/C " + application + " -control " + std::to_string(LinearAddress(&control)) + " " + arguments;
    }
    // The check after a run, launched or not: no entry still points to the control handler, the
    // free entry is zero again and the control is marked as stopped. It relies on 0x62 having been
    // zero at the start, as SetUp leaves it.
    void ExpectNothingHooked()
    {
        for (int v = 0; v < 256; v++)
            EXPECT_NE(standinVectors[v], ControlHandlerAddress()) << v;
        // Checked apart from the loop, which would accept any value other than the handler's
        // address.
        EXPECT_EQ(standinVectors[0x62], 0u);
        EXPECT_EQ(control_started, 0);
    }
    std::string dir;
    std::filesystem::path home;
};

const char* const FACING = "ATTENTION: FACE Forward and Press any key\n";

// Without a driver the run ends with status 2, yet the control block has already been filled in,
// which the map entries show.
TEST_F(StartupTest, NoDriverPreparesTheBlockAndStops)
{
    WriteFile("zavifenn.ini", "");
    standinDriver.present = 0;
    // A key is queued so that a prompt would be noticed: had one been shown, the queue would be
    // empty afterwards.
    standinKeys = {'x'};
    EXPECT_EQ(Run({}), 2);
    EXPECT_EQ(standinStdout, "ZAVI.COM not loaded.\n");
    EXPECT_EQ(standinStderr, "");
    EXPECT_EQ(control.id, 0xDEAD);
    EXPECT_EQ(control.buttonmap[7][0], 42);
    EXPECT_EQ(control.digitalaxesmap[3][1], 1) << "0x91 went out with AH 0 and came back unchanged";
    EXPECT_EQ(standinKeys.size(), 1u) << "no prompt";
    EXPECT_EQ(standinChild.runs, 0);
    EXPECT_EQ(standinDriver.zeroRequests, 0);
}

// The usage text is given only when /? is the sole argument, and it returns before anything
// outside the program is touched.
TEST_F(StartupTest, QuestionMarkShowsTheUsageAndDoesNothingElse)
{
    // No INI file is looked for, no driver asked, no key read.
    standinKeys = {'x'};
    EXPECT_EQ(Run({"/?"}), 0);
    // A reverse search starting at position 0 can match nowhere else, so this tests that the
    // output begins with the text.
    EXPECT_EQ(standinStdout.rfind("usage: ZAVIFENN [FILE.INI | -launch PROGRAM [ARGS...]]\n", 0), 0u) << standinStdout;
    EXPECT_NE(standinStdout.find("fenn.exe"), std::string::npos);
    EXPECT_EQ(standinStdout.find("Couldn't open"), std::string::npos);
    EXPECT_EQ(standinKeys.size(), 1u);
    EXPECT_TRUE(standinDriver.calls.empty());
    EXPECT_EQ(standinChild.runs, 0);
    ExpectNothingHooked();
    // With more arguments it is the INI file's name, as before.
    standinStdout.clear();
    // Replaces the unread key with Escape, so the second run ends at the facing prompt with status
    // 1 instead of launching.
    standinKeys = {27};
    EXPECT_EQ(Run({"/?", "x"}), 1);
    EXPECT_EQ(standinStdout.rfind("Couldn't open /? -- using programmed defaults.\n", 0), 0u);
}

// No INI file is written, so the notice about defaults comes first and the prompt still follows.
// Escape has to end the run before the driver is asked to zero and before any vector is hooked.
TEST_F(StartupTest, EscapeAtTheFacingPromptBails)
{
    standinKeys = {27};
    EXPECT_EQ(Run({}), 1);
    EXPECT_EQ(standinStdout,
              std::string("Couldn't open zavifenn.ini -- using programmed defaults.\n") + FACING + "[bail]\n");
    EXPECT_EQ(standinDriver.zeroRequests, 0);
    EXPECT_EQ(standinChild.runs, 0);
    ExpectNothingHooked();
}

struct GOKEY {
    const char* name;
    int key;
};

class FacingKeyTest : public StartupTest, public ::testing::WithParamInterface<GOKEY> {};

// The full path of a successful launch: prompt, one zero request, one child run, one request from
// the child answered, and the vector released.
TEST_P(FacingKeyTest, AnyOtherKeyZeroesAndLaunches)
{
    WriteFile("zavifenn.ini", "");
    standinKeys = {GetParam().key};
    // The child sends this one command through the vector while it runs, which is why one block is
    // expected below.
    standinChild.commands = {1};
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(standinStdout, FACING);
    EXPECT_EQ(standinDriver.zeroRequests, 1);
    EXPECT_EQ(standinChild.runs, 1);
    EXPECT_EQ(standinChild.released, 1);
    EXPECT_EQ(standinChild.program, INTERPRETER);
    EXPECT_EQ(standinChild.tail, ExpectedTail("fenn.exe", ""));
    // The game was served on the free vector, and it was given back.
    EXPECT_EQ(standinChild.firstBlock[2], 0x62);
    ASSERT_EQ(standinChild.blocks.size(), 1u);
    EXPECT_EQ(standinChild.blocks[0][28], 0x80) << "the request was answered";
    ExpectNothingHooked();
}

// The last case has the number of Escape, 27, as a scan code. It must launch, so the prompt has to
// compare the whole key value and not its low byte. Ctrl-C is likewise an ordinary key here.
INSTANTIATE_TEST_SUITE_P(Keys, FacingKeyTest,
                         ::testing::Values(GOKEY{"CtrlC", 3}, GOKEY{"Enter", 13},
                                           GOKEY{"CursorUp", KEY_EXTENDED | 0x48}, GOKEY{"F1", KEY_EXTENDED | 0x3B},
                                           GOKEY{"ExtendedEscapeScan", KEY_EXTENDED | 27}),
                         [](const ::testing::TestParamInfo<GOKEY>& info) { return std::string(info.param.name); });

// The first key answers the facing prompt and the second the debug prompt. Aborting there returns
// 0, unlike Escape at the facing prompt, which returns 1. The two blanks inside the args value
// must survive unchanged.
TEST_F(StartupTest, DebugPromptShowsTheCommandLineAndEscapeAborts)
{
    WriteFile("zavifenn.ini", "debug on\nargs = -x  y\n");
    standinKeys = {'x', 27};
    EXPECT_EQ(Run({}), 0);
    // Drops the three characters "/C ", since the debug line shows the game's own command and not
    // the interpreter's switch.
    std::string line = ExpectedTail("fenn.exe", "-x  y").substr(3);
    EXPECT_EQ(standinStdout, std::string("Debugging lines are ON.\n") + "Application args have been set to -x  y\n" +
                                 FACING + line + "\n" + "\nPress ESC to abort, or any other key to continue...\n\n");
    EXPECT_EQ(standinChild.runs, 0);
    ExpectNothingHooked();
}

TEST_F(StartupTest, DebugPromptAnyOtherKeyLaunchesSilently)
{
    WriteFile("zavifenn.ini", "debug on\n");
    standinKeys = {'x', 3};
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(standinChild.runs, 1);
    std::string out = standinStdout;
    // The prompt is 52 characters long with its leading newline. Comparing the very end of the
    // output proves that nothing is printed after it on a launch, whereas an abort adds two
    // newlines.
    EXPECT_EQ(out.substr(out.size() - 52), "\nPress ESC to abort, or any other key to continue...");
}

// The INI file is written in every case, even where the arguments make the bridge look for another
// one. The last field may be left out of a case and is then empty.
struct ARGSCASE {
    const char* name;
    const char* ini;  // contents of the INI file named iniFile
    const char* iniFile;
    std::vector<std::string> args;
    const char* application;  // as the game is started
    const char* arguments;
    const char* notice;        // the missing-INI line's path, or null
    std::string printed = "";  // what the INI file's lines print
};

const char* const CUT_NAME = "Application name cut to 19 characters: abcdefghijklmnopqrs\n";
// The value in the cases has 55 characters: 40 digits and the 15 of "-tooLONGtooLONG". Cut to 49,
// it keeps the digits and the nine characters "-tooLONGt".
const char* const CUT_ARGUMENTS =
    "Application args cut to 49 characters: 0123456789012345678901234567890123456789-tooLONGt\n";

class ArgumentsTest : public StartupTest, public ::testing::WithParamInterface<ARGSCASE> {};

// Compares the whole output, so a notice too many fails as well. The missing-file line comes
// first, then what the INI lines print, then the prompt.
TEST_P(ArgumentsTest, ReachTheGame)
{
    const ARGSCASE& c = GetParam();
    WriteFile(c.iniFile, c.ini);
    standinKeys = {'x'};
    EXPECT_EQ(Run(c.args), 0);
    EXPECT_EQ(standinChild.runs, 1);
    EXPECT_EQ(standinChild.tail, ExpectedTail(c.application, c.arguments));
    std::string expected =
        c.notice ? std::string("Couldn't open ") + c.notice + " -- using programmed defaults.\n" : "";
    EXPECT_EQ(standinStdout, expected + c.printed + FACING);
}

// Arguments after -launch PROGRAM are appended to the INI file's args, each with a blank before
// it: "-x" becomes "-x -nosound -level 3", and an empty value becomes " -nosound -level 3" with
// its leading blank. The word -launch counts only in lower case and as the first argument. Where a
// notice is expected the INI file was not read, so fenn.exe is used although zavifenn.ini names
// def.exe.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentsTest,
    ::testing::Values(
        ARGSCASE{"LaunchAfterArgsLine",
                 "args = -x\n",
                 "zavifenn.ini",
                 {"-launch", "fenn.exe", "-nosound", "-level", "3"},
                 "fenn.exe",
                 "-x -nosound -level 3",
                 nullptr},
        ARGSCASE{"LaunchWithoutArgsLine",
                 "",
                 "zavifenn.ini",
                 {"-launch", "fenn.exe", "-nosound", "-level", "3"},
                 "fenn.exe",
                 " -nosound -level 3",
                 nullptr},
        ARGSCASE{"LaunchOtherProgram",
                 "application = other.exe\n",
                 "zavifenn.ini",
                 {"-launch", "game.com"},
                 "game.com",
                 "",
                 nullptr},
        ARGSCASE{"OtherIniFile", "application = my.exe\n", "my.ini", {"my.ini"}, "my.exe", "", nullptr},
        ARGSCASE{"EmptyFirstArgument", "application = def.exe\n", "zavifenn.ini", {""}, "def.exe", "", nullptr},
        ARGSCASE{"UpperCaseLaunchIsAPath",
                 "application = def.exe\n",
                 "zavifenn.ini",
                 {"-LAUNCH", "x"},
                 "fenn.exe",
                 "",
                 "-LAUNCH"},
        ARGSCASE{
            "LaunchOnlyAsFirstArgument", "args = a\n", "my.ini", {"my.ini", "-launch", "x"}, "fenn.exe", "a", nullptr},
        // A device never ends: it is a file that could not be opened.
        ARGSCASE{"DeviceAsIniFile",
                 "application = def.exe\n",
                 "zavifenn.ini",
                 {ENDLESS_DEVICE},
                 "fenn.exe",
                 "",
                 ENDLESS_DEVICE},
        // A setting cut to fit is not used once a later one replaces it.
        ARGSCASE{"CutNameSetAgain",
                 "application = abcdefghijklmnopqrstu.exe\napplication = ok.exe\n",
                 "zavifenn.ini",
                 {},
                 "ok.exe",
                 "",
                 nullptr,
                 CUT_NAME},
        ARGSCASE{"CutArgumentsSetAgain",
                 "args = 0123456789012345678901234567890123456789-tooLONGtooLONG\nargs\n",
                 "zavifenn.ini",
                 {},
                 "fenn.exe",
                 "",
                 nullptr,
                 CUT_ARGUMENTS},
        ARGSCASE{"CutNameReplacedByLaunch",
                 "application = abcdefghijklmnopqrstu.exe\n",
                 "zavifenn.ini",
                 {"-launch", "b.exe"},
                 "b.exe",
                 "",
                 nullptr,
                 CUT_NAME}),
    [](const ::testing::TestParamInfo<ARGSCASE>& info) { return std::string(info.param.name); });

// The message is searched for within the output, so a case may give just the part that identifies
// its refusal.
struct REFUSALCASE {
    const char* name;
    const char* ini;
    std::vector<std::string> args;
    const char* message;
};

class RefusalTest : public StartupTest, public ::testing::WithParamInterface<REFUSALCASE> {};

// These refusals are made before the facing prompt, so the queued key is not what stops them.
TEST_P(RefusalTest, SaysSoAndLaunchesNothing)
{
    const REFUSALCASE& c = GetParam();
    WriteFile("zavifenn.ini", c.ini);
    standinKeys = {'x'};
    EXPECT_EQ(Run(c.args), 2);
    EXPECT_EQ(standinChild.runs, 0);
    std::string out = standinStdout;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // The first newline must be the last character. This also rules out the facing prompt and a
    // second message after a notice about a cut setting.
    EXPECT_EQ(out.find("\n"), out.size() - 1) << "one line: " << out;
    ExpectNothingHooked();
}

// The vector cases sit on the edges of the usable ranges: 95, 103, 112 and 119 are just outside.
// Numbers are read as decimal, so 0x61 stops at the x and gives 0. They are then kept in 16 bits:
// 289 is 0x121 and hooks 0x21, while -65503 plus 65536 is 33. Five arguments of ten characters
// with a blank before each make 55, over the limit of 49.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        REFUSALCASE{"LaunchWithoutProgram", "", {"-launch"}, "-launch needs the program to start"},
        REFUSALCASE{"ProgramNameTooLong", "", {"-launch", "abcdefghijklmnopqrst.exe"}, "Program name longer than 19"},
        REFUSALCASE{"ArgumentsTooLong",
                    "",
                    {"-launch", "a.exe", "0123456789", "0123456789", "0123456789", "0123456789", "0123456789"},
                    "Arguments for the game longer than 49"},
        // A configured vector whose table entry the machine uses; values
        // outside 0..255 hook the entry of their low byte.
        REFUSALCASE{"VectorOfDos",
                    "int = 33\n",
                    {},
                    "Vector 33 (0x21) is used by the machine; use 96-102, 104-111 or 120-255."},
        REFUSALCASE{"VectorOfTheDriver", "int = 51\n", {}, "Vector 51 (0x33) is used by the machine"},
        REFUSALCASE{"VectorOfTheTimerTick", "int = 28\n", {}, "Vector 28 (0x1c) is used by the machine"},
        REFUSALCASE{"HexReadsAsZero", "int = 0x61\n", {}, "Vector 0 (0x00) is used by the machine"},
        REFUSALCASE{"VectorKeyword", "vector = 0x66\n", {}, "Vector 0 (0x00) is used by the machine"},
        REFUSALCASE{"LastBelow60h", "int = 95\n", {}, "Vector 95 (0x5f) is used by the machine"},
        REFUSALCASE{"ExpandedMemory", "int = 103\n", {}, "Vector 103 (0x67) is used by the machine"},
        REFUSALCASE{"FirstOfSecondController", "int = 112\n", {}, "Vector 112 (0x70) is used by the machine"},
        REFUSALCASE{"LastOfSecondController", "int = 119\n", {}, "Vector 119 (0x77) is used by the machine"},
        REFUSALCASE{"LowByteOfALargeValue", "int = 289\n", {}, "Vector 289 (0x21) is used by the machine"},
        REFUSALCASE{"LowByteOfANegativeValue", "int = -65503\n", {}, "Vector 33 (0x21) is used by the machine"},
        REFUSALCASE{"NegativeOtherThanScan", "int = -255\n", {}, "Vector -255 (0x01) is used by the machine"},
        REFUSALCASE{"VectorAlsoWithLaunch", "int = 8\n", {"-launch", "a.exe"}, "Vector 8 (0x08) is used"},
        // No program to start from the INI file, as after a bare -launch.
        REFUSALCASE{"BareApplicationLine",
                    "application\n",
                    {},
                    "application needs the program to start, as in: application = fenn.exe"},
        REFUSALCASE{"ApplicationOnlyBlanks", "application =   \n", {}, "application needs the program"},
        // A name or argument list the INI file had cut: its notice, nothing more.
        REFUSALCASE{"ApplicationCut",
                    "application = abcdefghijklmnopqrstu.exe\n",
                    {},
                    "Application name cut to 19 characters: abcdefghijklmnopqrs"},
        REFUSALCASE{"ArgumentsCut",
                    "args = 0123456789012345678901234567890123456789-tooLONGtooLONG\n",
                    {},
                    "Application args cut to 49 characters: "},
        REFUSALCASE{"ArgumentsCutWithLaunch",
                    "args = 0123456789012345678901234567890123456789-tooLONGtooLONG\n",
                    {"-launch", "a.exe"},
                    "Application args cut to 49 characters: "}),
    [](const ::testing::TestParamInfo<REFUSALCASE>& info) { return std::string(info.param.name); });

// The two numbers differ when the configured value does not fit a byte: the block keeps all 16
// bits, but the entry is the low byte.
struct VECTORCASE {
    const char* name;
    const char* ini;
    uint16_t intnum;  // what the game finds in the block
    uint8_t entry;    // the table entry hooked
};

class UsableVectorTest : public StartupTest, public ::testing::WithParamInterface<VECTORCASE> {};

// The request being answered proves that the handler sat on the expected entry, because the child
// reaches it through the vector.
TEST_P(UsableVectorTest, IsHookedAndServed)
{
    const VECTORCASE& c = GetParam();
    WriteFile("zavifenn.ini", c.ini);
    standinKeys = {'x'};
    standinChild.commands = {1};
    // Frees the entry under test, so that zero afterwards means its earlier value was restored.
    standinVectors[c.entry] = 0;
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(standinStdout, FACING);
    ASSERT_EQ(standinChild.blocks.size(), 1u);
    // The number is stored low byte first. For 353 the bytes are 0x61 and 0x01, which join to 0x61
    // + 0x100 = 353.
    EXPECT_EQ(standinChild.firstBlock[2] | standinChild.firstBlock[3] << 8, c.intnum);
    EXPECT_EQ(standinChild.blocks[0][28], 0x80) << "the request was answered on the entry hooked";
    EXPECT_EQ(standinVectors[c.entry], 0u) << "given back";
}

// The value -2 is 0xFFFE in 16 bits and hooks 0xFE. In the last case -1 replaces the unusable 33
// and asks for a scan, which finds the free entry 0x62.
INSTANTIATE_TEST_SUITE_P(Cases, UsableVectorTest,
                         ::testing::Values(VECTORCASE{"First", "int = 96\n", 96, 0x60},
                                           VECTORCASE{"LastOfScan", "int = 102\n", 102, 0x66},
                                           VECTORCASE{"AfterExpandedMemory", "int = 104\n", 104, 0x68},
                                           VECTORCASE{"BeforeSecondController", "int = 111\n", 111, 0x6F},
                                           VECTORCASE{"AfterSecondController", "int = 120\n", 120, 0x78},
                                           VECTORCASE{"Last", "int = 255\n", 255, 0xFF},
                                           VECTORCASE{"LargeValueWithUsableLowByte", "int = 353\n", 353, 0x61},
                                           VECTORCASE{"NegativeWithUsableLowByte", "int = -2\n", 0xFFFE, 0xFE},
                                           VECTORCASE{"ScanStaysAsItWas", "int = 33\nint = -1\n", 0x62, 0x62}),
                         [](const ::testing::TestParamInfo<VECTORCASE>& info) { return std::string(info.param.name); });

// Both settings are exactly as long as their own limits allow, so neither is cut and it is the
// joined command line, 86 characters, that is refused.
TEST_F(StartupTest, CommandLineTooLongIsNotLaunched)
{
    // 19 + 18 + 49 characters cannot fit 79.
    WriteFile("zavifenn.ini", "application = abcdefghijklmnopqrs\n"
                              "args = 0123456789012345678901234567890123456789012345678\n");
    standinKeys = {'x'};
    EXPECT_EQ(Run({}), 2);
    EXPECT_EQ(standinChild.runs, 0);
    EXPECT_NE(standinStdout.find("The game's command line is longer than 79 characters"), std::string::npos);
    ExpectNothingHooked();
}

// The stack is asked for after the facing prompt, so the failure message follows it. No vector may
// stay hooked when the launch is given up at this point.
TEST_F(StartupTest, NoStackMeansNoLaunch)
{
    WriteFile("zavifenn.ini", "");
    standinKeys = {'x'};
    standinHeapFails = 1;
    EXPECT_EQ(Run({}), 2);
    EXPECT_EQ(standinChild.runs, 0);
    EXPECT_EQ(standinStdout,
              std::string(FACING) + "Not enough memory for the control interrupt's stack; the game is not started.\n");
    ExpectNothingHooked();
}

// The runs field counts attempts to start the child, so it is 1 even when the attempt itself
// fails.
struct COMSPECCASE {
    const char* name;
    const char* comspec;  // null: not set
    int exists;           // the file named is made
    int startFails;       // DOS cannot start it after all
    int status;
    int runs;
    std::string message;  // the line after the facing prompt
};

class ComspecTest : public StartupTest, public ::testing::WithParamInterface<COMSPECCASE> {};

TEST_P(ComspecTest, IsCheckedAndTheVectorGivenBack)
{
    const COMSPECCASE& c = GetParam();
    WriteFile("zavifenn.ini", "");
    // Skips where the system cannot tell an empty variable from an unset one. The pointer is
    // tested before it is read, as the NotSet case holds null.
    if (c.comspec && !*c.comspec && !EMPTY_VARIABLES)
        GTEST_SKIP() << "an environment variable cannot hold empty text here";
    // SetUp has given COMSPEC a usable value, which would otherwise remain in the case that needs
    // it unset.
    UnsetVariable("COMSPEC");
    if (c.comspec)
        SetVariable("COMSPEC", c.comspec);
    if (c.exists)
        WriteFile(c.comspec, "");
    standinKeys = {'x'};
    standinChild.fails = c.startFails;
    EXPECT_EQ(Run({}), c.status);
    EXPECT_EQ(standinChild.runs, c.runs);
    if (c.runs)
        EXPECT_EQ(standinChild.program, c.comspec);
    EXPECT_EQ(standinStdout, FACING + c.message);
    ExpectNothingHooked();
}

// The longest COMSPEC the bridge takes is 79 characters.
const std::string drive = DOS_DRIVE;
// The four characters of ".COM" and the drive's are taken off the total: with a two-character
// drive, 73 letters C remain. The cases keep pointers into these strings, so the strings must stay
// unchanged for as long as the tests run.
const std::string path79 = drive + std::string(79 - 4 - drive.size(), 'C') + ".COM";
const std::string path80 = drive + std::string(80 - 4 - drive.size(), 'C') + ".COM";
const std::string missing = drive + "NOSUCH.COM";

// An unset and an empty COMSPEC give different messages. Existing is not enough: a device and a
// directory are turned down before a start is attempted, with runs at 0. StartFails passes that
// check and fails later, so it shows that the vector is given back after a failed start too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComspecTest,
    ::testing::Values(COMSPECCASE{"NotSet", nullptr, 0, 0, 2, 0, "COMSPEC is not set; the game is not started.\n"},
                      COMSPECCASE{"LongestThatFits", path79.c_str(), 1, 0, 0, 1, ""},
                      COMSPECCASE{"TooLong", path80.c_str(), 1, 0, 2, 0,
                                  "COMSPEC is longer than 79 characters; the game is not started.\n"},
                      COMSPECCASE{"Missing", missing.c_str(), 0, 0, 2, 0,
                                  "Cannot start COMSPEC=" + missing + "; the game is not started.\n"},
                      COMSPECCASE{"Empty", "", 0, 0, 2, 0, "Cannot start COMSPEC=; the game is not started.\n"},
                      COMSPECCASE{"Device", NULL_DEVICE, 0, 0, 2, 0,
                                  "Cannot start COMSPEC=" + std::string(NULL_DEVICE) + "; the game is not started.\n"},
                      COMSPECCASE{"Directory", SYSTEM_FOLDER, 0, 0, 2, 0,
                                  "Cannot start COMSPEC=" + std::string(SYSTEM_FOLDER) +
                                      "; the game is not started.\n"},
                      COMSPECCASE{"StartFails", INTERPRETER.c_str(), 1, 1, 2, 1,
                                  "Cannot start COMSPEC=" + INTERPRETER + "; the game is not started.\n"}),
    [](const ::testing::TestParamInfo<COMSPECCASE>& info) { return std::string(info.param.name); });

// E0h (alpha in code page 437) is a key of its own unless a grey cursor
// key's scan code follows it.
struct PROMPTKEYCASE {
    const char* name;
    // One queue serves both prompts in turn: what the facing prompt leaves is read by the debug
    // prompt.
    std::vector<int> codes;
    int runs;
};

class PromptKeyTest : public StartupTest, public ::testing::WithParamInterface<PROMPTKEYCASE> {};

// The status is 0 whether the game is launched or aborted, so runs and the end of the output tell
// the two apart.
TEST_P(PromptKeyTest, AlphaIsAKeyOfItsOwn)
{
    const PROMPTKEYCASE& c = GetParam();
    WriteFile("zavifenn.ini", "debug on\n");
    standinKeys = c.codes;
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(standinChild.runs, c.runs);
    // After E0h the reader has to look at the next code without losing it. Were that code
    // swallowed, the debug prompt would find the queue empty and this count would rise.
    EXPECT_EQ(standinKeysExhausted, 0) << "a key too many was read";
    const std::string prompt = "\nPress ESC to abort, or any other key to continue...";
    std::string out = standinStdout;
    // Takes the output from the last prompt to its end, where an abort adds two newlines and a
    // launch adds nothing.
    EXPECT_EQ(out.substr(out.rfind(prompt)), prompt + (c.runs ? "" : "\n\n"));
}

// In the first case E0h alone answers the facing prompt and 27 aborts at the next one. In the
// third, E0h and 0x48 together are one key, so again 27 aborts. In the last, x passes the facing
// prompt and E0h is the answer to the debug prompt, so the game starts despite the 27 behind it.
INSTANTIATE_TEST_SUITE_P(Cases, PromptKeyTest,
                         ::testing::Values(PROMPTKEYCASE{"AlphaThenEscape", {0xE0, 27}, 0},
                                           PROMPTKEYCASE{"AlphaThenLetter", {0xE0, 'x'}, 1},
                                           PROMPTKEYCASE{"GreyUpThenEscape", {0xE0, 0x48, 27}, 0},
                                           PROMPTKEYCASE{"EscapeAfterAlphaAtTheDebugPrompt", {'x', 0xE0, 27}, 1}),
                         [](const ::testing::TestParamInfo<PROMPTKEYCASE>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(StartupTest, ConfiguredVectorReachesTheGame)
{
    // Entry 97 still holds the nonzero value from SetUp. A configured vector is judged by its
    // number and not by whether its entry is free, unlike one found by the scan.
    WriteFile("zavifenn.ini", "int = 97\n");
    standinKeys = {'x'};
    standinChild.commands = {1};
    Run({});
    // The child must see the whole control block, so its size is asserted before single bytes are
    // indexed.
    ASSERT_EQ(standinChild.firstBlock.size(), sizeof(ExternalControlInfo));
    EXPECT_EQ(standinChild.firstBlock[2], 97);
    EXPECT_EQ(standinChild.firstBlock[3], 0);
    ASSERT_EQ(standinChild.blocks.size(), 1u);
    EXPECT_EQ(standinChild.blocks[0][28], 0x80);
    ExpectNothingHooked();
}

}  // namespace
