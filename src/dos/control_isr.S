/* CONTROL_ISR: the game's input request.
 *
 * The game raises the control interrupt with its own stack and segments.
 * The handler moves to its private stack first (nothing is pushed on the
 * game's stack beyond the interrupt frame), saves every register the
 * compiled code can touch, 32-bit halves and FS/GS included, runs the
 * request on the bridge's data segment and hands everything back as it
 * was; IRET restores the flags. It never chains and sends no EOI: it
 * serves a software interrupt only. */
#include "isr_frame.inc"
    .code16
    .section .text.resident, "ax"
    .globl CONTROL_ISR
CONTROL_ISR:
    mov %ss, %cs:old_stacksegment
    mov %esp, %cs:old_stackpointer
    mov %cs:control_stacksegment, %ss    /* MOV SS holds interrupts for one instruction */
    movzwl %cs:control_stackpointer, %esp
    ENTER_COMPILED
    calll ServeControlRequest
    LEAVE_COMPILED
    mov %cs:old_stacksegment, %ss
    mov %cs:old_stackpointer, %esp
    iretw

/* uint32_t ControlHandlerAddress(): CS:CONTROL_ISR as segment << 16 | offset. */
    .section .text.ControlHandlerAddress, "ax"
    .globl ControlHandlerAddress
ControlHandlerAddress:
    mov %cs, %ax
    shl $16, %eax
    mov $CONTROL_ISR, %ax
    retl
