// The state of the serial-fed tracker driver ZAVISER while it is
// resident, and what its receiver does with each byte from the line.
//
// Portable and freestanding: the DOS driver keeps one LINKSTATE in its
// resident half, its interrupt handlers (linkfeed_isr.S) work on it, and the host tests drive the same receiver.
#ifndef ZAVI_LINKFEED_H
#define ZAVI_LINKFEED_H

#include <stddef.h>
#include <stdint.h>

#include "zaviframe.h"

#pragma pack(push, 1)
struct LINKSTATE {
    // The drivers' INT 33h protocol reads these five at fixed offsets.
    uint8_t id;              // 0  our identifier (AH of our calls)
    uint8_t change91;        // 1  1: code 91h changes AX
    uint8_t echo;            // 2  1: each served frame's number goes back
    uint8_t com;             // 3  COM port number, 1..4
    uint16_t port;           // 4  the UART's base address
    uint8_t irq;             // 6  its IRQ line
    uint8_t irqVector;       // 7  and that line's interrupt vector
    uint32_t accepted;       // 8  valid frames received
    uint32_t rejected;       // 12 bad frames received
    uint32_t oldDriver;      // 16 the INT 33h handler before ours
    uint16_t tmpDI, tmpDS;   // 20 the caller's DI and DS during a call
    uint32_t oldIrq;         // 24 the IRQ vector before ours
    uint32_t frameTick;      // 28 BIOS tick count when the newest frame came
    uint8_t haveFrame;       // 32 1 once a valid frame has come
    LINKFRAME newest;        // 33 the newest frame, but with the newest live head pose
    uint8_t echoPending;             // 47 1: echoFrame waits to be sent
    int16_t zeroYaw, zeroPitch, zeroRoll;  // 48 the pose taken as zero
    LINKFRAME echoFrame;     // 54 the echo's fields: seq the last frame whose reading
                             //    was served, flags FRAME_ECHO, the rest 0
    uint8_t servedAny;       // 68 1 once a reading has been served
    uint8_t txCount, txNext; // 69 bytes of txBuffer queued, and sent
    uint8_t oldMasked;       // 71 1: the IRQ was masked at the PIC before
    uint8_t oldIer, oldMcr, oldLcr, oldDll, oldDlm, oldFifo;  // 72 the UART before
    uint8_t txBuffer[FRAME_WIRE_SIZE];  // 78 the echo frame being sent
    FRAMEDECODER decoder;               // 96
};
#pragma pack(pop)

static_assert(offsetof(LINKSTATE, oldDriver) == 16, "the protocol's offsets");
static_assert(offsetof(LINKSTATE, tmpDI) == 20, "the protocol's offsets");
static_assert(offsetof(LINKSTATE, newest) == 33, "linkfeed_isr.S reads the frame here");
static_assert(offsetof(LINKSTATE, echoPending) == 47, "linkfeed_isr.S keeps the echo here");
static_assert(offsetof(LINKSTATE, zeroYaw) == 48, "linkfeed_isr.S reads the zero here");
static_assert(offsetof(LINKSTATE, echoFrame) == 54, "linkfeed_isr.S keeps the echo here");
static_assert(offsetof(LINKSTATE, txCount) == 69, "linkfeed_isr.S reads the echo here");
static_assert(offsetof(LINKSTATE, txBuffer) == 78, "linkfeed_isr.S sends the echo from here");

enum {
    // BIOS ticks (18.2 a second) without a valid frame after which the
    // head data counts as stale: 10 ticks are at least half a second.
    STALE_TICKS = 10,
    // The BIOS tick count goes back to 0 after this many ticks, at midnight.
    TICKS_PER_DAY = 0x1800B0,
};

// What /S reports about the head data.
enum HEADSTATE {
    HEAD_NO_FRAME,   // nothing valid has come yet: every reading is 0
    HEAD_LIVE,       // fresh frames with a live pose
    HEAD_STALE,      // no valid frame for half a second: the last pose holds
    HEAD_NO_POSE,    // fresh frames, but the sender has no pose: it holds
};

// Takes one byte from the line at BIOS tick `tick`: a valid frame becomes
// the newest (its head pose only when the sender flags it live), a bad
// one is counted. (A C name: the IRQ handler calls it, with the codec's
// register arguments.)
extern "C" FRAMECALL void TakeLinkByte(LINKSTATE* state, uint8_t byte, uint32_t tick);

// Ticks from `then` to `now` of the BIOS count, across midnight.
uint32_t TicksSince(uint32_t then, uint32_t now);

HEADSTATE GetHeadState(const LINKSTATE* state, uint32_t now);

#endif
