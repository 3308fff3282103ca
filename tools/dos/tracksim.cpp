// TRACKSIM: a stand-in for the tracker's resident driver, for tests.
//
//   TRACKSIM [/ID:hh] [/CHANGE91] [/TRACE:FILE] [/CALLS:n]
//       installs it on INT 33h under identifier hh (hex, default 6A).
//       /CHANGE91 makes code 91h change AX (default: AX unchanged).
//       /TRACE:FILE gives the readings, one poll per line: head yaw, head
//       pitch, head roll, puck pitch, puck roll, puck buttons, in the trace
//       format of trace.h (as ZAVIREC writes it). Without a trace every
//       reading is 0.
//       /CALLS:n sets how many calls the log holds (default 512).
//       Once a pose arrives in its mailbox (trackmailbox.h: written by the
//       browser page or by KEYPOSE), every reading comes from there.
//   TRACKSIM /LOG FILE   writes the resident copy's call log to FILE, one
//       call per line: AX BX CX DX SI DI DS ES on entry, in hex.
//   TRACKSIM /CLEAR      empties the log and rewinds both trace cursors.
//   TRACKSIM /U          removes the resident copy (if it is on top of INT 33h).
//   TRACKSIM /CALL AX [BX [CX [DX]]]   raises INT 33h with the registers
//       given in hex (others 0) and prints AX BX CX DX as they came back.
//
// Exit status 0, 1 when a copy is (or is not) resident against the
// request, 2 for a usage or trace file error.
#include "console.h"
#include "platform.h"
#include "trace.h"
#include "dos.h"
#include "dosprog.h"
#include "switches.h"
#include "trackmailbox.h"
#include "version.h"

namespace {

#pragma pack(push, 1)
struct TRACKSTATE {
    uint8_t id, change91;
    uint16_t traceCount, headCursor, puckCursor;
    uint16_t logCount, logMax;
    uint32_t overflow;
    uint32_t oldVector;
    uint16_t unused[2];
    uint16_t zeroCount;
    uint16_t logOffset;
    uint16_t reserved[2];
};
#pragma pack(pop)

static_assert(sizeof(TRACKSTATE) == 32, "TRACKSTATE must match tracksim_isr.S");
static_assert(sizeof(TRACEPOLL) == 12, "a poll is six words in TrackArea, as tracksim_isr.S reads them");

enum {
    EXIT_OK = 0,
    EXIT_RESIDENT = 1,
    EXIT_USAGE = 2,
    DRIVER_VECTOR = TRACK_DRIVER_VECTOR,
    POLL_WORDS = 6,
    POLL_BYTES = POLL_WORDS * 2,
    LOG_ENTRY = 16,
    DEFAULT_CALLS = 512,
    DEFAULT_ID = 0x6A,
};

}  // namespace

extern "C" {
void TrackHandler();
extern TRACKSTATE TrackState;
extern uint8_t TrackArea[], TrackAreaEnd[];
}

