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
#include "console.h"
#include "dos.h"
#include "linkfeed.h"
#include "platform.h"
#include "dosprog.h"
#include "switches.h"
#include "text.h"
#include "uart.h"
#include "version.h"

extern "C" {
extern const uint8_t LinkHeader[12];
void LinkDriver();
void LinkIrq();
extern uint8_t __resbss_end[], __startup_end[];
}

// The resident state fills the end of the start-up stub's memory, which
// is of no more use once the driver is installed (linkfeed_isr.S).
#define linkState (*(LINKSTATE*)((uintptr_t)__startup_end - sizeof(LINKSTATE)))

namespace {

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
    LOWEST_ID = 0x60,  // the identifiers the bridge looks for
    HIGHEST_ID = 0x70,
    LOWEST_IRQ = 2,
    HIGHEST_IRQ = 15,
    CASCADE_IRQ = 2,
    AT_IRQ2 = 9,
    LOWEST_PORT = 0x100,
    HIGHEST_PORT = 0x3F8,
    HEADER_SIZE = 12,
    // A port number, an IRQ or an identifier has at most two digits, an
    // address three, a rate six, a leading zero included: anything longer
    // is a mistake, not another number.
    NUMBER_DIGITS = 2,
    PORT_DIGITS = 3,
    BAUD_DIGITS = 6,
    SECONDS_DIGITS = 4,
    DEFAULT_WAIT = 10,
    LONGEST_WAIT = 3600,
    BAUD_BASE = 115200,
    NO_FIFO_SAFE_BAUD = 19200,
    LSR_DATA = 0x01,
    LSR_SENT = 0x40,  // received data; transmitter empty
    IIR_FIFO = 0xC0,
    IER_RECEIVE = 0x01,
    IER_RECEIVE_TRANSMIT = 0x03,
    LCR_8N1 = 0x03,
    LCR_DLAB = 0x80,
    FCR_ON_CLEAR_TRIGGER8 = 0x87,
    FCR_ON = 0x01,
    MCR_DTR_RTS_OUT2 = 0x0B,
    PIC1_MASK = 0x21,
    PIC2_MASK = 0xA1,
    SPECIFIC_EOI = 0x60,
    TX_FIFO = 16,
    DRAIN_BYTES = 32,
    BIOS_SEGMENT = 0x40,
    BIOS_COM_PORTS = 0x00,
    // The IRQ handler's stack runs from below the state and the 8 bytes
    // that keep the interrupted stack pointer down through the command
    // tail to the two file control blocks of the program segment prefix
    // (linkfeed_isr.S); its deepest use is measured by the tests
    // (scripts/check-stack.py): 82 bytes, and half as much again to spare.
    IRQ_STACK_BOTTOM = 0x5C,
    IRQ_STACK_SAVED = 8,
    IRQ_STACK_NEEDED = 124,
};

const uint16_t comPorts[HIGHEST_COM] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
const uint8_t comIrqs[HIGHEST_COM] = {4, 3, 4, 3};

constexpr char usage[] = "usage: ZAVISER [/COM:n] [/PORT:hhh] [/IRQ:n] [/BAUD:n] [/ID:hh] [/CHANGE91]\n"
                         "               [/ECHO] [/NOFIFO]      loads the driver\n"
                         "       ZAVISER /S                     shows its state, and why no poses come\n"
                         "       ZAVISER /WAIT[:seconds]        waits for live poses, 10 s or as given\n"
                         "       ZAVISER /U                     removes it\n"
                         "  /COM:n     COM port 1 to 4, default 2 (its address from the BIOS)\n"
                         "  /PORT:hhh  the UART's address in hex instead; /IRQ:n its IRQ, 2 to 15\n"
                         "  /BAUD:n    115200 (default), 57600, 38400, 19200 or 9600\n"
                         "  /ID:hh     identifier, hex 60 to 70, default 6A\n"
                         "  /CHANGE91  code 91h changes AX: turns the puck's tilt round\n"
                         "  /ECHO      each served frame's number goes back, for latency figures\n"
                         "  /NOFIFO    the UART's FIFO stays off\n"
                         "Exit status: 0 done, 1 already resident, 2 bad command line, 3 no serial port,\n"
                         "4 no frames, 5 not resident, 6 cannot be removed, 7 memory not given back,\n"
                         "8 no poses, 9 poses all 0, 10 line changes bytes, 11 another version, 12 break.\n"
                         "ZAVISER " ZAVI_VERSION "\n";
