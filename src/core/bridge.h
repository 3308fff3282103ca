// The bridge between the tracker driver and the game: settings, the
// control block shared with the game, the per-request translation, the
// control interrupt service and the start-up sequence.
#ifndef ZAVI_BRIDGE_H
#define ZAVI_BRIDGE_H

#include <stdint.h>
#include "platform.h"

// ---- settings ------------------------------------------------------------
// Every tunable of the bridge. Written by DefaultConfig, the INI parser and
// the start-up sequence, all before the control interrupt is installed;
// only read afterwards (also from inside the interrupt handler).
enum { APPLICATION_SIZE = 20, ARGUMENTS_SIZE = 50 };

struct DRVCONFIG {
    char application[APPLICATION_SIZE];
    char arguments[ARGUMENTS_SIZE];
    int16_t vector;  // -1: choose a free vector at start
    int16_t debug;   // on/off fields: 1 is on, anything else off
    int16_t headset;
    int16_t headrolldiv;   // right shift
    int16_t headpitchdiv;  // left shift
    int16_t headyawdiv;    // left shift
    int16_t headrollthresh;
    int16_t headpitchthresh;
    int16_t headyawthresh;
    int16_t headmoves;
    int16_t puck;
    int16_t puckrolldiv;   // right shift
    int16_t puckpitchdiv;  // read by nothing; only 0 is accepted
    int16_t puckrollthresh;
    int16_t puckpitchthresh;
    int16_t puckmoves;
    int16_t buttons[8];        // single press, by combination index 1..7
    int16_t doublebuttons[8];  // double press, by combination index 1..7
};

extern DRVCONFIG config;

// Set for the name or argument list of the game when a setting too long
// for its field was cut to fit (a later setting that fits clears it);
// such a field is never used to start the game. Cleared by DefaultConfig.
struct CONFIGCUT {
    int16_t application;
    int16_t arguments;
};
extern CONFIGCUT configCut;

// ---- game profile --------------------------------------------------------
// The constants in which the programs of the bridge differ, one row of
// profiles.def each (profiles.h). Each program's entry copies its own
// into `profile` before anything else runs.

struct GAMEPROFILE {
    const char* application;  // default program to start
    const char* ininame;      // default INI file
    // The button function names, in lookup order, packed (they are a good
    // part of the DOS programs): each name, its terminating zero and its
    // code (1 to 127) as one byte; an empty name ends the table.
    const char* buttonnames;
    int16_t buttons[8];     // default single-press codes
    uint8_t alwaysoncode;   // button slot 7
    uint8_t headlevelcode;  // button slot 8
    uint8_t quantiseyaw;    // 1: yaw rounded toward zero to 64
};

extern GAMEPROFILE profile;

enum { NO_FUNCTION = 127 };

void DefaultConfig();

// ---- control block -------------------------------------------------------
// The game reads and writes this block in place: it finds it through the
// linear address on its command line, writes `command`, raises `intnum`
// and then reads `axes` and `buttonstate`. The layout is the game's, byte
// for byte, so it is packed and every offset is pinned below.
#pragma pack(push, 1)
struct ExternalControlInfo {
    uint16_t id;      // 0xDEAD
    uint16_t intnum;  // interrupt the game raises
    int32_t axes[6];
    uint32_t buttonstate;      // bit n: game button slot n is down
    uint8_t buttonmap[32][2];  // [slot][0] single, [slot][1] double
    uint8_t analogaxesmap[6];
    uint16_t command;  // written by the game; 1 = deliver input
    uint8_t digitalaxesmap[6][2];
};
#pragma pack(pop)

static_assert(offsetof(ExternalControlInfo, id) == 0, "block layout");
static_assert(offsetof(ExternalControlInfo, intnum) == 2, "block layout");
static_assert(offsetof(ExternalControlInfo, axes) == 4, "block layout");
static_assert(offsetof(ExternalControlInfo, buttonstate) == 28, "block layout");
static_assert(offsetof(ExternalControlInfo, buttonmap) == 32, "block layout");
static_assert(offsetof(ExternalControlInfo, analogaxesmap) == 96, "block layout");
static_assert(offsetof(ExternalControlInfo, command) == 102, "block layout");
static_assert(offsetof(ExternalControlInfo, digitalaxesmap) == 104, "block layout");
static_assert(sizeof(ExternalControlInfo) == 116, "block layout");

enum { CONTROL_ID = 0xDEAD, COMMAND_INPUT = 1 };

extern ExternalControlInfo control;

void ClearControl();
void SetupControl();

// ---- translation ---------------------------------------------------------
// The head pitch as used is clamped to this range.
enum { HEAD_PITCH_LOW = -4500, HEAD_PITCH_HIGH = 4700 };

// One poll: reads head and puck through the driver and writes `axes` and
// `buttonstate` of `control`.
void GetDeviceInput();
// Forgets the head readings of earlier polls and what is still carried of
// their changes (start of a run, after the tracker is zeroed).
void ResetDeviceInput();

// ---- control interrupt service ------------------------------------------
extern "C" {
extern int32_t control_started;
extern uint16_t control_stacksegment, control_stackpointer;
extern uint16_t old_stacksegment;
extern uint32_t old_stackpointer;  // the whole ESP: the game may use its upper half
extern uint32_t oldcontrolvector;
// The body of CONTROL_ISR, run on the private stack.
void ServeControlRequest();
}
extern void* control_stack;
enum { CONTROL_STACK_SIZE = 2048 };

void SetupVector();
void ShutdownVector();
// The vectors the machine itself uses: the processor's, the BIOS's and
// DOS's below FIRST_FREE_VECTOR, the expanded memory manager's and the
// second interrupt controller's hardware interrupts. A configured vector
// there is refused.
enum {
    FIRST_FREE_VECTOR = 0x60,
    EMM_VECTOR = 0x67,
    SECOND_PIC_FIRST_VECTOR = 0x70,
    SECOND_PIC_LAST_VECTOR = 0x77,
    LAST_VECTOR = 0xFF,
};
// 1 for a vector the machine itself uses.
int VectorReserved(uint8_t vector);

// ---- start-up sequence ---------------------------------------------------
extern uint16_t functionMask;

// The whole run of one deliverable; returns the exit status.
int RunBridge(int argc, char** argv);
// Builds the game's command line and runs it through the interpreter
// named by COMSPEC; returns once the game has ended or was not started.
void LaunchGame();

#endif
