#include "fixture.h"
#include <fstream>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs the whole start-up sequence in a fresh directory holding the given
// INI files, with the stand-in driver at 0x60 unless told otherwise.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SelectProfile('A');
        char pattern[] = "/tmp/zavi-startup-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(getcwd(home, sizeof home), home);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        setenv("COMSPEC", "C:\\COMMAND.COM", 1);
        hostDriver.present = 1;
        hostDriver.id = 0x60;
        for (int v = 0; v < 256; v++)
            hostVectors[v] = 0xF000u << 16 | (uint32_t)v;   // all in use ...
        hostVectors[0x62] = 0;                               // ... but one
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(home), 0);
        std::string command = "rm -rf " + dir;
        ASSERT_EQ(system(command.c_str()), 0);
        unsetenv("COMSPEC");
    }
    void WriteFile(const char* name, const char* text)
    {
        std::ofstream(name, std::ios::binary) << text;
    }
    int Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "ZAVIFENN.COM");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        return RunBridge((int)args.size(), argv.data());
    }
    // The command tail the interpreter gets for this application and arguments.
    std::string ExpectedTail(const std::string& application, const std::string& arguments)
    {
        return "/C " + application + " -control " + std::to_string(LinearAddress(&control)) + " " +
               arguments;
    }
    void ExpectNothingHooked()
    {
        for (int v = 0; v < 256; v++)
            EXPECT_NE(hostVectors[v], ControlHandlerAddress()) << v;
        EXPECT_EQ(hostVectors[0x62], 0u);
        EXPECT_EQ(control_started, 0);
    }
    std::string dir;
    char home[4096];
};

const char* const FACING = "ATTENTION: FACE Forward and Press any key\n";

TEST_F(StartupTest, NoDriverPreparesTheBlockAndStops)
{
    WriteFile("zavifenn.ini", "");
    hostDriver.present = 0;
    hostKeys = {'x'};
    EXPECT_EQ(Run({}), 2);
    EXPECT_EQ(hostStdout, "ZAVI.COM not loaded.\n");
    EXPECT_EQ(hostStderr, "");
    EXPECT_EQ(control.id, 0xDEAD);
    EXPECT_EQ(control.buttonmap[7][0], 42);
    EXPECT_EQ(control.digitalaxesmap[3][1], 1) << "0x91 went out with AH 0 and came back unchanged";
    EXPECT_EQ(hostKeys.size(), 1u) << "no prompt";
    EXPECT_EQ(hostChild.runs, 0);
    EXPECT_EQ(hostDriver.zeroRequests, 0);
}

TEST_F(StartupTest, EscapeAtTheFacingPromptBails)
{
    hostKeys = {27};
    EXPECT_EQ(Run({}), 1);
    EXPECT_EQ(hostStdout, std::string("Couldn't open zavifenn.ini -- using programmed defaults.\n") +
                              FACING + "[bail]\n");
    EXPECT_EQ(hostDriver.zeroRequests, 0);
    EXPECT_EQ(hostChild.runs, 0);
    ExpectNothingHooked();
}

struct GOKEY {
    const char* name;
    int key;
};

class FacingKeyTest : public StartupTest, public ::testing::WithParamInterface<GOKEY> {};

TEST_P(FacingKeyTest, AnyOtherKeyZeroesAndLaunches)
{
    WriteFile("zavifenn.ini", "");
    hostKeys = {GetParam().key};
    hostChild.commands = {1};
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(hostStdout, FACING);
    EXPECT_EQ(hostDriver.zeroRequests, 1);
    EXPECT_EQ(hostChild.runs, 1);
    EXPECT_EQ(hostChild.released, 1);
    EXPECT_EQ(hostChild.program, "C:\\COMMAND.COM");
    EXPECT_EQ(hostChild.tail, ExpectedTail("fenn.exe", ""));
    // The game was served on the free vector, and it was given back.
    EXPECT_EQ(hostChild.firstBlock[2], 0x62);
    ASSERT_EQ(hostChild.blocks.size(), 1u);
    EXPECT_EQ(hostChild.blocks[0][28], 0x80) << "the request was answered";
    ExpectNothingHooked();
}

