// Console output on standard output and standard error.
//
// The formats are a small printf subset: %s %c %d %i %u %x %ld %lu %lx %%,
// with an optional field width and '-' or '0' flag. Output is written at
// once, never buffered.
#ifndef ZAVI_CONSOLE_H
#define ZAVI_CONSOLE_H

#include <stdarg.h>
#include <stddef.h>

void PrintOut(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintErr(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes text as it stands, never as a format.
void WriteText(int handle, const char* text);
// Formats into buffer (at most size-1 characters, always terminated);
// returns the length the full text would have had.
int FormatText(char* buffer, size_t size, const char* format, va_list args);
int FormatString(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

#endif
