// ZAVISER: the tracker driver fed through a serial line.
//
//   ZAVISER [/COM:n] [/PORT:hhh] [/IRQ:n] [/BAUD:n] [/ID:hh] [/CHANGE91]
//           [/ECHO] [/NOFIFO]
//       loads it: the UART of COMn (default 2; its address from the BIOS's
//       table, else the usual one: COM1 3F8h, COM2 2F8h, COM3 3E8h, COM4
//       2E8h; IRQ 4 for COM1 and COM3, 3 for COM2 and COM4), or the one at
//       /PORT on /IRQ (2 to 15; 2 is the AT's IRQ 9), at /BAUD (115200,
//       57600, 38400, 19200 or 9600; default 115200) 8N1, its FIFO on when
//       it is a 16550A (unless /NOFIFO), read by its IRQ; the tracker
//       protocol on INT 33h under identifier hh (hex, 60 to 70, default
//       6A). /CHANGE91 makes code 91h change AX (default: AX unchanged).
//       /ECHO sends back each frame's number the first time a head
//       reading from it is served.
//   ZAVISER /U   removes the resident copy, if both its vectors are its own.
//   ZAVISER /S   shows the resident copy's state, the line's counts,
//                whether calls under its identifier still reach it, and
//                what keeps live poses from the game, if anything.
//   ZAVISER /WAIT[:seconds]
//                waits until the resident copy has live poses (default 10
//                seconds), for a batch file to check before the bridge;
//                when none come, says why.
//   ZAVISER /?   shows the usage.
//
// Exit status: 0 done; 1 a copy is resident already; 2 a bad command
// line; 3 no serial port at the address; 4 no frames come; 5 no copy is
// resident; 6 it cannot be removed (a vector taken after it); 7 unhooked,
// but DOS did not take its memory back; 8 frames come, but the sender gets
// no poses; 9 the poses are all exactly 0; 10 the line changes bytes; 11
// the frames are of another version; 12 /WAIT was stopped by Ctrl-C or
// Ctrl-Break. /WAIT and /S end with 0, or 4 or 8 to 11 when no live poses
// come, each with its own line.
#include "zaviser.h"
#include "console.h"
#include "dos.h"
#include "dosprog.h"
#include "platform.h"
#include "uart.h"

namespace {

// The segment of a copy of ours that `vector` points at (its entry
// `entry`, our header where ours is), or 0.
__attribute__((noinline)) DOSCALL uint16_t CopyOnVector(uint8_t vector, void (*entry)())
{
    uint16_t at = (uint16_t)(uintptr_t)entry;
    return ResidentCopyAt(ReadVectorEntry(vector), at, (int16_t)((uintptr_t)LinkHeader - at), LinkHeader,
                          sizeof LinkHeader);
}

}  // namespace

// One that INT 33h or an IRQ vector points at, or else a memory block of
// the DOS chain that holds a program (its owner is itself) with our header
// where ours is, so a copy is found even when other programs have hooked
// all its vectors since (and one loaded high, outside the chain, while it
// is on a vector).
uint16_t FindResident()
{
    uint16_t found = CopyOnVector(DRIVER_VECTOR, &LinkDriver);
    for (uint8_t irq = LOWEST_IRQ; irq <= HIGHEST_IRQ && !found; irq++)
        found = CopyOnVector(IrqVector(irq), &LinkIrq);
    return found ? found : CopyInMemory((uint16_t)(uintptr_t)LinkHeader, LinkHeader, sizeof LinkHeader);
}

void ReadResidentState(uint16_t segment, LINKSTATE* state)
{
    uint32_t flags = DisableInterrupts();
    ReadFar(segment, (uint16_t)(uintptr_t)&linkState, state, sizeof *state);
    RestoreFlags(flags);
}

uint16_t OpenResident(LINKSTATE* state)
{
    uint16_t segment = FindResident();
    if (segment)
        ReadResidentState(segment, state);
    else
        PrintOut("ZAVISER is not resident.\n");
    return segment;
}

void Describe(const LINKSTATE* state)
{
    if (state->com)
        PrintOut("COM%u (%xh, ", state->com, state->port);
    else
        PrintOut("port %xh (", state->port);
    UARTKIND kind = (UARTKIND)state->uart;
    const char* fifo = state->txBurst > 1                          ? "FIFO on"
                       : kind == UART_16550 || kind == UART_16550A ? "FIFO off"
                                                                   : "no FIFO";
    PrintOut("IRQ %u, %s, %s, %lu baud),\n  ID %xh, code 91h %s, echo %s", state->irq, UartName(kind), fifo,
             (unsigned long)(BAUD_BASE / state->divisor), state->id, state->change91 ? "changes AX" : "leaves AX",
             state->echo ? "on" : "off");
}
