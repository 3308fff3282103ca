// The BIOS data area (segment 0040h): the bytes the DOS programs read of
// it. Plain macros, so that the assembly sources use the same names.
#ifndef ZAVI_BIOS_H
#define ZAVI_BIOS_H

#define BIOS_DATA 0x40
#define BIOS_COM_PORTS 0x00  /* the serial ports' addresses the BIOS found, COM1 first */
#define BIOS_PAGE_START 0x4E /* where the visible video page starts */
#define BIOS_TICKS 0x6C      /* the timer ticks since midnight, two words */
#define BIOS_BREAK_FLAG 0x71 /* bit 7 set on every Ctrl-Break */
#define BIOS_LAST_ROW 0x84   /* the text screen's last row (EGA and later, else 0) */

#endif
