// Which UART answers at an address; see uart.h.
#include "uart.h"
#include "ports.h"

namespace {

enum {
    IIR_ALWAYS_ZERO = 0x30,
    IIR_FIFO_BROKEN = 0x80,
    MCR_LOOPBACK = 0x10,
    MCR_OUTPUTS = 0x0F,
    MSR_INPUTS = 0xF0,
    ABSENT = 0xFF,
};

// 1 when the register keeps each of the two values written to it; what it
// held before is written back.
int Keeps(uint16_t port, uint8_t first, uint8_t second)
{
    uint8_t before = InPort(port);
    OutPort(port, first);
    int kept = InPort(port) == first;
    OutPort(port, second);
    kept = kept && InPort(port) == second;
    OutPort(port, before);
    return kept;
}

// In loopback the modem status inputs follow the modem control outputs:
// all four off, then all four on.
int LoopsBack(uint16_t base)
{
    uint16_t mcr = (uint16_t)(base + UART_MCR), msr = (uint16_t)(base + UART_MSR);
    uint8_t before = InPort(mcr);
    OutPort(mcr, MCR_LOOPBACK);
    int loops = (InPort(msr) & MSR_INPUTS) == 0;
    OutPort(mcr, MCR_LOOPBACK | MCR_OUTPUTS);
    loops = loops && (InPort(msr) & MSR_INPUTS) == MSR_INPUTS;
    OutPort(mcr, before);
    InPort(msr);  // the changes it saw go
    return loops;
}

}  // namespace

UARTKIND DetectUart(uint16_t base)
{
    uint8_t iir = InPort((uint16_t)(base + UART_IIR));
    if (InPort((uint16_t)(base + UART_LSR)) == ABSENT || (iir & IIR_ALWAYS_ZERO))
        return UART_NONE;
    // Line control: 8 bits and 2 stop bits, then 8N1; never the divisor
    // latch, and no parity, which a real port behind an emulated one may
    // not take.
    if (!Keeps((uint16_t)(base + UART_LCR), 0x07, 0x03) || !LoopsBack(base))
        return UART_NONE;
    OutPort((uint16_t)(base + UART_FCR), FCR_FIFO_ON);
    uint8_t fifo = InPort((uint16_t)(base + UART_IIR)) & IIR_FIFO_BITS;
    OutPort((uint16_t)(base + UART_FCR), (iir & IIR_FIFO_BITS) ? FCR_FIFO_ON : 0);
    if (fifo == IIR_FIFO_BITS)
        return UART_16550A;
    if (fifo == IIR_FIFO_BROKEN)
        return UART_16550;
    return Keeps((uint16_t)(base + UART_SCRATCH), 0x5A, 0xA5) ? UART_16450 : UART_8250;
}

const char* UartName(UARTKIND kind)
{
    switch (kind) {
    case UART_8250:
        return "8250";
    case UART_16450:
        return "16450";
    case UART_16550:
        return "16550";
    case UART_16550A:
        return "16550A";
    default:
        return "none";
    }
}
