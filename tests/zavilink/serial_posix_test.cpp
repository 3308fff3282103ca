// zavilink on a serial port, with a pseudo-terminal in its place: zavilink
// opens the slave by name, as it would /dev/ttyUSB0, and the test holds
// the master, the far end of the cable, where ZAVISER's own receiver
// (linkfeed) takes the frames and sends its reports back as the driver
// does. A pseudo-terminal keeps the speed set on it (tcgetattr on the
// master reads it back) but does not pace the bytes, so what is tested is
// what zavilink decides, not how fast the bytes go.
#include <gtest/gtest.h>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include "link_peer.h"
#include "linkfeed.h"
#include "testos.h"

namespace {

// The far end of the line: the master of a pseudo-terminal, a decoder of
// what zavilink sends, and the driver's receiver, which answers while
// `answering`.
struct FAREND {
    int master = -1;
    std::string slave;  // the name zavilink opens
    std::deque<uint8_t> unread;
    FRAMEDECODER decoder;
    LINKSTATE driver;
    bool answering = false;
};

bool OpenFarEnd(FAREND* end)
{
    end->master = posix_openpt(O_RDWR | O_NOCTTY);
    if (end->master < 0 || grantpt(end->master) != 0 || unlockpt(end->master) != 0)
        return false;
    const char* name = ptsname(end->master);
    if (!name)
        return false;
    end->slave = name;
    ResetFrameDecoder(&end->decoder);
    // As ZAVISER sets itself up: the first frame is acknowledged at once.
    end->driver = LINKSTATE();
    ResetFrameDecoder(&end->driver.decoder);
    end->driver.report.flags = FRAME_REPORT;
    end->driver.sinceReport = REPORT_EVERY - 1;
    return true;
}

void CloseFarEnd(FAREND* end)
{
    if (end->master >= 0)
        close(end->master);
    end->master = -1;
}

// Takes what has come, waiting up to `within` for the first byte. While
// the slave is closed (zavilink between openings) the master reads
// nothing but an error: that is waited out too.
void TakeBytes(FAREND* end, std::chrono::milliseconds within)
{
    pollfd ready = {end->master, POLLIN, 0};
    if (poll(&ready, 1, (int)within.count()) <= 0)
        return;
    uint8_t bytes[256];
    ssize_t count = read(end->master, bytes, sizeof bytes);
    if (count <= 0) {
        std::this_thread::sleep_for(within);
        return;
    }
    end->unread.insert(end->unread.end(), bytes, bytes + count);
}

// The next frame zavilink sent; false when none came within `within`.
// Each byte also goes to the driver when it answers, and its reports go
// back at once.
bool ReadFarFrame(FAREND* end, LINKFRAME* frame, LINKCLOCK::duration within = patience)
{
    LINKCLOCK::time_point giveUp = LINKCLOCK::now() + within;
    for (;;) {
        while (!end->unread.empty()) {
            uint8_t byte = end->unread.front();
            end->unread.pop_front();
            if (end->answering) {
                TakeLinkByte(&end->driver, byte, 0);
                if (end->driver.reportPending) {
                    uint8_t wire[FRAME_WIRE_SIZE];
                    size_t size = EncodeFrame(&end->driver.report, wire);
                    EXPECT_EQ(write(end->master, wire, size), (ssize_t)size);
                    end->driver.reportPending = 0;
                }
            }
            if (FeedFrameDecoder(&end->decoder, byte, frame) == 1)
                return true;
        }
        LINKCLOCK::time_point now = LINKCLOCK::now();
        if (now >= giveUp)
            return false;
        TakeBytes(end, std::min(std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - now) +
                                    std::chrono::milliseconds(1),
                                std::chrono::milliseconds(50)));
    }
}

speed_t SpeedOf(long baud)
{
    switch (baud) {
    case 115200:
        return B115200;
    case 57600:
        return B57600;
    case 38400:
        return B38400;
    case 19200:
        return B19200;
    default:
        return B9600;
    }
}

