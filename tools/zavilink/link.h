// zavilink's link: poses come in on UDP, frames go out on the line
// (line.h: a TCP connection to DOSBox's null-modem port, or a serial
// port), all on one Asio event loop so that neither side ever waits for
// the other.
//
// The line is paced by what the driver has taken: it acknowledges the
// newest frame it accepted in its reports, and no more than the line's
// window (LINEDESCRIPTION.window) is ever out unacknowledged. A completed
// write only means the system has the bytes; without the window, frames
// the receiver cannot take (DOSBox stopped, a line slower than the poses)
// would pile up in the socket buffers or the serial port's queue and
// reach the game seconds late. While the window is closed each new pose
// replaces the one waiting, so the newest goes out when it opens. While it
// is open a frame goes out at least every KEEPALIVE_MS, repeating the
// newest pose, so that the driver never takes a live pose for a stale one.
// While it is closed and nothing comes back (DOSBox stopped, the driver
// not loaded yet, a cable pulled), a probe goes out now and then, a frame
// without a live pose, after PROBE_FIRST_MS and then twice as long each
// time up to PROBE_MOST_MS: a receiver that lost the frames out is sent
// something to acknowledge, which it does at once (FRAME_PROBE), and one
// that was only stopped gets, when it goes on, the window's frames and a
// few probes (which move no head), then the newest pose. A driver that
// has just been loaded says so (FRAME_LOADED), and gets the newest pose
// at once.
//
// A line that changes bytes (a noisy cable) loses frames both ways: frames
// to the driver, and the reports that would open the window. Where the
// link has seen that (a damaged report came back, or a probe's report was
// the first to acknowledge a whole window of frames), and while the line
// keeps answering (something came back within ANSWERED_FRAMES frame
// times), a full window does not hold the poses back: the newest pose goes
// out as a probe at half the rate, so that the poses reach the driver at
// the rate of the frames that survive, and each that arrives is
// acknowledged at once, opening the window again. Whatever comes back
// from the line, damaged or not, brings the probes' wait back to
// PROBE_FIRST_MS, and a window that fills on a line that was answering
// sends its first probe after PROBE_PROMPT_MS. A receiver that stops
// answering gets, after at most ANSWERED_FRAMES frame times, only the
// probes without a pose.
//
// Poses come from one sender at a time: the first one heard, followed
// until it has been silent for SENDER_SILENT_MS; datagrams of others are
// ignored meanwhile, and the status line says how many are heard.
// Of the datagrams waiting to be read, only the newest pose counts: after
// a while without reading (zavilink stopped, the laptop asleep) the older
// ones are long out of date, and they are dropped, counted stale. Where
// the system says when a datagram arrived, a newest one that waited too
// long to count as live goes out as no live pose.
#ifndef ZAVI_LINK_H
#define ZAVI_LINK_H

#include <asio.hpp>
#include <array>
#include <chrono>
#include <functional>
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
    PROBE_FIRST_MS = 500,
    // The first probe after the window filled on a line that answered
    // within ANSWERED_FRAMES frame times: longer than a report takes to
    // come back on a line that keeps up.
    PROBE_PROMPT_MS = 50,
    PROBE_MOST_MS = 8000,
    SENDER_SILENT_MS = 1000,
    // A frame unacknowledged for this long: the receiver is not reading.
    NOT_READING_MS = 1500,
    // A line seen to lose frames or reports within this time counts as
    // one that loses them (LINK.lossSeenAt).
    LOSSY_FOR_MS = 10000,
    // A line that answered within this many frame times (1/rate each) is
    // being read: a full window goes on sending the newest pose on a line
    // that loses frames.
    ANSWERED_FRAMES = 128,
    // Every pose exactly 0 for this long: the frames say so (FRAME_ZEROS),
    // for the driver to tell the player the tracker is not tracking.
    ZEROS_FLAG_MS = 1000,
    // Frames of another version from the driver within this time, and no
    // report of ours: the two ends are of different versions.
    OTHER_VERSION_MS = 2000,
};

