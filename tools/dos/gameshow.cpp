// GAMESIM /SHOW: the live view of what the game receives.
//
//   GAMESIM.COM -control ADDRESS /SHOW [/T:ticks] [/PROFILE:P] [/N:count]
//               [/HOLD:n] [/SCREEN] [/OUT:name]
//
// Requests input (command 1) once every ticks timer ticks (default 1; 0:
// back to back) and draws on the 80x25 text screen what came back: the
// six axes as signed bars (one mark per doubling of the value) with their
// values, buttonstate, and for each of the 32 button slots whether its bit
// is set, its single-press code from the block's buttonmap and that code's
// name in the profile's button-name table, the request count and the rate.
// The profile is /PROFILE:P, a profile's name (profiles.def: A, B, ...),
// or else the first one whose always-on code sits in slot 7. The screen
// and the cursor are saved first and put back at the end; a screen that
// is not 80x25 text is switched to it and its mode set back at the end.
//
// A key press ends the view (the key is read, so it goes no further).
// For tests: /N:count ends the view after count requests even without a
// key; /HOLD:n leaves the keyboard alone until n requests have been made,
// so that keys typed ahead end it only then; /SCREEN writes name.OLD, the
// 4000 bytes of the text screen as it was found, as soon as the view has
// taken the screen over (so that what the programs before it printed can
// be read while it runs: the browser page shows the bridge's messages so),
// and name.SCR, the screen just before it is put back. Without /SHOW and
// without a control block, /SCREEN writes name.OLD, the screen as it is,
// and ends (the browser page so reads what the programs printed on both
// output streams, in order, once the bridge has ended). name.TXT gets
//   "show profile=P every=T requests=N ticks=K ended=key key=HHHH"
//   (or "ended=limit") and "screen mode=M page=P cursor=RRCC shape=HHHH",
// the text mode, page, cursor position and shape as found (and put back).
#include "gameshow.h"
#include "console.h"
#include "dos.h"
#include "platform.h"
#include "dosprog.h"
#include "parseini.h"
#include "profiles.h"
#include "switches.h"

