// Key input through INT 21h AH=07h: no echo, no break checking, so Ctrl-C
// arrives as the ordinary code 3.
#include "platform.h"

namespace {

int ReadRawKey()
{
    uint16_t ax = 0x0700;
    __asm__ volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
    return ax & 0xFF;
}

} // namespace

int ReadKey()
{
    int key = ReadRawKey();
    // A cursor or function key comes as a prefix byte and then its scan
    // code; both are read so that the second never looks like a key of
    // its own, and the pair is never taken for Escape.
    if (key == 0 || key == 0xE0)
        return KEY_EXTENDED | ReadRawKey();
    return key;
}
