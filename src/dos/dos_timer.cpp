// The DOS programs' timer and waiting helpers; see dosprog.h.
#include "dos.h"
#include "dosprog.h"
#include "console.h"
#include "platform.h"

uint16_t TickWord()
{
    return BiosTickWord();
}

// The timer interrupt changes the count behind the program's back, and
// may carry from the low word into the high one between their reads: the
// low word is read again until it stayed the same.
uint32_t TickCount()
{
    uint16_t low, high;
    do {
        low = BiosTickWord();
        high = PeekFarWord(BIOS_DATA, BIOS_TICKS + 2);
    } while (low != BiosTickWord());
    return (uint32_t)low | (uint32_t)high << 16;
}

// At midnight the BIOS sets the count back to 0, which looks like a huge
// step: it is counted as one tick.
uint16_t TicksBetween(uint16_t last, uint16_t now)
{
    uint16_t step = (uint16_t)(now - last);
    return step > 0x8000u ? 1 : step;
}

// The processor idles instead of spinning (STI takes effect only after the
// following instruction, so no interrupt can slip in between the two and
// leave HLT waiting for the one after).
void WaitForInterrupt()
{
    __asm__ volatile("sti\n\thlt" : : : "memory");
}

int BreakTyped()
{
    // A Ctrl-C waits in the keyboard buffer as code 3, a Ctrl-Break as
    // 0000h; it is looked for first, as DOSBox's console takes a 0000h out
    // of the buffer when asked for its status.
    uint16_t key;
    if (BiosKeyWaiting(0x01, &key) && (key == 0 || (key & 0xFF) == 3)) {
        BiosTakeKey(0x00);
        return 1;
    }
    // A kernel that has taken the key itself raises INT 23h for it here.
    CheckForBreak();
    return breakSeen;
}
