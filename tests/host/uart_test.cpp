// Which UART the serial-fed driver finds, on models of each kind: the
// 8250 without a scratch register, the 16450, the 16550 whose FIFO does
// not work, the 16550A; no port at all, and ports that answer but are no
// UART. Whatever it finds, it leaves every register as it was.
#include <gtest/gtest.h>

#include "ports.h"
#include "uart.h"

namespace {

const uint16_t base = 0x2F8;

struct MODEL {
    bool present = true;  // a missing port reads FFh everywhere
    UARTKIND kind = UART_16550A;
    bool lcrHolds = true;  // line control keeps what is written
    bool loops = true;     // loopback mode ties outputs to inputs
    uint8_t lcr = 0x03, mcr = 0x0B, scratch = 0x42;
    bool fifoOn = false;
} model;

// What sets a model apart from a working UART of its kind.
enum { NO_PORT = 1, LCR_LOST = 2, NO_LOOPBACK = 4, FIFO_ON = 8 };

MODEL Model(UARTKIND kind, unsigned odd = 0)
{
    MODEL m;
    m.kind = kind;
    m.present = !(odd & NO_PORT);
    m.lcrHolds = !(odd & LCR_LOST);
    m.loops = !(odd & NO_LOOPBACK);
    m.fifoOn = odd & FIFO_ON;
    return m;
}

}  // namespace

uint8_t InPort(uint16_t port)
{
    if (!model.present || port < base || port > base + 7)
        return 0xFF;
    switch (port - base) {
    case UART_IIR: {
        uint8_t fifo = !model.fifoOn ? 0 : model.kind == UART_16550A ? 0xC0 : model.kind == UART_16550 ? 0x80 : 0;
        return (uint8_t)(fifo | 0x01);
    }
    case UART_LCR:
        return model.lcrHolds ? model.lcr : 0x00;
    case UART_MCR:
        return model.mcr;
    case UART_LSR:
        return 0x60;
    case UART_MSR:
        return (model.mcr & 0x10) && model.loops ? (uint8_t)((model.mcr & 0x0F) << 4) : 0x30;
    case UART_SCRATCH:
        return model.kind == UART_8250 ? 0xFF : model.scratch;
    default:
        return 0;
    }
}

void OutPort(uint16_t port, uint8_t value)
{
    if (!model.present || port < base || port > base + 7)
        return;
    switch (port - base) {
    case UART_FCR:
        if (model.kind == UART_16550 || model.kind == UART_16550A)
            model.fifoOn = value & 1;
        break;
    case UART_LCR:  // what is no line control keeps nothing
        if (model.lcrHolds)
            model.lcr = value;
        break;
    case UART_MCR:
        model.mcr = value;
        break;
    case UART_SCRATCH:
        if (model.kind != UART_8250)
            model.scratch = value;
        break;
    }
}

namespace {

TEST(Uart, EachKindIsFoundAndEveryRegisterPutBack)
{
    struct CASE {
        const char* name;
        MODEL model;
        UARTKIND found;
    } cases[] = {
        {"8250", Model(UART_8250), UART_8250},
        {"16450", Model(UART_16450), UART_16450},
        {"16550", Model(UART_16550), UART_16550},
        {"16550A", Model(UART_16550A), UART_16550A},
        {"16550A, FIFO on before", Model(UART_16550A, FIFO_ON), UART_16550A},
        {"no port", Model(UART_16550A, NO_PORT), UART_NONE},
        {"line control does not hold", Model(UART_16550A, LCR_LOST), UART_NONE},
        // A scratch register alone would take this for a UART.
        {"no loopback", Model(UART_16450, NO_LOOPBACK), UART_NONE},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        model = c.model;
        EXPECT_EQ(DetectUart(base), c.found);
        EXPECT_EQ(model.lcr, c.model.lcr);
        EXPECT_EQ(model.mcr, c.model.mcr);
        EXPECT_EQ(model.scratch, c.model.scratch);
        EXPECT_EQ(model.fifoOn, c.model.fifoOn);
    }
    EXPECT_STREQ(UartName(UART_16550A), "16550A");
    EXPECT_STREQ(UartName(UART_8250), "8250");
}

}  // namespace
