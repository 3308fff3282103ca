// The replay tool's outputs among the kinds of files and names Windows
// has: devices by their reserved names, pipes, names that differ only in
// case, attributes a replaced file keeps.
#include "zavitune_test.h"

#define WIN32_LEAN_AND_MEAN
#define NOUSER
#include <windows.h>

#include <string>
#include <vector>

namespace {

class WindowsOutputRefusedTest : public OutputRefusedTest {};

TEST_P(WindowsOutputRefusedTest, ChangesNoFile)
{
    ExpectRefused(GetParam().args, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowsOutputRefusedTest,
    ::testing::Values(
        // NUL passes for a plain file by its attributes; it is a device.
        OUTPUTCASE{"CsvIsNul", {"--csv", "NUL", "--svg", "@/old.svg"}, "cannot write --csv NUL: not a regular file"},
        OUTPUTCASE{"CsvIsTheNullDevice",
                   {"--svg", "@/old.svg", "--csv", "\\\\.\\NUL"},
                   "cannot write --csv \\\\.\\NUL: not a regular file"},
        OUTPUTCASE{"SvgIsNulInAFolder",
                   {"--csv", "@/old.csv", "--svg", "@/NUL"},
                   "cannot write --svg @/NUL: not a regular file"},
        // Names are the same file whatever their case, and without the
        // dots and spaces that end them.
        OUTPUTCASE{"TraceInCapitals", {"--csv", "@/old.csv", "--svg", "@/T.TRC"}, "it is the trace"},
        OUTPUTCASE{"OneNewFileInTwoCases",
                   {"--csv", "@/new.csv", "--svg", "@/NEW.Csv"},
                   "cannot write --svg @/NEW.Csv: it is also the --csv file"},
        OUTPUTCASE{"OneNewFileWithADot",
                   {"--csv", "@/new.csv", "--block", "@/new.csv. ."},
                   "cannot write --block @/new.csv. .: it is also the --csv file"},
        OUTPUTCASE{"IniInCapitals", {"--ini", "@/t.ini", "--block", "@\\T.INI"}, "it is the INI file"}),
    OutputCaseName);

class PipeOutputTest : public OutputRefusedTest {};

TEST_F(PipeOutputTest, BlockIsAPipe)
{
    std::string pipe = MakePipe(dir);
    ASSERT_NE(pipe, "");
    ExpectRefused({"--csv", "@/old.csv", "--block", pipe}, "cannot write --block " + pipe + ": not a regular file");
}

DWORD Attributes(const std::string& path)
{
    return GetFileAttributesA(path.c_str());
}

// The file written in place of a hidden one is hidden too.
TEST_F(ToolTest, ReplacedFileStaysHidden)
{
    Write("t.trc", "0 0 0 0 0 0\n");
    Write("old.csv", "old csv\n");
    ASSERT_TRUE(SetFileAttributesA(Path("old.csv").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_EQ(Run({"--profile", "A", "--csv", Path("old.csv"), Path("t.trc")}), 0) << err;
    EXPECT_EQ(Read("old.csv"), "poll,axis0,axis1,axis2,axis3,axis4,axis5,buttonstate\r\n1,0,0,0,0,0,0,128\r\n");
    EXPECT_TRUE(Attributes(Path("old.csv")) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(Files().size(), 2u) << "no temporary left";
}

// A read-only file is not replaced (Windows would refuse to replace it
// when the time came), so no file is changed.
TEST_F(ToolTest, ReadOnlyOutputIsRefused)
{
    Write("t.trc", "0 0 0 0 0 0\n");
    Write("locked.csv", "old csv\n");
    ASSERT_TRUE(SetFileAttributesA(Path("locked.csv").c_str(), FILE_ATTRIBUTE_READONLY));
    std::map<std::string, std::string> before = Snapshot(dir);
    EXPECT_EQ(Run({"--profile", "A", "--svg", Path("new.svg"), "--csv", Path("locked.csv"), Path("t.trc")}), 2);
    EXPECT_EQ(err, "zavitune: cannot write --csv " + Path("locked.csv") + ": it is read-only\n");
    EXPECT_EQ(Snapshot(dir), before);
    SetFileAttributesA(Path("locked.csv").c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
