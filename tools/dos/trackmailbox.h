// What TRACKSIM publishes of its resident copy: the header right before its
// INT 33h entry, and the mailbox the header names, through which poses
// reach it from outside the trace: written by the browser page straight
// into the emulated PC's memory, or by KEYPOSE from key events.
//
// Finding it: the INT 33h vector (0000:00CCh) gives the entry, SEG:OFF;
// the 16 bytes at SEG:OFF-16 are TRACKHEADER ("TRACKSIM", version 1);
// a non-zero `mailbox` is the offset, in SEG, of TRACKMAILBOX ("ZAVIPOSE",
// version 1). Nothing needs a search of memory.
//
// Writing a pose: the six words of `pose` (a trace line: head yaw, pitch,
// roll, puck pitch, puck roll, puck buttons), then `sequence` one up
// (after 65535 comes 1: 0 means no pose yet). From the first non-zero
// sequence on, TRACKSIM answers every reading from the mailbox instead of
// the trace. It copies the pose out as a whole, over again if the sequence
// moved meanwhile, and notes in `taken` the sequence of the pose it served
// last, so a writer sees which of its poses the game's requests got.
//
// The page (web/page.js) reads the same offsets; the browser test fails
// when they part.
#ifndef ZAVI_TRACKMAILBOX_H
#define ZAVI_TRACKMAILBOX_H

#include <stddef.h>
#include <stdint.h>

#pragma pack(push, 1)
struct TRACKHEADER {
    char signature[8];
    uint16_t version;
    uint16_t state;    // offset of TRACKSTATE
    uint16_t mailbox;  // offset of TRACKMAILBOX, 0 in a copy without one
    uint16_t reserved;
};
struct TRACKMAILBOX {
    char signature[8];
    uint16_t version;
    uint16_t sequence;
    uint16_t taken;
    int16_t pose[6];
};
#pragma pack(pop)

static_assert(sizeof(TRACKHEADER) == 16, "TRACKHEADER must match tracksim_isr.S");
static_assert(offsetof(TRACKHEADER, mailbox) == 12, "the mailbox's offset, as tracksim_isr.S puts it");
static_assert(sizeof(TRACKMAILBOX) == 26, "TRACKMAILBOX must match tracksim_isr.S");
static_assert(offsetof(TRACKMAILBOX, sequence) == 10 && offsetof(TRACKMAILBOX, taken) == 12 &&
                  offsetof(TRACKMAILBOX, pose) == 14,
              "TRACKMAILBOX's fields, as tracksim_isr.S, keypose_isr.S and the page read them");

enum {
    TRACK_DRIVER_VECTOR = 0x33,
    TRACK_HEADER_VERSION = 1,
    TRACK_MAILBOX_VERSION = 1,
};

// The header before the handler that INT 33h points at. Returns 1 and
// fills header and segment when it is TRACKSIM's, 0 otherwise.
int FindTrackHeader(TRACKHEADER* header, uint16_t* segment);
// The mailbox of that copy: 1 with its segment and offset, 0 when there is
// no TRACKSIM on INT 33h or it has no mailbox.
int FindTrackMailbox(uint16_t* segment, uint16_t* offset);

#endif
