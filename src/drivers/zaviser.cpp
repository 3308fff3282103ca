// ZAVISER: the tracker driver fed through a serial line.
//
//   ZAVISER [/COM:n] [/ID:hh] [/CHANGE91] [/ECHO]
//       loads it: the UART of COMn (default 2; COM1 3F8h IRQ 4, COM2 2F8h
//       IRQ 3, COM3 3E8h IRQ 4, COM4 2E8h IRQ 3) at 115200 baud 8N1, FIFO
//       on, read by its IRQ; the tracker protocol on INT 33h under
//       identifier hh (hex, 60 to 70, default 6A). /CHANGE91 makes code
//       91h change AX (default: AX unchanged). /ECHO sends back each
//       frame's number the first time a head reading from it is served.
//   ZAVISER /U   removes the resident copy, if both its vectors are its own.
//   ZAVISER /S   shows the resident copy's state.
//
// Exit status 0; 1 when a copy is (or is not) resident against the
// request, or cannot be removed; 2 for a bad command line; 3 when there
// is no serial port at the address.
#include "console.h"
#include "dos.h"
#include "linkfeed.h"
#include "platform.h"
#include "dosprog.h"
#include "switches.h"

extern "C" {
extern const uint8_t LinkHeader[12];
void LinkDriver();
void LinkIrq();
extern uint8_t __resbss_end[], __startup_end[];
}

// The resident state fills the end of the start-up stub's memory, which
// is of no more use once the driver is installed (linkfeed_isr.S).
#define linkState (*(LINKSTATE*)((uintptr_t)__startup_end - sizeof(LINKSTATE)))
static_assert(sizeof(LINKSTATE) == 112, "LINKSTATE_SIZE in linkfeed_isr.S");

