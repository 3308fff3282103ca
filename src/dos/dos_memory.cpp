// The DOS programs' far memory, DOS's memory chain, command tail and resident
// exit; see dosprog.h.
#include "dos.h"
#include "dosprog.h"
#include "console.h"
#include "platform.h"

// Reaches memory outside the program's segment, reads the command tail from the PSP, and wraps the
// DOS calls that find, free and keep memory blocks. StayResident uses FreeSegment on the
// environment block before it ends the program.
void SetFarWord(uint16_t segment, uint16_t offset, uint16_t value)
{
    __asm__ volatile("pushw %%fs\n\tmov %w0, %%fs\n\tmovw %2, %%fs:(%w1)\n\tpopw %%fs"
                     :
                     : "r"(segment), "b"(offset), "r"(value)
                     : "memory");
}

void ReadFar(uint16_t segment, uint16_t offset, void* to, unsigned n)
{
    uint8_t* out = (uint8_t*)to;
    // The offset wraps within the segment: after FFFFh comes 0000h.
    for (unsigned i = 0; i < n; i++)
        out[i] = PeekFarByte(segment, (uint16_t)(offset + i));
}

unsigned TailLength()
{
    unsigned n = *(volatile uint8_t*)(uintptr_t)0x80;
    // The text starts at 81h, so 127 bytes reach exactly to the PSP's end at 100h.
    return n > 127 ? 127 : n;
}

const char* TailText()
{
    // The text is not zero-terminated; TailLength bounds it.
    return (const char*)(uintptr_t)0x81;
}

uint16_t FirstMemoryBlock()
{
    uint16_t listSegment, listOffset;
    __asm__ volatile("pushw %%es\n\tmov $0x52, %%ah\n\tint $0x21\n\tmov %%es, %0\n\tpopw %%es"
                     : "=r"(listSegment), "=b"(listOffset)
                     :
                     : "ax", "memory", "cc");
    // INT 21h AH=52h returns ES:BX, and the word sits just below that address.
    return PeekFarWord(listSegment, (uint16_t)(listOffset - 2));
}

int FreeSegment(uint16_t segment)
{
    uint16_t ax = 0x4900;
    uint8_t failed;
    __asm__ volatile("pushw %%es\n\tmov %w2, %%es\n\tint $0x21\n\tsetc %1\n\tpopw %%es"
                     : "+a"(ax), "=qm"(failed)
                     : "r"(segment)
                     : "memory", "cc");
    return failed ? -1 : 0;
}

[[noreturn]] void StayResident(uint16_t paragraphs)
{
    uint16_t env = *(volatile uint16_t*)(uintptr_t)0x2C;
    if (env) {
        FreeSegment(env);
        *(volatile uint16_t*)(uintptr_t)0x2C = 0;
    }
    for (uint16_t handle = 0; handle <= 4; handle++)
        CloseFile(handle);
    uint16_t ax = 0x3100;
    __asm__ volatile("int $0x21" : : "a"(ax), "d"(paragraphs) : "memory");
    for (;;)
        ;
}
