/* Ctrl-C, Ctrl-Break (INT 23h) and critical errors (INT 24h).
 *
 * A DOS kernel calls INT 23h when it finds Ctrl-C or Ctrl-Break during
 * one of its calls (FreeDOS on console output, and on almost any call
 * with BREAK ON; DOSBox never does), and the handler there ends the
 * program unless it returns with IRET. It calls INT 24h on a disk that is
 * not ready or is write protected, and the interpreter's handler asks
 * Abort, Retry, Fail, where Abort ends the program the same way. A
 * program that has hooked a vector must not end like that with the
 * vector still pointing into it, so each one that hooks vectors takes
 * both from before its first hook: a break is noted in breakSeen and DOS
 * goes on with the call, a critical error answers Fail (AL = 3), so that
 * the DOS call returns an error the program reports.
 *
 * DOS keeps the vectors a program found in its program segment prefix
 * (INT 23h at 0Eh, INT 24h at 12h) and puts them back itself when the
 * program ends, resident or not: nothing has to be unhooked by hand.
 * The handlers run with DS unknown; in a .COM program CS is the data
 * segment too. */
    .code16

/* The bridge's pair: resident, since the vectors stay on them while the
 * game runs and after it. While a program started through DosExec runs,
 * a break is that program's (the game's or its interpreter's, when they
 * have not taken INT 23h themselves): it goes to the handler the bridge
 * found, as if the bridge were not there. The resident half is kept
 * small, so the break is only noted (ReadKeyCode hands it out as the
 * Ctrl-C it was). */
    .section .text.resident.BridgeBreak, "ax"
    .globl BridgeBreakHandler, BridgeCriticalErrorHandler
BridgeBreakHandler:
    cmpl $0, %cs:execStack
    jne 1f
    movb $1, %cs:breakKey
    iretw
1:  ljmp *%cs:0x0E
BridgeCriticalErrorHandler:
    mov $3, %al
    iretw

/* The pair of the other programs (the drivers, the stand-ins, the
 * recorder), in the start-up half: DOS has put the vectors back by the
 * time a driver is resident, and these programs start nothing. */
    .section .text.BreakHandlers, "ax"
    .globl BreakHandler, CriticalErrorHandler
BreakHandler:
    movb $1, %cs:breakSeen
    iretw
CriticalErrorHandler:
    mov $3, %al
    iretw

/* void TakeBreakAndErrors(), void TakeBreakAndErrorsAtStartup(): the
 * DOS set-vector service for both vectors, with the bridge's pair or the
 * other programs' (DS is the program's segment in compiled code). */
.macro TAKE_VECTORS breakHandler, criticalErrorHandler
    mov $0x2523, %ax
    mov $\breakHandler, %dx
    int $0x21
    mov $0x2524, %ax
    mov $\criticalErrorHandler, %dx
    int $0x21
    retl
.endm
    .section .text.TakeBreakAndErrors, "ax"
    .globl TakeBreakAndErrors
TakeBreakAndErrors:
    TAKE_VECTORS BridgeBreakHandler, BridgeCriticalErrorHandler
    .section .text.TakeBreakAndErrorsAtStartup, "ax"
    .globl TakeBreakAndErrorsAtStartup
TakeBreakAndErrorsAtStartup:
    TAKE_VECTORS BreakHandler, CriticalErrorHandler

    .section .bss.resident.breakKey, "aw", @nobits
    .globl breakKey
breakKey:
    .byte 0
    .section .bss.breakSeen, "aw", @nobits
    .globl breakSeen
breakSeen:
    .byte 0