// It names the limits and defaults the switches are read with.
static_assert(NamesNumbers(usage, 10, DEFAULT_WAIT, LOWEST_COM, HIGHEST_COM, DEFAULT_COM, LOWEST_IRQ, HIGHEST_IRQ) &&
                  NamesNumbers(usage, 16, LOWEST_ID, HIGHEST_ID, DEFAULT_ID) &&
                  NamesEach(usage, LINK_BAUD_RATES, LINK_BAUD_COUNT),
              "the usage names the switches' limits");

// The interrupt vector of an IRQ line: 08h-0Fh on the first PIC, 70h-77h
// on the second.
uint8_t IrqVector(uint8_t irq)
{
    return (uint8_t)(irq < 8 ? 8 + irq : 0x68 + irq);
}

// The PIC's mask port of an IRQ, and the IRQ's bit in it.
uint16_t MaskPort(uint8_t irq)
{
    return irq < 8 ? PIC1_MASK : PIC2_MASK;
}

uint8_t MaskBit(uint8_t irq)
{
    return (uint8_t)(1u << (irq & 7));
}

// The far address of one of our entry points in the copy at segment.
uint32_t FarAddress(uint16_t segment, void (*entry)())
{
    return (uint32_t)segment << 16 | (uint16_t)(uintptr_t)entry;
}

// 1 when the 12 bytes at segment:offset are our header.
int IsOurHeader(uint16_t segment, uint16_t offset, const uint8_t* header)
{
    for (unsigned i = 0; i < HEADER_SIZE; i++)
        if (PeekFarByte(segment, (uint16_t)(offset + i)) != header[i])
            return 0;
    return 1;
}

// The segment of a copy of ours that `vector` points at (its entry
// `entry`, our header where ours is), or 0.
uint16_t CopyOnVector(uint8_t vector, void (*entry)())
{
    uint32_t target = ReadVectorEntry(vector);
    uint16_t segment = (uint16_t)(target >> 16);
    if ((uint16_t)target != (uint16_t)(uintptr_t)entry || segment == CodeSegment() ||
        !IsOurHeader(segment, (uint16_t)(uintptr_t)LinkHeader, LinkHeader))
        return 0;
    return segment;
}

// The resident copy of this ZAVISER: one that INT 33h or an IRQ vector
// points at, or else a memory block of the DOS chain that holds a program
// (its owner is itself) with our header where ours is, so a copy is found
// even when other programs have hooked all its vectors since (and one
// loaded high, outside the chain, while it is on a vector). Returns its
// segment, or 0.
uint16_t FindResident()
{
    uint16_t found = CopyOnVector(DRIVER_VECTOR, &LinkDriver);
    for (uint8_t irq = LOWEST_IRQ; irq <= HIGHEST_IRQ && !found; irq++)
        found = CopyOnVector(IrqVector(irq), &LinkIrq);
    if (found)
        return found;
    uint16_t block = FirstMemoryBlock();
    uint16_t own = CodeSegment();
    // A broken chain ends the walk; so does a count no real chain reaches.
    for (unsigned count = 0; count < 4096; count++) {
        uint8_t type = PeekFarByte(block, 0);
        if (type != 'M' && type != 'Z')
            return 0;
        uint16_t owner = PeekFarWord(block, 1), size = PeekFarWord(block, 3);
        uint16_t program = (uint16_t)(block + 1);
        if (owner == program && program != own && IsOurHeader(program, (uint16_t)(uintptr_t)LinkHeader, LinkHeader))
            return program;
        if (type == 'Z' || (uint32_t)block + size + 1 > 0xFFFFu)
            return 0;
        block = (uint16_t)(block + size + 1);
    }
    return 0;
}

// A consistent copy of the resident copy's state.
void ReadResidentState(uint16_t segment, LINKSTATE* state)
{
    uint32_t flags = DisableInterrupts();
    ReadFar(segment, (uint16_t)(uintptr_t)&linkState, state, sizeof *state);
    RestoreFlags(flags);
}

