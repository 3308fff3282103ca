// zavilink's link: poses come in on UDP, frames go out on the line
// (line.h: a TCP connection to DOSBox's null-modem port, or a serial
// port), all on one Asio event loop so that neither side ever waits for
// the other. LINK holds one part for each room of the link, and the
// room's header says what it does:
//   newest      the newest pose and puck, which the rooms share
//               (link_base.h, with the clock and the totals)
//   intake      the UDP port, where the poses come in (link_intake.h)
//   senders     the one sender followed among those heard (link_senders.h)
//   connection  the line opened, tried again, read (link_connect.h)
//   pace        when a frame goes out, by the driver's acknowledgements
//               (link_pace.h)
//   reports     what the driver says back (link_report.h)
//   console     the status line, the hints and the totals (status.h)
// This file opens, runs and stops the link (link.cpp). Each room's file
// includes it for LINK, and reaches the other rooms only through what
// their headers declare.
#ifndef ZAVI_LINK_H
#define ZAVI_LINK_H

#include <asio.hpp>
#include <functional>
#include <ostream>
#include <string>
#include <vector>
#include "line.h"
#include "link_base.h"
#include "link_connect.h"
#include "link_intake.h"
#include "link_pace.h"
#include "link_report.h"
#include "link_senders.h"
#include "options.h"
#include "pose.h"
#include "status.h"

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
    LINKTOTALS totals;
    bool listenTaken = false;  // OpenLink failed: the UDP port is in use
    bool stopping = false;     // StopLink was called: handlers that come still do nothing

    LINKNEWEST newest;
    LINKINTAKE intake{&io};
    LINKSENDERS senders;
    LINKCONNECTION connection{&io};
    LINKPACE pace{&io};
    LINKREPORTS reports;
    LINKCONSOLE console;

    LINKRIDERS riders;
    // The timers RunEvery runs (the status line's, the riders'), which
    // StopLink cancels.
    asio::steady_timer statusTimer{io};
    std::vector<asio::steady_timer*> ticking;
};

// Opens the UDP port and starts opening the line the options ask for
// (MakeLine: connecting to DOSBox, or opening the serial port), from the
// first turn of the event loop on. Returns false, with a one-line
// *problem, when the UDP port cannot be had.
bool OpenLink(LINK* link, const LINKOPTIONS& options, std::ostream* status, std::string* problem);

// The same on a line of the caller's (a transport of its own, made on
// link->io).
bool OpenLinkOn(LINK* link, const LINKOPTIONS& options, LINE line, std::ostream* status, std::string* problem);

// Runs the link until StopLink; call from one thread.
void RunLink(LINK* link);

// Closes both sockets and cancels the timers, so RunLink returns. Call it
// on the link's own thread (a signal handler of the same io_context, or
// through asio::post).
void StopLink(LINK* link);

// Calls action on the link's thread every interval, from one interval on,
// until the link stops (StopLink cancels the timer, a rider's as well as
// the link's own).
void RunEvery(LINK* link, asio::steady_timer* timer, std::chrono::milliseconds interval, std::function<void()> action);

#endif
