// The few string routines the core needs; there is no C library on DOS.
#ifndef ZAVI_TEXT_H
#define ZAVI_TEXT_H

unsigned TextLength(const char* text);
// Copies at most size-1 characters of from and terminates them. Returns 1
// if the whole text fitted, 0 if it was cut.
int CopyBounded(char* to, const char* from, unsigned size);
// 1 when the two texts are equal byte for byte.
int SameText(const char* a, const char* b);
// 1 when the two texts are equal, ignoring the case of ASCII letters only
// (matching must not depend on any code page).
int SameWord(const char* a, const char* b);

#endif