// The port's part of a description: "COM2 (2f8h, IRQ 3, 16550A, FIFO on,
// 115200 baud)", or "port 2e8h (IRQ 5, ...)" for one given by address.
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

void SetDivisor(uint16_t base, uint8_t low, uint8_t high, uint8_t lcr)
{
    OutPort((uint16_t)(base + UART_LCR), LCR_DLAB);
    OutPort(base, low);
    OutPort((uint16_t)(base + UART_IER), high);
    OutPort((uint16_t)(base + UART_LCR), lcr);
}

// The address of COMn: the BIOS's table at 0040:0000 names the ports it
// found; where it names none, the usual address.
uint16_t ComPort(unsigned com)
{
    uint16_t listed = PeekFarWord(BIOS_SEGMENT, (uint16_t)(BIOS_COM_PORTS + 2 * (com - 1)));
    return listed ? listed : comPorts[com - 1];
}

// What the command line asks for; 0 when it is bad (said already).
struct REQUEST {
    uint32_t com = DEFAULT_COM, id = DEFAULT_ID, port = 0, irq = 0, baud = BAUD_BASE;
    int change91 = 0, echo = 0, noFifo = 0;
};

int ReadRequest(int argc, char** argv, REQUEST* r)
{
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (StartsNoCase(a, "/COM:")) {
            if (!ParseDecimal(a + 5, &r->com, NUMBER_DIGITS) || r->com < LOWEST_COM || r->com > HIGHEST_COM) {
                PrintOut(NAMING("ZAVISER: bad COM port %s (1 to 4)\n", LOWEST_COM, HIGHEST_COM), a + 5);
                return 0;
            }
        } else if (StartsNoCase(a, "/PORT:")) {
            if (!ParseHex(a + 6, &r->port, PORT_DIGITS) || r->port < LOWEST_PORT || r->port > HIGHEST_PORT ||
                (r->port & 7)) {
                PrintOut(NAMING_HEX("ZAVISER: bad port address %s (hex, 100 to 3F8, a multiple of 8)\n", LOWEST_PORT,
                                    HIGHEST_PORT),
                         a + 6);
                return 0;
            }
        } else if (StartsNoCase(a, "/IRQ:")) {
            if (!ParseDecimal(a + 5, &r->irq, NUMBER_DIGITS) || r->irq < LOWEST_IRQ || r->irq > HIGHEST_IRQ) {
                PrintOut(NAMING("ZAVISER: bad IRQ %s (2 to 15)\n", LOWEST_IRQ, HIGHEST_IRQ), a + 5);
                return 0;
            }
        } else if (StartsNoCase(a, "/BAUD:")) {
            int known = 0;
            if (ParseDecimal(a + 6, &r->baud, BAUD_DIGITS))
                for (unsigned n = 0; n < LINK_BAUD_COUNT; n++)
                    known |= LINK_BAUD_RATES[n] == r->baud;
            if (!known) {
                PrintOut(NAMING_EACH("ZAVISER: bad rate %s (115200, 57600, 38400, 19200 or 9600)\n", LINK_BAUD_RATES,
                                     LINK_BAUD_COUNT),
                         a + 6);
                return 0;
            }
        } else if (StartsNoCase(a, "/ID:")) {
            if (!ParseHex(a + 4, &r->id, NUMBER_DIGITS) || r->id < LOWEST_ID || r->id > HIGHEST_ID) {
                PrintOut(NAMING_HEX("ZAVISER: bad identifier %s (60 to 70)\n", LOWEST_ID, HIGHEST_ID), a + 4);
                return 0;
            }
        } else if (SameNoCase(a, "/CHANGE91")) {
            r->change91 = 1;
        } else if (SameNoCase(a, "/ECHO")) {
            r->echo = 1;
        } else if (SameNoCase(a, "/NOFIFO")) {
            r->noFifo = 1;
        } else {
            PrintOut("ZAVISER: unknown switch %s (ZAVISER /? shows them all)\n", a);
            return 0;
        }
    }
    if (r->irq && !r->port) {
        PrintOut("ZAVISER: /IRQ goes with /PORT (a COM port's IRQ is known)\n");
        return 0;
    }
    if (r->port && !r->irq) {
        PrintOut("ZAVISER: /PORT needs /IRQ too\n");
        return 0;
    }
    return 1;
}

