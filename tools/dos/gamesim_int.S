/* void RaiseChecked()
 *
 * Raises software interrupt checkVector with every register loaded from
 * checkIn and records in checkOut what came back, so that the caller can
 * see whether the handler preserved the interrupted program's state:
 * the eight 32-bit general registers (ESP as it stood at the INT
 * instruction), DS ES FS GS SS, and the flags word. Only CF and DF of
 * checkIn.flags are used; the other flags are the current ones. The
 * stack and segments are put back from checkIn before the flags are read,
 * so a handler that broke them cannot crash the check itself.
 *
 * The record (REGCHECK in gamesim.cpp):
 *   0 eax  4 ebx  8 ecx  12 edx  16 esi  20 edi  24 ebp  28 esp
 *  32 ds  34 es  36 fs  38 gs  40 ss  42 flags */
#include "pc.h"

    .code16

    .set R_EAX, 0
    .set R_EBX, 4
    .set R_ECX, 8
    .set R_EDX, 12
    .set R_ESI, 16
    .set R_EDI, 20
    .set R_EBP, 24
    .set R_ESP, 28
    .set R_DS, 32
    .set R_ES, 34
    .set R_FS, 36
    .set R_GS, 38
    .set R_SS, 40
    .set R_FLAGS, 42
    .set FLAGS_CF_DF, 0x0401

    .section .text.RaiseChecked, "ax"
    .globl RaiseChecked
RaiseChecked:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    push %ds
    push %es
    push %fs
    push %gs
    pushfw

    /* The vector is known only now: patch the INT instruction's operand,
     * then jump so that no stale copy of it is left in the prefetch queue. */
    mov %cs:checkVector, %al
    mov %al, %cs:.Lvector
    jmp 1f
1:
    pushfw
    pop %ax
    and $(0xFFFF ^ FLAGS_CF_DF), %ax
    mov %cs:checkIn+R_FLAGS, %dx
    and $FLAGS_CF_DF, %dx
    or %dx, %ax
    mov %ax, %cs:checkIn+R_FLAGS
    mov %ss, %cs:checkIn+R_SS
    mov %esp, %cs:checkIn+R_ESP

    mov %cs:checkIn+R_DS, %ds
    mov %cs:checkIn+R_ES, %es
    mov %cs:checkIn+R_FS, %fs
    mov %cs:checkIn+R_GS, %gs
    mov %cs:checkIn+R_EAX, %eax
    mov %cs:checkIn+R_EBX, %ebx
    mov %cs:checkIn+R_ECX, %ecx
    mov %cs:checkIn+R_EDX, %edx
    mov %cs:checkIn+R_ESI, %esi
    mov %cs:checkIn+R_EDI, %edi
    mov %cs:checkIn+R_EBP, %ebp
    pushw %cs:checkIn+R_FLAGS
    popfw
    .byte 0xCD                      /* int $vector */
.Lvector:
    .byte 0x60
    mov %eax, %cs:checkOut+R_EAX
    mov %ebx, %cs:checkOut+R_EBX
    mov %ecx, %cs:checkOut+R_ECX
    mov %edx, %cs:checkOut+R_EDX
    mov %esi, %cs:checkOut+R_ESI
    mov %edi, %cs:checkOut+R_EDI
    mov %ebp, %cs:checkOut+R_EBP
    mov %esp, %cs:checkOut+R_ESP
    mov %ds, %cs:checkOut+R_DS
    mov %es, %cs:checkOut+R_ES
    mov %fs, %cs:checkOut+R_FS
    mov %gs, %cs:checkOut+R_GS
    mov %ss, %cs:checkOut+R_SS
    mov %cs:checkIn+R_SS, %ss       /* MOV keeps the flags */
    mov %cs:checkIn+R_ESP, %esp
    pushfw
    popw %cs:checkOut+R_FLAGS

    cld
    popfw
    pop %gs
    pop %fs
    pop %es
    pop %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

    .section .data.RaiseChecked, "aw"
    .balign 4
    .globl checkIn, checkOut, checkVector
checkIn:
    .skip 44
checkOut:
    .skip 44
checkVector:
    .byte 0x60

/* uint32_t CountRequests(uint32_t vector, uint32_t ticks)
 *
 * Raises software interrupt `vector` as often as it can during `ticks`
 * ticks of the BIOS timer count (0040:006Ch), starting at a tick edge, and
 * returns how many times it did. The handler must keep ESI, EBX and ECX,
 * as every handler of a software interrupt must. */
    .section .text.CountRequests, "ax"
    .globl CountRequests
CountRequests:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    push %fs
    movl 22(%esp), %eax           /* vector */
    mov %al, %cs:.Lbenchvector
    jmp 1f
1:  movl 26(%esp), %ecx           /* ticks */
    callw WaitTickEdge
    xor %esi, %esi
3:  .byte 0xCD                    /* INT imm8 */
.Lbenchvector:
    .byte 0x60
    inc %esi
    mov $BIOS_DATA, %ax
    mov %ax, %fs
    mov %fs:BIOS_TICKS, %dx
    sub %bx, %dx
    movzwl %dx, %edx
    cmp %ecx, %edx
    jb 3b
    mov %esi, %eax
    pop %fs
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

/* Waits for the BIOS timer count (0040:006Ch) to change and returns the
 * new count in BX, with FS = 40h. Changes AX. */
    .section .text.WaitTickEdge, "ax"
WaitTickEdge:
    mov $BIOS_DATA, %ax
    mov %ax, %fs
    mov %fs:BIOS_TICKS, %bx
1:  cmp %fs:BIOS_TICKS, %bx
    je 1b
    mov %fs:BIOS_TICKS, %bx
    retw

/* A handler that only returns, to compare the bridge's cost against. */
    .section .text.ReturnAtOnce, "ax"
    .globl ReturnAtOnce
ReturnAtOnce:
    iretw

/* uint32_t CountDriverPairs(uint32_t function, uint32_t ticks)
 *
 * Makes, as often as it can during `ticks` ticks of the BIOS timer count
 * (starting at a tick edge), the two driver calls the bridge makes for
 * one input request: INT 33h with AX = function | 70h and BX = 0301h (the
 * head), then the same with BX = 0401h (the puck). Returns how many such
 * pairs it made. The driver may change any general register: the loop
 * keeps its state in memory. */
    .section .text.CountDriverPairs, "ax"
    .globl CountDriverPairs
CountDriverPairs:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    push %fs
    movl 22(%esp), %eax           /* function */
    or $0x70, %ax
    mov %ax, %cs:.Lpairfunction
    movl 26(%esp), %ecx           /* ticks */
    mov %ecx, %cs:.Lpairticks
    movl $0, %cs:.Lpaircount
    callw WaitTickEdge
    mov %bx, %cs:.Lpairstart
2:  mov %cs:.Lpairfunction, %ax
    mov $0x0301, %bx
    int $0x33
    mov %cs:.Lpairfunction, %ax
    mov $0x0401, %bx
    int $0x33
    incl %cs:.Lpaircount
    mov $BIOS_DATA, %ax
    mov %ax, %fs
    mov %fs:BIOS_TICKS, %dx
    sub %cs:.Lpairstart, %dx
    movzwl %dx, %edx
    cmp %cs:.Lpairticks, %edx
    jb 2b
    mov %cs:.Lpaircount, %eax
    pop %fs
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

    .section .data.CountDriverPairs, "aw"
    .balign 4
.Lpaircount:
    .long 0
.Lpairticks:
    .long 0
.Lpairfunction:
    .word 0
.Lpairstart:
    .word 0
