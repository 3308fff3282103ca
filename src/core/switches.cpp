// Reading the DOS programs' command lines; see switches.h.
#include "switches.h"

char UpperCase(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

int StartsNoCase(const char* text, const char* prefix)
{
    // A text shorter than the prefix fails at its own terminator, so nothing past its end is read;
    // an empty prefix matches everything.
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
    // Without this, an empty text would skip the loop and be accepted as 0.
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
        // The check above keeps this within 32 bits: in base 10, with v at 429496729, a digit 5
        // gives 4294967295, while a 6 is refused.
        v = v * base + d;
    }
    *value = v;
    return 1;
}

}  // namespace

int ParseDecimal(const char* text, uint32_t* value, unsigned maxDigits)
{
    return ParseBase(text, 10, maxDigits, value);
}

int ParseHex(const char* text, uint32_t* value, unsigned maxDigits)
{
    return ParseBase(text, 16, maxDigits, value);
}

int AsksForUsage(int argc, char** argv)
{
    return argc == 2 && SameNoCase(argv[1], "/?");
}

void Hex4(char* out, uint16_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    // The lowest four bits come off first, so the digits are filled in from the right: 0x1A2B
    // stores B, 2, A, then 1.
    for (int i = 3; i >= 0; i--) {
        out[i] = digits[value & 15];
        value = (uint16_t)(value >> 4);
    }
    out[4] = '\0';
}
