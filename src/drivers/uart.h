// Which UART answers at an I/O address, for the serial-fed driver.
//
// Portable: the driver runs it on the PC's ports (ports.h), the host
// tests on models of each kind of UART.
#ifndef ZAVI_UART_H
#define ZAVI_UART_H

#include <stdint.h>

enum UARTKIND {
    UART_NONE,    // nothing answers like a UART there
    UART_8250,    // no FIFO, no scratch register
    UART_16450,   // no FIFO
    UART_16550,   // a FIFO that does not work: left off
    UART_16550A,  // a working 16-byte FIFO
};

// UART registers, from the base address.
enum {
    UART_DATA = 0,
    UART_IER = 1,
    UART_IIR = 2,
    UART_FCR = 2,
    UART_LCR = 3,
    UART_MCR = 4,
    UART_LSR = 5,
    UART_MSR = 6,
    UART_SCRATCH = 7,
};

// Looks for a UART at base without relying on the scratch register
// alone (the first 8250 has none): first what can be read without
// writing (a missing port reads FFh; bits 5-4 of IIR are always 0), then
// a line control read-back and the modem control loopback test, then the
// FIFO, which IIR bits 7-6 tell about once FCR turns it on. Everything it
// writes is put back as it was, the FIFO on or off included. Run it with
// interrupts off: the loopback test moves the modem status lines.
UARTKIND DetectUart(uint16_t base);

// "8250", "16450", "16550" or "16550A"; "none".
const char* UartName(UARTKIND kind);

#endif
