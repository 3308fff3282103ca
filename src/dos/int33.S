/* void CallDriver(REGS* regs, SREGS* segs)
 *
 * Raises INT 33h with AX, BX, CX, DX, SI, DI from regs and stores all six
 * back afterwards. With segs null the call goes out with the program's
 * own DS and ES; otherwise DS and ES are loaded from segs and the values
 * the driver hands back are stored there. */
    .code16
    .section .text.resident, "ax"
    .globl CallDriver
CallDriver:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    push %ds
    push %es
    movl 24(%esp), %ebp           /* regs */
    movl 28(%esp), %esi           /* segs */
    pushl %ebp
    pushl %esi
    test %si, %si
    jz 1f
    mov 0(%si), %es               /* SREGS: es, cs, ss, ds */
    pushw 6(%si)
    jmp 2f
1:  push %ds
2:  mov 2(%bp), %bx               /* REGS: ax, bx, cx, dx, si, di */
    mov 4(%bp), %cx
    mov 6(%bp), %dx
    mov 8(%bp), %si
    mov 10(%bp), %di
    mov 0(%bp), %ax
    pop %ds
    int $0x33
    push %ds
    push %es
    push %cs
    pop %ds
    movl 8(%esp), %ebp
    mov %ax, 0(%bp)
    mov %bx, 2(%bp)
    mov %cx, 4(%bp)
    mov %dx, 6(%bp)
    mov %si, 8(%bp)
    mov %di, 10(%bp)
    movl 4(%esp), %ebp
    pop %ax                       /* ES as the driver left it */
    pop %bx                       /* DS as the driver left it */
    test %bp, %bp
    jz 3f
    mov %ax, 0(%bp)
    mov %bx, 6(%bp)
3:  add $8, %esp
    pop %es
    pop %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