// The UART the request names, detected with interrupts off; UART_NONE
// after saying that there is none.
UARTKIND FindUart(const REQUEST* r, uint16_t base)
{
    uint32_t flags = DisableInterrupts();
    UARTKIND kind = DetectUart(base);
    RestoreFlags(flags);
    if (kind == UART_NONE) {
        if (r->port)
            PrintOut("ZAVISER: no serial port at %xh.\n", base);
        else
            PrintOut("ZAVISER: no serial port at COM%u (%xh).\n", (unsigned)r->com, base);
    }
    return kind;
}

// The resident state for the request: the port, its IRQ and the PIC's
// end-of-interrupt codes, the line's settings, an empty receiver.
void PrepareState(LINKSTATE* state, const REQUEST* r, uint16_t base, UARTKIND kind)
{
    // Until now the start-up stub's code was here.
    for (unsigned i = 0; i < sizeof *state; i++)
        ((uint8_t*)state)[i] = 0;
    state->id = (uint8_t)r->id;
    state->change91 = (uint8_t)r->change91;
    state->echo = (uint8_t)r->echo;
    state->com = (uint8_t)(r->port ? 0 : r->com);
    state->port = base;
    uint8_t irq = (uint8_t)(r->port ? (r->irq == CASCADE_IRQ ? (uint32_t)AT_IRQ2 : r->irq) : comIrqs[r->com - 1]);
    state->irq = irq;
    state->irqVector = IrqVector(irq);
    state->uart = (uint8_t)kind;
    state->divisor = (uint8_t)(BAUD_BASE / r->baud);
    state->txBurst = kind == UART_16550A && !r->noFifo ? TX_FIFO : 1;
    if (irq < 8) {
        state->eoiMaster = (uint8_t)(SPECIFIC_EOI | irq);
    } else {
        state->eoiSlave = (uint8_t)(SPECIFIC_EOI | (irq - 8));
        state->eoiMaster = SPECIFIC_EOI | CASCADE_IRQ;
    }
    ResetFrameDecoder(&state->decoder);
    state->report.flags = FRAME_REPORT;
    // The first frame is acknowledged at once: a sender that found nobody
    // reading has its window closed, and learns without delay that the
    // driver is there.
    state->sinceReport = REPORT_EVERY - 1;
}

// What the vectors, the UART and the PICs were, to be put back on removal.
void SaveWhatWasThere(LINKSTATE* state)
{
    uint16_t base = state->port;
    state->oldDriver = GetVector(DRIVER_VECTOR);
    state->oldIrq = GetVector(state->irqVector);
    state->oldIer = InPort((uint16_t)(base + UART_IER));
    state->oldMcr = InPort((uint16_t)(base + UART_MCR));
    state->oldLcr = InPort((uint16_t)(base + UART_LCR));
    OutPort((uint16_t)(base + UART_LCR), (uint8_t)(state->oldLcr | LCR_DLAB));
    state->oldDll = InPort(base);
    state->oldDlm = InPort((uint16_t)(base + UART_IER));
    OutPort((uint16_t)(base + UART_LCR), state->oldLcr);
    state->oldFifo = (uint8_t)(InPort((uint16_t)(base + UART_IIR)) & IIR_FIFO);
    uint16_t maskPort = MaskPort(state->irq);
    int masked = (InPort(maskPort) & MaskBit(state->irq)) != 0;
    int cascadeMasked = state->irq >= 8 && (InPort(PIC1_MASK) & MaskBit(CASCADE_IRQ));
    state->oldMasked = (uint8_t)(masked | (cascadeMasked ? 2 : 0));
}