INSTANTIATE_TEST_SUITE_P(Keys, FacingKeyTest,
                         ::testing::Values(GOKEY{"CtrlC", 3}, GOKEY{"Enter", 13},
                                           GOKEY{"CursorUp", KEY_EXTENDED | 0x48},
                                           GOKEY{"F1", KEY_EXTENDED | 0x3B},
                                           GOKEY{"ExtendedEscapeScan", KEY_EXTENDED | 27}),
                         [](const ::testing::TestParamInfo<GOKEY>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(StartupTest, DebugPromptShowsTheCommandLineAndEscapeAborts)
{
    WriteFile("zavifenn.ini", "debug on\nargs = -x  y\n");
    hostKeys = {'x', 27};
    EXPECT_EQ(Run({}), 0);
    std::string line = ExpectedTail("fenn.exe", "-x  y").substr(3);
    EXPECT_EQ(hostStdout, std::string("Debugging lines are ON.\n") +
                              "Application args have been set to -x  y\n" + FACING + line + "\n" +
                              "\nPress ESC to abort, or any other key to continue...\n\n");
    EXPECT_EQ(hostChild.runs, 0);
    ExpectNothingHooked();
}

TEST_F(StartupTest, DebugPromptAnyOtherKeyLaunchesSilently)
{
    WriteFile("zavifenn.ini", "debug on\n");
    hostKeys = {'x', 3};
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(hostChild.runs, 1);
    std::string out = hostStdout;
    EXPECT_EQ(out.substr(out.size() - 52), "\nPress ESC to abort, or any other key to continue...");
}

struct ARGSCASE {
    const char* name;
    const char* ini;                // contents of the INI file named iniFile
    const char* iniFile;
    std::vector<std::string> args;
    const char* application;        // as the game is started
    const char* arguments;
    const char* notice;             // the missing-INI line's path, or null
};

class ArgumentsTest : public StartupTest, public ::testing::WithParamInterface<ARGSCASE> {};

TEST_P(ArgumentsTest, ReachTheGame)
{
    const ARGSCASE& c = GetParam();
    WriteFile(c.iniFile, c.ini);
    hostKeys = {'x'};
    EXPECT_EQ(Run(c.args), 0);
    EXPECT_EQ(hostChild.runs, 1);
    EXPECT_EQ(hostChild.tail, ExpectedTail(c.application, c.arguments));
    std::string expected = c.notice ? std::string("Couldn't open ") + c.notice +
                                          " -- using programmed defaults.\n"
                                    : "";
    EXPECT_EQ(hostStdout, expected + FACING);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentsTest,
    ::testing::Values(
        ARGSCASE{"LaunchAfterArgsLine", "args = -x\n", "zavifenn.ini",
                 {"-launch", "fenn.exe", "-nosound", "-level", "3"}, "fenn.exe", "-x -nosound -level 3", nullptr},
        ARGSCASE{"LaunchWithoutArgsLine", "", "zavifenn.ini",
                 {"-launch", "fenn.exe", "-nosound", "-level", "3"}, "fenn.exe", " -nosound -level 3", nullptr},
        ARGSCASE{"LaunchOtherProgram", "application = other.exe\n", "zavifenn.ini",
                 {"-launch", "game.com"}, "game.com", "", nullptr},
        ARGSCASE{"OtherIniFile", "application = my.exe\n", "my.ini", {"my.ini"}, "my.exe", "", nullptr},
        ARGSCASE{"EmptyFirstArgument", "application = def.exe\n", "zavifenn.ini", {""}, "def.exe", "", nullptr},
        ARGSCASE{"UpperCaseLaunchIsAPath", "application = def.exe\n", "zavifenn.ini",
                 {"-LAUNCH", "x"}, "fenn.exe", "", "-LAUNCH"},
        ARGSCASE{"LaunchOnlyAsFirstArgument", "args = a\n", "my.ini",
                 {"my.ini", "-launch", "x"}, "fenn.exe", "a", nullptr}),
    [](const ::testing::TestParamInfo<ARGSCASE>& info) { return std::string(info.param.name); });

struct REFUSALCASE {
    const char* name;
    const char* ini;
    std::vector<std::string> args;
    const char* message;
};

class RefusalTest : public StartupTest, public ::testing::WithParamInterface<REFUSALCASE> {};

TEST_P(RefusalTest, SaysSoAndLaunchesNothing)
{
    const REFUSALCASE& c = GetParam();
    WriteFile("zavifenn.ini", c.ini);
    hostKeys = {'x'};
    EXPECT_EQ(Run(c.args), 2);
    EXPECT_EQ(hostChild.runs, 0);
    std::string out = hostStdout;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(out.find("\n"), out.size() - 1) << "one line: " << out;
    ExpectNothingHooked();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        REFUSALCASE{"LaunchWithoutProgram", "", {"-launch"}, "-launch needs the program to start"},
        REFUSALCASE{"ProgramNameTooLong", "", {"-launch", "abcdefghijklmnopqrst.exe"}, "Program name longer than 19"},
        REFUSALCASE{"ArgumentsTooLong", "",
                    {"-launch", "a.exe", "0123456789", "0123456789", "0123456789", "0123456789", "0123456789"},
                    "Arguments for the game longer than 49"}),
    [](const ::testing::TestParamInfo<REFUSALCASE>& info) { return std::string(info.param.name); });

TEST_F(StartupTest, CommandLineTooLongIsNotLaunched)
{
    // 19 + 18 + 49 characters cannot fit 79.
    WriteFile("zavifenn.ini",
              "application = abcdefghijklmnopqrs\n"
              "args = 0123456789012345678901234567890123456789012345678\n");
    hostKeys = {'x'};
    EXPECT_EQ(Run({}), 2);
    EXPECT_EQ(hostChild.runs, 0);
    EXPECT_NE(hostStdout.find("The game's command line is longer than 79 characters"), std::string::npos);
    ExpectNothingHooked();
}

TEST_F(StartupTest, NoStackMeansNoLaunch)
{
    WriteFile("zavifenn.ini", "");
    hostKeys = {'x'};
    hostHeapFails = 1;
    EXPECT_EQ(Run({}), 2);
    EXPECT_EQ(hostChild.runs, 0);
    EXPECT_EQ(hostStdout, std::string(FACING) +
                              "Not enough memory for the control interrupt's stack; the game is not started.\n");
    ExpectNothingHooked();
}

TEST_F(StartupTest, WithoutComspecNothingRunsAndTheVectorIsGivenBack)
{
    WriteFile("zavifenn.ini", "");
    unsetenv("COMSPEC");
    hostKeys = {'x'};
    Run({});
    EXPECT_EQ(hostChild.runs, 0);
    EXPECT_EQ(hostStdout, FACING);
    ExpectNothingHooked();
}

TEST_F(StartupTest, AGameThatCannotStartStillGivesTheVectorBack)
{
    WriteFile("zavifenn.ini", "");
    hostKeys = {'x'};
    hostChild.fails = 1;
    Run({});
    EXPECT_EQ(hostChild.runs, 1);
    ExpectNothingHooked();
}

TEST_F(StartupTest, ConfiguredVectorReachesTheGame)
{
    WriteFile("zavifenn.ini", "int = 97\n");
    hostKeys = {'x'};
    hostChild.commands = {1};
    Run({});
    ASSERT_EQ(hostChild.firstBlock.size(), sizeof(ExternalControlInfo));
    EXPECT_EQ(hostChild.firstBlock[2], 97);
    EXPECT_EQ(hostChild.firstBlock[3], 0);
    ASSERT_EQ(hostChild.blocks.size(), 1u);
    EXPECT_EQ(hostChild.blocks[0][28], 0x80);
    ExpectNothingHooked();
}

} // namespace