namespace {

enum {
    EXIT_OK = 0,
    EXIT_RESIDENT = 1,
    EXIT_USAGE = 2,
    EXIT_NO_PORT = 3,
    DRIVER_VECTOR = 0x33,
    DEFAULT_COM = 2,
    DEFAULT_ID = 0x6A,
    LOWEST_ID = 0x60,   // the identifiers the bridge looks for
    HIGHEST_ID = 0x70,
    HEADER_SIZE = 12,
    // A port number or an identifier has at most two digits, a leading
    // zero included: anything longer is a mistake, not another number.
    NUMBER_DIGITS = 2,
    // UART registers, from the base address.
    UART_DATA = 0, UART_IER = 1, UART_IIR = 2, UART_FCR = 2, UART_LCR = 3, UART_MCR = 4,
    UART_LSR = 5, UART_MSR = 6, UART_SCRATCH = 7,
    LSR_DATA = 0x01, LSR_SENT = 0x40,  // received data; transmitter empty
    IIR_FIFO = 0xC0,
    IER_RECEIVE = 0x01,
    LCR_8N1 = 0x03, LCR_DLAB = 0x80,
    FCR_ON_CLEAR_TRIGGER8 = 0x87, FCR_ON = 0x01,
    MCR_DTR_RTS_OUT2 = 0x0B,
    PIC_MASK = 0x21,
    DRAIN_BYTES = 32,
    // The IRQ handler's stack runs from below the state and the 8 bytes
    // that keep the interrupted stack pointer down through the command
    // tail to the two file control blocks of the program segment prefix
    // (linkfeed_isr.S); its deepest use is measured by the tests
    // (scripts/check-stack.py).
    IRQ_STACK_BOTTOM = 0x5C, IRQ_STACK_SAVED = 8, IRQ_STACK_NEEDED = 160,
};

const uint16_t comPorts[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
const uint8_t comIrqs[4] = {4, 3, 4, 3};

const char usage[] = "usage: ZAVISER [/COM:n] [/ID:hh] [/CHANGE91] [/ECHO] | /U | /S\n";

// Interrupts off; returns the flags to give back to RestoreFlags, so that
// a caller that had them off keeps them off.
uint32_t DisableInterrupts()
{
    uint32_t flags;
    __asm__ volatile("pushfl\n\tpopl %0\n\tcli" : "=r"(flags) : : "memory");
    return flags;
}

void RestoreFlags(uint32_t flags)
{
    __asm__ volatile("pushl %0\n\tpopfl" : : "r"(flags) : "memory", "cc");
}

uint32_t FarAddress(void (*entry)())
{
    return (uint32_t)CodeSegment() << 16 | (uint16_t)(uintptr_t)entry;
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

// The resident copy of this ZAVISER: one that INT 33h or a COM IRQ vector
// points at, or else a memory block of the DOS chain that holds a program
// (its owner is itself) with our header where ours is, so a copy is found
// even when other programs have hooked all its vectors since (and one
// loaded high, outside the chain, while it is on a vector). Returns its
// segment, or 0.
uint16_t FindResident()
{
    uint16_t found = CopyOnVector(DRIVER_VECTOR, &LinkDriver);
    for (uint8_t irq = 3; irq <= 4 && !found; irq++)
        found = CopyOnVector((uint8_t)(8 + irq), &LinkIrq);
    if (found)
        return found;
    uint16_t listSegment, listOffset;
    __asm__ volatile("pushw %%es\n\tmov $0x52, %%ah\n\tint $0x21\n\tmov %%es, %0\n\tpopw %%es"
                     : "=r"(listSegment), "=b"(listOffset)
                     :
                     : "ax", "memory", "cc");
    uint16_t block = PeekFarWord(listSegment, (uint16_t)(listOffset - 2));
    uint16_t own = CodeSegment();
    // A broken chain ends the walk; so does a count no real chain reaches.
    for (unsigned count = 0; count < 4096; count++) {
        uint8_t type = PeekFarByte(block, 0);
        if (type != 'M' && type != 'Z')
            return 0;
        uint16_t owner = PeekFarWord(block, 1), size = PeekFarWord(block, 3);
        uint16_t program = (uint16_t)(block + 1);
        if (owner == program && program != own &&
            IsOurHeader(program, (uint16_t)(uintptr_t)LinkHeader, LinkHeader))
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

void Describe(const LINKSTATE* state)
{
    PrintOut("COM%u (%xh, IRQ %u), ID %xh, code 91h %s, echo %s", state->com, state->port,
             state->irq, state->id, state->change91 ? "changes AX" : "leaves AX",
             state->echo ? "on" : "off");
}

// 1 when a UART answers at base: its scratch register keeps what is
// written (no port there reads back FFh).
int HaveUart(uint16_t base)
{
    const uint8_t probes[2] = {0x5A, 0xA5};
    for (unsigned i = 0; i < 2; i++) {
        OutPort((uint16_t)(base + UART_SCRATCH), probes[i]);
        if (InPort((uint16_t)(base + UART_SCRATCH)) != probes[i])
            return 0;
    }
    return 1;
}

void SetDivisor(uint16_t base, uint8_t low, uint8_t high, uint8_t lcr)
{
    OutPort((uint16_t)(base + UART_LCR), LCR_DLAB);
    OutPort(base, low);
    OutPort((uint16_t)(base + UART_IER), high);
    OutPort((uint16_t)(base + UART_LCR), lcr);
}

int Install(int argc, char** argv)
{
    uint32_t com = DEFAULT_COM, id = DEFAULT_ID;
    int change91 = 0, echo = 0;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (StartsNoCase(a, "/COM:")) {
            if (!ParseDecimal(a + 5, &com, NUMBER_DIGITS) || com < 1 || com > 4) {
                PrintOut("ZAVISER: bad COM port %s (1 to 4)\n", a + 5);
                return EXIT_USAGE;
            }
        } else if (StartsNoCase(a, "/ID:")) {
            if (!ParseHex(a + 4, &id, NUMBER_DIGITS) || id < LOWEST_ID || id > HIGHEST_ID) {
                PrintOut("ZAVISER: bad identifier %s (60 to 70)\n", a + 4);
                return EXIT_USAGE;
            }
        } else if (SameNoCase(a, "/CHANGE91")) {
            change91 = 1;
        } else if (SameNoCase(a, "/ECHO")) {
            echo = 1;
        } else {
            PrintOut("%s", usage);
            return EXIT_USAGE;
        }
    }
    if ((uintptr_t)&linkState - IRQ_STACK_SAVED - IRQ_STACK_BOTTOM < IRQ_STACK_NEEDED) {
        PrintOut("ZAVISER: this build leaves too little room for its interrupt stack.\n");
        return EXIT_USAGE;
    }
    uint16_t resident = FindResident();
    if (resident) {
        LINKSTATE state;
        ReadResidentState(resident, &state);
        PrintOut("ZAVISER is already resident on ");
        Describe(&state);
        PrintOut(": nothing changed.\n");
        return EXIT_RESIDENT;
    }
    uint16_t base = comPorts[com - 1];
    if (!HaveUart(base)) {
        PrintOut("ZAVISER: no serial port at COM%u (%xh).\n", (unsigned)com, base);
        return EXIT_NO_PORT;
    }

    LINKSTATE* state = &linkState;
    // Until now the start-up stub's code was here.
    for (unsigned i = 0; i < sizeof *state; i++)
        ((uint8_t*)state)[i] = 0;
    state->id = (uint8_t)id;
    state->change91 = (uint8_t)change91;
    state->echo = (uint8_t)echo;
    state->com = (uint8_t)com;
    state->port = base;
    state->irq = comIrqs[com - 1];
    state->irqVector = (uint8_t)(8 + state->irq);
    ResetFrameDecoder(&state->decoder);
    state->report.flags = FRAME_REPORT;
    // The first frame is acknowledged at once: a sender that found nobody
    // reading has its window closed, and learns without delay that the
    // driver is there.
    state->sinceReport = REPORT_EVERY - 1;
    state->oldDriver = GetVector(DRIVER_VECTOR);
    state->oldIrq = GetVector(state->irqVector);

    // What the UART and the PIC were, to be put back on removal.
    state->oldIer = InPort((uint16_t)(base + UART_IER));
    state->oldMcr = InPort((uint16_t)(base + UART_MCR));
    state->oldLcr = InPort((uint16_t)(base + UART_LCR));
    OutPort((uint16_t)(base + UART_LCR), (uint8_t)(state->oldLcr | LCR_DLAB));
    state->oldDll = InPort(base);
    state->oldDlm = InPort((uint16_t)(base + UART_IER));
    OutPort((uint16_t)(base + UART_LCR), state->oldLcr);
    state->oldFifo = (uint8_t)(InPort((uint16_t)(base + UART_IIR)) & IIR_FIFO);
    uint8_t bit = (uint8_t)(1u << state->irq);
    state->oldMasked = (InPort(PIC_MASK) & bit) ? 1 : 0;

    SetVectorAtStartup(state->irqVector, FarAddress(&LinkIrq));
    uint32_t flags = DisableInterrupts();
    OutPort((uint16_t)(base + UART_IER), 0);
    SetDivisor(base, 1, 0, LCR_8N1);  // 115200 baud
    // An interrupt at 8 bytes, or 4 byte times after the last: a frame
    // (18 bytes) costs about three interrupts, and 8 bytes stay free for
    // moments with interrupts off.
    OutPort((uint16_t)(base + UART_FCR), FCR_ON_CLEAR_TRIGGER8);
    OutPort((uint16_t)(base + UART_MCR), MCR_DTR_RTS_OUT2);
    // Whatever the UART held or had to report from before goes.
    for (unsigned n = 0; n < DRAIN_BYTES && (InPort((uint16_t)(base + UART_LSR)) & LSR_DATA); n++)
        InPort(base);
    InPort((uint16_t)(base + UART_MSR));
    InPort((uint16_t)(base + UART_IIR));
    OutPort((uint16_t)(base + UART_IER), IER_RECEIVE);
    OutPort(PIC_MASK, (uint8_t)(InPort(PIC_MASK) & ~bit));
    RestoreFlags(flags);
    SetVectorAtStartup(DRIVER_VECTOR, FarAddress(&LinkDriver));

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
        if (now.txNext >= now.txCount && !now.reportPending &&
            (InPort((uint16_t)(base + UART_LSR)) & LSR_SENT))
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
    LINKSTATE state;
    uint16_t segment = OpenResident(&state);
    if (!segment)
        return EXIT_RESIDENT;
    uint32_t driver = (uint32_t)segment << 16 | (uint16_t)(uintptr_t)&LinkDriver;
    uint32_t irq = (uint32_t)segment << 16 | (uint16_t)(uintptr_t)&LinkIrq;
    if (GetVector(DRIVER_VECTOR) != driver) {
        PrintOut("ZAVISER cannot be removed: INT 33h was hooked after it; remove that "
                 "program first.\n");
        return EXIT_RESIDENT;
    }
    if (GetVector(state.irqVector) != irq) {
        PrintOut("ZAVISER cannot be removed: the IRQ %u vector (%02xh) was taken after it; "
                 "remove that program first.\n",
                 state.irq, state.irqVector);
        return EXIT_RESIDENT;
    }
    uint16_t base = state.port;
    FinishSending(segment, base);
    uint8_t bit = (uint8_t)(1u << state.irq);
    uint32_t flags = DisableInterrupts();
    OutPort(PIC_MASK, (uint8_t)(InPort(PIC_MASK) | bit));
    OutPort((uint16_t)(base + UART_IER), 0);
    OutPort((uint16_t)(base + UART_FCR), state.oldFifo ? FCR_ON : 0);
    SetDivisor(base, state.oldDll, state.oldDlm, state.oldLcr);
    OutPort((uint16_t)(base + UART_MCR), state.oldMcr);
    OutPort((uint16_t)(base + UART_IER), state.oldIer);
    RestoreFlags(flags);
    SetVectorAtStartup(DRIVER_VECTOR, state.oldDriver);
    SetVectorAtStartup(state.irqVector, state.oldIrq);
    if (!state.oldMasked)
        OutPort(PIC_MASK, (uint8_t)(InPort(PIC_MASK) & ~bit));
    if (FreeSegment(segment) != 0) {
        PrintOut("ZAVISER unhooked, but DOS did not take its memory back.\n");
        return EXIT_RESIDENT;
    }
    PrintOut("ZAVISER removed.\n");
    return EXIT_OK;
}

int ShowState()
{
    LINKSTATE state;
    if (!OpenResident(&state))
        return EXIT_RESIDENT;
    // The tick count is two words the timer may carry between while they
    // are read: read again until the low word stayed the same.
    uint16_t low, high;
    do {
        low = PeekFarWord(0x40, 0x6C);
        high = PeekFarWord(0x40, 0x6E);
    } while (low != PeekFarWord(0x40, 0x6C));
    uint32_t now = (uint32_t)low | (uint32_t)high << 16;
    PrintOut("ZAVISER on ");
    Describe(&state);
    PrintOut(".\nFrames: %lu accepted, %lu rejected.\n", (unsigned long)state.accepted,
             (unsigned long)state.rejected);
    if (state.haveFrame) {
        uint32_t age = TicksSince(state.frameTick, now);
        // A tick is 54.925 ms; the product fits 32 bits for a whole day.
        PrintOut("Newest frame: number %u, %lu ticks ago (%lu ms).\n", state.newest.seq,
                 (unsigned long)age, (unsigned long)(age * 2197 / 40));
    } else {
        PrintOut("Newest frame: none yet.\n");
    }
    switch (GetHeadState(&state, now)) {
    case HEAD_NO_FRAME:
        PrintOut("Head data: none yet, every reading is 0.\n");
        break;
    case HEAD_LIVE:
        PrintOut("Head data: live.\n");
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
    PrintOut("Readings: yaw %d, pitch %d, roll %d; puck pitch %d, roll %d, buttons %u.\n",
             (int16_t)(state.newest.yaw - state.zeroYaw), (int16_t)(state.newest.pitch - state.zeroPitch),
             (int16_t)(state.newest.roll - state.zeroRoll), state.newest.puckPitch, state.newest.puckRoll,
             state.newest.buttons);
    return EXIT_OK;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && SameNoCase(argv[1], "/U"))
        return Remove();
    if (argc == 2 && SameNoCase(argv[1], "/S"))
        return ShowState();
    return Install(argc, argv);
}