// What may keep the line from being read: an IRQ another card may raise,
// a rate too fast for a UART without a FIFO.
void WarnAboutLine(const LINKSTATE* state, uint32_t baud)
{
    if (!(state->oldMasked & 1))
        PrintOut("ZAVISER: warning: IRQ %u is in use already (unmasked at the PIC); if another\n"
                 "  card raises it, the line will not be read.\n",
                 state->irq);
    if (state->txBurst == 1 && baud > NO_FIFO_SAFE_BAUD)
        PrintOut("ZAVISER: warning: without a FIFO every byte must be read\n"
                 "  within %lu us at %lu baud; on a slow PC use /BAUD:19200 or less.\n",
                 (unsigned long)((10000000 + baud / 2) / baud), (unsigned long)baud);
}

// Hooks the IRQ, sets the UART going and unmasks the IRQ at the PICs,
// then takes INT 33h: from here on the line is read.
void StartLine(LINKSTATE* state)
{
    uint16_t base = state->port;
    uint16_t maskPort = MaskPort(state->irq);
    uint8_t bit = MaskBit(state->irq);
    SetVectorAtStartup(state->irqVector, FarAddress(CodeSegment(), &LinkIrq));
    uint32_t flags = DisableInterrupts();
    OutPort((uint16_t)(base + UART_IER), 0);
    SetDivisor(base, state->divisor, 0, LCR_8N1);
    // With the FIFO, an interrupt at 8 bytes, or 4 byte times after the
    // last: a frame as sent (24 bytes) costs three interrupts, the last at
    // its last byte, and 8 bytes stay free for moments with interrupts
    // off. Without, one a byte.
    OutPort((uint16_t)(base + UART_FCR), state->txBurst > 1 ? FCR_ON_CLEAR_TRIGGER8 : 0);
    OutPort((uint16_t)(base + UART_MCR), MCR_DTR_RTS_OUT2);
    // Whatever the UART held or had to report from before goes.
    for (unsigned n = 0; n < DRAIN_BYTES && (InPort((uint16_t)(base + UART_LSR)) & LSR_DATA); n++)
        InPort(base);
    InPort((uint16_t)(base + UART_MSR));
    InPort((uint16_t)(base + UART_IIR));
    // The first report goes out at once: the driver has just been loaded,
    // so a sender whose frames went nowhere until now sends its newest
    // pose without waiting for a probe. The transmitter's interrupt sends it.
    LINKFRAME loaded = {};
    loaded.flags = FRAME_REPORT | FRAME_LOADED;
    state->txCount = (uint8_t)EncodeFrame(&loaded, state->txBuffer);
    state->txNext = 0;
    OutPort((uint16_t)(base + UART_IER), IER_RECEIVE_TRANSMIT);
    OutPort(maskPort, (uint8_t)(InPort(maskPort) & ~bit));
    if (state->irq >= 8)
        OutPort(PIC1_MASK, (uint8_t)(InPort(PIC1_MASK) & ~MaskBit(CASCADE_IRQ)));
    RestoreFlags(flags);
    SetVectorAtStartup(DRIVER_VECTOR, FarAddress(CodeSegment(), &LinkDriver));
}

int Install(int argc, char** argv)
{
    REQUEST r;
    if (!ReadRequest(argc, argv, &r))
        return EXIT_USAGE;
    if ((uintptr_t)&linkState - IRQ_STACK_SAVED - IRQ_STACK_BOTTOM < IRQ_STACK_NEEDED) {
        PrintOut("ZAVISER: this build leaves too little room for its interrupt stack.\n");
        return EXIT_USAGE;
    }
    uint16_t resident = FindResident();
    if (resident) {
        LINKSTATE state;
        ReadResidentState(resident, &state);
        PrintOut("ZAVISER is already resident on\n  ");
        Describe(&state);
        PrintOut(": nothing changed.\n");
        return EXIT_RESIDENT;
    }
    uint16_t base = r.port ? (uint16_t)r.port : ComPort(r.com);
    UARTKIND kind = FindUart(&r, base);
    if (kind == UART_NONE)
        return EXIT_NO_PORT;

    // From before the IRQ is hooked until the driver is resident, and
    // the UART and the PIC are set, nothing may end the program: a break
    // goes on, a disk error fails the write it came from.
    TakeBreakAndErrorsAtStartup();
    LINKSTATE* state = &linkState;
    PrepareState(state, &r, base, kind);
    SaveWhatWasThere(state);
    WarnAboutLine(state, r.baud);
    StartLine(state);
    uint16_t paragraphs = (uint16_t)(((uintptr_t)__resbss_end + 15) >> 4);
    PrintOut("ZAVISER installed on ");
    Describe(state);
    PrintOut(", %u bytes resident.\n", (unsigned)paragraphs * 16);
    StayResident(paragraphs);
}

