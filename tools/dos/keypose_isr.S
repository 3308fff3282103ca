/* The resident half of KEYPOSE: its INT 15h entry and its data.
 *
 * The keyboard interrupt hands every scan code to INT 15h AH=4Fh before
 * it goes into the keyboard buffer; a handler that returns with the carry
 * flag clear swallows the code. KEYPOSE swallows the codes of its keys,
 * makes and breaks alike, and reads them as poses for TRACKSIM's mailbox
 * (trackmailbox.h):
 *   Z X C V B N  (2Ch-31h)  begin field 0-5 of the pose: head yaw, pitch,
 *                           roll, puck pitch, puck roll, puck buttons;
 *   Q W E R T Y U I O P (10h-19h), A S D F G H (1Eh-23h)
 *                           the hex digits 0-F, four a field, the highest
 *                           first; the fourth sets the field;
 *   M (32h)                 the pose goes into the mailbox whole, and its
 *                           sequence one up.
 * A digit without a field before it is dropped. Every other code, and
 * the code after an E0h or E1h prefix (an extended key), goes on to the
 * handler INT 15h had before, as does every other function of INT 15h.
 *
 * KeyHeader sits right before the entry, so that a later KEYPOSE can
 * recognise the resident copy from the vector alone. */
    .code16

    .set M_SEQUENCE, 10
    .set M_POSE, 14
    .set POSE_WORDS, 6
    .set NO_FIELD, 0xFF
    .set DIGITS, 4

/* Scan codes first..last (BL, the make code) are the values base and up
 * of the key kind at target; BL becomes the value. */
.macro KEYS first, last, base, target
    cmp $\first, %bl
    jb 1f
    cmp $\last, %bl
    ja 1f
    sub $(\first - \base), %bl
    jmp \target
1:
.endm

    .section .text.resident, "ax"
    .globl KeyHeader, KeyHandler, KeyMailbox, KeyOldVector
KeyHeader:
    .ascii "KEYPOSE "
    .word 1                         /* layout version */
    .word 0
KeyOldVector:
    .long 0
KeyHandler:
    cmp $0x4F, %ah
    je 1f
    ljmpw *%cs:KeyOldVector
1:  push %ds
    push %cs
    pop %ds
    cmpb $0, keyPrefix
    je 2f
    movb $0, keyPrefix              /* the second byte of an extended key */
    jmp .Lpass
2:  cmp $0xE0, %al
    je 3f
    cmp $0xE1, %al
    jne 4f
3:  movb $1, keyPrefix
    jmp .Lpass

4:  push %ax
    push %bx
    mov %al, %bl
    and $0x7F, %bl                  /* a break code is its key's make | 80h */
    KEYS 0x10, 0x19, 0, .Ldigit     /* Q..P: 0..9 */
    KEYS 0x1E, 0x23, 10, .Ldigit    /* A..H: 10..15 */
    KEYS 0x2C, 0x31, 0, .Lfield     /* Z..N: fields 0..5 */
    cmp $0x32, %bl
    jne .Lnot
    test $0x80, %al
    jnz .Lswallow

    /* M: the staged pose into the mailbox, then its sequence, never 0. */
    push %cx
    push %si
    push %di
    push %es
    les KeyMailbox, %di
    mov %di, %bx
    add $M_POSE, %di
    mov $keyPose, %si
    mov $POSE_WORDS, %cx
    cld
    rep movsw
    mov %es:M_SEQUENCE(%bx), %ax
    inc %ax
    jnz 8f
    inc %ax
8:  mov %ax, %es:M_SEQUENCE(%bx)
    pop %es
    pop %di
    pop %si
    pop %cx
    jmp .Lswallow

.Lfield:
    test $0x80, %al
    jnz .Lswallow
    mov %bl, keyField
    movb $0, keyCount
    movw $0, keyValue
    jmp .Lswallow

.Ldigit:
    test $0x80, %al
    jnz .Lswallow
    cmpb $NO_FIELD, keyField
    je .Lswallow
    xor %bh, %bh
    mov keyValue, %ax
    shl $4, %ax
    or %bx, %ax
    mov %ax, keyValue
    incb keyCount
    cmpb $DIGITS, keyCount
    jb .Lswallow
    mov keyField, %bl
    shl $1, %bx
    mov %ax, keyPose(%bx)
    movb $NO_FIELD, keyField

/* Ours: back to the keyboard interrupt with the carry flag clear, every
 * other flag as it came. */
.Lswallow:
    pop %bx
    pop %ax
    pop %ds
    push %bp
    mov %sp, %bp
    andb $0xFE, 6(%bp)              /* the caller's flags, above BP, IP, CS */
    pop %bp
    iretw

.Lnot:
    pop %bx
    pop %ax
.Lpass:
    pop %ds
    ljmpw *%cs:KeyOldVector

    .section .data.resident, "aw"
/* Far pointer (offset, segment) to TRACKSIM's mailbox, set at install. */
KeyMailbox:
    .word 0, 0
keyPose:
    .word 0, 0, 0, 0, 0, 0
keyValue:
    .word 0
keyField:
    .byte NO_FIELD
keyCount:
    .byte 0
keyPrefix:
    .byte 0
