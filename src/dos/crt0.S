/* Start-up stub of the tiny-model .COM programs.
 *
 * DOS enters at 100h with CS = DS = ES = SS = the PSP. The stub checks
 * the processor (the compiled code needs a 386), checks that DOS gave
 * enough memory, moves the start-up half into place, sets up the stack,
 * clears the uninitialised data, gives the rest of memory back to DOS and
 * calls main. The exit path is resident: main returns here after the game
 * has run in the memory the start-up half occupied. */
    .code16
/* The messages belong to the start-up half, which is moved into place only
 * after the checks that print them: they are read where the file put them,
 * at the start of that half. */
    .section .startup.messages, "a"
.Lmsg386:
    .ascii "This program needs a 386 or later processor.\r\n$"
.Lmsgmem:
    .ascii "Not enough memory to run this program.\r\n$"

/* SettleImage: clears both uninitialised areas, puts back the flags DOS
 * gave (kept in BP), gives back everything above the image and runs the
 * constructors. Start-up half: called once, before main. */
    .section .text.SettleImage, "ax"
SettleImage:
    /* Clear both uninitialised areas. */
    xor %al, %al
    mov $__resbss_start, %di
    mov $__resbss_size, %cx
    rep stosb
    mov $__bss_start, %di
    mov $__bss_size, %cx
    rep stosb
    push %bp
    popf
    cld

    /* Give back everything above the image. */
    mov $0x4A, %ah
    mov $__image_paragraphs, %bx
    int $0x21

    /* Constructors, if any. */
    mov $__init_array_start, %si
2:  cmp $__init_array_end, %si
    jae 3f
    push %si
    calll *(%si)
    pop %si
    add $4, %si
    jmp 2b
3:  retl

    .section .startup, "ax"
    .globl _start
_start:
    cld
    /* 8086/186: FLAGS bits 12-15 always read as 1. 286 real mode: always 0.
     * The test writes those bits (and IF); the flags DOS gave are kept in
     * BP and put back once the program is in place, so that interrupts
     * are enabled again for the program and for the game it starts. */
    pushf
    pop %bp
    pushf
    pop %ax
    and $0x0FFF, %ax
    push %ax
    popf
    pushf
    pop %ax
    and $0xF000, %ax
    cmp $0xF000, %ax
    je .Lno386
    mov $0xF000, %ax
    push %ax
    popf
    pushf
    pop %ax
    test $0xF000, %ax
    jz .Lno386

    /* Memory: DOS gives the top segment of the block at PSP:2. */
    mov %ds:2, %ax
    mov %cs, %bx
    sub %bx, %ax
    cmp $__image_paragraphs, %ax
    jb .Lnomemory

    /* No interrupt may push onto the stack while the start-up half is
     * moved: the new stack lies inside the bytes still to be copied. */
    cli
    cld

    /* Stack in the resident half; the compiled code addresses through ESP. */
    mov $__stack_top, %sp
    movzwl %sp, %esp

    /* Move the start-up half from just after the resident code (where it
     * sits in the file) up to where it was linked; copy backwards since
     * the two ranges overlap. */
    mov $__trans_size, %cx
    jcxz 1f
    mov $__trans_file_last, %si
    mov $__trans_last, %di
    std
    rep movsb
    cld
1:
    /* The rest of the set-up runs from the start-up half, now in place. */
    calll SettleImage
    calll StartArguments        /* argc in EAX, argv in startArgv */
    pushl startArgv
    pushl %eax
    calll main
    /* Close the five standard handles before ending, as DOS would at the
     * exit: DOSBox-X's WebAssembly build can fail inside its own code when
     * the exit closes a redirected file the program wrote to. AL, the exit
     * status, is kept in SI. */
    mov %ax, %si
    xor %bx, %bx
4:  mov $0x3E, %ah
    int $0x21
    inc %bx
    cmp $5, %bx
    jb 4b
    mov %si, %ax
    mov $0x4C, %ah
    int $0x21

.Lno386:
    mov $__res_file_end, %dx
    jmp .Lfail
.Lnomemory:
    mov $(__res_file_end + (.Lmsgmem - .Lmsg386)), %dx
.Lfail:
    push %bp
    popf
    mov $0x09, %ah
    int $0x21
    mov $0x4CFF, %ax
    int $0x21
