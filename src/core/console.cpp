// Console output and the printf subset the messages use.
#include "console.h"
#include "platform.h"
#include <stdint.h>

namespace {

// The length counts every character asked for, including those that found no room, so a caller can
// tell from it that the text was cut.
struct SINK {
    char* out;
    size_t size;
    int length;
};

void PutChar(SINK* sink, char c)
{
    // One byte is kept back for the terminator: with size 10, indexes 0 to 8 are filled. With size
    // 0 nothing is stored.
    if ((size_t)sink->length + 1 < sink->size)
        sink->out[sink->length] = c;
    sink->length++;
}

// The width is a minimum, so longer text is put out whole. Filling on the right is done with
// blanks whatever pad is, since zeros after a number would change its value.
void PutField(SINK* sink, const char* text, int n, int width, int left, char pad)
{
    if (!left)
        for (int i = n; i < width; i++)
            PutChar(sink, pad);
    for (int i = 0; i < n; i++)
        PutChar(sink, text[i]);
    if (left)
        for (int i = n; i < width; i++)
            PutChar(sink, ' ');
}

// Digits of value in the given base, most significant first, into digits
// (at least 11 bytes); returns their count.
int FormatDigits(char* digits, uint32_t value, unsigned base)
{
    char reversed[12];
    int n = 0;
    // The body runs before the test so that 0 still gives one digit.
    do {
        unsigned d = (unsigned)(value % base);
        reversed[n++] = (char)(d < 10 ? '0' + d : 'a' + d - 10);
        value /= base;
    } while (value != 0);
    for (int i = 0; i < n; i++)
        digits[i] = reversed[n - 1 - i];
    return n;
}

}  // namespace

// PrepareLaunch relies on the full length returned here: a result equal to the buffer size already
// means one character was lost.
int FormatText(char* buffer, size_t size, const char* format, va_list args)
{
    SINK sink = {buffer, size, 0};
    for (const char* p = format; *p; p++) {
        if (*p != '%') {
            PutChar(&sink, *p);
            continue;
        }
        p++;
        int left = 0;
        char pad = ' ';
        for (;; p++) {
            if (*p == '-')
                left = 1;
            else if (*p == '0')
                pad = '0';
            else
                break;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9')
            width = width * 10 + (*p++ - '0');
        int isLong = 0;
        if (*p == 'l') {
            isLong = 1;
            p++;
        }
        // Room for the longest number, a minus sign and ten digits; PutField takes a count, so no
        // terminator is needed.
        char digits[12];
        switch (*p) {
        case 's': {
            const char* s = va_arg(args, const char*);
            if (!s)
                s = "(null)";
            int n = 0;
            while (s[n])
                n++;
            PutField(&sink, s, n, width, left, ' ');
            break;
        }
        case 'c': {
            char c = (char)va_arg(args, int);
            PutField(&sink, &c, 1, width, left, ' ');
            break;
        }
        case 'd':
        case 'i': {
            int32_t v = isLong ? (int32_t)va_arg(args, long) : (int32_t)va_arg(args, int);
            // Negating as unsigned keeps the lowest value correct: -2147483648 gives 2147483648,
            // which int32_t cannot hold.
            uint32_t magnitude = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
            int n = 0;
            if (v < 0)
                digits[n++] = '-';
            n += FormatDigits(digits + n, magnitude, 10);
            PutField(&sink, digits, n, width, left, pad);
            break;
        }
        case 'u':
        case 'x': {
            uint32_t v = isLong ? (uint32_t)va_arg(args, unsigned long) : (uint32_t)va_arg(args, unsigned);
            int n = FormatDigits(digits, v, *p == 'x' ? 16 : 10);
            PutField(&sink, digits, n, width, left, pad);
            break;
        }
        case '%':
            PutChar(&sink, '%');
            break;
        case '\0':
            // Stepping back lets the loop's own p++ land on the terminator again; otherwise the
            // scan would run past the end of the format.
            p--;  // a lone % at the end prints nothing
            break;
        default:
            PutChar(&sink, '%');
            PutChar(&sink, *p);
            break;
        }
    }
    // Cut text ends in the last byte: size 10 and length 12 put the terminator at index 9.
    if (size > 0)
        buffer[(size_t)sink.length < size ? (size_t)sink.length : size - 1] = '\0';
    return sink.length;
}

int FormatString(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = FormatText(buffer, size, format, args);
    va_end(args);
    return n;
}

namespace {

void PrintTo(int handle, const char* format, va_list args)
{
    char line[256];
    int n = FormatText(line, sizeof line, format, args);
    // The returned length may exceed what line holds, so a text of 300 characters is written as
    // its first 255.
    if (n > (int)sizeof line - 1)
        n = (int)sizeof line - 1;
    WriteHandle(handle, line, (unsigned)n);
}

}  // namespace

void PrintOut(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintTo(HANDLE_STDOUT, format, args);
    va_end(args);
}

void PrintErr(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintTo(HANDLE_STDERR, format, args);
    va_end(args);
}

// The text goes out directly from the caller's memory, so the 256-byte line of PrintTo does not
// limit it.
void WriteText(int handle, const char* text)
{
    unsigned n = 0;
    while (text[n])
        n++;
    WriteHandle(handle, text, n);
}
