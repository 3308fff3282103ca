// Helpers shared by the DOS test tools.
#include "dos.h"
#include "toolio.h"
#include "console.h"
#include "platform.h"

int Int21(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t* bxOut, int* error)
{
    uint8_t failed;
    __asm__ volatile("int $0x21\n\tsetc %1"
                     : "+a"(ax), "=qm"(failed), "+b"(bx), "+c"(cx), "+d"(dx)
                     :
                     : "memory", "cc");
    if (bxOut)
        *bxOut = bx;
    if (failed) {
        if (error)
            *error = ax;
        return -1;
    }
    return ax;
}

int CreateFile(const char* path)
{
    return Int21(0x3C00, 0, 0, (uint16_t)(uintptr_t)path);
}

int WriteRaw(int handle, const void* data, unsigned n)
{
    int written = Int21(0x4000, (uint16_t)handle, (uint16_t)n, (uint16_t)(uintptr_t)data);
    return written == (int)n ? 0 : -1;
}

void FilePrint(int handle, const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    int n = FormatText(line, sizeof line, format, args);
    va_end(args);
    if (n > (int)sizeof line - 1)
        n = (int)sizeof line - 1;
    WriteHandle(handle, line, (unsigned)n);
}

char UpperCase(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

int StartsNoCase(const char* text, const char* prefix)
{
    for (; *prefix; text++, prefix++)
        if (UpperCase(*text) != UpperCase(*prefix))
            return 0;
    return 1;
}

int SameNoCase(const char* a, const char* b)
{
    for (; *a && *b; a++, b++)
        if (UpperCase(*a) != UpperCase(*b))
            return 0;
    return *a == *b;
}

namespace {

int ParseBase(const char* text, unsigned base, unsigned maxDigits, uint32_t* value)
{
    uint32_t v = 0;
    if (!*text)
        return 0;
    for (unsigned n = 0; *text; text++, n++) {
        char c = UpperCase(*text);
        unsigned d;
        if (c >= '0' && c <= '9')
            d = (unsigned)(c - '0');
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = (unsigned)(c - 'A' + 10);
        else
            return 0;
        // Too many digits, or more than 32 bits: refused, never wrapped
        // into another number.
        if (n >= maxDigits || v > (UINT32_MAX - d) / base)
            return 0;
        v = v * base + d;
    }
    *value = v;
    return 1;
}

} // namespace

int ParseDecimal(const char* text, uint32_t* value, unsigned maxDigits)
{
    return ParseBase(text, 10, maxDigits, value);
}

int ParseHex(const char* text, uint32_t* value, unsigned maxDigits)
{
    return ParseBase(text, 16, maxDigits, value);
}

void Hex4(char* out, uint16_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 3; i >= 0; i--) {
        out[i] = digits[value & 15];
        value = (uint16_t)(value >> 4);
    }
    out[4] = '\0';
}

void SetFarByte(uint16_t segment, uint16_t offset, uint8_t value)
{
    __asm__ volatile("pushw %%fs\n\tmov %w0, %%fs\n\tmovb %2, %%fs:(%w1)\n\tpopw %%fs"
                     :
                     : "r"(segment), "b"(offset), "q"(value)
                     : "memory");
}

void SetFarWord(uint16_t segment, uint16_t offset, uint16_t value)
{
    __asm__ volatile("pushw %%fs\n\tmov %w0, %%fs\n\tmovw %2, %%fs:(%w1)\n\tpopw %%fs"
                     :
                     : "r"(segment), "b"(offset), "r"(value)
                     : "memory");
}

void ReadFar(uint16_t segment, uint16_t offset, void* to, unsigned n)
{
    uint8_t* out = (uint8_t*)to;
    for (unsigned i = 0; i < n; i++)
        out[i] = PeekFarByte(segment, (uint16_t)(offset + i));
}

unsigned TailLength()
{
    unsigned n = *(volatile uint8_t*)(uintptr_t)0x80;
    return n > 127 ? 127 : n;
}

const char* TailText()
{
    return (const char*)(uintptr_t)0x81;
}

// The timer interrupt changes the count behind the program's back; one
// word is read in one instruction, so it never comes half old, half new.
uint16_t TickWord()
{
    return PeekFarWord(0x40, 0x6C);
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

int FreeSegment(uint16_t segment)
{
    uint16_t ax = 0x4900;
    uint8_t failed;
    __asm__ volatile("pushw %%es\n\tmov %w2, %%es\n\tint $0x21\n\tsetc %1\n\tpopw %%es"
                     : "+a"(ax), "=qm"(failed)
                     : "r"(segment)
                     : "memory", "cc");
    return failed ? -1 : 0;
}

[[noreturn]] void StayResident(uint16_t paragraphs)
{
    uint16_t env = *(volatile uint16_t*)(uintptr_t)0x2C;
    if (env) {
        FreeSegment(env);
        *(volatile uint16_t*)(uintptr_t)0x2C = 0;
    }
    for (uint16_t handle = 0; handle <= 4; handle++)
        CloseFile(handle);
    uint16_t ax = 0x3100;
    __asm__ volatile("int $0x21" : : "a"(ax), "d"(paragraphs) : "memory");
    for (;;)
        ;
}
