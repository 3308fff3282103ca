// ZAVIREC: records the tracker's readings into a trace file.
//
//   ZAVIREC FILE [/N:polls] [/T:ticks]
//
// With the tracker driver ZAVI.COM loaded, it reads the head (class 3:
// yaw, pitch, roll) and the puck (class 4: pitch, roll, buttons) once per
// poll, one poll every /T BIOS timer ticks (default 1, that is 18.2 polls
// a second), for /N polls (default 1000) or until a key is pressed, and
// writes them to FILE in the trace format that TRACKSIM plays and the
// host replay tool zavitune reads:
//
//   # ZAVIREC trace, every 1 tick: yaw pitch roll puckpitch puckroll buttons
//   12 -340 5 0 -20 1
//
// one line per poll, six signed decimal numbers (buttons 0..255), CR LF
// line ends. Every poll is written as soon as it is read, so a recording
// stopped by a key keeps everything up to that poll.
//
// Exit status: 0 recorded (all polls, or stopped by a key), 1 driver not
// loaded (no file is created), 2 bad arguments, 3 the file could not be
// created, written or closed (what was written before stays).
#include "console.h"
#include "dos.h"
#include "platform.h"
#include "dosprog.h"
#include "switches.h"
#include "text.h"
#include "version.h"
#include "zaviregs.h"

// Ctrl-C or Ctrl-Break: DOS calls INT 23h when it notices one during a DOS
// call, and has taken the key out of the buffer by then. The handler
// (TakeBreakAndErrorsAtStartup) notes it in breakSeen for the recording
// loop, and DOS goes on with the call, so the recording ends in order and
// the file is closed instead of the program being ended with the file
// half written. A critical error (a disk not ready, write protected,
// failing) makes the DOS call fail, and the program reports it, instead
// of the Abort, Retry, Fail prompt, whose Abort would end the program
// with the file left open.

namespace {

enum {
    EXIT_RECORDED = 0,
    EXIT_NO_DRIVER = 1,
    EXIT_USAGE = 2,
    EXIT_FILE = 3,
    DEFAULT_POLLS = 1000,
    DEFAULT_TICKS = 1,
    LARGEST_COUNT = 65535,
    COMMIT_EVERY = 64,  // polls between two commits of the file to disk
    LINE_SIZE = 96,     // the header and a poll line fit with room to spare
};

// "s" after a count other than 1, for the messages.
const char* Plural(unsigned count)
{
    return count == 1 ? "" : "s";
}

// The answer to a command line not understood; /? adds the version.
constexpr char usage[] = "usage: ZAVIREC FILE [/N:polls] [/T:ticks]   (polls, ticks: 1..65535)\n";
static_assert(NamesNumbers(usage, 10, 1, LARGEST_COUNT), "the usage names the counts' limits");

// Reads a count for /N: or /T:, 1..65535, written in decimal.
int ParseCount(const char* text, uint16_t* count)
{
    uint32_t value;
    if (strlen(text) > 5 || !ParseDecimal(text, &value) || value < 1 || value > LARGEST_COUNT)
        return 0;
    *count = (uint16_t)value;
    return 1;
}

// 1 when a key is waiting in the BIOS keyboard buffer (INT 16h AH=01h,
// which does not wait and leaves the key in the buffer).
int KeyWaiting()
{
    uint16_t key;
    return BiosKeyWaiting(0x01, &key);
}

// Takes the waiting key out of the buffer (INT 16h AH=00h), so that it
// does not reach the command line or the next program.
void ConsumeKey()
{
    BiosTakeKey(0x00);
}

// Waits until `ticks` timer ticks have passed since *mark and moves *mark
// on to the tick that ended the wait, so the next wait is counted from
// there. Returns 0 when a key (or Ctrl-C, Ctrl-Break) ended the wait
// first; the key is consumed.
int WaitTicks(uint16_t* mark, uint16_t ticks)
{
    uint16_t last = *mark;
    uint32_t passed = 0;
    for (;;) {
        if (breakSeen)
            return 0;
        if (KeyWaiting()) {
            ConsumeKey();
            return 0;
        }
        uint16_t now = TickWord();
        passed += TicksBetween(last, now);
        last = now;
        if (passed >= ticks) {
            *mark = now;
            return 1;
        }
        WaitForInterrupt();
    }
}

// Waits for the tick count to change and returns its new low word. Keys
// are left alone here: the first poll is always taken, and a key already
// waiting ends the recording after it.
uint16_t WaitForTick()
{
    uint16_t start = TickWord();
    uint16_t now;
    while ((now = TickWord()) == start)
        WaitForInterrupt();
    return now;
}

// Makes DOS write its buffers and the file's directory entry to disk
// (INT 21h AH=68h, DOS 3.3 and later), so that a machine that is switched
// off or hangs during a long recording leaves most of it on the disk.
// Returns -1 on a disk error; an older DOS, which does not know the call
// (error 1), is not an error.
int CommitFile(int handle)
{
    int error = 0;
    if (Int21(0x6800, (uint16_t)handle, 0, 0, nullptr, &error) < 0 && error != 1)
        return -1;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // ---- arguments: one file name and the two options, in any order.
    const char* path = nullptr;
    uint16_t polls = DEFAULT_POLLS, ticks = DEFAULT_TICKS;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (AsksForUsage(argc, argv)) {
            PrintOut("%sZAVIREC " ZAVI_VERSION "\n", usage);
            return EXIT_RECORDED;
        }
        int ok;
        if (StartsNoCase(a, "/N:"))
            ok = ParseCount(a + 3, &polls);
        else if (StartsNoCase(a, "/T:"))
            ok = ParseCount(a + 3, &ticks);
        else if (a[0] != '/' && a[0] != '\0' && !path) {
            path = a;
            ok = 1;
        } else
            ok = 0;
        if (!ok) {
            PrintOut("%s", usage);
            return EXIT_USAGE;
        }
    }
    if (!path) {
        PrintOut("%s", usage);
        return EXIT_USAGE;
    }

