// Key input through INT 21h AH=07h: no echo, no break checking, so Ctrl-C
// arrives as the ordinary code 3.
#include "platform.h"
#include "dos.h"

extern "C" volatile uint8_t breakKey;

namespace {

// BREAK_PRESSED: the bit of BIOS_BREAK_FLAG the BIOS sets on every Ctrl-Break.
enum : uint8_t { BREAK_PRESSED = 0x80, CODE_BREAK_BIOS = 0, CODE_BREAK_DOS = 3 };

// A Ctrl-Break reaches a program twice: as a key code (0 from the BIOS,
// 3 where the kernel's console hands it out as Ctrl-C) and as the break
// the kernel raises through INT 23h at the next call that checks for one,
// which may come after the code has been read (FreeDOS: at the next line
// printed), where it would answer the next prompt too. Once the code of
// a Ctrl-Break has been read, the kernel is asked to check now (AH=0Bh
// checks with BREAK OFF as well), so that the break of this same press
// comes here and is dropped; the BIOS's flag is cleared, so that a
// Ctrl-C read later is not taken for a Ctrl-Break.
void DropBreakOfThisKey(int code)
{
    if ((code != CODE_BREAK_BIOS && code != CODE_BREAK_DOS) ||
        !(PeekFarByte(BIOS_DATA, BIOS_BREAK_FLAG) & BREAK_PRESSED))
        return;
    CheckForBreak();
    SetFarByte(BIOS_DATA, BIOS_BREAK_FLAG, PeekFarByte(BIOS_DATA, BIOS_BREAK_FLAG) & ~BREAK_PRESSED);
    breakKey = 0;
}

}  // namespace

int ReadKeyCode()
{
    // A kernel that checks for Ctrl-C on its other calls takes a Ctrl-C
    // typed ahead out of the buffer and raises INT 23h instead, whose
    // handler notes it (dos_break.S): it is handed out here as the key it
    // was. A break noted during this read came with a key of its own
    // (Ctrl-Break leaves one in the buffer), which is the one read.
    uint16_t ax = 0x0703;
    if (!breakKey) {
        __asm__ volatile("movb $0x07, %%ah\n\tint $0x21" : "+a"(ax) : : "memory", "cc");
        DropBreakOfThisKey(ax & 0xFF);
    }
    breakKey = 0;
    return ax & 0xFF;
}
