// zavilink's status line and its latency figures.
#ifndef ZAVI_STATUS_H
#define ZAVI_STATUS_H

#include <string>
#include <vector>
#include "line.h"
#include "pose.h"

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

#endif
