// The small services of the door to DOS and the PC, inline, shared by the
// bridge's platform files and the other DOS programs: far memory and far
// addresses, the BIOS's data and keyboard, the direct driver call, the
// finder of a resident copy. (The larger ones: dosprog.h.)
#ifndef ZAVI_DOS_H
#define ZAVI_DOS_H

#include <stdint.h>

#include "pc.h"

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

// Far addresses, packed as the interrupt vectors hold them: segment << 16
// | offset.
static inline uint32_t FarAddress(uint16_t segment, uint16_t offset)
{
    return (uint32_t)segment << 16 | offset;
}

static inline uint16_t FarSegment(uint32_t address)
{
    return (uint16_t)(address >> 16);
}

static inline uint16_t FarOffset(uint32_t address)
{
    return (uint16_t)address;
}

// The far address of one of this program's entry points in the copy of it
// at segment (a tiny-model program's code offsets are the same in every
// copy).
static inline uint32_t FarEntry(uint16_t segment, void (*entry)())
{
    return FarAddress(segment, (uint16_t)(uintptr_t)entry);
}

// The address the BIOS found for COMn (1 to 4), or 0.
static inline uint16_t BiosComPort(unsigned com)
{
    return PeekFarWord(BIOS_DATA, (uint16_t)(BIOS_COM_PORTS + 2 * (com - 1)));
}

// The low word of the tick count: one word is read in one instruction, so
// it never comes half old, half new.
static inline uint16_t BiosTickWord()
{
    return PeekFarWord(BIOS_DATA, BIOS_TICKS);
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

// INT 16h AH=05h: puts a key (scan code high, character low) into the
// keyboard buffer as if it were typed; 1 when stored, 0 when it is full.
static inline int BiosStoreKey(uint16_t key)
{
    uint16_t ax = 0x0500;
    __asm__ volatile("int $0x16" : "+a"(ax) : "c"(key) : "memory", "cc");
    return (ax & 0xFF) == 0;
}

// INT 15h AH=4Fh with the carry set, as the keyboard interrupt raises it
// for each scan code; 1 when the carry comes back set (the code goes on
// to the keyboard buffer).
static inline int RaiseKeyIntercept(uint8_t scan)
{
    uint16_t ax = (uint16_t)(0x4F00 | scan);
    uint8_t kept;
    __asm__ volatile("stc\n\tint $0x15\n\tsetc %1" : "+a"(ax), "=qm"(kept) : : "memory", "cc");
    return kept;
}

// INT 21h AX=3300h: DOS's BREAK setting, 1 for ON.
static inline uint8_t BreakChecking()
{
    uint16_t dx = 0;
    __asm__ volatile("int $0x21" : "=d"(dx) : "a"((uint16_t)0x3300) : "memory", "cc");
    return (uint8_t)dx;
}

// INT 21h AH=0Bh: asks DOS for the keyboard's state, which has the kernel
// check for a break even with BREAK OFF, raising INT 23h for one it has
// taken.
static inline void CheckForBreak()
{
    uint16_t ax = 0x0B00;
    __asm__ volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
}

// INT 33h with AX, BX, CX and DX as given and handed back, for a program
// that calls a driver directly; the resident bridge calls through
// CallDriver. SI and DI are not kept by every driver.
static inline void RaiseDriver(uint16_t* ax, uint16_t* bx, uint16_t* cx, uint16_t* dx)
{
    __asm__ volatile("int $0x33" : "+a"(*ax), "+b"(*bx), "+c"(*cx), "+d"(*dx) : : "si", "di", "memory", "cc");
}

// Raises the handler at the far address *handler the way INT raises it:
// the flags pushed, interrupts off, a far call. The address is read from
// memory after the flags are pushed, so it must not lie on the stack.
static inline void RaiseAsInterrupt(const uint32_t* handler)
{
    __asm__ volatile("pushfw\n\tcli\n\tlcallw *%0"
                     :
                     : "m"(*handler)
                     : "eax", "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
}

static inline uint16_t CodeSegment()
{
    uint16_t segment;
    __asm__("mov %%cs, %0" : "=r"(segment));
    return segment;
}

// A resident program is known by a mark of its own, bytes at a place fixed
// in its image (a signature, a header). HasMark: 1 when the length bytes
// (at least 1) at segment:offset are those of mark.
static inline int HasMark(uint16_t segment, uint16_t offset, const void* mark, unsigned length)
{
    uint32_t di = offset, si = (uint16_t)(uintptr_t)mark, cx = length;
    uint8_t differs;
    __asm__ volatile("pushw %%es\n\tmov %w4, %%es\n\tcld\n\trepe cmpsb\n\tpopw %%es\n\tsetne %3"
                     : "+D"(di), "+S"(si), "+c"(cx), "=qm"(differs)
                     : "r"(segment)
                     : "memory", "cc");
    return !differs;
}

// The one finder of a resident copy, given the far address a vector holds
// (GetVector): the segment it leads to when that is a program other than
// this one, the address's offset being `entry` (or any, for ANY_ENTRY),
// with the `length` bytes of `mark` at `markAt` from that offset; 0 when it
// is not. (A mark before an entry too near the segment's start is looked
// for at the segment's end, where no copy has it.)
enum : uint16_t { ANY_ENTRY = 0xFFFF };
static inline uint16_t ResidentCopyAt(uint32_t address, uint16_t entry, int16_t markAt, const void* mark,
                                      unsigned length)
{
    uint16_t segment = FarSegment(address), offset = FarOffset(address);
    if ((entry != ANY_ENTRY && offset != entry) || segment == CodeSegment() ||
        !HasMark(segment, (uint16_t)(offset + markAt), mark, length))
        return 0;
    return segment;
}

// The program segment prefix is the program's own segment in a .COM.
static inline uint16_t PspWord(uint16_t offset)
{
    return *(volatile uint16_t*)(uintptr_t)offset;
}

#endif
