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

// The BIOS keyboard buffer (INT 16h). BiosKeyWaiting: 1 when a key waits,
// left in the buffer, its scan and character codes in *key; function 01h,
// or 11h, which counts the enhanced keys (F11, F12) too. BiosTakeKey
// takes the next key out (00h, or 10h for the enhanced ones), waiting for
// one if none is there.
static inline int BiosKeyWaiting(uint8_t function, uint16_t* key)
{
    uint16_t ax = (uint16_t)(function << 8);
    uint8_t none;
    __asm__ volatile("int $0x16\n\tsetz %1" : "+a"(ax), "=qm"(none) : : "memory", "cc");
    *key = ax;
    return !none;
}

static inline uint16_t BiosTakeKey(uint8_t function)
{
    uint16_t ax = (uint16_t)(function << 8);
    __asm__ volatile("int $0x16" : "+a"(ax) : : "memory", "cc");
    return ax;
}

// INT 21h AH=0Bh: asks DOS for the keyboard's state, which has the kernel
// check for a break even with BREAK OFF, raising INT 23h for one it has
// taken.
static inline void CheckForBreak()
{
    uint16_t ax = 0x0B00;
    __asm__ volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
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