LINKOPTIONS SerialOptions(const std::string& device, long baud)
{
    std::string rate = std::to_string(baud);
    LINKOPTIONS options;
    EXPECT_TRUE(
        ParsesAs({"--listen", "127.0.0.1:0", "--serial", device.c_str(), "--baud", rate.c_str()}, nullptr, &options));
    return options;
}

TEST(SerialLine, EveryRateIsSetAndTheDriversReportsKeepTheWindowOpen)
{
    for (long baud : LINK_BAUD_RATES) {
        SCOPED_TRACE(baud);
        FAREND end;
        ASSERT_TRUE(OpenFarEnd(&end));
        LINKOPTIONS options = SerialOptions(end.slave, baud);
        const unsigned window = WindowFrames(options);
        PEER peer;  // its UDP sender
        LINK link;
        std::string problem;
        ASSERT_TRUE(OpenLink(&link, options, nullptr, &problem)) << problem;
        std::thread runner(RunLink, &link);

        // The port opened: the first frame, without a pose, and the port
        // set up as the line needs it, 8N1 without flow control.
        LINKFRAME frame;
        ASSERT_TRUE(ReadFarFrame(&end, &frame));
        EXPECT_EQ(frame.flags & FRAME_HEAD_LIVE, 0);
        termios port;
        ASSERT_EQ(tcgetattr(end.master, &port), 0);
        EXPECT_EQ(cfgetospeed(&port), SpeedOf(baud));
        EXPECT_EQ(cfgetispeed(&port), SpeedOf(baud));
        EXPECT_EQ(port.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), (tcflag_t)CS8);
        EXPECT_EQ(port.c_iflag & (IXON | IXOFF), (tcflag_t)0);

        // The driver not reading: poses at twice the rate go out as frames
        // until the window is full; then they are held back.
        const std::chrono::duration<double> posePeriod(0.5 / options.rate);
        int pose = 0;
        // The frames out, read when the line is first seen full.
        auto outWhenFull = [&link] {
            return LineHealth(&link) == LINE_FULL
                       ? (unsigned long)(uint16_t)(link.pace.nextSeq - 1 - link.pace.acknowledged)
                       : 0ul;
        };
        unsigned long out = 0;
        LINKCLOCK::time_point giveUp = LINKCLOCK::now() + patience;
        while ((out = ReadOnLinkThread(&link, outWhenFull)) == 0 && LINKCLOCK::now() < giveUp) {
            SendDatagram(&peer, &link, Datagram({0, 0, 0, (double)++pose, 0, 0}));
            std::this_thread::sleep_for(posePeriod);
        }
        EXPECT_EQ(out, window);
        int16_t yaw = 0;
        for (unsigned i = 1; i < window; i++) {  // after the first
            ASSERT_TRUE(ReadFarFrame(&end, &frame));
            EXPECT_EQ(frame.flags, FRAME_HEAD_LIVE);
            EXPECT_EQ(+frame.seq, (uint16_t)i);
            EXPECT_GT(+frame.yaw, yaw) << "the newest pose each time";
            yaw = frame.yaw;
        }

        // The driver reads and answers: the next frame (the probe) has the
        // window opened, and its reports keep it open while poses come
        // faster than the rate. Closed, no more than the window and a
        // frame every keep-alive interval would go out.
        end.answering = true;
        const std::chrono::seconds answered(1);
        unsigned long frames = 0;
        LINKCLOCK::time_point until = LINKCLOCK::now() + answered;
        for (LINKCLOCK::time_point next = LINKCLOCK::now(); next < until;) {
            if (LINKCLOCK::now() >= next) {
                // Yaws within a half turn: a larger one is no pose a tracker sends.
                SendDatagram(&peer, &link, Datagram({0, 0, 0, (double)(++pose % 180), 0, 0}));
                next += std::chrono::duration_cast<LINKCLOCK::duration>(posePeriod);
            }
            while (ReadFarFrame(&end, &frame, std::chrono::milliseconds(0)))
                frames++;
            TakeBytes(&end, std::chrono::milliseconds(1));
        }
        EXPECT_GT(frames, window + answered / std::chrono::milliseconds(KEEPALIVE_MS) + 1) << "window " << window;
        // LINKSTATE is packed: its fields are compared as values (+).
        EXPECT_EQ(+end.driver.accepted, frames);
        EXPECT_EQ(+end.driver.rejected, 0u);
        EXPECT_EQ(+end.driver.decoder.damaged, 0u);
        EXPECT_EQ(+end.driver.decoder.noise, 0u);

        asio::post(link.io, [&link] { StopLink(&link); });
        runner.join();
        CloseFarEnd(&end);
        EXPECT_EQ(link.totals.connections, 1u);
        EXPECT_EQ(link.totals.ignored, 0u);
    }
}

