// What every room of zavilink's link shares (link.h): its clock, its
// totals, and the newest pose and puck, which the intake takes in, the
// pacing sends and the status line shows.
#ifndef ZAVI_LINK_BASE_H
#define ZAVI_LINK_BASE_H

#include <chrono>
#include <vector>
#include "pose.h"

typedef std::chrono::steady_clock LINKCLOCK;

struct LINK;

enum {
    // How long a pose counts as live after it came: frames repeat it as
    // live until then, and a new connection is sent it. A second keeps a
    // slow sender's poses (a phone app sending a few a second) live
    // between them, longer than the driver's half second; a sender that
    // stopped is shown as not live a second later.
    POSE_FRESH_MS = 1000,
    // Every pose exactly 0 for this long: the frames say so (FRAME_ZEROS),
    // for the driver to tell the player the tracker is not tracking.
    ZEROS_FLAG_MS = 1000,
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

// The newest pose and puck: what the next frame carries.
struct LINKNEWEST {
    POSE pose = {};
    LINKCLOCK::time_point poseTime;        // when it arrived
    bool havePose = false, fresh = false;  // fresh: not yet sent
    // Since when every pose has been exactly 0 (while the newest is).
    LINKCLOCK::time_point zeroSince;
    PUCKSTATE puck;            // what the frames carry for the puck (SetPuck)
    bool puckPending = false;  // a change of the puck not yet sent
};

// Whether every pose has been exactly 0 for ZEROS_FLAG_MS, as of now.
bool ZerosFlagged(const LINKNEWEST* newest, LINKCLOCK::time_point now);

#endif
