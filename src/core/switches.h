// Reading the command lines of the DOS programs beside the bridge: DOS-
// style switches, matched without regard to the case of ASCII letters,
// and numbers. Portable, so the host tests check the same code.
#ifndef ZAVI_SWITCHES_H
#define ZAVI_SWITCHES_H

#include <stdint.h>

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
// 1 when the command line is "/?" alone: a request for the usage, which no
// program of these takes for anything else (no DOS file name holds a ?).
int AsksForUsage(int argc, char** argv);
// Four upper-case hex digits and a terminator into out.
void Hex4(char* out, uint16_t value);

#endif
