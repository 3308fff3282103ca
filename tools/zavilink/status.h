// zavilink's status line and its latency figures.
#ifndef ZAVI_STATUS_H
#define ZAVI_STATUS_H

#include <string>
#include <vector>
#include "pose.h"

// How the line to the driver is doing.
enum LINESTATE {
    LINE_WAITING,      // no connection, or the serial port not open: trying again
    LINE_CONNECTED,    // frames go out and are acknowledged
    LINE_NOT_READING,  // connected (open), but frames sent long ago are still unacknowledged
    LINE_FULL,         // acknowledged, but too slowly for every pose to go out
    LINE_OTHER_VERSION,  // the driver answers in frames of another version
};

// What the status line shows.
struct LINKSTATUS {
    unsigned posesPerSecond;
    unsigned framesPerSecond;
    LINESTATE line;
    bool havePose;
    POSE lastPose;  // after scale and inversion
    unsigned long ignored;
    // The serial port the frames go out on, and its rate; empty: DOSBox.
    std::string serialDevice;
    long baud = 0;
    // How long every pose has been exactly 0, in seconds; 0 while they are
    // not.
    unsigned zeroSeconds = 0;
};

enum {
    // Poses all exactly 0 for this long are shown as such: a sender that
    // tracks nothing, not a head held still.
    ZERO_STUCK_SECONDS = 3,
    // Waiting for DOSBox this long brings the hint on what to check.
    WAITING_HINT_SECONDS = 3,
    // The most characters of a serial port's name the status line shows:
    // after a leading /dev/ or \\.\, the first ones and "...".
    STATUS_DEVICE_MAX = 20,
    STATUS_WIDTH_MAX = 170,
};

// The one-line status, without line end: the line's state ("DOSBox
// connected", "serial COM3 19200 open"), the angles as the frame carries
// them (clamped to -180..180 degrees); at most STATUS_WIDTH_MAX characters,
// all printable.
std::string FormatStatus(const LINKSTATUS& status);

// The value below which the given fraction (0..1) of the samples lie
// (nearest rank); 0 for no samples. Sorts samples.
double Percentile(std::vector<double>* samples, double fraction);

#endif
