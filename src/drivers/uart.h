// The UART's registers, and which UART answers at an I/O address, for the
// serial-fed driver.
//
// Portable: the driver runs it on the PC's ports (ports.h), the host
// tests on models of each kind of UART. The registers and their bits are
// plain macros, so that the driver's interrupt handler in assembly
// (linkfeed_isr.S) uses the same names; the rest is for C++ only.
#ifndef ZAVI_UART_H
#define ZAVI_UART_H

// UART registers, from the base address.
#define UART_DATA 0
#define UART_IER 1
#define UART_IIR 2
#define UART_FCR 2
#define UART_LCR 3
#define UART_MCR 4
#define UART_LSR 5
#define UART_MSR 6
#define UART_SCRATCH 7

// Bits of those registers.
#define IER_RECEIVE 0x01          /* an interrupt for a byte in */
#define IER_RECEIVE_TRANSMIT 0x03 /* and for room to send */
#define IIR_NONE 0x01             /* no interrupt pending */
#define IIR_FIFO_BITS 0xC0        /* 11: a working FIFO on; 10: a broken one */
#define FCR_FIFO_ON 0x01
#define FCR_ON_CLEAR_TRIGGER8 0x87 /* on, both FIFOs cleared, an interrupt at 8 bytes */
#define LCR_8N1 0x03
#define LCR_DLAB 0x80         /* the divisor's two bytes in place of DATA and IER */
#define MCR_DTR_RTS_OUT2 0x0B /* OUT2 lets the UART's interrupt reach the PIC */
#define LSR_DATA 0x01         /* a byte received */
#define LSR_ERRORS 0x1E       /* overrun, parity, framing, break */
#define LSR_THR_EMPTY 0x20    /* room to send */
#define LSR_SENT 0x40         /* the transmitter empty */

#ifndef __ASSEMBLER__

#include <stdint.h>

#include "ports.h"

enum UARTKIND {
    UART_NONE,    // nothing answers like a UART there
    UART_8250,    // no FIFO, no scratch register
    UART_16450,   // no FIFO
    UART_16550,   // a FIFO that does not work: left off
    UART_16550A,  // a working 16-byte FIFO
};

// Sets the rate's divisor (low and high byte), then the line control.
static inline void SetUartDivisor(uint16_t base, uint8_t low, uint8_t high, uint8_t lcr)
{
    OutPort((uint16_t)(base + UART_LCR), LCR_DLAB);
    OutPort(base, low);
    OutPort((uint16_t)(base + UART_IER), high);
    OutPort((uint16_t)(base + UART_LCR), lcr);
}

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

#endif  // __ASSEMBLER__

#endif
