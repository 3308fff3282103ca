// Stand-ins for DOS on the host: the tracker driver, the vector table, the
// keyboard, the heap and the child process. Tests and the replay tool set
// them up through the records below.
#ifndef ZAVI_STANDINS_H
#define ZAVI_STANDINS_H

#include <stdint.h>
#include <string>
#include <vector>
#include "platform.h"

// ---- tracker driver ------------------------------------------------------
struct STANDINREADING {
    int16_t headyaw, headpitch, headroll, puckpitch, puckroll, puckbuttons;
};

struct STANDINDRIVERCALL {
    REGS in;          // registers as the call raised INT 33h
    int ownSegments;  // raised with the program's own DS and ES
    SREGS segs;       // DS and ES as loaded (when not own)
};

struct STANDINDRIVER {
    int present;                           // answers the presence query
    uint8_t id;                            // identifier it answers at (0x60..0x70)
    int dosboxChanged;                     // changes AX for code 0x91
    std::vector<STANDINREADING> readings;  // one poll per entry
    size_t headNext, puckNext;             // next entry per class
    int zeroRequests;                      // count of code 0x08 for class 3
    std::vector<STANDINDRIVERCALL> calls;  // everything raised on INT 33h
};
extern STANDINDRIVER standinDriver;

// ---- keys ----------------------------------------------------------------
// Key codes handed out by ReadKeyCode, first in first out: DOS's codes
// (0 or E0h and a scan code for a cursor key) or whole keys
// (KEY_EXTENDED | scan). When they run out, ReadKeyCode reads standard
// input if standinKeysFromInput is set (one byte one code, a terminal's
// cursor key sequence one whole key; at the end of input it returns
// Enter), else it reports standinKeysExhausted and returns Enter.
extern std::vector<int> standinKeys;
extern int standinKeysFromInput;
extern int standinKeysExhausted;

// ---- files ---------------------------------------------------------------
// When not negative, the read that would go past this many bytes of any
// file fails.
extern long standinReadFailAt;

// ---- heap ----------------------------------------------------------------
extern int standinHeapFails;  // NearAlloc returns null while set

// ---- vector table --------------------------------------------------------
extern uint32_t standinVectors[256];
enum : uint32_t { STANDIN_INT33_HANDLER = 0xC8000010u };  // set by ResetStandins
extern uint8_t standinVectorTargets[256];                 // the byte each entry points at
// Raises a software interrupt as the game would: runs CONTROL_ISR if it is
// installed on that vector. Returns 1 if it ran.
int RaiseStandinInterrupt(uint8_t vector);

// ---- child process -------------------------------------------------------
// What RunProgram was asked to run, and what the stand-in game does then:
// one request per entry of standinGameCommands, each stored in
// control.command before the interrupt is raised.
struct STANDINCHILD {
    int runs;      // how many times RunProgram was called
    int released;  // ReleaseStartupHalf calls
    int fails;     // RunProgram reports it cannot start
    std::string program, tail;
    std::vector<uint16_t> commands;
    std::vector<std::vector<uint8_t>> blocks;  // the block after each request
    std::vector<uint8_t> firstBlock;           // the block as the game first saw it
};
extern STANDINCHILD standinChild;

// Output written to handles 1 and 2 is kept here when capture is on
// (tests), else written to the real file descriptors.
extern int standinCapture;
extern std::string standinStdout, standinStderr;
// Set when a write to a real file descriptor failed or wrote nothing.
extern int standinWriteFailed;

// Puts every stand-in back to its start state.
void ResetStandins();
// ResetStandins, then a run's start as the program of the profile named which
// (profiles.h; the first for a name that is none) begins it: its profile,
// the default settings, no earlier head readings.
void StartStandinProfile(char which);

#endif
