// What ZAVISER's files share: its exit status, the request its switches
// make, the resident copy's state and how to find it. Each concern has a
// file: the command line and main (zaviser_switches.cpp), loading and
// removing (zaviser_install.cpp), the report of /S and /WAIT
// (zaviser_report.cpp), finding and describing the resident copy
// (zaviser.cpp). The resident part is linkfeed_isr.S's and linkfeed.cpp's.
#ifndef ZAVI_ZAVISER_H
#define ZAVI_ZAVISER_H

#include <stdint.h>

#include "dosprog.h"
#include "linkfeed.h"

extern "C" {
extern const uint8_t LinkHeader[12];
void LinkDriver();
void LinkIrq();
extern uint8_t __resbss_end[], __startup_end[];
}

// The resident state fills the end of the start-up stub's memory, which
// is of no more use once the driver is installed (linkfeed_isr.S).
#define linkState (*(LINKSTATE*)((uintptr_t)__startup_end - sizeof(LINKSTATE)))

enum {
    EXIT_OK = 0,
    EXIT_RESIDENT = 1,
    EXIT_USAGE = 2,
    EXIT_NO_PORT = 3,
    EXIT_NO_FRAMES = 4,
    EXIT_NOT_RESIDENT = 5,
    EXIT_HOOKED = 6,
    EXIT_NOT_FREED = 7,
    EXIT_NO_POSES = 8,
    EXIT_ZEROS = 9,
    EXIT_DAMAGED = 10,
    EXIT_OTHER_VERSION = 11,
    EXIT_STOPPED = 12,
    DRIVER_VECTOR = 0x33,
    LOWEST_COM = 1,
    HIGHEST_COM = 4,
    DEFAULT_COM = 2,
    DEFAULT_ID = 0x6A,
    LOWEST_IRQ = 2,
    HIGHEST_IRQ = 15,
    DEFAULT_WAIT = 10,
    BAUD_BASE = 115200,
};

// What the command line asks for to load the driver.
struct REQUEST {
    uint32_t com = DEFAULT_COM, id = DEFAULT_ID, port = 0, irq = 0, baud = BAUD_BASE;
    int change91 = 0, echo = 0, noFifo = 0;
};

// main (zaviser_switches.cpp) reads the command line and hands what it
// asks for to the functions below.

// ---- the resident copy (zaviser.cpp) ---------------------------------------
// The resident copy's segment, or 0.
DOSCALL uint16_t FindResident();
// A consistent copy of the resident copy's state.
DOSCALL void ReadResidentState(uint16_t segment, LINKSTATE* state);
// The resident copy's segment and a copy of its state; 0 after saying
// that there is none.
DOSCALL uint16_t OpenResident(LINKSTATE* state);
// The port's part of a description: "COM2 (2f8h, IRQ 3, 16550A, FIFO on,
// 115200 baud),\n  ID 6ah, ...".
DOSCALL void Describe(const LINKSTATE* state);

// ---- installing and removing (zaviser_install.cpp) -------------------------
// Loads the driver as asked and stays resident; returns the exit status
// when it cannot.
DOSCALL int Install(const REQUEST* r);
// Unhooks the resident copy and gives its memory back; the exit status.
DOSCALL int Remove();

// ---- the report (zaviser_report.cpp) ---------------------------------------
// /S: the resident copy's state and the cause, if any, that keeps live
// poses from the game; the exit status.
DOSCALL int ShowState();
// Waits for live poses for seconds at most.
DOSCALL int WaitForPoses(uint32_t seconds);

#endif
