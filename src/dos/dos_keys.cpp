// Key input through INT 21h AH=07h: no echo, no break checking, so Ctrl-C
// arrives as the ordinary code 3.
#include "platform.h"

extern "C" volatile uint8_t breakKey;

int ReadKeyCode()
{
    // A kernel that checks for Ctrl-C on its other calls takes a Ctrl-C
    // typed ahead out of the buffer and raises INT 23h instead, whose
    // handler notes it (dos_break.S): it is handed out here as the key it
    // was. A break noted during this read came with a key of its own
    // (Ctrl-Break leaves one in the buffer), which is the one read.
    uint16_t ax = 0x0703;
    if (!breakKey)
        __asm__ volatile("movb $0x07, %%ah\n\tint $0x21" : "+a"(ax) : : "memory", "cc");
    breakKey = 0;
    return ax & 0xFF;
}
