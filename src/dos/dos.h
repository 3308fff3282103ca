// Small helpers shared by the DOS platform files.
#ifndef ZAVI_DOS_H
#define ZAVI_DOS_H

#include <stdint.h>

// Byte and word access to memory outside the program's segment, through FS.
static inline uint8_t PeekFarByte(uint16_t segment, uint16_t offset)
{
    uint8_t value;
    __asm__ volatile("mov %w1, %%fs\n\tmovb %%fs:(%w2), %0" : "=q"(value) : "r"(segment), "b"(offset));
    return value;
}

static inline uint16_t PeekFarWord(uint16_t segment, uint16_t offset)
{
    uint16_t value;
    __asm__ volatile("mov %w1, %%fs\n\tmovw %%fs:(%w2), %0" : "=r"(value) : "r"(segment), "b"(offset));
    return value;
}

static inline void SetFarByte(uint16_t segment, uint16_t offset, uint8_t value)
{
    __asm__ volatile("pushw %%fs\n\tmov %w0, %%fs\n\tmovb %2, %%fs:(%w1)\n\tpopw %%fs"
                     :
                     : "r"(segment), "b"(offset), "q"(value)
                     : "memory");
}

static inline uint16_t CodeSegment()
{
    uint16_t segment;
    __asm__("mov %%cs, %0" : "=r"(segment));
    return segment;
}

// The program segment prefix is the program's own segment in a .COM.
static inline uint16_t PspWord(uint16_t offset)
{
    return *(volatile uint16_t*)(uintptr_t)offset;
}

#endif
