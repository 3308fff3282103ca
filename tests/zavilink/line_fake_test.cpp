// The link over a transport of the tests' own, made as HACKING.md's
// "Adding a transport" says: a line that keeps the frames written to it
// and hands back the reports a test gives it, opened, failed and broken
// at the test's word. The link runs on this thread, one turn of its event
// loop at a time, so what it decides (the window, the reconnections, the
// reports and hints) shows without sockets or another thread.
#include <gtest/gtest.h>
#include <cstring>
#include <deque>
#include <sstream>
#include <thread>
#include "link.h"

namespace {

// ---- the transport -------------------------------------------------------

struct FAKELINE {
    asio::io_context* io;
    bool open = false;
    int opens = 0;                              // times asked to open
    std::deque<asio::error_code> openFailures;  // the next opens fail with these, in turn
    asio::error_code writeFailure;              // the next write fails with it
    std::vector<LINKFRAME> written;             // what came out, decoded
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
    // How the status line names it: the link's status code knows no
    // transport by name.
    description.label.kind = "fake";
    description.label.port = "line0";
    description.label.detail = "9 kbit";
    description.label.openWord = "up";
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
        link.console.problems = &problems;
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

    // Opens the line and sends poses (yaw counting up from *yaw) until the
    // window is full, nothing acknowledged.
    bool OpenAndFill(double* yaw)
    {
        if (!Open())
            return false;
        Turn();
        while (fake->written.size() < fakeWindow)
            Pose(++*yaw);
        return true;
    }

    // The driver's report acknowledging frame seq (with FRAME_LOADED, that
    // it has just been loaded).
    void Report(uint16_t seq, uint8_t flags = FRAME_REPORT)
    {
        LINKFRAME report = {seq, flags, 0, 0, 0, 0, 0, 0};
        uint8_t wire[FRAME_WIRE_SIZE];
        size_t size = EncodeFrame(&report, wire);
        fake->comingBack.insert(fake->comingBack.end(), wire, wire + size);
        PassBack(fake);
        Turn();
    }

