/* int DosExec(const char* program, void* parameters)
 *
 * INT 21h AX=4B00h: load and run a program and wait for it. Returns 0, or
 * the DOS error code when it could not be started. DOS may change every
 * register but CS:IP across the call, so the stack and segments are kept
 * where they can be reached through CS. */
    .code16
    .section .text.resident, "ax"
    .globl DosExec
DosExec:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    push %ds
    push %es
    push %fs
    push %gs
    movl 28(%esp), %edx           /* program */
    movl 32(%esp), %ebx           /* parameter block */
    mov %esp, %cs:execStack
    push %ds
    pop %es
    mov $0x4B00, %ax
    int $0x21
    mov %cs, %dx                  /* MOV keeps CF */
    mov %dx, %ss
    mov %cs:execStack, %esp
    jc 1f
    xor %eax, %eax
    jmp 2f
1:  movzwl %ax, %eax
2:  pop %gs
    pop %fs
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
