// Small helpers shared by the DOS test tools: writing files, reading
// numbers and options, and far memory access.
#ifndef ZAVI_TOOLIO_H
#define ZAVI_TOOLIO_H

#include <stdint.h>
#include <stdarg.h>
#include <stddef.h>

extern "C" size_t strlen(const char* text);

// ---- files ---------------------------------------------------------------
// Creates (or truncates) a file for writing; returns the handle or -1.
int CreateFile(const char* path);
// Writes n bytes as they are; returns 0, or -1 when not all were written.
int WriteRaw(int handle, const void* data, unsigned n);
// printf subset of console.h into a handle, text mode (LF goes out as CR LF).
void FilePrint(int handle, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- text ----------------------------------------------------------------
char UpperCase(char c);
// Case-insensitive comparison of whole texts / of a prefix.
int SameNoCase(const char* a, const char* b);
int StartsNoCase(const char* text, const char* prefix);
// Reads an unsigned decimal (or hex) number that fills the whole text,
// of at most maxDigits digits, leading zeros included, and at most 32
// bits. Returns 1 and stores the value, or 0 when the text is not such a
// number.
int ParseDecimal(const char* text, uint32_t* value, unsigned maxDigits = 10);
int ParseHex(const char* text, uint32_t* value, unsigned maxDigits = 8);
// Four upper-case hex digits and a terminator into out.
void Hex4(char* out, uint16_t value);

// ---- far memory ----------------------------------------------------------
// (Reads: PeekFarByte and PeekFarWord of dos.h.)
void SetFarByte(uint16_t segment, uint16_t offset, uint8_t value);
void SetFarWord(uint16_t segment, uint16_t offset, uint16_t value);
void ReadFar(uint16_t segment, uint16_t offset, void* to, unsigned n);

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

// ---- DOS -----------------------------------------------------------------
// INT 21h with the registers given; returns AX, or -1 with the carry flag
// set (the error code is then in *error when error is not null).
int Int21(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t* bxOut = nullptr,
          int* error = nullptr);
// ---- the timer -----------------------------------------------------------
// The low word of the BIOS tick count (0040:006Ch, 18.2 ticks a second).
uint16_t TickWord();
// Ticks gone by from last to now; the step back to 0 at midnight counts as one.
uint16_t TicksBetween(uint16_t last, uint16_t now);
// Lets interrupts in and idles until the next one arrives.
void WaitForInterrupt();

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

#endif
