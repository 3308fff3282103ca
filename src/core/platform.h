// The services the portable core needs from the machine it runs on.
//
// Two implementations exist: src/dos (real-mode tiny-model .COM) and
// src/standins (stand-ins on the host, used by the tests and the host
// tools).
// Everything here is deliberately small and C-like so that the DOS side
// can implement it with a handful of INT 21h/16h/33h calls.
#ifndef ZAVI_PLATFORM_H
#define ZAVI_PLATFORM_H

#include <stdint.h>
#include <stddef.h>

// Code that must stay in memory while the game runs (the interrupt
// handler, the translation, the driver call and what they touch) is
// marked RESIDENT. On DOS it is linked into the part of the image that is
// kept when the start-up half is given back; on the host it means nothing.
#ifdef ZAVI_DOS
#define RESIDENT __attribute__((section(".text.resident"), noinline))
#define RESIDENT_DATA __attribute__((section(".data.resident")))
#define RESIDENT_BSS __attribute__((section(".bss.resident")))
#else
#define RESIDENT
#define RESIDENT_DATA
#define RESIDENT_BSS
#endif
// A start-up function called from resident code: never inlined into it,
// so that it stays in the start-up half.
#define STARTUP __attribute__((noinline))

// ---- console -------------------------------------------------------------
enum { HANDLE_STDOUT = 1, HANDLE_STDERR = 2 };

// Write n bytes to an open DOS-style handle (1 = standard output,
// 2 = standard error). Output is never buffered, so nothing is held back
// when the game is started.
void WriteHandle(int handle, const char* text, unsigned n);
// Writes n bytes to a handle as they are, without WriteHandle's line-end
// translation: text meant for it ends in LINE_END, the machine's own line
// end. On DOS it is one INT 21h, always inlined, so that resident code can
// still report once the start-up half has been given back.
#ifdef ZAVI_DOS
#define LINE_END "\r\n"
static inline __attribute__((always_inline)) void WriteBytes(int handle, const char* text, unsigned n)
{
    // 16-bit moves only: this is part of the resident half.
    __asm__ volatile("pushw %%bx\n\tmovw %0, %%bx\n\tmovb $0x40, %%ah\n\tint $0x21\n\tpopw %%bx"
                     :
                     : "ri"((uint16_t)handle), "c"((uint16_t)n), "d"((uint16_t)(uintptr_t)text)
                     : "ax", "memory", "cc");
}
#else
#define LINE_END "\n"
void WriteBytes(int handle, const char* text, unsigned n);
#endif

// ---- keys ----------------------------------------------------------------
// Waits for one key code, without echo and without break checking (Ctrl-C
// is the ordinary code 3). A cursor or function key comes as two codes: a
// prefix (0, or E0h for a grey cursor key) and then its scan code.
int ReadKeyCode();
// One key, read through ReadKeyCode by the portable core (keys.cpp). A
// cursor or function key is read whole and comes back as KEY_EXTENDED plus
// its scan code, so it can never be taken for Escape. E0h is a prefix
// only before a scan code a grey cursor key sends; before anything else
// it is a character of its own (alpha in code page 437), and the code
// after it is kept in pendingKeyCode as the next key (-1: none kept).
enum { KEY_ESCAPE = 27, KEY_EXTENDED = 0x100 };
int ReadKey();
extern int pendingKeyCode;

// ---- files ---------------------------------------------------------------
// Raw byte access to a file opened for reading. OpenFile returns a handle
// or -1; ReadFile returns the number of bytes read (0 at the end) or -1 on
// a read error.
int OpenFile(const char* path);
int ReadFile(int handle, char* buffer, unsigned n);
void CloseFile(int handle);
// 1 when an open handle is a device or anything else that is not a plain
// file (a device such as NUL can hand out bytes for ever), else 0.
int HandleIsDevice(int handle);

// ---- environment ---------------------------------------------------------
// Copies the value of an environment variable into value (at most size-1
// characters, always terminated). Returns 1 if the variable is set, 0 if
// it is not, -1 if its value is longer than size-1 characters.
int GetEnvironment(const char* name, char* value, unsigned size);

// ---- near heap -----------------------------------------------------------
void* NearAlloc(unsigned size);
void NearFree(void* block);

// ---- tracker driver (INT 33h) --------------------------------------------
// The register records of the driver calls. Every call loads AX, BX, CX,
// DX, SI and DI from REGS and stores all six back afterwards.
struct REGS {
    uint16_t ax, bx, cx, dx, si, di;
};
struct SREGS {
    uint16_t es, cs, ss, ds;
};
// Raises INT 33h. With segs null the interrupt is raised with the
// program's own DS and ES; otherwise DS and ES are loaded from segs and
// the values the driver hands back are stored there.
extern "C" void CallDriver(REGS* regs, SREGS* segs);

// ---- interrupt vector table ----------------------------------------------
// Far pointers are packed as segment << 16 | offset.
uint32_t ReadVectorEntry(uint8_t vector);          // the 4 bytes at 0000:4*vector
uint8_t ReadVectorTarget(uint8_t vector);          // the byte that entry points at
uint32_t GetVector(uint8_t vector);                // DOS get-vector
void SetVector(uint8_t vector, uint32_t handler);  // DOS set-vector
// The same, outside the resident part: for a program whose resident code
// never sets a vector, so that SetVector need not stay in memory.
void SetVectorAtStartup(uint8_t vector, uint32_t handler);
extern "C" uint32_t ControlHandlerAddress();  // far address of CONTROL_ISR

// Takes Ctrl-C and Ctrl-Break (INT 23h) and critical errors (INT 24h) for
// the rest of the run, so that no DOS call can end the program while it
// has a vector hooked: a break goes on as a key (ReadKeyCode hands out a
// Ctrl-C the kernel took out of the buffer), a critical error makes the
// DOS call fail. While a program started by RunProgram runs, its breaks
// go where they went before. DOS puts both vectors back at the exit.
extern "C" void TakeBreakAndErrors();

// ---- memory addresses ----------------------------------------------------
uint16_t DataSegment();
// Linear address of an object of the program: data segment * 16 + offset.
uint32_t LinearAddress(const void* object);

// ---- start-up stack -------------------------------------------------------
// Runs one step of the start-up work on the start-up stack and returns its
// result. On DOS that stack lies in the start-up half, so that the stack
// kept under the game holds only what the resident code needs; called from
// resident code only. On the host it is a plain call.
int RunStartupStep(int (*step)(int, char**), int argc, char** argv);
int RunStartupStep(int (*step)());

// ---- child process -------------------------------------------------------
// Gives back to DOS the memory of the start-up half of the program: the
// code and data not marked RESIDENT. Nothing of it may run afterwards.
void ReleaseStartupHalf();
// Runs program with the given command tail (without length byte or CR;
// DOS gets a blank before it) and waits for it. Returns 0 if it ran, -1
// if it could not be started.
int RunProgram(const char* program, const char* tail);

#endif
