// zavilink's status line and its latency figures.
#ifndef ZAVI_STATUS_H
#define ZAVI_STATUS_H

#include <string>
#include <vector>
#include "pose.h"

// How the line to the driver is doing.
enum LINESTATE {
    LINE_WAITING,      // no connection: trying again
    LINE_CONNECTED,    // frames go out and are acknowledged
    LINE_NOT_READING,  // connected, but frames sent long ago are still unacknowledged
    LINE_FULL,         // acknowledged, but too slowly for every pose to go out
};

// What the status line shows.
struct LINKSTATUS {
    unsigned posesPerSecond;
    unsigned framesPerSecond;
    LINESTATE line;
    bool havePose;
    POSE lastPose;  // after scale and inversion
    unsigned long ignored;
};

enum { STATUS_WIDTH_MAX = 120 };

// The one-line status, without line end: the angles as the frame carries
// them (clamped to -180..180 degrees); at most STATUS_WIDTH_MAX characters.
std::string FormatStatus(const LINKSTATUS& status);

// The value below which the given fraction (0..1) of the samples lie
// (nearest rank); 0 for no samples. Sorts samples.
double Percentile(std::vector<double>* samples, double fraction);

#endif