TEST(SerialLine, AnAdapterUnpluggedAndPluggedInAgainIsOpenedAgain)
{
    // The device's name is a link to the slave, as /dev/serial/by-id/
    // names are to an adapter: unplugged, the slave's master closes and
    // the link leads nowhere; plugged in again, it leads to a new slave.
    std::string folder = MakeScratchFolder("zavilink-serial-");
    ASSERT_FALSE(folder.empty());
    std::string device = folder + "/adapter";
    FAREND first, second;
    ASSERT_TRUE(OpenFarEnd(&first));
    ASSERT_TRUE(OpenFarEnd(&second));
    ASSERT_EQ(symlink(first.slave.c_str(), device.c_str()), 0);

    PEER peer;
    LINK link;
    std::ostringstream problems;
    link.console.problems = &problems;
    std::string problem;
    ASSERT_TRUE(OpenLink(&link, SerialOptions(device, 38400), nullptr, &problem)) << problem;
    std::thread runner(RunLink, &link);
    LINKFRAME frame;
    ASSERT_TRUE(ReadFarFrame(&first, &frame));

    // Unplugged: the slave's reads end, zavilink closes it, and the name
    // leads nowhere: waiting, and said once however often it tries.
    CloseFarEnd(&first);
    ASSERT_EQ(unlink(device.c_str()), 0);
    unsigned long generation = ReadOnLinkThread(&link, [&link] { return (unsigned long)link.connection.generation; });
    LINKCLOCK::time_point giveUp = LINKCLOCK::now() + patience;
    while (ReadOnLinkThread(&link, [&link] { return (unsigned long)link.connection.generation; }) < generation + 3 &&
           LINKCLOCK::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadOnLinkThread(&link, [&link] { return (unsigned long)LineHealth(&link); }),
              (unsigned long)LINE_WAITING);

    // Plugged in again: opened again, and a new pose goes out on it.
    ASSERT_EQ(symlink(second.slave.c_str(), device.c_str()), 0);
    SendDatagram(&peer, &link, Datagram({0, 0, 0, 45, 0, 0}));
    do
        ASSERT_TRUE(ReadFarFrame(&second, &frame));
    while (!(frame.flags & FRAME_HEAD_LIVE));
    EXPECT_EQ(+frame.yaw, 8192);

    asio::post(link.io, [&link] { StopLink(&link); });
    runner.join();
    CloseFarEnd(&second);
    EXPECT_EQ(problems.str(), FitLines("zavilink: cannot open " + device +
                                       ": No such file or directory (trying again every half second)") +
                                  "\n");
    EXPECT_EQ(link.totals.connections, 2u);
    EXPECT_NE(FormatTotals(&link).find(", 2 connection(s) to " + device), std::string::npos) << FormatTotals(&link);
    EXPECT_TRUE(RemoveTree(folder));
}

}  // namespace