    // The same report damaged on its way: a byte of it changed.
    void DamagedReport(uint16_t seq)
    {
        LINKFRAME report = {seq, FRAME_REPORT, 0, 0, 0, 0, 0, 0};
        uint8_t wire[FRAME_WIRE_SIZE];
        size_t size = EncodeFrame(&report, wire);
        wire[size / 2] ^= 0x10;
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
    EXPECT_EQ(LineHealth(&f.link), LINE_FULL);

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

// The frames written from `from` on that carry a live pose.
size_t LiveFrom(const FAKELINE* fake, size_t from)
{
    size_t live = 0;
    for (size_t i = from; i < fake->written.size(); i++)
        live += (fake->written[i].flags & FRAME_HEAD_LIVE) != 0;
    return live;
}

TEST(FakeLine, AStopOfAnyLengthGetsTheWindowAndAFewProbesThenTheNewestPose)
{
    // The receiver stops (DOSBox paused) while poses go on coming: after
    // the window, only probes go out, without a live pose, after half a
    // second and then twice as long each time; when it goes on, the
    // newest pose goes out at once.
    struct CASE {
        int seconds;
        size_t probes;  // at 0.5, 1.5, 3.5 s
    } cases[] = {{1, 1}, {3, 2}, {6, 3}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.seconds);
        FAKELINK f;
        double yaw = 0;
        ASSERT_TRUE(f.OpenAndFill(&yaw));
        const size_t full = f.fake->written.size();
        for (LINKCLOCK::time_point until = LINKCLOCK::now() + std::chrono::seconds(c.seconds);
             LINKCLOCK::now() < until;)
            f.Pose(++yaw < 170 ? yaw : yaw = 1);
        EXPECT_EQ(f.fake->written.size() - full, c.probes);
        EXPECT_EQ(LiveFrom(f.fake, full), 0u) << "a probe moves no head";
        EXPECT_EQ(LineHealth(&f.link), c.seconds * 1000 >= NOT_READING_MS ? LINE_NOT_READING : LINE_FULL);
        f.Report(f.fake->written.back().seq);
        ASSERT_EQ(f.fake->written.size() - full, c.probes + 1);
        EXPECT_EQ(f.fake->written.back().flags, FRAME_HEAD_LIVE);
        EXPECT_EQ(+f.fake->written.back().yaw, DegreesToUnits(yaw));
    }
}

TEST(FakeLine, OnALineThatLosesFramesTheNewestPoseGoesOnWhileTheLineAnswers)
{
    // The line is seen to lose frames by a damaged report coming back, or
    // by a probe's report that is the first to acknowledge the window's
    // frames. With the window full, each new pose then goes out as a
    // probe, which the driver acknowledges at once; once nothing has come
    // back for ANSWERED_FRAMES frame times, only probes without a pose go.
    for (bool damaged : {true, false}) {
        SCOPED_TRACE(damaged);
        FAKELINK f;
        double yaw = 0;
        ASSERT_TRUE(f.OpenAndFill(&yaw));
        if (damaged) {
            f.DamagedReport(f.fake->written.back().seq);
        } else {
            while (!(f.fake->written.back().flags & FRAME_PROBE))
                f.Pose(++yaw);
            EXPECT_EQ(f.fake->written.back().flags & FRAME_HEAD_LIVE, 0) << "nothing came back yet";
            f.Report(f.fake->written.back().seq);
            while (f.fake->written.size() < 2 * fakeWindow + 1)
                f.Pose(++yaw);
        }
        for (int i = 0; i < 3; i++) {
            size_t before = f.fake->written.size();
            f.Pose(++yaw);
            ASSERT_EQ(f.fake->written.size(), before + 1);
            EXPECT_EQ(f.fake->written.back().flags, FRAME_PROBE | FRAME_HEAD_LIVE);
            EXPECT_EQ(+f.fake->written.back().yaw, DegreesToUnits(yaw));
        }
        f.Turn(std::chrono::milliseconds(ANSWERED_FRAMES + 10));  // --rate 1000: a frame time is 1 ms
        size_t before = f.fake->written.size();
        f.Pose(++yaw);
        EXPECT_EQ(f.fake->written.size(), before) << "the line no longer answers";
        f.Turn(std::chrono::milliseconds(PROBE_FIRST_MS));
        ASSERT_EQ(f.fake->written.size(), before + 1);
        EXPECT_EQ(f.fake->written.back().flags, FRAME_PROBE);
    }
}

TEST(FakeLine, ADriverJustLoadedGetsTheNewestPoseAtOnceAndAWholeWindow)
{
    // The frames out were sent before the driver was there: its report at
    // loading acknowledges none of them, and the window starts again.
    FAKELINK f;
    double yaw = 0;
    ASSERT_TRUE(f.OpenAndFill(&yaw));
    f.Pose(++yaw);
    const size_t full = f.fake->written.size();
    ASSERT_EQ(full, fakeWindow);
    f.Report(0, FRAME_REPORT | FRAME_LOADED);
    ASSERT_EQ(f.fake->written.size(), full + 1);
    EXPECT_EQ(f.fake->written.back().flags, FRAME_HEAD_LIVE);
    EXPECT_EQ(+f.fake->written.back().yaw, DegreesToUnits(yaw));
    for (unsigned i = 1; i < fakeWindow + 3; i++)
        f.Pose(++yaw);
    EXPECT_EQ(f.fake->written.size(), full + fakeWindow);
}

TEST(FakeLine, PosesComeFromOneSenderAtATime)
{
    // Two trackers sending to the same port: the first heard is followed,
    // the other ignored and shown, until the first has been silent for a
    // second.
    FAKELINK f;
    ASSERT_TRUE(f.Open());
    f.Turn();
    asio::io_context io;
    asio::ip::udp::endpoint to(asio::ip::make_address("127.0.0.1"), ListenPort(&f.link));
    asio::ip::udp::socket first(io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    asio::ip::udp::socket second(io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    auto send = [&](asio::ip::udp::socket* from, double yaw) {
        uint8_t datagram[POSE_DATAGRAM_SIZE] = {};
        uint64_t bits;
        memcpy(&bits, &yaw, sizeof bits);
        for (int i = 0; i < 8; i++)
            datagram[24 + i] = (uint8_t)(bits >> (8 * i));
        from->send_to(asio::buffer(datagram), to);
    };
    // The newest frame's yaw once the link has taken what was sent, the
    // window kept open.
    auto newestYaw = [&f] {
        f.Turn(std::chrono::milliseconds(20));
        f.Report(f.fake->written.back().seq);
        return (int)f.fake->written.back().yaw;
    };
    for (int i = 0; i < 10; i++) {
        send(&first, 10);
        send(&second, 20);
        EXPECT_EQ(newestYaw(), DegreesToUnits(10)) << i;
    }
    std::string status = StatusLine(&f.link, 0, 0);
    EXPECT_NE(status.find("2 senders"), std::string::npos) << status;
    EXPECT_EQ(LinkHint(&f.link), "more than one sender: following 127.0.0.1:" +
                                     std::to_string(first.local_endpoint().port()) + ", ignoring the others");
    EXPECT_EQ(f.link.totals.ignored, 10u);
    // The first goes quiet: a second later the other is followed.
    for (LINKCLOCK::time_point until = LINKCLOCK::now() + std::chrono::milliseconds(SENDER_SILENT_MS + 100);
         LINKCLOCK::now() < until;) {
        send(&second, 20);
        newestYaw();
    }
    send(&second, 30);
    EXPECT_EQ(newestYaw(), DegreesToUnits(30));
    status = StatusLine(&f.link, 0, 0);
    EXPECT_EQ(status.find("senders"), std::string::npos) << status;
}

// Sends the datagram of a pose with that yaw to the link's port, and a
// datagram that is no pose.
void SendYaw(asio::ip::udp::socket* sender, const LINK* link, double yaw)
{
    uint8_t datagram[POSE_DATAGRAM_SIZE] = {};
    uint64_t bits;
    memcpy(&bits, &yaw, sizeof bits);
    for (int i = 0; i < 8; i++)
        datagram[24 + i] = (uint8_t)(bits >> (8 * i));
    sender->send_to(asio::buffer(datagram),
                    asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), ListenPort(link)));
}

void SendNoPose(asio::ip::udp::socket* sender, const LINK* link)
{
    sender->send_to(asio::buffer("no pose", 7),
                    asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), ListenPort(link)));
}

