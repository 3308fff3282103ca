// The link over a transport of the tests' own, made as HACKING.md's
// "Adding a transport" says: a line that keeps the frames written to it
// and hands back the reports a test gives it, opened, failed and broken
// at the test's word. The link runs on this thread, one turn of its event
// loop at a time, so what it decides (the window, the reconnections, the
// reports and hints) shows without sockets or another thread.
#include <gtest/gtest.h>
#include <deque>
#include <sstream>
#include "link.h"

namespace {

// ---- the transport -------------------------------------------------------

struct FAKELINE {
    asio::io_context* io;
    bool open = false;
    int opens = 0;                                // times asked to open
    std::deque<asio::error_code> openFailures;    // the next opens fail with these, in turn
    asio::error_code writeFailure;                // the next write fails with it
    std::vector<LINKFRAME> written;               // what came out, decoded
    FRAMEDECODER decoder;
    // A read waiting for the reports, and what has come back for it.
    LINEREAD reader;
    uint8_t* readBuffer = nullptr;
    size_t readSize = 0;
    std::deque<uint8_t> comingBack;
};

FAKELINE* Fake(LINE* line)
{
    return static_cast<FAKELINE*>(line->state.get());
}

std::shared_ptr<void> MakeFake(asio::io_context* io, const LINKOPTIONS&)
{
    std::shared_ptr<FAKELINE> fake(new FAKELINE{io});
    ResetFrameDecoder(&fake->decoder);
    return fake;
}

const unsigned fakeWindow = 5;

LINEDESCRIPTION DescribeFake(const LINKOPTIONS&)
{
    LINEDESCRIPTION description;
    description.target = "the fake line";
    description.name = "FAKE";
    description.window = fakeWindow;
    description.reportsOpenFailures = true;
    description.waitingHint = "is the fake line there?";
    return description;
}

// Hands what has come back to the read waiting for it, if any.
void PassBack(FAKELINE* fake)
{
    if (!fake->reader || fake->comingBack.empty())
        return;
    size_t count = 0;
    while (count < fake->readSize && !fake->comingBack.empty()) {
        fake->readBuffer[count++] = fake->comingBack.front();
        fake->comingBack.pop_front();
    }
    LINEREAD reader = fake->reader;
    fake->reader = nullptr;
    asio::post(*fake->io, [reader, count] { reader(asio::error_code(), count); });
}

void OpenFake(LINE* line, LINEDONE done)
{
    FAKELINE* fake = Fake(line);
    fake->opens++;
    asio::error_code error;
    if (!fake->openFailures.empty()) {
        error = fake->openFailures.front();
        fake->openFailures.pop_front();
    }
    fake->open = !error;
    asio::post(*fake->io, [done, error] { done(error); });
}

void WriteFake(LINE* line, const uint8_t* frame, size_t size, LINEDONE done)
{
    FAKELINE* fake = Fake(line);
    asio::error_code error = fake->open ? fake->writeFailure : asio::error::not_connected;
    fake->writeFailure.clear();
    for (size_t i = 0; !error && i < size; i++) {
        LINKFRAME decoded;
        if (FeedFrameDecoder(&fake->decoder, frame[i], &decoded) == 1)
            fake->written.push_back(decoded);
    }
    asio::post(*fake->io, [done, error] { done(error); });
}

void ReadFake(LINE* line, uint8_t* buffer, size_t size, LINEREAD done)
{
    FAKELINE* fake = Fake(line);
    fake->reader = done;
    fake->readBuffer = buffer;
    fake->readSize = size;
    PassBack(fake);
}

void CloseFake(LINE* line)
{
    FAKELINE* fake = Fake(line);
    fake->open = false;
    if (fake->reader) {
        LINEREAD reader = fake->reader;
        fake->reader = nullptr;
        asio::post(*fake->io, [reader] { reader(asio::error::operation_aborted, 0); });
    }
}

const TRANSPORT fakeTransport = {MakeFake, DescribeFake, OpenFake, WriteFake, ReadFake, CloseFake};

// ---- the link on it -------------------------------------------------------

// The link on a fake line, run on this thread by Turn.
struct FAKELINK {
    LINK link;
    FAKELINE* fake = nullptr;
    std::ostringstream problems;

    bool Open()
    {
        LINKOPTIONS options;
        options.listen = {"127.0.0.1", 0};
        options.rate = 1000;
        LINE line;
        line.transport = &fakeTransport;
        line.state = fakeTransport.make(&link.io, options);
        line.description = fakeTransport.describe(options);
        fake = Fake(&line);
        link.problems = &problems;
        std::string problem;
        EXPECT_TRUE(OpenLinkOn(&link, options, line, nullptr, &problem)) << problem;
        return problem.empty();
    }

    // Lets the link run for a while.
    void Turn(std::chrono::milliseconds time = std::chrono::milliseconds(5))
    {
        link.io.restart();
        link.io.run_for(time);
    }

    // A new pose (yaw in degrees), as a datagram brings it.
    void Pose(double yaw)
    {
        TakePose(&link, POSE{0, 0, 0, yaw, 0, 0});
        QueueFrame(&link);
        Turn();
    }