// Lets a report on its way go out, for up to three timer ticks: putting
// the UART back as it was would cut it off.
void FinishSending(uint16_t segment, uint16_t base)
{
    uint16_t start = TickWord();
    while (TicksBetween(start, TickWord()) < 3) {
        LINKSTATE now;
        ReadResidentState(segment, &now);
        if (now.txNext >= now.txCount && !now.reportPending && (InPort((uint16_t)(base + UART_LSR)) & LSR_SENT))
            return;
        WaitForInterrupt();
    }
}

// The resident copy's segment and a copy of its state; 0 after saying
// that there is none.
uint16_t OpenResident(LINKSTATE* state)
{
    uint16_t segment = FindResident();
    if (segment)
        ReadResidentState(segment, state);
    else
        PrintOut("ZAVISER is not resident.\n");
    return segment;
}

int Remove()
{
    // A removal runs to its end once begun, so that it leaves the driver
    // either in place or gone, never half of each.
    TakeBreakAndErrorsAtStartup();
    LINKSTATE state;
    uint16_t segment = OpenResident(&state);
    if (!segment)
        return EXIT_NOT_RESIDENT;
    if (GetVector(DRIVER_VECTOR) != FarAddress(segment, &LinkDriver)) {
        PrintOut("ZAVISER cannot be removed: INT 33h was hooked after it;\n"
                 "  remove that program first.\n");
        return EXIT_HOOKED;
    }
    if (GetVector(state.irqVector) != FarAddress(segment, &LinkIrq)) {
        PrintOut("ZAVISER cannot be removed: the IRQ %u vector (%02xh) was taken after it;\n"
                 "  remove that program first.\n",
                 state.irq, state.irqVector);
        return EXIT_HOOKED;
    }
    uint16_t base = state.port;
    FinishSending(segment, base);
    uint16_t maskPort = MaskPort(state.irq);
    uint8_t bit = MaskBit(state.irq);
    uint32_t flags = DisableInterrupts();
    OutPort(maskPort, (uint8_t)(InPort(maskPort) | bit));
    OutPort((uint16_t)(base + UART_IER), 0);
    OutPort((uint16_t)(base + UART_FCR), state.oldFifo ? FCR_ON : 0);
    SetDivisor(base, state.oldDll, state.oldDlm, state.oldLcr);
    OutPort((uint16_t)(base + UART_MCR), state.oldMcr);
    OutPort((uint16_t)(base + UART_IER), state.oldIer);
    SetVectorAtStartup(DRIVER_VECTOR, state.oldDriver);
    SetVectorAtStartup(state.irqVector, state.oldIrq);
    // The masks as they were, the last write with interrupts still off.
    if (state.irq >= 8 && (state.oldMasked & 2))
        OutPort(PIC1_MASK, (uint8_t)(InPort(PIC1_MASK) | MaskBit(CASCADE_IRQ)));
    if (!(state.oldMasked & 1))
        OutPort(maskPort, (uint8_t)(InPort(maskPort) & ~bit));
    RestoreFlags(flags);
    if (FreeSegment(segment) != 0) {
        PrintOut("ZAVISER unhooked, but DOS did not take its memory back.\n");
        return EXIT_NOT_FREED;
    }
    PrintOut("ZAVISER removed.\n");
    return EXIT_OK;
}

// Whether calls under the identifier reach the resident copy: a presence
// call is made, and its count of our calls must go up by one.
void CheckReach(uint16_t segment, const LINKSTATE* before)
{
    uint16_t ax = (uint16_t)(before->id << 8 | 0x7F);
    __asm__ volatile("int $0x33" : "+a"(ax) : : "bx", "cx", "dx", "si", "di", "memory", "cc");
    LINKSTATE after;
    ReadResidentState(segment, &after);
    if ((uint16_t)(after.calls - before->calls) != 1)
        PrintOut("INT 33h: calls under ID %xh do not reach ZAVISER: a driver loaded after it\n"
                 "  takes them. Load the mouse driver first, then ZAVISER.\n",
                 before->id);
    else if (GetVector(DRIVER_VECTOR) != FarAddress(segment, &LinkDriver))
        PrintOut("INT 33h: calls under ID %xh reach ZAVISER through a driver loaded after it.\n", before->id);
    else
        PrintOut("INT 33h: calls under ID %xh reach ZAVISER.\n", before->id);
}

