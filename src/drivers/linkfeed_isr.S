/* The resident entries of ZAVISER: INT 33h and the COM port's IRQ.
 *
 * INT 33h is the drivers' common protocol (driver_protocol.inc). Its head
 * readings are the newest live pose less the pose taken as zero, wrapped
 * to 16 bits; its puck readings are the newest frame's. With echo on, the
 * first class-3 reading served from a frame queues that frame's number
 * for sending back and turns on the transmitter's interrupt; the IRQ
 * handler sends it.
 *
 * The IRQ entry moves to a private stack, saves every register the
 * compiled code can touch, 32-bit halves and FS/GS included, and runs
 * ServeLink (zaviser.cpp) on the driver's own segment, which drains the
 * UART and sends the end of interrupt.
 *
 * A header of 16 bytes sits right before each entry, so that a later
 * ZAVISER can recognise the resident copy and find its state. The state
 * is linkState, a LINKSTATE (linkfeed.h; the offsets below mirror it). */
#include "driver_protocol.inc"
    .code16

    .set L_ECHO, 2
    .set L_PORT, 4
    .set L_HAVEFRAME, 32
    .set L_SEQ, 34
    .set L_YAW, 36
    .set L_PITCH, 38
    .set L_ROLL, 40
    .set L_PUCKPITCH, 42
    .set L_PUCKROLL, 44
    .set L_BUTTONS, 46
    .set L_ECHOPENDING, 47
    .set L_ZEROYAW, 48
    .set L_ZEROPITCH, 50
    .set L_ZEROROLL, 52
    .set L_SERVEDSEQ, 54
    .set L_ECHOSEQ, 56
    .set L_SERVEDANY, 58
    .set UART_IER, 1
    .set IER_RECEIVE_TRANSMIT, 3
    .set IRQ_STACK, 224

    .set DRIVER_STATE, linkState

.macro NOTE_CALL
.endm

.macro ZERO_HEAD
    mov linkState+L_YAW, %di
    mov %di, linkState+L_ZEROYAW
    mov linkState+L_PITCH, %di
    mov %di, linkState+L_ZEROPITCH
    mov linkState+L_ROLL, %di
    mov %di, linkState+L_ZEROROLL
.endm

.macro READ_HEAD
    mov linkState+L_YAW, %bx
    sub linkState+L_ZEROYAW, %bx
    mov linkState+L_PITCH, %cx
    sub linkState+L_ZEROPITCH, %cx
    mov linkState+L_ROLL, %dx
    sub linkState+L_ZEROROLL, %dx
    cmpb $0, linkState+L_ECHO
    je 1f
    cmpb $0, linkState+L_HAVEFRAME
    je 1f
    mov linkState+L_SEQ, %di
    cmpb $0, linkState+L_SERVEDANY
    je 2f
    cmp linkState+L_SERVEDSEQ, %di
    je 1f                           /* this frame was served before */
2:  mov %di, linkState+L_SERVEDSEQ
    movb $1, linkState+L_SERVEDANY
    mov %di, linkState+L_ECHOSEQ
    movb $1, linkState+L_ECHOPENDING
    push %ax
    push %dx
    mov linkState+L_PORT, %dx
    add $UART_IER, %dx
    mov $IER_RECEIVE_TRANSMIT, %al
    out %al, %dx
    pop %dx
    pop %ax
1:
.endm

.macro READ_PUCK
    mov linkState+L_PUCKPITCH, %cx
    mov linkState+L_PUCKROLL, %dx
    mov linkState+L_BUTTONS, %al
.endm

    .section .text.resident, "ax"
    .globl LinkHeader, LinkDriver, LinkIrqHeader, LinkIrq
LinkHeader:
    .ascii "ZAVISER", "\0"
    .word 1                         /* layout version */
    .word linkState
    .word 0, 0
LinkDriver:
    DRIVER_ENTRY

LinkIrqHeader:
    .ascii "ZAVISER", "\0"
    .word 1
    .word linkState
    .word 0, 0
LinkIrq:
    mov %ss, %cs:irqStackSegment
    mov %esp, %cs:irqStackPointer
    push %cs
    pop %ss                         /* POP SS holds interrupts for one instruction */
    mov $irqStackTop, %esp
    pushal
    push %ds
    push %es
    push %fs
    push %gs
    mov %cs, %ax
    mov %ax, %ds
    mov %ax, %es
    cld
    calll ServeLink
    pop %gs
    pop %fs
    pop %es
    pop %ds
    popal
    mov %cs:irqStackSegment, %ss
    mov %cs:irqStackPointer, %esp
    iretw

    .section .bss.resident, "aw", @nobits
    .balign 4
irqStackPointer:
    .skip 4
irqStackSegment:
    .skip 2
    .balign 4
irqStack:
    .skip IRQ_STACK
irqStackTop:
