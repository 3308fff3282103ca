// What the DOS programs beside the bridge (the drivers, the stand-ins, the
// recorder and the test helpers) use of DOS and the PC: files, far memory
// and DOS's memory chain, interrupts, I/O ports, the timer, staying
// resident. One file per family: dos_files.cpp, dos_memory.cpp,
// dos_resident.cpp, dos_timer.cpp; the small ones inline, here.
#ifndef ZAVI_DOSPROG_H
#define ZAVI_DOSPROG_H

#include <stdint.h>
#include <stdarg.h>
#include <stddef.h>

#include "pc.h"

extern "C" size_t strlen(const char* text);

// A function of these programs that takes its first three arguments in
// registers (EAX, EDX, ECX): smaller calls, in programs of a few
// kilobytes. The helpers below are such, and so are the functions a
// program calls across its own files.
#define DOSCALL __attribute__((regparm(3)))

// ---- files ---------------------------------------------------------------
// INT 21h with the registers given; returns AX, or -1 with the carry flag
// set (the error code is then in *error when error is not null).
DOSCALL int Int21(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t* bxOut = nullptr, int* error = nullptr);
// Creates (or truncates) a file for writing; returns the handle or -1.
DOSCALL int CreateFile(const char* path);
// Writes n bytes as they are; returns 0, or -1 when not all were written.
DOSCALL int WriteRaw(int handle, const void* data, unsigned n);
// printf subset of console.h into a handle, text mode (LF goes out as CR LF).
void FilePrint(int handle, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- memory --------------------------------------------------------------
// (PeekFarByte, PeekFarWord and SetFarByte are in dos.h.)
DOSCALL void SetFarWord(uint16_t segment, uint16_t offset, uint16_t value);
DOSCALL void ReadFar(uint16_t segment, uint16_t offset, void* to, unsigned n);
// Gives a memory block back to DOS (INT 21h AH=49h); returns 0, or -1.
DOSCALL int FreeSegment(uint16_t segment);
// Ends the program and keeps `paragraphs` of its memory resident, after
// giving back its environment block and closing handles 0 to 4 (a handle
// left open, a redirected output above all, would stay owned by the
// resident copy and spoil the next program's output).
[[noreturn]] DOSCALL void StayResident(uint16_t paragraphs);
// The command tail as DOS gave it: PSP:80h (length), PSP:81h (text).
unsigned TailLength();
const char* TailText();
// The segment of the first memory control block of DOS's chain (the word
// before the list of lists, INT 21h AH=52h).
uint16_t FirstMemoryBlock();

// Copies words (at most 32767) from one far address to another.
static inline void CopyFarWords(uint16_t toSegment, uint16_t toOffset, uint16_t fromSegment, uint16_t fromOffset,
                                unsigned words)
{
    uint32_t di = toOffset, si = fromOffset, cx = words;
    __asm__ volatile("pushw %%ds\n\tpushw %%es\n\tmovw %w3, %%es\n\tmovw %w4, %%ds\n\t"
                     "cld\n\trep movsw\n\tpopw %%es\n\tpopw %%ds"
                     : "+D"(di), "+S"(si), "+c"(cx)
                     : "r"(toSegment), "r"(fromSegment)
                     : "memory");
}

// Fills bytes (at most 65535) at segment:0 with value.
static inline void FillFar(uint16_t segment, uint32_t bytes, uint8_t value)
{
    uint32_t di = 0;
    __asm__ volatile("pushw %%es\n\tmov %w3, %%es\n\trep stosb\n\tpopw %%es"
                     : "+D"(di), "+c"(bytes)
                     : "a"(value), "r"(segment)
                     : "memory");
}

// ---- resident copies ------------------------------------------------------
// (HasMark and ResidentCopyAt, the finder of a copy that a vector points
// at, are in dos.h.) The segment of a program in DOS's memory chain (a block
// its own owner), other than this one, with the `length` bytes of `mark` at
// offset `at`; 0 when there is none. It finds a copy that other programs
// have hooked all the vectors of.
DOSCALL uint16_t CopyInMemory(uint16_t at, const void* mark, unsigned length);

// ---- Ctrl-C, Ctrl-Break and critical errors -----------------------------
// Takes INT 23h and INT 24h for the rest of the run (DOS puts both back at
// the exit, resident or not), for a program that hooks vectors: a break
// sets breakSeen and the DOS call goes on, a critical error makes the DOS
// call fail. Its handlers are in the start-up half (dos_break.S).
extern "C" void TakeBreakAndErrorsAtStartup();
extern "C" volatile uint8_t breakSeen;
// 1 when a Ctrl-C or Ctrl-Break has come, for a program that waits with
// INT 23h taken and reads no keys: noted in breakSeen, or still waiting in
// the keyboard buffer, where it is taken out. Other keys stay there for
// the next program.
int BreakTyped();

// ---- interrupts ----------------------------------------------------------
// Interrupts off; returns the flags to give back to RestoreFlags, so that
// a caller that had them off keeps them off.
static inline uint32_t DisableInterrupts()
{
    uint32_t flags;
    __asm__ volatile("pushfl\n\tpopl %0\n\tcli" : "=r"(flags) : : "memory");
    return flags;
}

static inline void RestoreFlags(uint32_t flags)
{
    __asm__ volatile("pushl %0\n\tpopfl" : : "r"(flags) : "memory", "cc");
}

// The flags as they are (the interrupt flag is bit 9).
static inline uint32_t ReadFlags()
{
    uint32_t flags;
    __asm__ volatile("pushfl\n\tpopl %0" : "=r"(flags));
    return flags;
}

// ---- I/O ports -----------------------------------------------------------
static inline uint8_t InPort(uint16_t port)
{
    uint8_t value;
    __asm__ volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

static inline void OutPort(uint16_t port, uint8_t value)
{
    __asm__ volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

// ---- the interrupt controllers (PICs) --------------------------------------
// (Their ports are in pc.h.)
// The interrupt vector of an IRQ line: 08h-0Fh on the first PIC, 70h-77h
// on the second.
static inline __attribute__((always_inline)) uint8_t IrqVector(uint8_t irq)
{
    return (uint8_t)(irq < 8 ? 8 + irq : 0x68 + irq);
}

// The PIC's mask port of an IRQ, and the IRQ's bit in it.
static inline __attribute__((always_inline)) uint16_t IrqMaskPort(uint8_t irq)
{
    return irq < 8 ? PIC1_MASK : PIC2_MASK;
}

static inline __attribute__((always_inline)) uint8_t IrqMaskBit(uint8_t irq)
{
    return (uint8_t)(1u << (irq & 7));
}

static inline __attribute__((always_inline)) int IrqMasked(uint8_t irq)
{
    return (InPort(IrqMaskPort(irq)) & IrqMaskBit(irq)) != 0;
}

// Masks or unmasks one IRQ at its PIC, the others left as they are; run
// with interrupts off.
static inline __attribute__((always_inline)) void MaskIrq(uint8_t irq)
{
    uint16_t port = IrqMaskPort(irq);
    OutPort(port, (uint8_t)(InPort(port) | IrqMaskBit(irq)));
}

static inline __attribute__((always_inline)) void UnmaskIrq(uint8_t irq)
{
    uint16_t port = IrqMaskPort(irq);
    OutPort(port, (uint8_t)(InPort(port) & ~IrqMaskBit(irq)));
}

// ---- the video BIOS -------------------------------------------------------
// INT 10h with the registers given; returns AX, and BX, CX and DX where
// asked for.
static inline __attribute__((always_inline)) uint16_t Int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                                                            uint16_t dx = 0, uint16_t* bxOut = nullptr,
                                                            uint16_t* cxOut = nullptr, uint16_t* dxOut = nullptr)
{
    // Some video BIOSes do not keep SI and DI.
    __asm__ volatile("int $0x10" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "si", "di", "memory", "cc");
    if (bxOut)
        *bxOut = bx;
    if (cxOut)
        *cxOut = cx;
    if (dxOut)
        *dxOut = dx;
    return ax;
}

// ---- the timer -----------------------------------------------------------
// The low word of the BIOS tick count (18.2 ticks a second), and the
// whole count, ticks since midnight.
uint16_t TickWord();
uint32_t TickCount();
// Ticks gone by from last to now; the step back to 0 at midnight counts as one.
DOSCALL uint16_t TicksBetween(uint16_t last, uint16_t now);
// Lets interrupts in and idles until the next one arrives.
void WaitForInterrupt();

#endif