namespace {

// The answer to a command line not understood; /? adds the version.
const char usage[] = "usage: TRACKSIM [/ID:hh] [/CHANGE91] [/TRACE:FILE] [/CALLS:n]\n"
                     "       TRACKSIM /LOG FILE | /CLEAR | /U | /CALL AX [BX [CX [DX]]]\n";

// The resident copy whose handler INT 33h points at: its segment and the
// offset of its state block. Returns 0 when the handler is not ours.
int FindResident(uint16_t* segment, uint16_t* state)
{
    TRACKHEADER header;
    if (!FindTrackHeader(&header, segment))
        return 0;
    *state = header.state;
    return 1;
}

// Loads the trace into TrackArea, at most capacity polls. Returns the
// number of polls, or -1 after printing what is wrong.
int LoadTrace(const char* path, unsigned capacity)
{
    int file = OpenFile(path);
    if (file < 0) {
        PrintOut("TRACKSIM: cannot open %s\n", path);
        return -1;
    }
    TRACEPOLL* polls = (TRACEPOLL*)TrackArea;
    unsigned count = 0;
    TRACEREADER reader;
    StartTrace(&reader);
    int step = TRACE_MORE, failed = 0;
    char chunk[128];
    while (!failed && step != TRACE_FAILED && step != TRACE_ENDED) {
        int got = ReadFile(file, chunk, sizeof chunk);
        if (got < 0) {
            PrintOut("TRACKSIM: cannot read %s\n", path);
            failed = 1;
            break;
        }
        // Each byte in turn; a read of nothing is the end of the file.
        int i = 0;
        do {
            step = got > 0 ? ReadTraceByte(&reader, chunk[i]) : EndTrace(&reader);
            if (step == TRACE_POLL && count >= capacity) {
                PrintOut("TRACKSIM: %s has more than %u polls\n", path, capacity);
                failed = 1;
            } else if (step == TRACE_POLL) {
                polls[count++] = reader.poll;
            }
        } while (++i < got && !failed && step != TRACE_FAILED && step != TRACE_ENDED);
    }
    if (step == TRACE_FAILED)
        PrintOut("TRACKSIM: %s line %lu:\n  %s\n", path, (unsigned long)reader.lineNumber, reader.message);
    CloseFile(file);
    return failed || step == TRACE_FAILED ? -1 : (int)count;
}

int WriteLog(const char* path)
{
    uint16_t segment, stateAt;
    if (!FindResident(&segment, &stateAt)) {
        PrintOut("TRACKSIM is not resident.\n");
        return EXIT_RESIDENT;
    }
    TRACKSTATE state;
    ReadFar(segment, stateAt, &state, sizeof state);
    int out = CreateFile(path);
    if (out < 0) {
        PrintOut("TRACKSIM: cannot create %s\n", path);
        return EXIT_USAGE;
    }
    for (unsigned i = 0; i < state.logCount; i++) {
        uint16_t entry[8];
        ReadFar(segment, (uint16_t)(state.logOffset + i * LOG_ENTRY), entry, sizeof entry);
        char line[8 * 5 + 2];
        for (int r = 0; r < 8; r++) {
            Hex4(line + r * 5, entry[r]);
            line[r * 5 + 4] = r < 7 ? ' ' : '\n';
        }
        WriteHandle(out, line, 8 * 5);
    }
    CloseFile(out);
    PrintOut("TRACKSIM: %u calls logged, %lu not logged.\n", state.logCount, (unsigned long)state.overflow);
    return EXIT_OK;
}

int ClearLog()
{
    uint16_t segment, stateAt;
    if (!FindResident(&segment, &stateAt)) {
        PrintOut("TRACKSIM is not resident.\n");
        return EXIT_RESIDENT;
    }
    // The words a new run starts from: the log, the trace's cursors and
    // the count of zeroing calls.
    static const uint8_t cleared[] = {offsetof(TRACKSTATE, logCount),     offsetof(TRACKSTATE, overflow),
                                      offsetof(TRACKSTATE, overflow) + 2, offsetof(TRACKSTATE, headCursor),
                                      offsetof(TRACKSTATE, puckCursor),   offsetof(TRACKSTATE, zeroCount)};
    uint32_t flags = DisableInterrupts();
    for (uint8_t at : cleared)
        SetFarWord(segment, (uint16_t)(stateAt + at), 0);
    RestoreFlags(flags);
    return EXIT_OK;
}

int Remove()
{
    uint16_t segment, stateAt;
    if (!FindResident(&segment, &stateAt)) {
        PrintOut("TRACKSIM is not resident (or not on top of INT 33h).\n");
        return EXIT_RESIDENT;
    }
    // A break or a disk error from here on must not leave INT 33h given
    // back and the memory kept.
    TakeBreakAndErrorsAtStartup();
    TRACKSTATE state;
    ReadFar(segment, stateAt, &state, sizeof state);
    SetVector(DRIVER_VECTOR, state.oldVector);
    // The resident copy is a .COM: its memory block starts at its PSP,
    // the segment of its handler.
    FreeSegment(segment);
    PrintOut("TRACKSIM removed.\n");
    return EXIT_OK;
}

int CallOnce(int argc, char** argv)
{
    uint32_t in[4] = {0, 0, 0, 0};
    for (int i = 2; i < argc; i++) {
        if (i - 2 >= 4 || !ParseHex(argv[i], &in[i - 2]) || in[i - 2] > 0xFFFF) {
            PrintOut("%s", usage);
            return EXIT_USAGE;
        }
    }
    uint16_t ax = (uint16_t)in[0], bx = (uint16_t)in[1], cx = (uint16_t)in[2], dx = (uint16_t)in[3];
    RaiseDriver(&ax, &bx, &cx, &dx);
    const uint16_t out[4] = {ax, bx, cx, dx};
    char line[4 * 5 + 1];
    for (int r = 0; r < 4; r++) {
        Hex4(line + r * 5, out[r]);
        line[r * 5 + 4] = r < 3 ? ' ' : '\n';
    }
    WriteHandle(HANDLE_STDOUT, line, 4 * 5);
    return EXIT_OK;
}

int Install(int argc, char** argv)
{
    uint32_t id = DEFAULT_ID, calls = DEFAULT_CALLS;
    int change91 = 0;
    const char* trace = nullptr;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (StartsNoCase(a, "/ID:")) {
            if (!ParseHex(a + 4, &id) || id == 0 || id > 0xFF) {
                PrintOut("TRACKSIM: bad identifier %s\n", a + 4);
                return EXIT_USAGE;
            }
        } else if (SameNoCase(a, "/CHANGE91")) {
            change91 = 1;
        } else if (StartsNoCase(a, "/TRACE:") && a[7]) {
            trace = a + 7;
        } else if (StartsNoCase(a, "/CALLS:")) {
            if (!ParseDecimal(a + 7, &calls) || calls > 2048) {
                PrintOut("TRACKSIM: bad log size %s\n", a + 7);
                return EXIT_USAGE;
            }
        } else {
            PrintOut("%s", usage);
            return EXIT_USAGE;
        }
    }
    uint16_t segment, stateAt;
    if (FindResident(&segment, &stateAt)) {
        PrintOut("TRACKSIM is already resident.\n");
        return EXIT_RESIDENT;
    }
    unsigned area = (unsigned)(TrackAreaEnd - TrackArea);
    unsigned logBytes = (unsigned)calls * LOG_ENTRY;
    if (logBytes + 16 > area) {
        PrintOut("TRACKSIM: log of %lu calls too large\n", (unsigned long)calls);
        return EXIT_USAGE;
    }
    int polls = 0;
    if (trace) {
        polls = LoadTrace(trace, (area - logBytes - 16) / POLL_BYTES);
        if (polls < 0)
            return EXIT_USAGE;
    }
    unsigned logAt = ((unsigned)(uintptr_t)TrackArea + (unsigned)polls * POLL_BYTES + 15) & ~15u;
    unsigned end = logAt + logBytes;
    uint16_t paragraphs = (uint16_t)((end + 15) >> 4);

