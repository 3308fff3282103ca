// The state of the serial-fed tracker driver ZAVISER while it is
// resident, and what its receiver does with each byte from the line.
//
// Portable and freestanding: the DOS driver keeps one LINKSTATE in its
// resident half, its interrupt handlers (linkfeed_isr.S) work on it, and
// the host tests drive the same receiver.
#ifndef ZAVI_LINKFEED_H
#define ZAVI_LINKFEED_H

#include <stddef.h>
#include <stdint.h>

#include "zaviframe.h"

#pragma pack(push, 1)
struct LINKSTATE {
    // The drivers' INT 33h protocol reads id, change91 and oldDriver at
    // fixed offsets; linkfeed_isr.S reads the rest by the offsets below.
    uint8_t id;                            // 0  our identifier (AH of our calls)
    uint8_t change91;                      // 1  1: code 91h changes AX
    uint8_t echo;                          // 2  1: each served frame's number goes back
    uint8_t com;                           // 3  COM port number, 1..4; 0: the port was given by address
    uint16_t port;                         // 4  the UART's base address
    uint8_t irq;                           // 6  its IRQ line
    uint8_t irqVector;                     // 7  and that line's interrupt vector
    uint32_t accepted;                     // 8  valid frames received
    uint32_t rejected;                     // 12 valid frames that are no pose frame (a report, an unknown flag)
    uint32_t oldDriver;                    // 16 the INT 33h handler before ours
    uint32_t oldIrq;                       // 20 the IRQ vector before ours
    uint32_t frameTick;                    // 24 BIOS tick count when the newest frame came
    uint8_t haveFrame;                     // 28 1 once a valid frame has come
    LINKFRAME newest;                      // 29 the newest frame, but with the newest live head pose
    uint8_t reportPending;                 // 43 1: the report waits to be sent
    int16_t zeroYaw, zeroPitch, zeroRoll;  // 44 the pose taken as zero
    LINKFRAME report;                      // 50 what goes back: seq the newest frame accepted,
                                           //    flags FRAME_REPORT (and FRAME_SERVED once a head
                                           //    reading was served, with echo on), served the
                                           //    frame that reading came from, the rest 0
    uint8_t sinceReport;                   // 64 frames accepted, modulo 256: every REPORT_EVERY-th queues the report
    uint8_t txCount, txNext;               // 65 bytes of txBuffer queued, and sent
    uint8_t oldMasked;                     // 67 before: bit 0 the IRQ masked at its PIC, bit 1 the cascade
    uint8_t oldIer, oldMcr, oldLcr, oldDll, oldDlm, oldFifo;  // 68 the UART before
    uint8_t txBuffer[FRAME_WIRE_SIZE];                        // 74 the report being sent
    uint8_t zero;                                             // 96 ZERO_NONE, ZERO_PENDING or ZERO_LIVE
    uint8_t uart;                                             // 97 the UARTKIND found
    uint8_t divisor;                                          // 98 of 115200 baud
    uint8_t txBurst;      // 99 bytes the transmitter takes at once: 16 with the FIFO on, else 1
    uint8_t eoiSlave;     // 100 the specific end of interrupt for the second PIC, 0 for none
    uint8_t eoiMaster;    // 101 and for the first PIC (the IRQ's, or the cascade's)
    uint16_t calls;       // 102 INT 33h calls under our identifier
    uint32_t interrupts;  // 104 IRQ handler entries
    uint32_t bytes;       // 108 bytes received
    // 112 the UART's line errors (LSR bits 1-4), counting up to 65535.
    uint16_t overruns, parityErrors, framingErrors, breaks;
    FRAMEDECODER decoder;  // 120 with the damaged frames, noise bytes and
                           //     frames of another version it threw away
};
#pragma pack(pop)

// The offsets the protocol and linkfeed_isr.S use.
static_assert(offsetof(LINKSTATE, echo) == 2 && offsetof(LINKSTATE, port) == 4, "linkfeed_isr.S");
static_assert(offsetof(LINKSTATE, oldDriver) == 16, "the protocol's offsets");
static_assert(offsetof(LINKSTATE, haveFrame) == 28 && offsetof(LINKSTATE, newest) == 29, "linkfeed_isr.S");
static_assert(offsetof(LINKSTATE, reportPending) == 43 && offsetof(LINKSTATE, zeroYaw) == 44, "linkfeed_isr.S");
static_assert(offsetof(LINKSTATE, report) == 50 && offsetof(LINKSTATE, txCount) == 65, "linkfeed_isr.S");
static_assert(offsetof(LINKSTATE, txBuffer) == 74, "linkfeed_isr.S");
static_assert(offsetof(LINKSTATE, zero) == 96, "linkfeed_isr.S");
static_assert(offsetof(LINKSTATE, txBurst) == 99 && offsetof(LINKSTATE, eoiSlave) == 100 &&
                  offsetof(LINKSTATE, calls) == 102 && offsetof(LINKSTATE, interrupts) == 104 &&
                  offsetof(LINKSTATE, bytes) == 108 && offsetof(LINKSTATE, overruns) == 112,
              "linkfeed_isr.S");
