// PROBE FILE [/SET:VV=SSSS:OOOO]...
//
// Test helper: sets the given interrupt vectors (hex), then appends one
// line to FILE with the largest free conventional-memory block (in
// paragraphs) and the vectors of the IRQs (08h-0Fh, 70h-77h), of Ctrl-C
// and critical errors (23h, 24h), of the driver (33h) and of the control
// interrupt (60h-66h):
//   free=9F3A 08=F000:FEA5 ... 23=0118:1D48 24=... 33=... 60=0000:0000 ...
// Lets an emulator test see that a program gave back its memory and its
// vector, and set up which vectors look free.
#include "console.h"
#include "dos.h"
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

}  // namespace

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
        SetVector((uint8_t)vector, FarAddress((uint16_t)segment, (uint16_t)offset));
    }
    uint16_t paragraphs = 0;
    Int21(0x4800, 0xFFFF, 0, 0, &paragraphs);  // fails, telling the largest block
    static const uint8_t vectors[] = {0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x23, 0x24, 0x33, 0x60, 0x61,
                                      0x62, 0x63, 0x64, 0x65, 0x66, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77};
    char line[16 + sizeof vectors * 14];
    int n = FormatString(line, sizeof line, "free=%04x", paragraphs);
    for (uint8_t v : vectors) {
        uint32_t entry = ReadVectorEntry(v);
        n += FormatString(line + n, sizeof line - (size_t)n, " %02x=%04x:%04x", v, FarSegment(entry), FarOffset(entry));
    }
    n += FormatString(line + n, sizeof line - (size_t)n, "\r\n");
    int handle = Int21(0x3D01, 0, 0, (uint16_t)(uintptr_t)argv[1]);  // open for writing
    if (handle >= 0)
        Int21(0x4202, (uint16_t)handle, 0, 0);  // at its end
    else
        handle = CreateFile(argv[1]);
    if (handle < 0 || WriteRaw(handle, line, (unsigned)n) != 0) {
        PrintErr("PROBE: cannot write %s\n", argv[1]);
        return 1;
    }
    CloseFile(handle);
    return 0;
}
