// Key input through INT 21h AH=07h: no echo, no break checking, so Ctrl-C
// arrives as the ordinary code 3.
#include "platform.h"

int ReadKeyCode()
{
    uint16_t ax = 0x0700;
    __asm__ volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
    return ax & 0xFF;
}