    // The driver's report acknowledging frame seq.
    void Report(uint16_t seq)
    {
        LINKFRAME report = {seq, FRAME_REPORT, 0, 0, 0, 0, 0, 0};
        uint8_t wire[FRAME_WIRE_SIZE];
        size_t size = EncodeFrame(&report, wire);
        fake->comingBack.insert(fake->comingBack.end(), wire, wire + size);
        PassBack(fake);
        Turn();
    }

    ~FAKELINK()
    {
        StopLink(&link);
        link.io.restart();
        link.io.run();
    }
};

TEST(FakeLine, TheLinkKeepsToTheLinesWindowAndTheReportsOpenIt)
{
    FAKELINK f;
    ASSERT_TRUE(f.Open());
    f.Turn();
    ASSERT_TRUE(f.fake->open);
    ASSERT_EQ(f.fake->opens, 1);
    // The first frame goes out as the line opens: no pose yet.
    ASSERT_EQ(f.fake->written.size(), 1u);
    EXPECT_EQ(f.fake->written[0].flags & FRAME_HEAD_LIVE, 0);

    // Poses, and no report: the line's own window of frames, then the
    // newest pose waits.
    for (int yaw = 1; yaw <= 10; yaw++)
        f.Pose(yaw);
    ASSERT_EQ(f.fake->written.size(), fakeWindow);
    EXPECT_EQ(+f.fake->written.back().yaw, DegreesToUnits(fakeWindow - 1));
    EXPECT_EQ(LineState(&f.link), LINE_FULL);

    // A report of a frame never sent opens nothing; one of the second
    // frame opens two places, and the newest pose goes out in the first.
    f.Report(100);
    EXPECT_EQ(f.fake->written.size(), fakeWindow);
    f.Report(f.fake->written[1].seq);
    ASSERT_EQ(f.fake->written.size(), fakeWindow + 1);
    EXPECT_EQ(+f.fake->written.back().yaw, DegreesToUnits(10));
    EXPECT_EQ(f.fake->written.back().flags, FRAME_HEAD_LIVE);
    f.Pose(11);
    EXPECT_EQ(f.fake->written.size(), fakeWindow + 2);
    f.Pose(12);
    EXPECT_EQ(f.fake->written.size(), fakeWindow + 2);
    EXPECT_EQ(f.link.totals.frames, fakeWindow + 2);
    EXPECT_EQ(f.link.totals.connections, 1u);
}

TEST(FakeLine, AWriteThatFailsClosesTheLineAndItIsOpenedAgain)
{
    FAKELINK f;
    ASSERT_TRUE(f.Open());
    f.Turn();
    f.fake->writeFailure = asio::error::broken_pipe;
    f.Pose(45);
    EXPECT_FALSE(f.fake->open);
    EXPECT_EQ(LineState(&f.link), LINE_WAITING);
    // Opened again after the retry interval: the pose that was lost goes
    // out, live, on the new line, and nothing is out unacknowledged.
    f.Turn(std::chrono::milliseconds(600));
    ASSERT_TRUE(f.fake->open);
    EXPECT_EQ(f.fake->opens, 2);
    ASSERT_EQ(f.fake->written.size(), 2u);  // the first frame, and the pose again
    EXPECT_EQ(+f.fake->written.back().yaw, DegreesToUnits(45));
    EXPECT_EQ(f.fake->written.back().flags, FRAME_HEAD_LIVE);
    EXPECT_EQ(f.link.totals.connections, 2u);
    EXPECT_EQ(f.problems.str(), "") << "a line that broke is not one that cannot be opened";
}

TEST(FakeLine, OpenFailuresAreReportedOnceForEachReasonByTheLinesName)
{
    FAKELINK f;
    ASSERT_TRUE(f.Open());
    // Tried again every half second: the fourth time it opens.
    f.fake->openFailures = {asio::error::access_denied, asio::error::access_denied, asio::error::no_such_device};
    f.Turn(std::chrono::milliseconds(2200));
    EXPECT_EQ(f.fake->opens, 4);
    EXPECT_TRUE(f.fake->open);
    std::string denied = asio::error_code(asio::error::access_denied).message();
    std::string gone = asio::error_code(asio::error::no_such_device).message();
    for (std::string* reason : {&denied, &gone})
        while (!reason->empty() && (reason->back() == '.' || reason->back() == ' '))
            reason->pop_back();
    EXPECT_EQ(f.problems.str(), "zavilink: cannot open FAKE: " + denied + " (trying again every half second)\n" +
                                    "zavilink: cannot open FAKE: " + gone + " (trying again every half second)\n");
    EXPECT_NE(FormatTotals(&f.link).find(", 1 connection(s) to FAKE"), std::string::npos) << FormatTotals(&f.link);
}

TEST(FakeLine, TheLinesHintAfterAWaitAndNoneOnceOpen)
{
    FAKELINK f;
    ASSERT_TRUE(f.Open());
    f.fake->openFailures.assign(100, asio::error::connection_refused);
    f.Turn();
    EXPECT_EQ(WaitingHint(&f.link), "") << "not at once";
    f.link.waitingFrom -= std::chrono::seconds(WAITING_HINT_SECONDS);
    EXPECT_EQ(WaitingHint(&f.link), "is the fake line there?");
    f.fake->openFailures.clear();
    f.Turn(std::chrono::milliseconds(600));
    ASSERT_TRUE(f.fake->open);
    EXPECT_EQ(WaitingHint(&f.link), "");
}

} // namespace