// The BIOS tick count: two words the timer may carry between while they
// are read, so read again until the low word stayed the same.
uint32_t TickCount()
{
    uint16_t low, high;
    do {
        low = PeekFarWord(0x40, 0x6C);
        high = PeekFarWord(0x40, 0x6E);
    } while (low != PeekFarWord(0x40, 0x6C));
    return (uint32_t)low | (uint32_t)high << 16;
}

// The exit status of each cause.
const uint8_t causeStatus[] = {EXIT_OK, EXIT_NO_FRAMES, EXIT_NO_POSES, EXIT_ZEROS, EXIT_DAMAGED, EXIT_OTHER_VERSION};
static_assert(sizeof causeStatus == CAUSE_OTHER_VERSION + 1, "a status for each cause");

// Says what the cause means to the player and what to do, as the rest of
// a line; /WAIT's says how long it waited for frames (seconds; 0 for /S).
void SayCause(LINKCAUSE cause, const LINKSTATE* state, uint32_t seconds)
{
    switch (cause) {
    case CAUSE_LIVE:
        PrintOut("poses live.\n");
        break;
    case CAUSE_NO_FRAMES:
        PrintOut("no frames");
        if (seconds)
            PrintOut(" in %lu s", (unsigned long)seconds);
        PrintOut(":\n  is zavilink running, and ");
        if (state->com)
            PrintOut("does DOSBox's configuration have\n"
                     "  serial%u=nullmodem port:7333 transparent:1 (or on a PC, the cable in COM%u)?\n",
                     state->com, state->com);
        else
            PrintOut("are the cable, the address and the IRQ right?\n");
        break;
    case CAUSE_NO_POSES:
        PrintOut("connected to zavilink, but\n"
                 "  zavilink gets no poses: start opentrack's output to UDP port 4242.\n");
        break;
    case CAUSE_ZEROS:
        PrintOut("poses are all exactly zero:\n"
                 "  the tracker is not tracking (is opentrack's input started, the camera on?).\n");
        break;
    case CAUSE_DAMAGED:
        PrintOut("the line changes bytes\n  (%u%% of them are in no valid frame): ", LostPercent(state));
        if (state->com)
            PrintOut("add transparent:1 to DOSBox's\n"
                     "  serial%u= line (on a PC, check the cable and the rate).\n",
                     state->com);
        else
            PrintOut("check the cable and the rate.\n");
        break;
    case CAUSE_OTHER_VERSION:
        PrintOut("frames of another version:\n  use the zavilink and ZAVISER.COM of one release.\n");
        break;
    }
}

// Waits until the resident copy's head data is live, for seconds at most;
// ends sooner when the line turns out damaged or of another version.
int WaitForPoses(const char* value)
{
    uint32_t seconds = DEFAULT_WAIT;
    if (value && (!ParseDecimal(value, &seconds, SECONDS_DIGITS) || seconds < 1 || seconds > LONGEST_WAIT)) {
        PrintOut(NAMING("ZAVISER: bad time %s (1 to 3600 seconds)\n", 1, LONGEST_WAIT), value);
        return EXIT_USAGE;
    }
    // A Ctrl-C or Ctrl-Break ends the wait with a status of its own, one
    // that a batch file does not take for live poses.
    TakeBreakAndErrorsAtStartup();
    LINKSTATE state;
    uint16_t segment = OpenResident(&state);
    if (!segment)
        return EXIT_NOT_RESIDENT;
    if (state.com)
        PrintOut("ZAVISER: waiting for poses on COM%u...", state.com);
    else
        PrintOut("ZAVISER: waiting for poses on port %xh...", state.port);
    // 18.2 ticks a second.
    uint32_t ticks = seconds * 182 / 10, passed = 0;
    uint16_t last = TickWord();
    LINKCAUSE cause;
    for (;;) {
        ReadResidentState(segment, &state);
        int judged;
        cause = FindLinkCause(&state, TickCount(), &judged);
        // Live poses once the line is judged clean; a damaged line, or one
        // of another version, at once.
        if ((cause == CAUSE_LIVE && judged) || cause == CAUSE_DAMAGED || cause == CAUSE_OTHER_VERSION)
            break;
        if (passed >= ticks)
            break;
        if (BreakTyped()) {
            PrintOut(" stopped by Ctrl-Break.\n");
            return EXIT_STOPPED;
        }
        WaitForInterrupt();
        uint16_t now = TickWord();
        passed += TicksBetween(last, now);
        last = now;
    }
    PrintOut(" ");
    SayCause(cause, &state, seconds);
    return causeStatus[cause];
}

