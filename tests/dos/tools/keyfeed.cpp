// KEYFEED KEY... [/RUN PROGRAM [ARGS...]]
// KEYFEED [KEY...] [/LEAVE:KB] /RUN PROGRAM [ARGS...]
// KEYFEED /SCAN HH...
//
// Pushes keys into the BIOS keyboard buffer (INT 16h AH=05h, CX =
// scan:ascii), so that a program started later reads them as if typed.
// With /RUN it then starts PROGRAM (its full name) with ARGS and ends with
// its exit status: a Ctrl-C pushed then reaches that program and not the
// batch around it, which FreeCOM would stop at "Terminate batch job?". A
// kernel with BREAK ON would find a Ctrl-C at the head of the buffer as
// the program is started and end the batch all the same, so with a Ctrl-C
// as the first key BREAK is off while the program runs, and set back
// after. /LEAVE:KB takes all but KB kilobytes of the largest free block
// of memory while the program runs (a block of its own, given back
// after), so that the program, which DOS loads into the largest block,
// gets that much less the copy of the environment DOS makes for it.
// With /SCAN, raises INT 15h AH=4Fh with each scan code (hex) as the
// keyboard interrupt does, for a program that filters them there, and
// prints a line of one digit per code: 1 when it came back with the carry
// set (the keyboard interrupt would put it into the buffer), 0 when a
// filter swallowed it. The codes go no further.
// A test must feed every key a program will wait for: a blocking read on
// an empty buffer never returns in the headless emulator.
//
// KEY is a name (ESC ENTER CTRLC SPACE TAB BKSP UP DOWN LEFT RIGHT F1..F10),
// a single letter or digit (the letter's case is kept), or =HHHH for a raw
// scan:ascii word. Exit status 0, 1 when the buffer was full, 2 for an
// unknown key name; the messages go to standard error.
#include "console.h"
#include "dos.h"
#include "platform.h"
#include "dosprog.h"
#include "switches.h"

namespace {

struct NAMEDKEY {
    const char* name;
    uint16_t code;
};

const NAMEDKEY namedKeys[] = {
    {"ESC", 0x011B},  {"ENTER", 0x1C0D}, {"CTRLC", 0x2E03}, {"SPACE", 0x3920}, {"TAB", 0x0F09},
    {"BKSP", 0x0E08}, {"UP", 0x4800},    {"DOWN", 0x5000},  {"LEFT", 0x4B00},  {"RIGHT", 0x4D00},
    {"F1", 0x3B00},   {"F2", 0x3C00},    {"F3", 0x3D00},    {"F4", 0x3E00},    {"F5", 0x3F00},
    {"F6", 0x4000},   {"F7", 0x4100},    {"F8", 0x4200},    {"F9", 0x4300},    {"F10", 0x4400},
};

// Scan codes of the letters A..Z and of the digits 0..9 (US layout).
const uint8_t letterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
const uint8_t digitScan[10] = {0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};

// Returns 1 and the scan:ascii word of a key name, or 0 if unknown.
int KeyCode(const char* name, uint16_t* code)
{
    for (const NAMEDKEY& key : namedKeys) {
        if (SameNoCase(name, key.name)) {
            *code = key.code;
            return 1;
        }
    }
    if (name[0] == '=') {
        uint32_t value;
        if (strlen(name + 1) == 4 && ParseHex(name + 1, &value)) {
            *code = (uint16_t)value;
            return 1;
        }
        return 0;
    }
    if (name[0] != '\0' && name[1] == '\0') {
        char c = name[0];
        char upper = UpperCase(c);
        if (upper >= 'A' && upper <= 'Z') {
            *code = (uint16_t)(letterScan[upper - 'A'] << 8 | (uint8_t)c);
            return 1;
        }
        if (c >= '0' && c <= '9') {
            *code = (uint16_t)(digitScan[c - '0'] << 8 | (uint8_t)c);
            return 1;
        }
    }
    return 0;
}

int FeedScanCodes(int argc, char** argv)
{
    uint32_t code;
    for (int i = 2; i < argc; i++) {
        if (!ParseHex(argv[i], &code) || code > 0xFF) {
            PrintErr("KEYFEED: bad scan code %s\n", argv[i]);
            return 2;
        }
    }
    char line[64 + 2];
    int n = 0;
    for (int i = 2; i < argc && n < 64; i++) {
        ParseHex(argv[i], &code);
        line[n++] = RaiseKeyIntercept((uint8_t)code) ? '1' : '0';
    }
    line[n++] = '\n';
    WriteHandle(HANDLE_STDOUT, line, (unsigned)n);
    return 0;
}

// A block that leaves kilobytes of the largest free block (a memory
// control block's paragraph aside) free; its segment, 0 when none is
// needed, -1 when DOS gives none.
int TakeAllBut(uint32_t kilobytes)
{
    uint16_t largest = 0;
    Int21(0x4800, 0xFFFF, 0, 0, &largest);
    uint32_t left = kilobytes * 64 + 1;
    if (largest <= left)
        return 0;
    return Int21(0x4800, (uint16_t)(largest - left), 0, 0);
}

const char usageLine[] = "usage: KEYFEED KEY... [/RUN PROGRAM [ARGS...]]\n"
                         "       KEYFEED [KEY...] [/LEAVE:KB] /RUN PROGRAM [ARGS...]\n"
                         "       KEYFEED /SCAN HH...\n";

}  // namespace

