// zavilink's sockets: poses come in on UDP, frames go out on the line
// (line.h: a TCP connection to DOSBox's null-modem port, or a serial
// port), all on one Asio event loop so that neither side ever waits for
// the other.
//
// The line is paced by what the driver has taken: it acknowledges the
// newest frame it accepted in its reports, and no more than the window
// (WindowFrames) is ever out unacknowledged. A completed write only means
// the system has the bytes; without the window, frames the receiver
// cannot take (DOSBox stopped, a line slower than the poses) would pile up
// in the socket buffers or the serial port's queue and reach the game
// seconds late. While the window is
// closed each new pose replaces the one waiting, so the newest goes out
// when it opens. A frame goes out at least every KEEPALIVE_MS, repeating
// the newest pose, so that the driver never takes a live pose for a stale
// one, and so that a receiver that stopped acknowledging (not loaded yet,
// reloaded) is sent something to acknowledge.
#ifndef ZAVI_LINK_H
#define ZAVI_LINK_H

#include <asio.hpp>
#include <array>
#include <chrono>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>
#include "line.h"
#include "options.h"
#include "pose.h"
#include "status.h"

typedef std::chrono::steady_clock LINKCLOCK;

enum {
    KEEPALIVE_MS = 250,
    // A frame unacknowledged for this long: the receiver is not reading.
    NOT_READING_MS = 1500,
    // Every pose exactly 0 for this long: the frames say so (FRAME_ZEROS),
    // for the driver to tell the player the tracker is not tracking.
    ZEROS_FLAG_MS = 1000,
    // Frames of another version from the driver within this time, and no
    // report of ours: the two ends are of different versions.
    OTHER_VERSION_MS = 2000,
};

struct LINKTOTALS {
    unsigned long poses = 0;        // valid poses received
    unsigned long ignored = 0;      // datagrams of another size, or with NaN or infinite values
    unsigned long frames = 0;       // frames written to the line
    unsigned long connections = 0;  // times a connection to DOSBox was made, or the serial port opened
    unsigned long echoes = 0;       // frames the driver reported as served
    std::vector<double> latencies;  // ms from a pose's arrival to the echo of its frame
};

struct LINK {
    asio::io_context io;
    LINKOPTIONS options;
    std::ostream* status = nullptr;  // where the status line goes; none if null
    // Where a serial port that cannot be opened is reported: when it first
    // fails (at the start, or after it was open) and when the reason
    // changes; none if null.
    std::ostream* problems = &std::cerr;
    LINKTOTALS totals;

    asio::ip::udp::socket udp{io};
    asio::ip::udp::endpoint sender;
    std::array<uint8_t, 64> datagram;  // longer datagrams arrive cut, and are ignored

    LINE line{false, asio::ip::tcp::socket(io), asio::serial_port(io)};
    asio::steady_timer connectTimer{io}, retryTimer{io}, sendTimer{io}, statusTimer{io};
    unsigned generation = 0;  // one per connection attempt; older handlers do nothing
    // connected: the connection made, or the serial port open.
    bool connected = false, writing = false, sendTimerArmed = false, stopping = false;
    unsigned window = WINDOW_FRAMES;  // WindowFrames of the options
    std::string openProblem;  // why the serial port last failed to open, as reported
    LINKCLOCK::time_point sendTimerDue;
    uint16_t acknowledged = 0;  // the newest frame the driver acknowledged (nextSeq - 1: all)
    // Since when the oldest unacknowledged frame has waited, at most; and
    // when the window last held a pose back.
    LINKCLOCK::time_point waitingSince, lastHeldBack;
    // Since when the line has been waiting (no connection), and whether
    // the hint on what to check was shown for this wait; since when every
    // pose has been exactly 0 (while the newest is).
    LINKCLOCK::time_point waitingFrom, zeroSince;
    bool hinted = false;
    std::array<uint8_t, FRAME_WIRE_SIZE> wire;
    std::array<uint8_t, 256> incoming;
    FRAMEDECODER decoder;
    // When the driver's last report came, and when a frame of another
    // version last did (decoder.otherVersion was otherVersionCount then).
    LINKCLOCK::time_point lastReport, otherVersionAt;
    uint32_t otherVersionCount = 0;

    POSE pose = {};  // the newest pose
    LINKCLOCK::time_point poseTime, lastSend;
    bool havePose = false, fresh = false;  // fresh: not yet sent
    uint16_t nextSeq = 0;
    std::vector<LINKCLOCK::time_point> sentPoseTime = std::vector<LINKCLOCK::time_point>(65536);
    std::vector<bool> awaitingEcho = std::vector<bool>(65536);

    // The live view (show.h) and the gamepad puck (gamepad.h).
    asio::steady_timer showTimer{io}, puckTimer{io};
    std::string statusLine;  // the newest status line, for the view to draw
    std::string hintLine;    // and the waiting hint above it, if any
    size_t shownLines = 0;
    struct GAMEPAD* gamepad = nullptr;
    std::string puckStatus;  // the puck's part of the status line, when there is a gamepad
    PUCKSTATE puck;
    bool puckPending = false;  // a change of the puck not yet sent

    unsigned long posesBefore[2] = {0, 0}, framesBefore[2] = {0, 0};  // at the last two status ticks
    size_t statusLength = 0;
};

// Opens the UDP port and starts connecting to DOSBox, or opening the
// serial port, from the first turn of the event loop on. Returns false,
// with a one-line *problem, when the UDP port cannot be had.
bool OpenLink(LINK* link, const LINKOPTIONS& options, std::ostream* status, std::string* problem);

// The UDP port poses are received on (the one chosen, when 0 was asked).
uint16_t ListenPort(LINK* link);

// Runs the link until StopLink; call from one thread.
void RunLink(LINK* link);

// Closes both sockets and cancels the timers, so RunLink returns. Call it
// on the link's own thread (a signal handler of the same io_context, or
// through asio::post).
void StopLink(LINK* link);

// The status line of the link as it stands, with the rates given: the
// status fields (FormatStatus), then the puck's part (puckStatus) with
// --puck gamepad.
std::string StatusLine(const LINK* link, unsigned posesPerSecond, unsigned framesPerSecond);

// Calls action on the link's thread every interval, from one interval on,
// until the link stops (StopLink cancels the timer).
void RunEvery(LINK* link, asio::steady_timer* timer, std::chrono::milliseconds interval,
              void (*action)(LINK*));

// A valid pose from the sender becomes the newest, counted and not yet
// sent (the receive handler then sends it, QueueFrame).
void TakePose(LINK* link, const POSE& pose);

// Sends the newest pose and puck as soon as the rate cap allows.
void QueueFrame(LINK* link);

// How the line is doing, as the status line says it.
LINESTATE LineState(const LINK* link);

// After a few seconds of waiting for DOSBox, the line that says what to
// check (the DOSBox line to connect through); empty before, on a serial
// port (whose reason is said already) and once connected.
std::string WaitingHint(const LINK* link);

// The one line printed when zavilink ends: totals, and the latency figures
// when the driver echoed frames.
std::string FormatTotals(LINK* link);

#endif