namespace {

enum {
    ROWS = 25,
    COLUMNS = 80,
    CELLS = ROWS * COLUMNS,
    AXES = 6,
    SLOTS = 32,
    SLOT_ROWS = 11,
    SLOT_WIDTH = 25,
    // The slot each game's profile puts its always-on code in.
    ALWAYS_ON_SLOT = 7,
    // Bars: one cell per bit of the magnitude, left of the centre for
    // negative values, right of it for positive ones; a value of more
    // bits than there are cells ends in an arrow.
    BAR_CENTRE = 38,
    BAR_CELLS = 24,
    ATTR_TEXT = 0x07,
    ATTR_BAR = 0x0F,
    ATTR_TITLE = 0x70,
    ATTR_SET = 0x70,
    EXIT_OK = 0,
    EXIT_USAGE = 4,
    EXIT_NO_VECTOR = 5,
    EXIT_FILE = 6,
    NAME_SIZE = 9,
};

// The view is built here and copied to the screen in one go, so that it
// never flickers; the screen as found is kept in saved.
uint16_t frame[CELLS];
uint16_t saved[CELLS];
// Far address of the request handler, in memory: the far call reads it
// after the flags are pushed, so it must not be addressed through ESP.
uint32_t handlerAddress;

struct SCREEN {
    uint16_t segment, offset;  // where the visible page lies
    uint16_t cursor, shape;    // as found
    uint8_t mode, page;
    uint8_t switched;  // 1: the mode was changed to 80x25 text
};

struct SETTINGS {
    uint32_t every, limit, hold;
    char profile;
    const char* names;  // the profile's button names; "" for none
    int dump;
};

uint16_t Near(const void* p)
{
    return (uint16_t)(uintptr_t)p;
}

// Takes over the screen: 80x25 text (switching to it if need be), the
// screen and cursor saved, the cursor hidden.
// Finds the screen's mode and visible page; returns 1 when it is 80x25
// text, whose cells then lie at segment:offset.
int FindScreen(SCREEN* s)
{
    uint16_t bx;
    uint16_t ax = Int10(0x0F00, 0, 0, 0, &bx);
    s->mode = (uint8_t)ax;
    s->page = (uint8_t)(bx >> 8);
    uint8_t lastRow = PeekFarByte(BIOS_DATA, BIOS_LAST_ROW);  // 0 on adapters older than EGA
    int text =
        (s->mode == 2 || s->mode == 3 || s->mode == 7) && (ax >> 8) == COLUMNS && (lastRow == ROWS - 1 || lastRow == 0);
    s->segment = s->mode == 7 && text ? 0xB000 : 0xB800;
    s->offset = PeekFarWord(BIOS_DATA, BIOS_PAGE_START);
    return text;
}

void OpenScreen(SCREEN* s)
{
    s->switched = !FindScreen(s);
    if (s->switched) {
        Int10(0x0003);
        s->page = 0;
        s->offset = PeekFarWord(BIOS_DATA, BIOS_PAGE_START);
    }
    Int10(0x0300, (uint16_t)(s->page << 8), 0, 0, nullptr, &s->shape, &s->cursor);
    CopyFarWords(CodeSegment(), Near(saved), s->segment, s->offset, CELLS);
    Int10(0x0100, 0, 0x2000);
}

void CloseScreen(const SCREEN* s)
{
    if (s->switched) {
        Int10(s->mode);
        return;
    }
    CopyFarWords(s->segment, s->offset, CodeSegment(), Near(saved), CELLS);
    Int10(0x0100, 0, s->shape);
    Int10(0x0200, (uint16_t)(s->page << 8), 0, s->cursor);
}

// INT 16h, enhanced functions: F11, F12 and the like count as keys too.
int KeyWaiting()
{
    uint16_t key;
    return BiosKeyWaiting(0x11, &key);
}

uint16_t TakeKey()
{
    return BiosTakeKey(0x10);
}

// One input request, raised the way INT raises it: flags pushed,
// interrupts off, far call to the handler the vector holds.
void RequestInput(uint16_t segment, uint16_t offset, uint8_t vector)
{
    SetFarWord(segment, (uint16_t)(offset + offsetof(ExternalControlInfo, command)), COMMAND_INPUT);
    handlerAddress = ReadVectorEntry(vector);
    RaiseAsInterrupt(&handlerAddress);
}

// ---- drawing --------------------------------------------------------------
void Put(int row, int column, uint8_t attr, const char* text)
{
    uint16_t* cell = frame + row * COLUMNS + column;
    uint16_t* end = frame + (row + 1) * COLUMNS;
    for (; *text && cell < end; text++, cell++)
        *cell = (uint16_t)(attr << 8 | (uint8_t)*text);
}

void PutFormat(int row, int column, uint8_t attr, const char* format, ...) __attribute__((format(printf, 4, 5)));
void PutFormat(int row, int column, uint8_t attr, const char* format, ...)
{
    char line[COLUMNS + 1];
    va_list args;
    va_start(args, format);
    FormatText(line, sizeof line, format, args);
    va_end(args);
    Put(row, column, attr, line);
}

// Blanks n cells from row:column in attr.
void Blank(int row, int column, int n, uint8_t attr)
{
    for (int i = 0; i < n; i++)
        frame[row * COLUMNS + column + i] = (uint16_t)(attr << 8 | ' ');
}

unsigned BitLength(uint32_t value)
{
    unsigned n = 0;
    for (; value; value >>= 1)
        n++;
    return n;
}

// The bars' scale: where the values 1, 256 and 64K (and their negatives)
// begin.
void DrawScale(int row)
{
    static const char* const marks[] = {"1", "256", "64K"};
    static const uint8_t bits[] = {1, 9, 17};
    Put(row, 0, ATTR_TEXT, "axis");
    Put(row, 8, ATTR_TEXT, "value");
    Put(row, BAR_CENTRE, ATTR_TEXT, "|");
    for (int i = 0; i < 3; i++) {
        char label[6];
        int n = FormatString(label, sizeof label, "-%s", marks[i]);
        Put(row, BAR_CENTRE - bits[i] - n + 1, ATTR_TEXT, label);
        Put(row, BAR_CENTRE + bits[i], ATTR_TEXT, marks[i]);
    }
}

void Draw(const SETTINGS& settings, const ExternalControlInfo& block, uint8_t vector, uint32_t address,
          uint32_t requests, uint32_t ticks)
{
    Blank(0, 0, CELLS, ATTR_TEXT);
    Blank(0, 0, COLUMNS, ATTR_TITLE);
    PutFormat(0, 1, ATTR_TITLE, "GAMESIM live view   profile %c   block at %lu   interrupt %xh", settings.profile,
              (unsigned long)address, vector);
    // Requests per second: 18.2 timer ticks a second, in tenths.
    uint32_t tenths = ticks ? (requests - 1) * 182 / ticks : 0;
    PutFormat(1, 1, ATTR_TEXT, "requests %lu   %lu.%lu per second   ticks per request %lu", (unsigned long)requests,
              (unsigned long)(tenths / 10), (unsigned long)(tenths % 10), (unsigned long)settings.every);

    DrawScale(3);
    for (int axis = 0; axis < AXES; axis++) {
        int row = 4 + axis;
        int32_t value = block.axes[axis];
        PutFormat(row, 0, ATTR_TEXT, "%d %11ld", axis, (long)value);
        Put(row, BAR_CENTRE, ATTR_TEXT, "|");
        uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
        int step = value < 0 ? -1 : 1;
        int n = (int)BitLength(magnitude);
        const char* arrow = value < 0 ? "<" : ">";
        for (int i = 1; i <= n && i <= BAR_CELLS; i++)
            Put(row, BAR_CENTRE + step * i, ATTR_BAR, i < BAR_CELLS || n == BAR_CELLS ? "#" : arrow);
    }

    uint32_t state = block.buttonstate;
    PutFormat(11, 0, ATTR_TEXT, "buttonstate %08lx   slot, * when its bit is set, single-press code, name",
              (unsigned long)state);
    for (int slot = 0; slot < SLOTS; slot++) {
        int row = 12 + slot % SLOT_ROWS, column = slot / SLOT_ROWS * SLOT_WIDTH;
        int set = (int)(state >> slot & 1);
        uint8_t code = block.buttonmap[slot][0];
        uint8_t attr = set ? ATTR_SET : ATTR_TEXT;
        Blank(row, column, SLOT_WIDTH - 1, attr);
        PutFormat(row, column, attr, "%2d %c %3u %s", slot, set ? '*' : ' ', code, ButtonName(settings.names, code));
    }
    Put(24, 0, ATTR_TEXT, "Bars: one mark per doubling of the value.   Any key ends the view.");
}

// Writes name.extension; returns 0, or -1 when it could not be written whole.
int SaveFile(const char* name, const char* extension, const void* data, unsigned n)
{
    char path[NAME_SIZE + 5];
    FormatString(path, sizeof path, "%s.%s", name, extension);
    int handle = CreateFile(path);
    int failed = handle < 0 || WriteRaw(handle, data, n) != 0;
    if (handle >= 0)
        CloseFile(handle);
    return failed ? -1 : 0;
}

void ReportUnwritten(const char* name, const char* extension)
{
    PrintOut("GAMESIM: cannot write %s.%s\n", name, extension);
}

// Reads the view's options; returns 0, or -1 (with the message) on a bad one.
int ReadSettings(int argc, char** argv, SETTINGS* settings)
{
    settings->every = 1;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        int good = 1;
        if (StartsNoCase(a, "/T:"))
            good = ParseDecimal(a + 3, &settings->every);
        else if (StartsNoCase(a, "/N:"))
            good = ParseDecimal(a + 3, &settings->limit);
        else if (StartsNoCase(a, "/HOLD:"))
            good = ParseDecimal(a + 6, &settings->hold);
        else if (SameNoCase(a, "/SCREEN"))
            settings->dump = 1;
        else if (StartsNoCase(a, "/PROFILE:")) {
            settings->profile = UpperCase(a[9]);
            good = *ProfileButtonNames(settings->profile) && a[10] == '\0';
        }
        if (!good) {
            PrintOut("GAMESIM: bad option %s\n", a);
            return -1;
        }
    }
    return 0;
}

}  // namespace

