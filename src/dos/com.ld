/* Tiny-model .COM layout: one 64 KB segment, loaded at offset 100h.
 *
 * The resident half (start-up stub, interrupt handler, translation,
 * driver call, settings, control block, near heap, stack) comes first, so
 * that the program can give back everything above it while the game runs.
 * The start-up half (parser, messages, runtime) is linked above the
 * resident half's uninitialised data but stored in the file right after
 * its code; the start-up stub moves it up into place. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

HEAP_SIZE = DEFINED(HEAP_SIZE) ? HEAP_SIZE : 2064;
STACK_SIZE = DEFINED(STACK_SIZE) ? STACK_SIZE : 2048;

SECTIONS
{
    . = 0x100;
    .res : {
        *(.startup)
        __startup_end = .;
        *(.text.resident .text.resident.*)
        *(.rodata.resident .rodata.resident.*)
        *(.data.resident .data.resident.*)
        . = ALIGN(4);
    }
    __res_file_end = .;

    .resbss (NOLOAD) : {
        __resbss_start = .;
        *(.bss.resident .bss.resident.*)
        . = ALIGN(16);
        __resbss_end = .;
        __heap_start = .;
        . += HEAP_SIZE;
        __heap_end = .;
        . += STACK_SIZE;
        . = ALIGN(16);
        __stack_top = .;
    }
    __res_end = .;

    .text : AT(__res_file_end) {
        __trans_start = .;
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*) .init_array))
        __init_array_end = .;
        *(.data .data.*)
        . = ALIGN(4);
        __trans_end = .;
    }
    __trans_size = __trans_end - __trans_start;
    __trans_file_last = __res_file_end + __trans_size - 1;
    __trans_last = __trans_end - 1;

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(16);
        __bss_end = .;
    }
    __image_end = .;
    __resbss_size = __resbss_end - __resbss_start;
    __bss_size = __bss_end - __bss_start;

    /* Paragraphs counted from the PSP: kept at start, kept under the game. */
    __image_paragraphs = (__image_end + 15) >> 4;
    __res_paragraphs = (__res_end + 15) >> 4;

    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.gnu.*) }

    ASSERT(__image_end <= 0xFFF0, "the program does not fit one 64 KB segment")
    ASSERT(__stack_top <= 0xFFF0, "the stack does not fit one 64 KB segment")
}
