// zavilink's status line: what the link shows of itself while it runs
// (the line's health, the newest pose, the rates and counts, the hint
// above it) and the totals it ends with, with their latency figures.
#ifndef ZAVI_STATUS_H
#define ZAVI_STATUS_H

#include <iostream>
#include <ostream>
#include <string>
#include <vector>
#include "line.h"
#include "pose.h"

struct LINK;

// How the line to the driver is doing, as the status line says it.
enum LINEHEALTH {
    LINE_WAITING,        // no connection, or the serial port not open: trying again
    LINE_CONNECTED,      // frames go out and are acknowledged
    LINE_NOT_READING,    // connected (open), but frames sent long ago are still unacknowledged
    LINE_FULL,           // acknowledged, but too slowly for every pose to go out
    LINE_OTHER_VERSION,  // the driver answers in frames of another version
};

// What the status line shows.
struct LINKSTATUS {
    unsigned posesPerSecond = 0;
    unsigned framesPerSecond = 0;
    LINEHEALTH line = LINE_WAITING;
    bool havePose = false;
    POSE lastPose = {};  // after scale and inversion
    // Datagrams that were no pose, or came from another sender than the
    // one followed; poses no tracker sends (bad).
    unsigned long ignored = 0, bad = 0;
    // How the line names itself (its transport's LINEDESCRIPTION.label).
    LINELABEL label;
    // Every pose has been exactly 0 for a second or more: "zeros" in place
    // of the angles.
    bool zeros = false;
    // How many senders were heard in the last second, and the one
    // followed ("2 senders, following 192.168.1.20:50210").
    unsigned senders = 0;
    std::string followed;
    // What comes last (the gamepad puck's part), when there is room.
    std::string part;
};

enum {
    // A hint (zeros, no poses, DOSBox not there) comes after this long.
    HINT_SECONDS = 3,
    // The most characters of a line's port name (LINELABEL.port) the
    // status line shows: the first ones and "...".
    STATUS_PORT_MAX = 20,
    // The status line fits a line of an 80-column console (Windows' own
    // at its default width) without wrapping.
    STATUS_WIDTH_MAX = 79,
};

// The one-line status, without line end: the line by its label and its
// health ("DOSBox connected", "serial COM3 19200 open"), the angles as
// the frame carries them (clamped to -180..180 degrees), the rates, the
// senders, the counts and the part; at most STATUS_WIDTH_MAX characters,
// all printable: what does not fit goes, least useful first (the part,
// the ignored count, the rates, the followed sender's address, the bad
// count), then the line's port name is cut.
std::string FormatStatus(const LINKSTATUS& status);

// text as lines that fit STATUS_WIDTH_MAX columns, so that none wraps in
// an 80-column console: each broken at its last blank that leaves it
// short enough (a word longer than a line is cut), blanks at the break
// dropped. Empty text is one empty line.
std::vector<std::string> FitColumns(const std::string& text, size_t width = STATUS_WIDTH_MAX);

// The same lines, each but the last ended by a line end.
std::string FitLines(const std::string& text);

// A line to be written over in place on a terminal of `columns` columns
// (0: not known), cut short of the last column, so that it never wraps (a
// terminal may wrap on the character written there).
std::string CutToColumns(const std::string& line, size_t columns);

// The value below which the given fraction (0..1) of the samples lie
// (nearest rank); 0 for no samples. Sorts samples.
double Percentile(std::vector<double>* samples, double fraction);

// ---- the link's status --------------------------------------------------

enum {
    // A frame unacknowledged for this long: the receiver is not reading.
    NOT_READING_MS = 1500,
    // Frames of another version from the driver within this time, and no
    // report of ours: the two ends are of different versions.
    OTHER_VERSION_MS = 2000,
};

// Where the link writes what it says while it runs, and what it wrote
// last.
struct LINKCONSOLE {
    std::ostream* status = nullptr;  // where the status line goes; none if null
    // Where a line that cannot be opened is reported, when its transport
    // reports that: when it first fails (at the start, or after it was
    // open) and when the reason changes; none if null.
    std::ostream* problems = &std::cerr;
    // The hint last shown above the status line, which is shown once each
    // time it comes.
    std::string hintShown;
    unsigned long posesBefore[2] = {0, 0}, framesBefore[2] = {0, 0};  // at the last two status ticks
    size_t statusLength = 0;  // of the status line last written, to be written over
};

// How the line is doing, as the status line says it.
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

// The status line of the link as it stands, with the rates given: the
// status fields (FormatStatus), then the riders' part (the puck's, with
// --puck gamepad).
std::string StatusLine(const LINK* link, unsigned posesPerSecond, unsigned framesPerSecond);

// One tick of the status line: written over in place on the status
// stream, with a hint once above it, or handed to the rider that draws
// it (LINKRIDERS.takeStatus). The link stops when the stream has gone.
void ShowStatus(LINK* link);

// What zavilink says when it ends, as one line (printed in lines that fit
// the console, FitLines): totals, and the latency figures when the driver
// echoed frames.
std::string FormatTotals(LINK* link);

#endif
