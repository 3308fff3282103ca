// What the DOS programs beside the bridge (the drivers, the stand-ins, the
// recorder and the test helpers) use of DOS and the PC: files, far memory
// and DOS's memory chain, interrupts, I/O ports, the timer, staying
// resident. One file per family: dos_files.cpp, dos_memory.cpp,
// dos_timer.cpp.
#ifndef ZAVI_DOSPROG_H
#define ZAVI_DOSPROG_H

#include <stdint.h>
#include <stdarg.h>
#include <stddef.h>

extern "C" size_t strlen(const char* text);

// ---- files ---------------------------------------------------------------
// INT 21h with the registers given; returns AX, or -1 with the carry flag
// set (the error code is then in *error when error is not null).
int Int21(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t* bxOut = nullptr, int* error = nullptr);
// Creates (or truncates) a file for writing; returns the handle or -1.
int CreateFile(const char* path);
// Writes n bytes as they are; returns 0, or -1 when not all were written.
int WriteRaw(int handle, const void* data, unsigned n);
// printf subset of console.h into a handle, text mode (LF goes out as CR LF).
void FilePrint(int handle, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- memory --------------------------------------------------------------
// (PeekFarByte, PeekFarWord and SetFarByte are in dos.h.)
void SetFarWord(uint16_t segment, uint16_t offset, uint16_t value);
void ReadFar(uint16_t segment, uint16_t offset, void* to, unsigned n);
// Gives a memory block back to DOS (INT 21h AH=49h); returns 0, or -1.
int FreeSegment(uint16_t segment);
// Ends the program and keeps `paragraphs` of its memory resident, after
// giving back its environment block and closing handles 0 to 4 (a handle
// left open, a redirected output above all, would stay owned by the
// resident copy and spoil the next program's output).
[[noreturn]] void StayResident(uint16_t paragraphs);
// The command tail as DOS gave it: PSP:80h (length), PSP:81h (text).
unsigned TailLength();
const char* TailText();
// The segment of the first memory control block of DOS's chain (the word
// before the list of lists, INT 21h AH=52h).
uint16_t FirstMemoryBlock();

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

// ---- the timer -----------------------------------------------------------
// The low word of the BIOS tick count (0040:006Ch, 18.2 ticks a second).
uint16_t TickWord();
// Ticks gone by from last to now; the step back to 0 at midnight counts as one.
uint16_t TicksBetween(uint16_t last, uint16_t now);
// Lets interrupts in and idles until the next one arrives.
void WaitForInterrupt();

#endif