// Waits until a datagram waits in the link's socket.
void WaitForADatagram(LINK* link)
{
    for (LINKCLOCK::time_point giveUp = LINKCLOCK::now() + std::chrono::seconds(5);
         link->intake.udp.available() == 0 && LINKCLOCK::now() < giveUp;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(FakeLine, OfTheDatagramsWaitingOnlyTheNewestPoseCounts)
{
    // Poses that waited in the system's buffer while zavilink did not read
    // (stopped, the laptop asleep): the older ones are out of date, and
    // dropped, counted stale; the newest goes out, and nothing before it.
    // A datagram that is no pose behind them is counted, and changes
    // nothing.
    FAKELINK f;
    ASSERT_TRUE(f.Open());
    f.Turn();
    ASSERT_EQ(f.fake->written.size(), 1u);  // the line's first frame, no pose
    asio::io_context io;
    asio::ip::udp::socket sender(io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const int waiting = 6;
    for (int i = 1; i <= waiting; i++)
        SendYaw(&sender, &f.link, 10.0 * i);
    SendNoPose(&sender, &f.link);
    WaitForADatagram(&f.link);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // and the others behind it
    f.Turn(std::chrono::milliseconds(20));
    ASSERT_EQ(f.fake->written.size(), 2u);
    EXPECT_EQ(+f.fake->written[1].yaw, DegreesToUnits(10.0 * waiting));
    EXPECT_EQ(f.fake->written[1].flags & FRAME_HEAD_LIVE, FRAME_HEAD_LIVE);
    EXPECT_EQ(f.link.totals.poses, 1u);
    EXPECT_EQ(f.link.totals.stale, (unsigned long)waiting - 1);
    EXPECT_EQ(f.link.totals.ignored, 1u);
    EXPECT_NE(FormatTotals(&f.link).find(" 1 poses in, 1 ignored, 0 bad, 5 stale, "), std::string::npos)
        << FormatTotals(&f.link);
}

TEST(FakeLine, ANewestPoseThatWaitedTooLongGoesOutAsNoLivePose)
{
    // The system's buffer keeps the first datagrams of a long stop and
    // drops the later ones: the newest waiting may be old too. Where the
    // system says when it arrived, it goes out as no live pose; the next
    // one is live.
    FAKELINK f;
    ASSERT_TRUE(f.Open());
    if (!f.link.intake.datagramAges)
        GTEST_SKIP() << "this system does not say when a datagram arrived";
    f.Turn();
    asio::io_context io;
    asio::ip::udp::socket sender(io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    SendYaw(&sender, &f.link, 20);
    SendYaw(&sender, &f.link, 30);
    WaitForADatagram(&f.link);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // longer than a pose counts as live
    f.Turn(std::chrono::milliseconds(20));
    EXPECT_EQ(f.link.totals.poses, 1u);
    EXPECT_EQ(f.link.totals.stale, 1u);
    EXPECT_EQ(f.link.newest.pose.yaw, 30);
    EXPECT_EQ(LiveFrom(f.fake, 0), 0u);
    SendYaw(&sender, &f.link, 40);
    WaitForADatagram(&f.link);
    f.Turn(std::chrono::milliseconds(20));
    ASSERT_GE(f.fake->written.size(), 2u);
    EXPECT_EQ(LiveFrom(f.fake, 0), 1u);
    EXPECT_EQ(+f.fake->written.back().yaw, DegreesToUnits(40));
}

TEST(FakeLine, AWriteThatFailsClosesTheLineAndItIsOpenedAgain)
{
    FAKELINK f;
    ASSERT_TRUE(f.Open());
    f.Turn();
    f.fake->writeFailure = asio::error::broken_pipe;
    f.Pose(45);
    EXPECT_FALSE(f.fake->open);
    EXPECT_EQ(LineHealth(&f.link), LINE_WAITING);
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

TEST(FakeLine, TheStatusLineNamesTheLineByItsOwnLabel)
{
    FAKELINK f;
    ASSERT_TRUE(f.Open());
    f.fake->openFailures = {asio::error::connection_refused};
    f.Turn();
    EXPECT_EQ(StatusLine(&f.link, 0, 0), "in 0/s  out 0/s  fake line0 9 kbit waiting  no pose yet");
    f.Turn(std::chrono::milliseconds(600));
    ASSERT_TRUE(f.fake->open);
    EXPECT_EQ(StatusLine(&f.link, 0, 0), "in 0/s  out 0/s  fake line0 9 kbit up  no pose yet");
}

TEST(FakeLine, TheLinesHintAfterAWaitAndNoneOnceOpen)
{
    FAKELINK f;
    ASSERT_TRUE(f.Open());
    f.fake->openFailures.assign(100, asio::error::connection_refused);
    f.Turn();
    EXPECT_EQ(LinkHint(&f.link), "") << "not at once";
    f.link.connection.waitingFrom -= std::chrono::seconds(HINT_SECONDS);
    EXPECT_EQ(LinkHint(&f.link), "is the fake line there?");
    f.fake->openFailures.clear();
    f.Turn(std::chrono::milliseconds(600));
    ASSERT_TRUE(f.fake->open);
    EXPECT_EQ(LinkHint(&f.link), "");
}

}  // namespace
