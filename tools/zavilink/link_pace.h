// zavilink's pacing: when a frame goes out on the line, and what it
// carries.
//
// The line is paced by what the driver has taken: it acknowledges the
// newest frame it accepted in its reports (link_report.h), and no more
// than the line's window (LINEDESCRIPTION.window) is ever out
// unacknowledged. A completed write only means the system has the bytes;
// without the window, frames the receiver cannot take (DOSBox stopped, a
// line slower than the poses) would pile up in the socket buffers or the
// serial port's queue and reach the game seconds late. While the window
// is closed each new pose replaces the one waiting, so the newest goes
// out when it opens. While it is open a frame goes out at least every
// KEEPALIVE_MS, repeating the newest pose, so that the driver never takes
// a live pose for a stale one. While it is closed and nothing comes back
// (DOSBox stopped, the driver not loaded yet, a cable pulled), a probe
// goes out now and then, a frame without a live pose, after
// PROBE_FIRST_MS and then twice as long each time up to PROBE_MOST_MS: a
// receiver that lost the frames out is sent something to acknowledge,
// which it does at once (FRAME_PROBE), and one that was only stopped
// gets, when it goes on, the window's frames and a few probes (which move
// no head), then the newest pose. A driver that has just been loaded says
// so (FRAME_LOADED), and gets the newest pose at once.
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
#ifndef ZAVI_LINK_PACE_H
#define ZAVI_LINK_PACE_H

#include <asio.hpp>
#include <array>
#include <vector>
#include "link_base.h"
#include "zaviframe.h"

enum {
    KEEPALIVE_MS = 250,
    PROBE_FIRST_MS = 500,
    // The first probe after the window filled on a line that answered
    // within ANSWERED_FRAMES frame times: longer than a report takes to
    // come back on a line that keeps up.
    PROBE_PROMPT_MS = 50,
    PROBE_MOST_MS = 8000,
    // A line seen to lose frames or reports within this time counts as
    // one that loses them (LINKPACE.lossSeenAt).
    LOSSY_FOR_MS = 10000,
    // A line that answered within this many frame times (1/rate each) is
    // being read: a full window goes on sending the newest pose on a line
    // that loses frames.
    ANSWERED_FRAMES = 128,
};

struct LINKPACE {
    explicit LINKPACE(asio::io_context* io) : sendTimer(*io)
    {
    }
    asio::steady_timer sendTimer;  // brings TrySend back when a frame is due
    bool sendTimerArmed = false;
    LINKCLOCK::time_point sendTimerDue;
    bool writing = false;  // a frame is being written
    uint16_t nextSeq = 0;
    uint16_t acknowledged = 0;  // the newest frame the driver acknowledged (nextSeq - 1: all)
    // Since when the oldest unacknowledged frame has waited, at most; and
    // when the window last held a pose back; when the last frame left.
    LINKCLOCK::time_point waitingSince, lastHeldBack, lastSend;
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
    // For each frame by its number: when the pose it carries arrived, and
    // whether its echo is awaited (the latency is a pose's).
    std::vector<LINKCLOCK::time_point> sentPoseTime = std::vector<LINKCLOCK::time_point>(65536);
    std::vector<bool> awaitingEcho = std::vector<bool>(65536);
};

// Frames sent and not yet acknowledged.
unsigned Unacknowledged(const LINKPACE* pace);

// Nothing is out any more: what was sent is taken as lost, the newest
// pose (while it is live) and the puck go out next.
void StartAfresh(LINK* link);

// Sends the newest pose and puck when there is something new, the window
// is open, the line is free and the last frame left at least 1/rate ago;
// the same without anything new once a keep-alive is due. With the window
// closed, only a probe goes, when it is due; on a line that loses frames
// but answers, a probe with the newest pose whenever there is something
// new, at half the rate. Otherwise it comes back when the time is up, a
// write is done or a report opens the window.
void TrySend(LINK* link);

// Sends the newest pose and puck as soon as the rate cap allows.
void QueueFrame(LINK* link);

// The puck the frames carry from now on; a change goes out as a frame
// (QueueFrame).
void SetPuck(LINK* link, const PUCKSTATE& puck);

#endif