static_assert(sizeof(LINKSTATE) == 154, "LINKSTATE_SIZE in linkfeed_isr.S");

// What a zero request can take: until the first live head pose there is
// none, and a request waits for it.
enum {
    ZERO_NONE = 0,     // no live pose yet, no request
    ZERO_PENDING = 1,  // no live pose yet: the first one becomes the zero
    ZERO_LIVE = 2,     // a live pose has come: a request takes the newest
};

enum {
    // BIOS ticks (18.2 a second) without a valid frame after which the
    // head data counts as stale: 10 ticks are at least half a second.
    STALE_TICKS = 10,
    // The BIOS tick count goes back to 0 after this many ticks, at midnight.
    TICKS_PER_DAY = 0x1800B0,
};

// What /S reports about the head data.
enum HEADSTATE {
    HEAD_NO_FRAME,  // nothing valid has come yet: every reading is 0
    HEAD_LIVE,      // fresh frames with a live pose
    HEAD_STALE,     // no valid frame for half a second: the last pose holds
    HEAD_NO_POSE,   // fresh frames, but the sender has no pose: it holds
};

// Takes one byte from the line (0 to 255, widened as TakeFrameByte takes
// it) at BIOS tick `tick`: a valid frame becomes
// the newest (its head pose only when the sender flags it live; the first
// live one is also the zero when a zero request waits for it) and is
// acknowledged in the report; a damaged one, one of another version and
// the bytes of a run that is no frame are counted, each apart. (A C
// name: the IRQ handler calls it, with the codec's register arguments.)
extern "C" FRAMECALL void TakeLinkByte(LINKSTATE* state, unsigned byte, uint32_t tick);

// Ticks from `then` to `now` of the BIOS count, across midnight.
uint32_t TicksSince(uint32_t then, uint32_t now);

HEADSTATE GetHeadState(const LINKSTATE* state, uint32_t now);

// Why the route gives the game no live poses, if it does not: what /WAIT
// and /S tell the player, each with its own exit status.
enum LINKCAUSE {
    CAUSE_LIVE,           // live poses
    CAUSE_NO_FRAMES,      // no frame comes: no sender on the line
    CAUSE_NO_POSES,       // frames come, but the sender gets no poses
    CAUSE_ZEROS,          // live, but every pose is exactly 0: the tracker is not tracking
    CAUSE_DAMAGED,        // the line changes or adds bytes
    CAUSE_OTHER_VERSION,  // frames come from a sender of another version
};

enum {
    // The line is judged clean once this many bytes have come since the
    // driver was loaded (256 frames' worth, a second at 250 poses a
    // second) with less than DAMAGED_PERCENT per cent of them in no valid
    // frame. It is damaged as soon as DAMAGED_PERCENT per cent or more are
    // in none and those are more than DAMAGE_LEAST_BYTES, a frame and a
    // half: a clean line loses none but what the driver came into the
    // middle of at loading, less than a frame (a frame on its way when
    // the count is taken is not counted as lost). DOSBox's nullmodem line
    // without transparent:1 takes each 0xFF byte and the one after it for
    // a signal of its own, which costs 2 to 3 per cent of the bytes of
    // frames that move, and all of those of a head held where an angle's
    // high byte is FFh.
    DAMAGE_SAMPLE_BYTES = 256 * FRAME_SENT_SIZE,
    DAMAGED_PERCENT = 1,
    DAMAGE_LEAST_BYTES = 3 * FRAME_WIRE_SIZE / 2,
};

// The cause, from what came since the driver was loaded and the head
// data's state at tick `tick`. Frames of another version are the cause
// only where they, and no frame of ours, account for at least half the
// bytes in no valid frame; noise that explains more is damage. *judged is set when enough bytes came to
// tell a clean line (CAUSE_LIVE then means live poses on a clean line).
LINKCAUSE FindLinkCause(const LINKSTATE* state, uint32_t tick, int* judged);

// The bytes received since the driver was loaded that are in no valid
// frame, and their share of all it received in per cent (0 to 100).
uint32_t LostBytes(const LINKSTATE* state);
unsigned LostPercent(const LINKSTATE* state);

#endif
