// LINKCHK: test helper for the serial-fed driver.
//
//   LINKCHK STATE FILE
//       appends one line to FILE: the vectors of INT 33h and of IRQ 3 and
//       4 (0Bh, 0Ch), the first PIC's mask, the interrupt enable, modem
//       control and line control registers and the divisor of COM1 and
//       COM2, the largest free block, the second PIC's mask and the
//       vectors of IRQ 5 and 10 (0Dh, 72h):
//         33=SSSS:OOOO 0b=SSSS:OOOO 0c=SSSS:OOOO pic=XX com1=IE,MC,LC,DIVI
//         com2=IE,MC,LC,DIVI free=XXXX pic2=XX 0d=SSSS:OOOO 72=SSSS:OOOO
//   LINKCHK WAIT ticks AX BX [BX' [CX' [DX']]]
//       raises INT 33h with AX, BX (hex; the other registers 0) once per
//       timer tick until BX, CX, DX come back as given (those given), or
//       for `ticks` ticks; prints the last answer "AX BX CX DX" in hex.
//       Exit status 0 when they came, 1 when the time ran out, 2 usage.
//   LINKCHK HOLD ticks
//       keeps interrupts off for about `ticks` timer ticks (counted on
//       the timer chip, which goes on counting), as a program that holds
//       them off too long would.
//   LINKCHK SPIN ticks
//       runs a busy loop for `ticks` timer ticks, from the start of one,
//       and prints "spin N", the rounds it made: what interrupt handlers
//       take of the processor shows as rounds not made.
#include "console.h"
#include "dos.h"
#include "platform.h"
#include "dosprog.h"
#include "switches.h"
#include "uart.h"

namespace {

int State(const char* path)
{
    int file = Int21(0x3D01, 0, 0, (uint16_t)(uintptr_t)path);
    if (file < 0)
        file = CreateFile(path);
    if (file < 0)
        return 2;
    Int21(0x4202, (uint16_t)file, 0, 0);  // append
    const uint8_t vectors[3] = {0x33, 0x0B, 0x0C};
    for (unsigned i = 0; i < 3; i++) {
        uint32_t v = ReadVectorEntry(vectors[i]);
        FilePrint(file, "%02x=%04x:%04x ", vectors[i], FarSegment(v), FarOffset(v));
    }
    uint16_t largest = 0;
    Int21(0x4800, 0xFFFF, 0, 0, &largest);
    FilePrint(file, "pic=%02x", InPort(PIC1_MASK));
    const uint16_t bases[2] = {0x3F8, 0x2F8};
    for (unsigned i = 0; i < 2; i++) {
        uint16_t base = bases[i];
        uint8_t lcr = InPort((uint16_t)(base + UART_LCR));
        OutPort((uint16_t)(base + UART_LCR), (uint8_t)(lcr | LCR_DLAB));
        uint16_t divisor = (uint16_t)(InPort(base) | InPort((uint16_t)(base + UART_IER)) << 8);
        OutPort((uint16_t)(base + UART_LCR), lcr);
        FilePrint(file, " com%u=%02x,%02x,%02x,%04x", i + 1, InPort((uint16_t)(base + UART_IER)),
                  InPort((uint16_t)(base + UART_MCR)), lcr, divisor);
    }
    FilePrint(file, " free=%04x pic2=%02x", largest, InPort(PIC2_MASK));
    const uint8_t more[2] = {0x0D, 0x72};
    for (unsigned i = 0; i < 2; i++) {
        uint32_t v = ReadVectorEntry(more[i]);
        FilePrint(file, " %02x=%04x:%04x", more[i], FarSegment(v), FarOffset(v));
    }
    FilePrint(file, "\n");
    CloseFile(file);
    return 0;
}

int Wait(int argc, char** argv)
{
    uint32_t ticks, in[5] = {0, 0, 0, 0, 0};
    if (argc < 5 || argc > 8 || !ParseDecimal(argv[2], &ticks))
        return 2;
    for (int i = 3; i < argc; i++)
        if (!ParseHex(argv[i], &in[i - 3]) || in[i - 3] > 0xFFFF)
            return 2;
    int expected = argc - 5;
    uint16_t out[4];
    uint16_t last = TickWord();
    uint32_t passed = 0;
    int matched = 0;
    for (;;) {
        uint16_t ax = (uint16_t)in[0], bx = (uint16_t)in[1], cx = 0, dx = 0;
        RaiseDriver(&ax, &bx, &cx, &dx);
        out[0] = ax, out[1] = bx, out[2] = cx, out[3] = dx;
        matched = 1;
        for (int i = 0; i < expected; i++)
            matched &= out[1 + i] == in[2 + i];
        if (matched || passed >= ticks)
            break;
        while (TickWord() == last)
            WaitForInterrupt();
        uint16_t now = TickWord();
        passed += TicksBetween(last, now);
        last = now;
    }
    char line[4 * 5 + 1];
    for (int r = 0; r < 4; r++) {
        Hex4(line + r * 5, out[r]);
        line[r * 5 + 4] = r < 3 ? ' ' : '\n';
    }
    WriteHandle(HANDLE_STDOUT, line, 4 * 5);
    return matched ? 0 : 1;
}

// The timer chip's channel 0 count, latched.
uint16_t TimerCount()
{
    OutPort(0x43, 0x00);
    uint8_t low = InPort(0x40);
    return (uint16_t)(low | InPort(0x40) << 8);
}

int Hold(const char* ticks)
{
    uint32_t n;
    if (!ParseDecimal(ticks, &n, 4))
        return 2;
    uint32_t flags = DisableInterrupts();
    // The BIOS runs the channel in mode 3: its count runs down twice a
    // tick.
    uint16_t last = TimerCount();
    for (uint32_t wraps = 0; wraps < 2 * n;) {
        uint16_t now = TimerCount();
        if (now > last)
            wraps++;
        last = now;
    }
    RestoreFlags(flags);
    return 0;
}

int Spin(const char* ticks)
{
    uint32_t n;
    if (!ParseDecimal(ticks, &n, 4))
        return 2;
    uint16_t start = TickWord();
    while (TickWord() == start)
        ;
    start = TickWord();
    uint32_t rounds = 0;
    while (TicksBetween(start, TickWord()) < n)
        rounds++;
    PrintOut("spin %lu\n", (unsigned long)rounds);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && SameNoCase(argv[1], "STATE"))
        return State(argv[2]);
    if (argc >= 2 && SameNoCase(argv[1], "WAIT"))
        return Wait(argc, argv);
    if (argc == 3 && SameNoCase(argv[1], "HOLD"))
        return Hold(argv[2]);
    if (argc == 3 && SameNoCase(argv[1], "SPIN"))
        return Spin(argv[2]);
    PrintOut("usage: LINKCHK STATE FILE | WAIT ticks AX BX [BX [CX [DX]]]\n"
             "             | HOLD ticks | SPIN ticks\n");
    return AsksForUsage(argc, argv) ? 0 : 2;
}
