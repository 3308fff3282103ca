// PROBE FILE [/SET:VV=SSSS:OOOO]...
//
// Test helper: sets the given interrupt vectors (hex), then appends one
// line to FILE with the largest free conventional-memory block (in
// paragraphs) and the vectors 60h to 66h:
//   free=9F3A 60=0000:0000 61=0000:0000 ... 66=F000:1060
// Lets an emulator test see that a program gave back its memory and its
// vector, and set up which vectors look free.
#include "console.h"
#include "platform.h"
#include "dosprog.h"
#include "switches.h"

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads hex digits up to a non-digit; returns the text after them.
const char* ReadHex(const char* text, uint32_t* value)
{
    *value = 0;
    for (int d; (d = HexDigit(*text)) >= 0; text++)
        *value = *value * 16 + (uint32_t)d;
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (AsksForUsage(argc, argv)) {
        PrintOut("usage: PROBE FILE [/SET:VV=SSSS:OOOO]...\n");
        return 0;
    }
    if (argc < 2) {
        PrintErr("usage: PROBE FILE [/SET:VV=SSSS:OOOO]...\n");
        return 2;
    }
    for (int i = 2; i < argc; i++) {
        uint32_t vector, segment, offset;
        const char* p = argv[i];
        if (!StartsNoCase(p, "/SET:"))
            continue;
        p = ReadHex(p + 5, &vector);
        if (*p++ != '=')
            continue;
        p = ReadHex(p, &segment);
        if (*p++ != ':')
            continue;
        ReadHex(p, &offset);
        SetVector((uint8_t)vector, segment << 16 | (offset & 0xFFFF));
    }
    uint16_t paragraphs = 0;
    Int21(0x4800, 0xFFFF, 0, 0, &paragraphs);   // fails, telling the largest block
    char line[160];
    int n = FormatString(line, sizeof line, "free=%04x", paragraphs);
    for (int v = 0x60; v <= 0x66; v++) {
        uint32_t entry = ReadVectorEntry((uint8_t)v);
        n += FormatString(line + n, sizeof line - (size_t)n, " %02x=%04x:%04x", v,
                          (unsigned)(entry >> 16), (unsigned)(entry & 0xFFFF));
    }
    n += FormatString(line + n, sizeof line - (size_t)n, "\r\n");
    int handle = Int21(0x3D01, 0, 0, (uint16_t)(uintptr_t)argv[1]);   // open for writing
    if (handle >= 0)
        Int21(0x4202, (uint16_t)handle, 0, 0);                         // at its end
    else
        handle = CreateFile(argv[1]);
    if (handle < 0 || WriteRaw(handle, line, (unsigned)n) != 0) {
        PrintErr("PROBE: cannot write %s\n", argv[1]);
        return 1;
    }
    CloseFile(handle);
    return 0;
}
