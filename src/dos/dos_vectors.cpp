// The real-mode interrupt vector table: direct reads, the DOS get- and
// set-vector services.
#include "platform.h"
#include "dos.h"

// Reads vectors either straight from the table at segment 0 or through DOS, and sets them through
// DOS. Both ways give the handler as segment << 16 | offset, the form the setters take.
uint32_t ReadVectorEntry(uint8_t vector)
{
    // Each entry is four bytes, offset first: vector 33h lies at 0000:00CCh.
    uint16_t offset = PeekFarWord(0, (uint16_t)(vector * 4));
    uint16_t segment = PeekFarWord(0, (uint16_t)(vector * 4 + 2));
    return (uint32_t)segment << 16 | offset;
}

uint8_t ReadVectorTarget(uint8_t vector)
{
    uint32_t entry = ReadVectorEntry(vector);
    // The first byte of the handler's own code, not of the table.
    return PeekFarByte((uint16_t)(entry >> 16), (uint16_t)entry);
}

uint32_t GetVector(uint8_t vector)
{
    uint16_t ax = (uint16_t)(0x3500 | vector);
    uint16_t segment, offset;
    __asm__ volatile("pushw %%es\n\tint $0x21\n\tmov %%es, %1\n\tpopw %%es"
                     : "+a"(ax), "=r"(segment), "=b"(offset)
                     :
                     : "memory", "cc");
    return (uint32_t)segment << 16 | offset;
}

// The DOS service, copied into both callers below.
inline __attribute__((always_inline)) void CallSetVector(uint8_t vector, uint32_t handler)
{
    uint16_t ax = (uint16_t)(0x2500 | vector);
    uint16_t segment = (uint16_t)(handler >> 16);
    uint16_t offset = (uint16_t)handler;
    // DOS takes the handler in DS:DX, so DS is switched for the call and restored before near data
    // is used again.
    __asm__ volatile("pushw %%ds\n\tmov %w1, %%ds\n\tint $0x21\n\tpopw %%ds"
                     : "+a"(ax), "+r"(segment), "+d"(offset)
                     :
                     : "memory", "cc");
}

RESIDENT void SetVector(uint8_t vector, uint32_t handler)
{
    CallSetVector(vector, handler);
}

// Lies outside the resident half, so it must not be called once ReleaseStartupHalf has run.
void SetVectorAtStartup(uint8_t vector, uint32_t handler)
{
    CallSetVector(vector, handler);
}
