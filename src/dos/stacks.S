/* The bridge's two stacks.
 *
 * The resident code (the start-up stub, main, the launch and the return
 * path after the game) runs on a small stack in the resident half, which
 * stays under the game. The start-up work (the INI file, the messages, the
 * formatting) runs on a 4 KB stack at the top of the image, in the
 * start-up half: DOS gets it back with that half before the game starts.
 *
 * STACK_SIZE holds the resident path's deepest use with a 2x margin; the
 * resident_stack_* tests measure that use from the linked program and fail
 * when the margin is lost. It has 48 bytes more than that: what the walk
 * cannot see lands on this stack too (DOS saves the caller's registers
 * there on INT 21h, and hardware interrupts and the handlers chained to
 * them push onto whatever stack is current). HEAP_SIZE is the handler's 2048-byte stack and
 * its block header, the only allocation the bridge makes. */
    .code16
    .globl STACK_SIZE, STARTUP_STACK_SIZE, HEAP_SIZE
    .set STACK_SIZE, 220
    .set STARTUP_STACK_SIZE, 4096
    .set HEAP_SIZE, 2052

/* int RunStartupStep(int (*step)(int, char**), int argc, char** argv)
 * int RunStartupStep(int (*step)())
 *
 * Calls step on the start-up stack and returns its result, back on the
 * caller's stack. Called from the resident stack only, never from a step:
 * the start-up stack always starts empty. SS stays: both stacks lie in the
 * program's one segment, and loading ESP alone is a single instruction. */
    .section .text.resident.RunStartupStep, "ax"
    .globl _Z14RunStartupStepPFiiPPcEiS0_, _Z14RunStartupStepPFivE
_Z14RunStartupStepPFivE:
    pushl %ebp
    mov %esp, %ebp
    mov $__startup_stack_top, %esp
    calll *8(%ebp)
    mov %ebp, %esp
    popl %ebp
    retl
_Z14RunStartupStepPFiiPPcEiS0_:
    pushl %ebp
    mov %esp, %ebp
    mov $__startup_stack_top, %esp
    pushl 16(%ebp)                /* argv */
    pushl 12(%ebp)                /* argc */
    calll *8(%ebp)
    mov %ebp, %esp
    popl %ebp
    retl
