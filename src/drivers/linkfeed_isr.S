/* The resident entries of ZAVISER: INT 33h and the COM port's IRQ.
 *
 * INT 33h is the drivers' common protocol (driver_protocol.inc). Its head
 * readings are the newest live pose less the pose taken as zero, wrapped
 * to 16 bits; its puck readings are the newest frame's. A zero request
 * before the first live pose waits for it. With echo on, the first
 * class-3 reading served from a frame puts that frame's number into the
 * report, queues the report and turns on the transmitter's interrupt; the
 * IRQ handler sends it.
 *
 * The IRQ entry moves to a private stack, saves every register the
 * compiled code can touch, 32-bit halves and FS/GS included, and on the
 * driver's own segment serves the UART until it has nothing left to say:
 * every received byte goes to TakeLinkByte (linkfeed.cpp) with the BIOS
 * tick count, read at 0040:006C (no BIOS call here), which also queues
 * the report that acknowledges the frames accepted; the report is sent a
 * FIFO at a time, the pending one encoded (EncodeFrame) once the last has
 * gone, with the transmitter's interrupt on until nothing is left. Only the receive (data and FIFO
 * timeout) and transmit interrupts are ever enabled, so line and modem
 * status never ask for service here. Then the end of interrupt goes to the
 * PIC. The rounds and the bytes per round are bounded, so a UART that
 * never stops reporting cannot hold the machine; when they run out, the
 * UART's interrupt is turned off and on again, so that what it still has
 * to say raises a new request.
 * The state (linkState, a LINKSTATE: linkfeed.h; the offsets below mirror
 * it) fills the end of the start-up stub's memory, which is of no more
 * use once the driver is installed (it never returns from main); the 8
 * bytes below it keep the interrupted stack pointer, and below them is
 * the handler's own stack, down through the rest of the stub and the
 * command tail to the two file control blocks of the program segment
 * prefix (5Ch to FFh; no FCB call is ever made). The resident copy keeps
 * all of it anyway, so none of it costs memory. The tests measure the
 * deepest use of that stack (scripts/check-stack.py).
 *
 * A header of 12 bytes sits right before the INT 33h entry, so that a
 * later ZAVISER can recognise the resident copy and find its state. */
#include "driver_protocol.inc"
#include "isr_frame.inc"
#include "pc.h"
#include "uart.h"
    .code16

    .set LINKSTATE_SIZE, 154       /* sizeof(LINKSTATE) */
    .set L_ECHO, 2
    .set L_PORT, 4
    .set L_HAVEFRAME, 28
    .set L_SEQ, 29
    .set L_YAW, 32
    .set L_PITCH, 34
    .set L_ROLL, 36
    .set L_PUCKPITCH, 38
    .set L_PUCKROLL, 40
    .set L_BUTTONS, 42
    .set L_REPORTPENDING, 43
    .set L_ZEROYAW, 44
    .set L_ZEROPITCH, 46
    .set L_ZEROROLL, 48
    .set L_REPORT, 50
    .set L_REPORT_FLAGS, 52
    .set L_REPORT_SERVED, 53        /* the frame of the last head reading served */
    .set L_TXCOUNT, 65
    .set L_TXNEXT, 66
    .set L_TXBUFFER, 74
    .set L_ZERO, 96
    .set L_TXBURST, 99
    .set L_EOISLAVE, 100
    .set L_EOIMASTER, 101
    .set L_CALLS, 102
    .set L_INTERRUPTS, 104
    .set L_BYTES, 108
    .set L_ERRORS, 112              /* four words: overrun, parity, framing, break */
    .set ZERO_PENDING, 1
    .set ZERO_LIVE, 2
    .set FRAME_SERVED, 0x40
    .set SERVE_ROUNDS, 8
    .set DRAIN_BYTES, 32

    /* The state fills the end of the start-up stub's memory; below it the
     * interrupted stack is kept, and below that the handler's own stack
     * starts. */
    .set linkState, __startup_end - LINKSTATE_SIZE
    .set DRIVER_STATE, linkState
    .set IRQ_SAVED_SP, linkState - 8
    .set IRQ_SAVED_SS, linkState - 4

.macro NOTE_CALL
.endm

/* For /S, which checks that calls under the identifier still reach us. */
.macro NOTE_OURS
    incw linkState+L_CALLS
.endm

.macro ZERO_HEAD
    /* Before the first live pose there is nothing to take: the first one
     * to come becomes the zero (TakeLinkByte). */
    cmpb $ZERO_LIVE, linkState+L_ZERO
    je 1f
    movb $ZERO_PENDING, linkState+L_ZERO
    jmp 2f
1:  mov linkState+L_YAW, %di
    mov %di, linkState+L_ZEROYAW
    mov linkState+L_PITCH, %di
    mov %di, linkState+L_ZEROPITCH
    mov linkState+L_ROLL, %di
    mov %di, linkState+L_ZEROROLL
2:
.endm

/* The echo first, while AX (zeroed after) and DX are free for the UART. */
.macro READ_HEAD
    cmpb $0, linkState+L_ECHO
    je 1f
    cmpb $0, linkState+L_HAVEFRAME
    je 1f
    mov linkState+L_SEQ, %di
    testb $FRAME_SERVED, linkState+L_REPORT_FLAGS
    jz 2f                           /* the first reading served */
    cmp linkState+L_REPORT_SERVED, %di
    je 1f                           /* this frame was served before */