struct LINKTOTALS {
    unsigned long poses = 0;        // valid poses received
    unsigned long ignored = 0;      // datagrams of another size, or from a sender not followed
    unsigned long bad = 0;          // poses no tracker sends: NaN, infinite, an angle past its most
    unsigned long stale = 0;        // poses dropped for a newer one that waited behind them
    unsigned long frames = 0;       // frames written to the line
    unsigned long connections = 0;  // times a connection to DOSBox was made, or the serial port opened
    unsigned long echoes = 0;       // frames the driver reported as served
    std::vector<double> latencies;  // ms from a pose's arrival to the echo of its frame
};

// What the pieces that run on the link's event loop beside it (the live
// view, show.h; the gamepad puck, gamepad.h) give it.
struct LINKRIDERS {
    // A part of the status line after the link's own fields (the puck's);
    // none when null or empty.
    std::function<std::string()> statusPart;
    // Takes each new status line, and the hint above it (WaitingHint),
    // instead of the status stream: the live view draws them. Null: they
    // are written to the status stream.
    std::function<void(const std::string& line, const std::string& hint)> takeStatus;
    // Told that a report was written below the status line (a serial port
    // that cannot be opened): what is drawn starts again below it.
    std::function<void()> reportWritten;
};

struct LINK {
    asio::io_context io;
    LINKOPTIONS options;
    std::ostream* status = nullptr;  // where the status line goes; none if null
    // Where a line that cannot be opened is reported, when its transport
    // reports that: when it first fails (at the start, or after it was
    // open) and when the reason changes; none if null.
    std::ostream* problems = &std::cerr;
    LINKTOTALS totals;
    bool listenTaken = false;  // OpenLink failed: the UDP port is in use

    asio::ip::udp::socket udp{io};
    asio::ip::udp::endpoint sender;  // of the datagram just received
    // The sender the poses are taken from, and when it last sent; others
    // heard meanwhile, with when each last sent.
    asio::ip::udp::endpoint followed;
    bool following = false;
    LINKCLOCK::time_point followedAt;
    std::vector<std::pair<asio::ip::udp::endpoint, LINKCLOCK::time_point>> others;
    LINKCLOCK::time_point startedAt, datagramAt;  // when the link opened; the last datagram
    std::array<uint8_t, 64> datagram;             // longer datagrams arrive cut, and are ignored
    bool datagramAges = false;                    // the system says when each datagram arrived

    LINE line;  // what the frames go out on (line.h)
    asio::steady_timer retryTimer{io}, sendTimer{io}, statusTimer{io};
    unsigned generation = 0;  // one per attempt to open the line; older handlers do nothing
    // connected: the line is open (the connection made, the port opened).
    bool connected = false, writing = false, sendTimerArmed = false, stopping = false;
    std::string openProblem;  // why the line last failed to open, as reported
    LINKCLOCK::time_point sendTimerDue;
    uint16_t acknowledged = 0;  // the newest frame the driver acknowledged (nextSeq - 1: all)
    // Since when the oldest unacknowledged frame has waited, at most; and
    // when the window last held a pose back.
    LINKCLOCK::time_point waitingSince, lastHeldBack;
    // Since when the line has been waiting (not open); since when every
    // pose has been exactly 0 (while the newest is); the hint last shown
    // above the status line, which is shown once each time it comes.
    LINKCLOCK::time_point waitingFrom, zeroSince;
    std::string hintShown;
    // How long the next probe waits after the last frame (PROBE_FIRST_MS
    // while reports come).
    std::chrono::milliseconds probeAfter{PROBE_FIRST_MS};
    // When the line last brought anything back (a report, damaged bytes);
    // when it was last seen to lose frames or reports; and, while the
    // window is closed and probes go, the first probe of them.
    LINKCLOCK::time_point answeredAt, lossSeenAt;
    bool probing = false;
    uint16_t firstProbe = 0;
    std::array<uint8_t, FRAME_SENT_SIZE> wire{};  // the padding before the frame stays 0
    std::array<uint8_t, 256> incoming;
    FRAMEDECODER decoder;
    // When the driver's last report came, when a frame of another version
    // last did (decoder.otherVersion was otherVersionCount then), and when
    // a damaged one did (damagedCount of the decoder's damaged frames and
    // noise bytes then).
    LINKCLOCK::time_point lastReport, otherVersionAt, damagedAt;
    uint32_t otherVersionCount = 0, damagedCount = 0;

