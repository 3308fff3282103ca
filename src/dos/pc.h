// The PC's fixed addresses the DOS programs use: the BIOS data area's
// bytes and the interrupt controllers' ports. Plain macros, so that the
// assembly sources use the same names.
#ifndef ZAVI_PC_H
#define ZAVI_PC_H

// The BIOS data area, at segment 0040h.
#define BIOS_DATA 0x40
#define BIOS_COM_PORTS 0x00  /* the serial ports' addresses the BIOS found, COM1 first */
#define BIOS_PAGE_START 0x4E /* where the visible video page starts */
#define BIOS_TICKS 0x6C      /* the timer ticks since midnight, two words */
#define BIOS_BREAK_FLAG 0x71 /* bit 7 set on every Ctrl-Break */
#define BIOS_LAST_ROW 0x84   /* the text screen's last row (EGA and later, else 0) */

// The interrupt controllers: IRQ 0-7 come through the first PIC, 8-15
// through the second, whose output is the first one's IRQ 2.
#define PIC1_COMMAND 0x20
#define PIC1_MASK 0x21
#define PIC2_COMMAND 0xA0
#define PIC2_MASK 0xA1
#define CASCADE_IRQ 2
#define SPECIFIC_EOI 0x60 /* the end of one IRQ's interrupt, its number in bits 2-0 */

#endif