int main(int argc, char** argv)
{
    if (AsksForUsage(argc, argv)) {
        PrintOut("%s", usageLine);
        return 0;
    }
    if (argc >= 2 && SameNoCase(argv[1], "/SCAN"))
        return FeedScanCodes(argc, argv);
    int keys = 1;
    while (keys < argc && !SameNoCase(argv[keys], "/RUN"))
        keys++;
    int run = keys < argc;
    uint32_t leave = 0;
    int leaving = keys > 1 && StartsNoCase(argv[keys - 1], "/LEAVE:");
    if (leaving && (!run || !ParseDecimal(argv[keys - 1] + 7, &leave, 3) || leave > 640)) {
        PrintErr("KEYFEED: bad %s (kilobytes 0 to 640, before /RUN)\n", argv[keys - 1]);
        return 2;
    }
    int lastKey = leaving ? keys - 1 : keys;
    if ((lastKey < 2 && !run) || keys == argc - 1) {
        PrintErr("%s", usageLine);
        return 2;
    }
    // Every name is checked before the first key goes in, so a typing
    // error never leaves half of the keys in the buffer.
    uint16_t code;
    for (int i = 1; i < lastKey; i++) {
        if (!KeyCode(argv[i], &code)) {
            PrintErr("KEYFEED: unknown key %s\n", argv[i]);
            return 2;
        }
    }
    for (int i = 1; i < lastKey; i++) {
        KeyCode(argv[i], &code);
        if (!BiosStoreKey((uint16_t)code)) {
            PrintErr("KEYFEED: keyboard buffer full at %s\n", argv[i]);
            return 1;
        }
    }
    if (!run)
        return 0;
    // The program's arguments as the tail gives them after its name.
    char tail[128];
    unsigned n = 0;
    for (int i = keys + 2; i < argc; i++) {
        for (const char* a = argv[i]; *a && n + 2 < sizeof tail; a++)
            tail[n++] = *a;
        if (i + 1 < argc && n + 2 < sizeof tail)
            tail[n++] = ' ';
    }
    tail[n] = '\0';
    uint16_t breakState = 0;
    int ctrlCFirst = lastKey > 1 && KeyCode(argv[1], &code) && (code & 0xFF) == 3;
    if (ctrlCFirst) {
        breakState = BreakChecking();
        Int21(0x3301, 0, 0, 0);
    }
    int taken = leaving ? TakeAllBut(leave) : 0;
    int ran = taken < 0 ? -1 : RunProgram(argv[keys + 1], tail);
    if (taken > 0)
        FreeSegment((uint16_t)taken);
    if (ctrlCFirst)
        Int21(0x3301, 0, 0, breakState);
    if (taken < 0) {
        PrintErr("KEYFEED: DOS gives no block to leave %s KB\n", argv[keys - 1] + 7);
        return 255;
    }
    if (ran != 0) {
        PrintErr("KEYFEED: cannot run %s\n", argv[keys + 1]);
        return 255;
    }
    return Int21(0x4D00, 0, 0, 0) & 0xFF;
}
