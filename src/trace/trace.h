// Trace files: the tracker readings that ZAVIREC records, TRACKSIM plays
// and zavitune replays, all read by the rules below.
//
// One poll per line: head yaw, head pitch, head roll, puck pitch, puck
// roll (-32768..32767) and puck buttons (0..255), as decimal integers with
// an optional sign, separated by blanks (spaces, tabs, carriage returns)
// or by one comma with blanks around it. Lines that are blank or whose
// first character after the blanks is '#' are skipped. A Ctrl-Z byte
// (1Ah) ends the trace, as in a DOS text file; a last line without a line
// end counts. Lines may be of any length: nothing is kept but the current
// number.
//
// Portable, freestanding code: the reader takes bytes one at a time from
// whatever reads the file, so DOS and host programs share it.
#ifndef ZAVI_TRACE_H
#define ZAVI_TRACE_H

#include <stdint.h>

enum {
    TRACE_FIELDS = 6,
    // What a field may hold: a reading (the first five) is a 16-bit
    // driver value, the buttons (the sixth) a byte.
    TRACE_READING_LOW = -32768,
    TRACE_READING_HIGH = 32767,
    TRACE_BUTTONS_LOW = 0,
    TRACE_BUTTONS_HIGH = 255,
    TRACE_SHOWN = 24,  // characters of a bad number quoted in a message
    TRACE_MESSAGE_SIZE = 160,
};

// What a byte (or the end of the input) gave.
enum {
    TRACE_MORE,    // nothing yet: go on
    TRACE_POLL,    // a poll is complete, in poll
    TRACE_FAILED,  // the trace is wrong: message says why, on line lineNumber
    TRACE_ENDED,   // the trace has ended (Ctrl-Z, EndTrace or an error before)
};

struct TRACEPOLL {
    int16_t headyaw, headpitch, headroll, puckpitch, puckroll, puckbuttons;
};

struct TRACEREADER {
    uint32_t lineNumber;  // line of the next byte, from 1
    int state;
    int fields;  // numbers complete on this line
    int32_t values[TRACE_FIELDS];
    int rangeFailed;          // a number of this line is out of range (message holds it)
    char token[TRACE_SHOWN];  // the first characters of the current number
    unsigned tokenLength;
    int tokenBad;  // it holds something other than a sign and digits
    int digits, negative;
    int32_t value;  // saturates far beyond any range
    TRACEPOLL poll;
    char message[TRACE_MESSAGE_SIZE];
};

void StartTrace(TRACEREADER* reader);
// Takes the next byte of the file.
int ReadTraceByte(TRACEREADER* reader, char c);
// The input is over: completes a last line without a line end.
int EndTrace(TRACEREADER* reader);

// Writes text of the given length into to (size bytes, always terminated)
// as it can be shown on a terminal: control characters as ^X, bytes
// 7Fh-FFh as \xHH, cut after shown characters with "..." added (also
// when cut is set).
void ShowText(char* to, unsigned size, const char* text, unsigned length, unsigned shown, int cut);

#endif
