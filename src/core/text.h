// The few string routines the core needs; there is no C library on DOS.
#ifndef ZAVI_TEXT_H
#define ZAVI_TEXT_H

unsigned TextLength(const char* text);
// Copies at most size-1 characters of from and terminates them. Returns 1
// if the whole text fitted, 0 if it was cut.
int CopyBounded(char* to, const char* from, unsigned size);
// 1 when the two texts are equal byte for byte.
int SameText(const char* a, const char* b);
// 1 when the two texts are equal, ignoring the case of ASCII letters only
// (matching must not depend on any code page).
int SameWord(const char* a, const char* b);

// ---- messages that name limits -------------------------------------------
// A message that names a limit (a range, the rates a line takes) is
// written beside the constant it comes from; where the message is a
// literal (on DOS every byte counts), the build checks that it names the
// constant's value: NAMING(text, limits...) is text once it names each of
// the limits in decimal, NAMING_HEX(text, limits...) in hexadecimal
// capitals. The checks cost nothing in the program.

// Whether text holds number written out in base (10 or 16, capitals), not
// as part of a longer number.
constexpr bool NamesNumber(const char* text, long number, unsigned base = 10)
{
    char written[16] = {};
    unsigned long rest = number < 0 ? 0ul - (unsigned long)number : (unsigned long)number;
    int length = 0;
    for (unsigned long scale = 1;; scale *= base) {
        length++;
        if (rest / scale < base)
            break;
    }
    int at = number < 0 ? 1 : 0;
    written[0] = '-';
    for (int i = at + length - 1; i >= at; i--, rest /= base)
        written[i] = (char)(rest % base < 10 ? '0' + rest % base : 'A' + rest % base - 10);
    length += at;
    // A digit in either base goes with the number ("6A" names neither 6 nor
    // 0xA); "0x" before it does not.
    auto partOfNumber = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    };
    for (int start = 0; text[start]; start++) {
        int k = 0;
        while (k < length && text[start + k] == written[k])
            k++;
        if (k == length && !partOfNumber(text[start + length]) &&
            (start == 0 || (!partOfNumber(text[start - 1]) && (number < 0 || text[start - 1] != '-'))))
            return true;
    }
    return false;
}

template <typename... NUMBERS> constexpr bool NamesNumbers(const char* text, unsigned base, NUMBERS... numbers)
{
    return (NamesNumber(text, (long)numbers, base) && ...);
}

// Whether text names each of the count numbers.
template <typename NUMBER> constexpr bool NamesEach(const char* text, const NUMBER* numbers, unsigned count)
{
    for (unsigned i = 0; i < count; i++)
        if (!NamesNumber(text, (long)numbers[i]))
            return false;
    return true;
}

template <bool named> constexpr const char* NamedLimits(const char* text)
{
    static_assert(named, "the message names the limits it is written with");
    return text;
}

// ---- messages built from constants ---------------------------------------
// Where a message names values the code works out (the ends of a range
// beside a reserved stretch, say), it is written out when the program is
// built: JoinTexts(parts...) joins literals and numbers written out as
// decimal<VALUE>.text into one text of exactly their length, as a literal
// would be; decimal<VALUE> itself is never in the program.

constexpr unsigned DecimalLength(unsigned long value)
{
    return value < 10 ? 1 : 1 + DecimalLength(value / 10);
}

template <unsigned long VALUE> struct DECIMAL {
    char text[DecimalLength(VALUE) + 1] = {};
    constexpr DECIMAL()
    {
        unsigned long rest = VALUE;
        for (unsigned i = DecimalLength(VALUE); i-- > 0; rest /= 10)
            text[i] = (char)('0' + rest % 10);
    }
};
template <unsigned long VALUE> constexpr DECIMAL<VALUE> decimal{};

template <unsigned SIZE> struct JOINEDTEXT {
    char text[SIZE] = {};
};

template <unsigned... SIZES>
constexpr JOINEDTEXT<(SIZES + ...) - sizeof...(SIZES) + 1> JoinTexts(const char (&... parts)[SIZES])
{
    JOINEDTEXT<(SIZES + ...) - sizeof...(SIZES) + 1> joined;
    const char* texts[] = {parts...};
    const unsigned sizes[] = {SIZES...};
    unsigned at = 0;
    for (unsigned k = 0; k < sizeof...(SIZES); k++)
        for (unsigned i = 0; i + 1 < sizes[k]; i++)
            joined.text[at++] = texts[k][i];
    return joined;
}

#define NAMING(text, ...) NamedLimits<NamesNumbers(text, 10, __VA_ARGS__)>(text)
#define NAMING_HEX(text, ...) NamedLimits<NamesNumbers(text, 16, __VA_ARGS__)>(text)
#define NAMING_EACH(text, numbers, count) NamedLimits<NamesEach(text, numbers, count)>(text)

#endif