    POSE pose = {};  // the newest pose
    LINKCLOCK::time_point poseTime, lastSend;
    bool havePose = false, fresh = false;  // fresh: not yet sent
    PUCKSTATE puck;                        // what the frames carry for the puck (SetPuck)
    bool puckPending = false;              // a change of the puck not yet sent
    uint16_t nextSeq = 0;
    std::vector<LINKCLOCK::time_point> sentPoseTime = std::vector<LINKCLOCK::time_point>(65536);
    std::vector<bool> awaitingEcho = std::vector<bool>(65536);

    LINKRIDERS riders;
    // The timers RunEvery runs (the status line's, the riders'), which
    // StopLink cancels.
    std::vector<asio::steady_timer*> ticking;

    unsigned long posesBefore[2] = {0, 0}, framesBefore[2] = {0, 0};  // at the last two status ticks
    size_t statusLength = 0;
};

// Opens the UDP port and starts opening the line the options ask for
// (MakeLine: connecting to DOSBox, or opening the serial port), from the
// first turn of the event loop on. Returns false, with a one-line
// *problem, when the UDP port cannot be had.
bool OpenLink(LINK* link, const LINKOPTIONS& options, std::ostream* status, std::string* problem);

// The same on a line of the caller's (a transport of its own, made on
// link->io).
bool OpenLinkOn(LINK* link, const LINKOPTIONS& options, LINE line, std::ostream* status, std::string* problem);

// The UDP port poses are received on (the one chosen, when 0 was asked).
uint16_t ListenPort(const LINK* link);

// Runs the link until StopLink; call from one thread.
void RunLink(LINK* link);

// Closes both sockets and cancels the timers, so RunLink returns. Call it
// on the link's own thread (a signal handler of the same io_context, or
// through asio::post).
void StopLink(LINK* link);

// The status line of the link as it stands, with the rates given: the
// status fields (FormatStatus), then the riders' part (the puck's, with
// --puck gamepad).
std::string StatusLine(const LINK* link, unsigned posesPerSecond, unsigned framesPerSecond);

// Calls action on the link's thread every interval, from one interval on,
// until the link stops (StopLink cancels the timer, a rider's as well as
// the link's own).
void RunEvery(LINK* link, asio::steady_timer* timer, std::chrono::milliseconds interval, std::function<void()> action);

// A valid pose from the sender becomes the newest, counted and not yet
// sent (the receive handler then sends it, QueueFrame); one that arrived
// `age` ago, too long to count as live, is the newest but goes out as no
// live pose.
void TakePose(LINK* link, const POSE& pose, LINKCLOCK::duration age = LINKCLOCK::duration::zero());

// Sends the newest pose and puck as soon as the rate cap allows.
void QueueFrame(LINK* link);

// The puck the frames carry from now on; a change goes out as a frame
// (QueueFrame).
void SetPuck(LINK* link, const PUCKSTATE& puck);

// How the line is doing, as the status line says it (LINEHEALTH).
LINEHEALTH LineHealth(const LINK* link);

// What to check, if anything, as one line above the status line: after a
// few seconds of waiting for the line, the line's hint (DOSBox's line to
// connect through; none for a serial port, whose reason is said already);
// a driver of another version; reports damaged on their way (the line's
// damage hint); more than one sender heard (the one followed); no
// datagram for a few seconds (where zavilink listens, and what the sender
// must send to); every pose exactly 0 for a few seconds.
// Empty when all is well.
std::string LinkHint(const LINK* link);

// What zavilink says when it ends, as one line (printed in lines that fit
// the console, FitLines): totals, and the latency figures when the driver
// echoed frames.
std::string FormatTotals(LINK* link);

#endif