    TrackState.id = (uint8_t)id;
    TrackState.change91 = (uint8_t)change91;
    TrackState.traceCount = (uint16_t)polls;
    TrackState.headCursor = TrackState.puckCursor = 0;
    TrackState.logCount = 0;
    TrackState.logMax = (uint16_t)calls;
    TrackState.overflow = 0;
    TrackState.zeroCount = 0;
    TrackState.logOffset = (uint16_t)logAt;
    TrackState.oldVector = GetVector(DRIVER_VECTOR);

    // From the hook until it is resident nothing may end it: INT 33h
    // would point into memory DOS has taken back.
    TakeBreakAndErrorsAtStartup();
    PrintOut("TRACKSIM installed: ID %x, %d polls, code 91h %s,\n  %u bytes resident.\n", (unsigned)id, polls,
             change91 ? "changes AX" : "leaves AX", (unsigned)paragraphs * 16);
    SetVector(DRIVER_VECTOR, FarEntry(CodeSegment(), &TrackHandler));
    StayResident(paragraphs);
}

}  // namespace

int main(int argc, char** argv)
{
    if (AsksForUsage(argc, argv)) {
        PrintOut("%sTRACKSIM " ZAVI_VERSION "\n", usage);
        return EXIT_OK;
    }
    if (argc >= 2 && SameNoCase(argv[1], "/LOG")) {
        if (argc != 3) {
            PrintOut("%s", usage);
            return EXIT_USAGE;
        }
        return WriteLog(argv[2]);
    }
    if (argc == 2 && SameNoCase(argv[1], "/CLEAR"))
        return ClearLog();
    if (argc == 2 && SameNoCase(argv[1], "/U"))
        return Remove();
    if (argc >= 3 && SameNoCase(argv[1], "/CALL"))
        return CallOnce(argc, argv);
    return Install(argc, argv);
}