int ShowState()
{
    LINKSTATE state;
    uint16_t segment = OpenResident(&state);
    if (!segment)
        return EXIT_NOT_RESIDENT;
    uint32_t now = TickCount();
    PrintOut("ZAVISER on ");
    Describe(&state);
    PrintOut(".\nFrames: %lu accepted, %lu rejected,\n  %lu of another version; noise bytes: %lu.\n",
             (unsigned long)state.accepted, (unsigned long)(state.decoder.damaged + state.rejected),
             (unsigned long)state.decoder.otherVersion, (unsigned long)state.decoder.noise);
    PrintOut("Line: %lu interrupts, %lu bytes;\n  errors: %u overrun, %u parity, %u framing, %u break.\n",
             (unsigned long)state.interrupts, (unsigned long)state.bytes, state.overruns, state.parityErrors,
             state.framingErrors, state.breaks);
    CheckReach(segment, &state);
    if (state.haveFrame) {
        uint32_t age = TicksSince(state.frameTick, now);
        // A tick is 54.925 ms; the product fits 32 bits for a whole day.
        PrintOut("Newest frame: number %u, %lu ticks ago (%lu ms).\n", state.newest.seq, (unsigned long)age,
                 (unsigned long)(age * 2197 / 40));
    } else {
        PrintOut("Newest frame: none yet.\n");
    }
    switch (GetHeadState(&state, now)) {
    case HEAD_NO_FRAME:
        PrintOut("Head data: none yet, every reading is 0.\n");
        break;
    case HEAD_LIVE:
        PrintOut(state.newest.flags & FRAME_ZEROS ? "Head data: live, but every pose is exactly 0.\n"
                                                  : "Head data: live.\n");
        break;
    case HEAD_STALE:
        PrintOut("Head data: stale, no frame for half a second; the last pose holds.\n");
        break;
    case HEAD_NO_POSE:
        PrintOut("Head data: not live, the sender has no pose; the last pose holds.\n");
        break;
    }
    if (state.zero == ZERO_PENDING)
        PrintOut("Zero: zero pending, the first live pose becomes the zero.\n");
    PrintOut("Readings: yaw %d, pitch %d, roll %d;\n  puck pitch %d, roll %d, buttons %u.\n",
             (int16_t)(state.newest.yaw - state.zeroYaw), (int16_t)(state.newest.pitch - state.zeroPitch),
             (int16_t)(state.newest.roll - state.zeroRoll), state.newest.puckPitch, state.newest.puckRoll,
             state.newest.buttons);
    int judged;
    LINKCAUSE cause = FindLinkCause(&state, now, &judged);
    PrintOut("Check: ");
    SayCause(cause, &state, 0);
    return causeStatus[cause];
}

}  // namespace

int main(int argc, char** argv)
{
    if (AsksForUsage(argc, argv)) {
        WriteText(HANDLE_STDOUT, usage);
        return EXIT_OK;
    }
    if (argc == 2 && SameNoCase(argv[1], "/U"))
        return Remove();
    if (argc == 2 && SameNoCase(argv[1], "/S"))
        return ShowState();
    if (argc == 2 && SameNoCase(argv[1], "/WAIT"))
        return WaitForPoses(nullptr);
    if (argc == 2 && StartsNoCase(argv[1], "/WAIT:"))
        return WaitForPoses(argv[1] + 6);
    return Install(argc, argv);
}
