// The replay tool's outputs among the kinds of files POSIX systems have:
// FIFOs, devices and symbolic links.
#include "zavitune_test.h"

#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

// The shared cases' files, and a FIFO, links and a device beside them.
class PosixOutputRefusedTest : public OutputRefusedTest {
protected:
    void SetUp() override
    {
        OutputRefusedTest::SetUp();
        ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
        ASSERT_EQ(symlink("none.csv", Path("dangling").c_str()), 0);
        ASSERT_EQ(symlink("t.trc", Path("tracelink").c_str()), 0);
        // A device of its own (the null device's numbers), where allowed.
        mknod(Path("device").c_str(), S_IFCHR | 0666, makedev(1, 3));
    }
};

TEST_P(PosixOutputRefusedTest, ChangesNoFile)
{
    const OUTPUTCASE& c = GetParam();
    if (c.args[1] == "@/device" && access(Path("device").c_str(), F_OK) != 0)
        GTEST_SKIP() << "no device files can be made here";
    ExpectRefused(c.args, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Posix, PosixOutputRefusedTest,
    ::testing::Values(OUTPUTCASE{"BlockIsAFifo",
                                 {"--csv", "@/old.csv", "--block", "@/fifo"},
                                 "cannot write --block @/fifo: not a regular file"},
                      OUTPUTCASE{"CsvIsADevice",
                                 {"--csv", "@/device", "--svg", "@/old.svg"},
                                 "cannot write --csv @/device: not a regular file"},
                      OUTPUTCASE{"LinkToNothing", {"--csv", "@/dangling"}, "a symbolic link that leads to no file"},
                      OUTPUTCASE{"TraceThroughALink", {"--block", "@/tracelink"}, "it is the trace"}),
    OutputCaseName);

TEST_F(ToolTest, LinkedOutputReplacesItsFileAndStaysALink)
{
    Write("t.trc", "0 0 0 0 0 0\n");
    Write("old.csv", "old csv\n");
    ASSERT_EQ(chmod(Path("old.csv").c_str(), 0640), 0);
    ASSERT_EQ(symlink("old.csv", Path("link.csv").c_str()), 0);
    ASSERT_EQ(Run({"--profile", "A", "--csv", Path("link.csv"), Path("t.trc")}), 0) << err;
    struct stat s;
    ASSERT_EQ(lstat(Path("link.csv").c_str(), &s), 0);
    EXPECT_TRUE(S_ISLNK(s.st_mode));
    EXPECT_EQ(Read("old.csv"), "poll,axis0,axis1,axis2,axis3,axis4,axis5,buttonstate\r\n1,0,0,0,0,0,0,128\r\n");
    ASSERT_EQ(stat(Path("old.csv").c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 07777, 0640u) << "the replaced file keeps its mode";
    std::vector<std::string> files = Files();
    EXPECT_EQ(files.size(), 3u) << "no temporary left";
}

}  // namespace