2:  mov %di, linkState+L_REPORT_SERVED
    orb $FRAME_SERVED, linkState+L_REPORT_FLAGS
    movb $1, linkState+L_REPORTPENDING
    mov linkState+L_PORT, %dx
    inc %dx                         /* UART_IER */
    mov $IER_RECEIVE_TRANSMIT, %al
    out %al, %dx
1:  mov linkState+L_YAW, %bx
    sub linkState+L_ZEROYAW, %bx
    mov linkState+L_PITCH, %cx
    sub linkState+L_ZEROPITCH, %cx
    mov linkState+L_ROLL, %dx
    sub linkState+L_ZEROROLL, %dx
.endm

.macro READ_PUCK
    mov linkState+L_PUCKPITCH, %cx
    mov linkState+L_PUCKROLL, %dx
    mov linkState+L_BUTTONS, %al
.endm

    .section .text.resident, "ax"
    .globl LinkHeader, LinkDriver, LinkIrq
LinkHeader:
    .ascii "ZAVISER", "\0"
    .word 5                         /* layout version */
    .word linkState
LinkDriver:
    DRIVER_ENTRY

LinkIrq:
    mov %ss, %cs:IRQ_SAVED_SS
    mov %esp, %cs:IRQ_SAVED_SP
    push %cs
    pop %ss                         /* POP SS holds interrupts for one instruction */
    mov $IRQ_SAVED_SP, %esp         /* dword aligned while the stub is whole dwords */
    ENTER_COMPILED
    incl linkState+L_INTERRUPTS
    mov linkState+L_PORT, %bx       /* BX: the UART; SI, DI, BP survive the calls */
    mov $SERVE_ROUNDS, %si
.Lround:
    lea UART_IIR(%bx), %dx
    in %dx, %al
    test $IIR_NONE, %al
    jnz .Lserved
    mov $DRAIN_BYTES, %di
.Ldrain:
    lea UART_LSR(%bx), %dx
    in %dx, %al
    test $LSR_DATA, %al
    jz .Ldrained
    /* Reading the line status clears its error bits, which go with the
     * byte about to be read: each is counted here, a word each, stopping
     * at FFFFh. */
    test $LSR_ERRORS, %al
    jz 3f
    push %ax
    mov $linkState+L_ERRORS, %bp    /* SS = CS here */
    mov $4, %cx
    shr %al                         /* past the data bit */
4:  shr %al
    adcw $0, (%bp)
    sbbw $0, (%bp)                  /* FFFFh + 1 carries: back to FFFFh */
    inc %bp
    inc %bp
    loop 4b
    pop %ax
3:  dec %di
    js .Ldrained                    /* enough for a round */
    mov %bx, %dx
    in %dx, %al
    incl linkState+L_BYTES
    movzbl %al, %edx                /* in registers (FRAMECALL): state, byte, tick */
    mov $BIOS_DATA, %cx
    mov %cx, %fs
    mov %fs:BIOS_TICKS, %ecx
    mov $linkState, %eax
    calll TakeLinkByte
    jmp .Ldrain
.Ldrained:                          /* AL: the line status */
    mov linkState+L_TXNEXT, %cl
    cmp linkState+L_TXCOUNT, %cl
    jb .Lsend                       /* a frame is on its way */
    cmpb $0, linkState+L_REPORTPENDING
    je .Lidle
    push %ax
    mov $linkState+L_REPORT, %eax
    mov $linkState+L_TXBUFFER, %edx
    calll _Z11EncodeFramePK9LINKFRAMEPh /* EncodeFrame(const LINKFRAME*, uint8_t*), FRAMECALL */
    mov %al, linkState+L_TXCOUNT
    movb $0, linkState+L_TXNEXT
    movb $0, linkState+L_REPORTPENDING
    /* The transmitter's interrupt brings the rest of the frame. */
    lea UART_IER(%bx), %dx
    mov $IER_RECEIVE_TRANSMIT, %al
    out %al, %dx
    pop %ax
.Lsend:
    test $LSR_THR_EMPTY, %al
    jz .Lnext                       /* the transmitter's interrupt comes back */
    movzbw linkState+L_TXBURST, %cx
    mov %bx, %dx
2:  mov linkState+L_TXNEXT, %al
    cmp linkState+L_TXCOUNT, %al
    jae .Lnext
    movzbw %al, %di
    mov linkState+L_TXBUFFER(%di), %al
    out %al, %dx
    incb linkState+L_TXNEXT
    loop 2b
    jmp .Lnext
.Lidle:
    lea UART_IER(%bx), %dx
    mov $IER_RECEIVE, %al
    out %al, %dx
.Lnext:
    dec %si
    jnz .Lround
    /* Out of rounds with the UART still asking (a backlog arriving back
     * to back): its interrupt line stays up, and the PIC, which takes
     * edges, would never see it again. Taking the line down and up again
     * leaves a new request at the PIC, served after the end of interrupt. */
    lea UART_IER(%bx), %dx
    in %dx, %al
    xchg %ax, %si                   /* SI is 0 here: AL 0, SI the IER */
    out %al, %dx
    xchg %ax, %si
    out %al, %dx
.Lserved:
    /* A specific end of interrupt: to the second PIC first for an IRQ of
     * its own, then to the first (for the cascade, then). */
    mov linkState+L_EOISLAVE, %al
    test %al, %al
    jz 5f
    out %al, $PIC2_COMMAND
5:  mov linkState+L_EOIMASTER, %al
    out %al, $PIC1_COMMAND
    LEAVE_COMPILED
    mov %cs:IRQ_SAVED_SS, %ss
    mov %cs:IRQ_SAVED_SP, %esp
    iretw

