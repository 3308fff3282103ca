// The driver's reports, as they come back on the line: each acknowledges
// the newest frame the driver accepted (which opens the pacing's window,
// link_pace.h), and with echo on names the frame of the reading it served
// (the latency figures). What the decoder finds that is no valid frame
// (damaged frames, noise, frames of another version) is noted for the
// status line and its hints.
#ifndef ZAVI_LINK_REPORT_H
#define ZAVI_LINK_REPORT_H

#include <stddef.h>
#include <stdint.h>
#include <array>
#include "link_base.h"
#include "zaviframe.h"

struct LINKREPORTS {
    std::array<uint8_t, 256> incoming;  // what the line brought back, read into
    FRAMEDECODER decoder;
    // When the driver's last report came, when a frame of another version
    // last did (decoder.otherVersion was otherVersionCount then), and when
    // a damaged one did (damagedCount of the decoder's damaged frames and
    // noise bytes then).
    LINKCLOCK::time_point lastReport, otherVersionAt, damagedAt;
    uint32_t otherVersionCount = 0, damagedCount = 0;
};

// A line just opened: the decoder starts again, nothing counted yet.
void StartReports(LINKREPORTS* reports);

// The count bytes just read into incoming: the driver's reports, and what
// the decoder counts of what was no valid frame, noted when it grows.
// Anything that comes shows that the driver is there and reading: the
// next probe waits PROBE_FIRST_MS again.
void TakeLineBytes(LINK* link, size_t count);

#endif
