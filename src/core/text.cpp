// The few string routines the core needs.
#include "text.h"

namespace {

char FoldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

}  // namespace

unsigned TextLength(const char* text)
{
    unsigned n = 0;
    while (text[n])
        n++;
    return n;
}

int CopyBounded(char* to, const char* from, unsigned size)
{
    unsigned i = 0;
    // size must be at least 1, since the terminator is written even when nothing is copied.
    for (; i + 1 < size && from[i]; i++)
        to[i] = from[i];
    to[i] = '\0';
    // With size 4, "abc" fits and gives 1; "abcd" is cut to "abc" and gives 0.
    return from[i] == '\0';
}

int SameText(const char* a, const char* b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

int SameWord(const char* a, const char* b)
{
    for (;; a++, b++) {
        if (FoldCase(*a) != FoldCase(*b))
            return 0;
        // The characters match here, so b ends too.
        if (*a == '\0')
            return 1;
    }
}