    // ---- the driver, before any file is touched: without it there is
    // nothing to record, and no empty file is left behind.
    uint16_t functionMask = SenseStatus();
    if (functionMask == 0) {
        PrintOut("ZAVI.COM not loaded: nothing recorded.\n");
        return EXIT_NO_DRIVER;
    }

    TakeBreakAndErrorsAtStartup();

    int file = CreateFile(path);
    if (file < 0) {
        PrintOut("ZAVIREC: cannot create %s: nothing recorded.\n", path);
        return EXIT_FILE;
    }
    char line[LINE_SIZE];
    int length = FormatString(line, sizeof line,
                              "# ZAVIREC trace, every %u tick%s: "
                              "yaw pitch roll puckpitch puckroll buttons\r\n",
                              (unsigned)ticks, Plural(ticks));
    // WriteRaw fails when DOS reports an error or writes fewer bytes than
    // asked (a full disk).
    int failed = WriteRaw(file, line, (unsigned)length) != 0;

    if (!failed)
        PrintOut("ZAVIREC: recording %u poll%s into %s\n"
                 "  (driver %xh, every %u tick%s); a key stops.\n",
                 (unsigned)polls, Plural(polls), path, (unsigned)(functionMask >> 8), (unsigned)ticks, Plural(ticks));

    // ---- the recording. The first poll is taken on a tick; each later
    // one is due `ticks` ticks after the tick that released the one before,
    // so the time spent reading and writing does not add up to a drift. A
    // poll that comes late (a slow disk) is taken at once and the count
    // starts again from there: missed polls are skipped, not caught up in
    // a burst.
    uint16_t written = 0;
    int stopped = 0;
    uint16_t mark = WaitForTick();
    while (!failed && !stopped && written < polls) {
        int16_t yaw, pitch, roll, puckpitch, puckroll, buttons, dummy;
        SenseGetData(functionMask, CLASS_HEAD, &yaw, &pitch, &roll, &dummy);
        SenseGetData(functionMask, CLASS_PUCK, &dummy, &puckpitch, &puckroll, &buttons);
        length = FormatString(line, sizeof line, "%d %d %d %d %d %d\r\n", yaw, pitch, roll, puckpitch, puckroll,
                              buttons & 0xFF);
        if (WriteRaw(file, line, (unsigned)length) != 0) {
            failed = 1;
            break;
        }
        written++;
        if (written % COMMIT_EVERY == 0 && CommitFile(file) != 0) {
            failed = 1;
            break;
        }
        if (written < polls)
            stopped = !WaitTicks(&mark, ticks);
    }

    // Closing writes the last buffers and the file's size to the disk, so
    // it can fail too, and then the file may be short.
    if (Int21(0x3E00, (uint16_t)file, 0, 0) < 0)
        failed = 1;
    if (failed) {
        PrintOut("ZAVIREC: cannot write %s (disk full or failing?);\n  %u poll%s written.\n", path, (unsigned)written,
                 Plural(written));
        return EXIT_FILE;
    }
    if (stopped)
        PrintOut("ZAVIREC: stopped by a key; %u poll%s written to %s.\n", (unsigned)written, Plural(written), path);
    else
        PrintOut("ZAVIREC: %u poll%s written to %s.\n", (unsigned)written, Plural(written), path);
    return EXIT_RECORDED;
}