int ShowRequested(int argc, char** argv)
{
    for (int i = 1; i < argc; i++)
        if (SameNoCase(argv[i], "/SHOW"))
            return 1;
    return 0;
}

int SaveScreen(const char* name)
{
    SCREEN screen;
    if (!FindScreen(&screen)) {
        PrintOut("GAMESIM: the screen is not 80x25 text\n");
        return EXIT_USAGE;
    }
    CopyFarWords(CodeSegment(), Near(saved), screen.segment, screen.offset, CELLS);
    if (SaveFile(name, "OLD", saved, sizeof saved) != 0) {
        ReportUnwritten(name, "OLD");
        return EXIT_FILE;
    }
    return EXIT_OK;
}

int ShowLive(int report, const char* name, uint16_t segment, uint16_t offset, uint8_t vector, int argc, char** argv)
{
    SETTINGS settings = {};
    if (ReadSettings(argc, argv, &settings) != 0) {
        FilePrint(report, "bad option\n");
        return EXIT_USAGE;
    }
    if (ReadVectorEntry(vector) == 0) {
        FilePrint(report, "vector %x not set\n", vector);
        PrintOut("GAMESIM: vector %x not set\n", vector);
        return EXIT_NO_VECTOR;
    }
    ExternalControlInfo block;
    ReadFar(segment, offset, &block, sizeof block);
    if (!settings.profile)
        settings.profile = ProfileOfAlwaysOn(block.buttonmap[ALWAYS_ON_SLOT][0]);
    settings.names = ProfileButtonNames(settings.profile);
    uint32_t address = (uint32_t)segment * 16 + offset;

    SCREEN screen;
    OpenScreen(&screen);
    // A failure to write is reported once the screen is back.
    int oldFailed = settings.dump && SaveFile(name, "OLD", saved, sizeof saved) != 0;
    uint32_t requests = 0, ticks = 0;
    uint16_t key = 0, last = TickWord();
    int byKey = 0;
    // The first request goes out on a tick edge, so that the ticks
    // counted from it are whole ones.
    while (TickWord() == last)
        WaitForInterrupt();
    last = TickWord();
    for (;;) {
        RequestInput(segment, offset, vector);
        requests++;
        ReadFar(segment, offset, &block, sizeof block);
        Draw(settings, block, vector, address, requests, ticks);
        CopyFarWords(screen.segment, screen.offset, CodeSegment(), Near(frame), CELLS);
        if (settings.limit && requests >= settings.limit)
            break;
        // Wait for the next request's tick, watching the keyboard.
        uint32_t waited = 0;
        for (;;) {
            if (requests >= settings.hold && KeyWaiting()) {
                key = TakeKey();
                byKey = 1;
                break;
            }
            uint16_t now = TickWord(), step = (uint16_t)(now - last);
            // At midnight the count goes back to 0: one tick.
            if (step > 0x8000u)
                step = 1;
            last = now;
            waited += step;
            ticks += step;
            if (waited >= settings.every)
                break;
            WaitForInterrupt();
        }
        if (byKey)
            break;
    }
    // What the screen showed last, read back from the screen itself.
    CopyFarWords(CodeSegment(), Near(frame), screen.segment, screen.offset, CELLS);
    CloseScreen(&screen);

    FilePrint(report, "show profile=%c every=%lu requests=%lu ticks=%lu ", settings.profile,
              (unsigned long)settings.every, (unsigned long)requests, (unsigned long)ticks);
    if (byKey)
        FilePrint(report, "ended=key key=%04x\n", key);
    else
        FilePrint(report, "ended=limit\n");
    FilePrint(report, "screen mode=%u page=%u cursor=%04x shape=%04x\n", screen.mode, screen.page, screen.cursor,
              screen.shape);
    const char* unwritten = nullptr;
    if (oldFailed)
        unwritten = "OLD";
    else if (settings.dump && SaveFile(name, "SCR", frame, sizeof frame) != 0)
        unwritten = "SCR";
    if (unwritten) {
        ReportUnwritten(name, unwritten);
        return EXIT_FILE;
    }
    return EXIT_OK;
}
