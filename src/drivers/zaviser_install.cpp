// Loading ZAVISER (ZAVISER [switches]) and removing it (/U): the UART and
// the PICs set going and put back, the vectors taken and given back.
#include "zaviser.h"
#include "console.h"
#include "dos.h"
#include "dosprog.h"
#include "platform.h"
#include "uart.h"

namespace {

enum {
    AT_IRQ2 = 9,
    NO_FIFO_SAFE_BAUD = 19200,
    TX_FIFO = 16,
    DRAIN_BYTES = 32,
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

// The address of COMn: the BIOS's table names the ports it found; where it
// names none, the usual address.
uint16_t ComPort(unsigned com)
{
    uint16_t listed = BiosComPort(com);
    return listed ? listed : comPorts[com - 1];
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
    state->oldFifo = (uint8_t)(InPort((uint16_t)(base + UART_IIR)) & IIR_FIFO_BITS);
    int masked = IrqMasked(state->irq);
    int cascadeMasked = state->irq >= 8 && IrqMasked(CASCADE_IRQ);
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
    SetVectorAtStartup(state->irqVector, FarEntry(CodeSegment(), &LinkIrq));
    uint32_t flags = DisableInterrupts();
    OutPort((uint16_t)(base + UART_IER), 0);
    SetUartDivisor(base, state->divisor, 0, LCR_8N1);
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
    UnmaskIrq(state->irq);
    if (state->irq >= 8)
        UnmaskIrq(CASCADE_IRQ);
    RestoreFlags(flags);
    SetVectorAtStartup(DRIVER_VECTOR, FarEntry(CodeSegment(), &LinkDriver));
}

}  // namespace

int Install(const REQUEST* r)
{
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
    uint16_t base = r->port ? (uint16_t)r->port : ComPort(r->com);
    UARTKIND kind = FindUart(r, base);
    if (kind == UART_NONE)
        return EXIT_NO_PORT;

    // From before the IRQ is hooked until the driver is resident, and
    // the UART and the PIC are set, nothing may end the program: a break
    // goes on, a disk error fails the write it came from.
    TakeBreakAndErrorsAtStartup();
    LINKSTATE* state = &linkState;
    PrepareState(state, r, base, kind);
    SaveWhatWasThere(state);
    WarnAboutLine(state, r->baud);
    StartLine(state);
    uint16_t paragraphs = (uint16_t)(((uintptr_t)__resbss_end + 15) >> 4);
    PrintOut("ZAVISER installed on ");
    Describe(state);
    PrintOut(", %u bytes resident.\n", (unsigned)paragraphs * 16);
    StayResident(paragraphs);
}

namespace {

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

}  // namespace

int Remove()
{
    // A removal runs to its end once begun, so that it leaves the driver
    // either in place or gone, never half of each.
    TakeBreakAndErrorsAtStartup();
    LINKSTATE state;
    uint16_t segment = OpenResident(&state);
    if (!segment)
        return EXIT_NOT_RESIDENT;
    if (GetVector(DRIVER_VECTOR) != FarEntry(segment, &LinkDriver)) {
        PrintOut("ZAVISER cannot be removed: INT 33h was hooked after it;\n"
                 "  remove that program first.\n");
        return EXIT_HOOKED;
    }
    if (GetVector(state.irqVector) != FarEntry(segment, &LinkIrq)) {
        PrintOut("ZAVISER cannot be removed: the IRQ %u vector (%02xh) was taken after it;\n"
                 "  remove that program first.\n",
                 state.irq, state.irqVector);
        return EXIT_HOOKED;
    }
    uint16_t base = state.port;
    FinishSending(segment, base);
    uint32_t flags = DisableInterrupts();
    MaskIrq(state.irq);
    OutPort((uint16_t)(base + UART_IER), 0);
    OutPort((uint16_t)(base + UART_FCR), state.oldFifo ? FCR_FIFO_ON : 0);
    SetUartDivisor(base, state.oldDll, state.oldDlm, state.oldLcr);
    OutPort((uint16_t)(base + UART_MCR), state.oldMcr);
    OutPort((uint16_t)(base + UART_IER), state.oldIer);
    SetVectorAtStartup(DRIVER_VECTOR, state.oldDriver);
    SetVectorAtStartup(state.irqVector, state.oldIrq);
    // The masks as they were, the last write with interrupts still off.
    if (state.irq >= 8 && (state.oldMasked & 2))
        MaskIrq(CASCADE_IRQ);
    if (!(state.oldMasked & 1))
        UnmaskIrq(state.irq);
    RestoreFlags(flags);
    if (FreeSegment(segment) != 0) {
        PrintOut("ZAVISER unhooked, but DOS did not take its memory back.\n");
        return EXIT_NOT_FREED;
    }
    PrintOut("ZAVISER removed.\n");
    return EXIT_OK;
}
