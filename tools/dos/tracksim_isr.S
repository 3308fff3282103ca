/* The resident half of TRACKSIM: the INT 33h entry and its data.
 *
 * The protocol is the drivers' common one (driver_protocol.inc); its
 * readings come from a trace loaded at start. Every call is first written
 * to the call log (AX BX CX DX SI DI DS ES as they arrived). The handler
 * runs on the caller's stack, uses four words of it, and changes only the
 * registers an answer sets.
 *
 * TrackHeader sits right before the entry so that a later TRACKSIM can
 * recognise the resident copy from the vector alone and find its state.
 *
 * The state block (offsets below, mirrored by TRACKSTATE in tracksim.cpp):
 *   0 id          byte   our identifier (AH of our calls)
 *   1 change91    byte   1: code 91h changes AX
 *   2 traceCount  word   polls in the trace
 *   4 headCursor  word   next line of a class-3 read
 *   6 puckCursor  word   next line of a class-4 read
 *   8 logCount    word   entries in the log
 *  10 logMax      word   capacity of the log
 *  12 overflow    dword  calls not logged because the log was full
 *  16 oldVector   dword  previous INT 33h handler (offset, segment)
 *  20 (unused)    dword
 *  24 zeroCount   word   accepted zero requests
 *  26 logOffset   word   where the log starts (after the trace)
 * The trace (six words per poll: head yaw, pitch, roll, puck pitch, roll,
 * buttons) starts at TrackArea; the log (16 bytes per call) follows it.
 *
 * The mailbox (TRACKMAILBOX in trackmailbox.h, named by the header):
 *   0 signature   8 bytes "ZAVIPOSE"
 *   8 version     word
 *  10 sequence    word   bumped by a writer once its pose is in; 0: none yet
 *  12 taken       word   the sequence of the pose served last
 *  14 pose        6 words, a trace line
 * From the first pose on, it answers the readings instead of the trace. */
#include "driver_protocol.inc"
    .code16

    .set S_COUNT, 2
    .set S_HEADCUR, 4
    .set S_PUCKCUR, 6
    .set S_LOGCOUNT, 8
    .set S_LOGMAX, 10
    .set S_OVERFLOW, 12
    .set S_ZEROS, 24
    .set S_LOGOFF, 26
    .set STATE_SIZE, 32
    .set M_SEQUENCE, 10
    .set M_TAKEN, 12
    .set M_POSE, 14
    .set POSE_BYTES, 12
    .set AREA_SIZE, 44032

    .set DRIVER_STATE, TrackState

/* The log entry. */
.macro NOTE_CALL
    mov TrackState+S_LOGCOUNT, %di
    cmp TrackState+S_LOGMAX, %di
    jb 1f
    addl $1, TrackState+S_OVERFLOW
    jmp 2f
1:  incw TrackState+S_LOGCOUNT
    shl $4, %di
    add TrackState+S_LOGOFF, %di
    mov %ax, 0(%di)
    mov %bx, 2(%di)
    mov %cx, 4(%di)
    mov %dx, 6(%di)
    mov %si, 8(%di)
    push %ax
    push %bp
    mov %sp, %bp                    /* the caller's DS and DI are above AX and BP */
    mov 6(%bp), %ax
    mov %ax, 10(%di)
    mov 4(%bp), %ax
    mov %ax, 12(%di)
    mov %es, %ax
    mov %ax, 14(%di)
    pop %bp
    pop %ax
2:
.endm

.macro NOTE_OURS
.endm

.macro ZERO_HEAD
    incw TrackState+S_ZEROS
.endm

.macro READ_HEAD
    mov $TrackState+S_HEADCUR, %di
    callw .Lnextline
    mov 0(%di), %bx                 /* yaw */
    mov 2(%di), %cx                 /* pitch */
    mov 4(%di), %dx                 /* roll */
.endm

.macro READ_PUCK
    mov $TrackState+S_PUCKCUR, %di
    callw .Lnextline
    mov 6(%di), %cx                 /* puck pitch */
    mov 8(%di), %dx                 /* puck roll */
    mov 10(%di), %al                /* buttons */
.endm

    .section .text.resident, "ax"
    .globl TrackHeader, TrackHandler
TrackHeader:
    .ascii "TRACKSIM"
    .word 1                         /* layout version */
    .word TrackState
    .word TrackMailbox
    .word 0
TrackHandler:
    DRIVER_ENTRY

/* DI = the cursor of a class. Returns DI = the trace line to report: the
 * cursor's line, the last line once the cursor has passed it, or a line
 * of zeros without a trace. The cursor moves on up to the last line.
 * Once the mailbox holds a pose, the line is a copy of that pose instead,
 * taken again if a writer outside the emulated machine changed the
 * sequence while it was copied. */
.Lnextline:
    push %ax
    mov TrackMailbox+M_SEQUENCE, %ax
    test %ax, %ax
    jnz 3f
    mov TrackState+S_COUNT, %ax
    test %ax, %ax
    jz 2f
    dec %ax
    cmp %ax, (%di)
    jae 1f
    mov (%di), %ax
    incw (%di)
1:  imul $12, %ax, %ax
    add $TrackArea, %ax
    mov %ax, %di
    pop %ax
    retw
2:  mov $zeroLine, %di
    pop %ax
    retw
3:  mov %ax, TrackMailbox+M_TAKEN
    mov $POSE_BYTES-2, %di
4:  mov TrackMailbox+M_POSE(%di), %ax
    mov %ax, poseLine(%di)
    sub $2, %di
    jns 4b
    mov TrackMailbox+M_SEQUENCE, %ax
    cmp TrackMailbox+M_TAKEN, %ax
    jne 3b
    mov $poseLine, %di
    pop %ax
    retw

    .section .data.resident, "aw"
    .globl TrackMailbox
TrackMailbox:
    .ascii "ZAVIPOSE"
    .word 1                         /* layout version */
    .word 0, 0                      /* sequence, taken */
    .word 0, 0, 0, 0, 0, 0          /* the pose */
poseLine:
    .word 0, 0, 0, 0, 0, 0

    .section .bss.resident, "aw", @nobits
    .balign 16
    .globl TrackState, TrackArea, TrackAreaEnd
TrackState:
    .skip STATE_SIZE
zeroLine:
    .skip 16
TrackArea:
    .skip AREA_SIZE
TrackAreaEnd:
