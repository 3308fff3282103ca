/* int DosExec(const char* program, void* parameters)
 *
 * INT 21h AX=4B00h: load and run a program and wait for it. Returns 0, or
 * -1 when it could not be started. DOS may change every register but
 * CS:IP across the call, so the stack and segments are kept where they
 * can be reached through CS. FS and GS are nobody's: the compiled code
 * never uses them, and the assembly that does loads them first.
 *
 * execStack is not 0 while the program runs: the bridge's INT 23h
 * handler passes a break on to the handler it found then (dos_break.S). */
    .code16
    .section .text.resident, "ax"
    .globl DosExec, execStack
DosExec:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    push %ds
    push %es
    movl 24(%esp), %edx           /* program */
    movl 28(%esp), %ebx           /* parameter block */
    mov %esp, %cs:execStack
    push %ds
    pop %es
    mov $0x4B00, %ax
    int $0x21
    mov %cs, %dx                  /* MOV keeps CF */
    mov %dx, %ss
    mov %cs:execStack, %esp
    sbb %eax, %eax                /* 0, or -1 with CF set */
    andl $0, %cs:execStack
    pop %es
    pop %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

    .section .data.resident, "aw"
    .balign 4
execStack:
    .long 0
