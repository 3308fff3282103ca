// The replay tool's outputs among the kinds of files POSIX systems have:
// FIFOs, devices and symbolic links.
#include "zavitune_test.h"

#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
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

// A trace from a FIFO can be read only once, and gives what the same
// trace from a file gives, chart and all (long enough to be summarised).
TEST_F(ToolTest, TraceFromAFifo)
{
    std::string trace;
    for (int p = 0; p < 5000; p++)
        trace += std::to_string(p * 7 % 3000) + " " + std::to_string(-p) + " 0 0 " + std::to_string(p % 1500) + " " +
                 std::to_string(p / 100 % 8) + "\n";
    // The same name in another folder: the chart's title shows it.
    ASSERT_EQ(mkdir(Path("file").c_str(), 0755), 0);
    Write("file/in.trc", trace);
    ASSERT_EQ(Run({"--profile", "A", "--svg", Path("file.svg"), Path("file/in.trc")}), 0) << err;
    std::string csv = out;
    ASSERT_EQ(mkfifo(Path("in.trc").c_str(), 0644), 0);
    std::atomic<bool> done(false);
    std::thread writer([&] {
        // A reader that goes away early is an error of write, not a signal.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        // Opened without waiting, so that the test ends whatever the tool
        // does; then written through.
        int fd = -1;
        while (fd < 0 && !done) {
            fd = open(Path("in.trc").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (fd < 0)
            return;
        fcntl(fd, F_SETFL, 0);
        for (size_t at = 0; at < trace.size();) {
            ssize_t n = write(fd, trace.data() + at, trace.size() - at);
            if (n <= 0)
                break;
            at += (size_t)n;
        }
        close(fd);
        // Should the tool open the FIFO again, it finds the end at once.
        while (!done) {
            int again = open(Path("in.trc").c_str(), O_WRONLY | O_NONBLOCK);
            if (again >= 0)
                close(again);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    int status = Run({"--profile", "A", "--svg", Path("fifo.svg"), Path("in.trc")});
    done = true;
    writer.join();
    ASSERT_EQ(status, 0) << err;
    EXPECT_TRUE(out == csv) << "the CSV differs";
    EXPECT_TRUE(Read("fifo.svg") == Read("file.svg")) << "the chart differs";
}

// A write that fails half-way through a long CSV (here: past the largest
// file the process may write) leaves no file, and standard output gets
// nothing, also when the rows were to go there after the chart.
TEST_F(ToolTest, FailedWriteLeavesNothing)
{
    std::string trace;
    for (int p = 0; p < 20000; p++)
        trace += std::to_string(p % 3000) + " 0 0 0 0 1\n";
    Write("t.trc", trace);
    struct CASE {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--svg", "@/t.svg"}, "cannot write a scratch file beside --svg @/t.svg: "},
        {{"--csv", "@/t.csv", "--svg", "@/t.svg"}, "cannot write --csv @/t.csv: "},
    };
    // Room for the chart (about 200 KB) but not for the rows (420 KB).
    struct rlimit before, limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    limit = before;
    limit.rlim_cur = 300000;
    void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    for (const CASE& c : cases) {
        std::vector<std::string> args = {"--profile", "A"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("@/t.trc");
        EXPECT_EQ(Run(args), 2) << c.message;
        EXPECT_EQ(err, "zavitune: " + Here(c.message) + std::strerror(EFBIG) + "\n");
        EXPECT_EQ(out, "");
        EXPECT_EQ(Files(), std::vector<std::string>{"t.trc"}) << c.message;
    }
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, handler);
}

}  // namespace
