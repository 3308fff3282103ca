// The few C library routines the compiler itself emits calls to. They
// are resident: struct copies in resident code may use them.
#include "platform.h"

extern "C" {

RESIDENT void* memset(void* to, int value, size_t n)
{
    char* p = (char*)to;
    while (n--)
        *p++ = (char)value;
    return to;
}

RESIDENT void* memcpy(void* to, const void* from, size_t n)
{
    char* p = (char*)to;
    const char* q = (const char*)from;
    while (n--)
        *p++ = *q++;
    return to;
}

void* memmove(void* to, const void* from, size_t n)
{
    char* p = (char*)to;
    const char* q = (const char*)from;
    if (p < q) {
        while (n--)
            *p++ = *q++;
    } else {
        while (n--)
            p[n] = q[n];
    }
    return to;
}

size_t strlen(const char* text)
{
    size_t n = 0;
    while (text[n])
        n++;
    return n;
}
}
