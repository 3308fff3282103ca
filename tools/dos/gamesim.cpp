// GAMESIM: a stand-in for the game, for tests.
//
//   GAMESIM.COM -control ADDRESS [/N:count] [/T:ticks] [/EXIT:n] [/OUT:name] [other args]
//
// It finds the control block at the linear ADDRESS, checks its signature
// (0xDEAD; otherwise exit status 3) and writes, with name defaulting to GAME:
//   name.BLK  the 116 bytes of the block as first seen;
//   name.TXT  "[TEXT]" with the command tail exactly as DOS gave it (the
//             PSP:80h bytes at PSP:81h), one "arg=TOKEN" line per token,
//             then "address=", "interrupts=on" (or off: the interrupt
//             flag as the game found it), "intnum=" (decimal) and, at the end,
//             "free=PARAGRAPHS" (the largest block of conventional memory
//             it could get);
//   name.CSV  "poll,axis0,...,axis5,buttonstate" and one line per input
//             request (polls numbered from 1);
//   name.REG  per register the number of interrupts after which it had
//             changed ("EAX 0" ... "SS 0", "CF 0", "DF 0"), the requests
//             with command 0 and 2 that changed the block ("CMD0 0",
//             "CMD2 0"), "INTS n", and "ok" or "bad".
// Each of the count input requests (command 1) is followed by one request
// with command 0 and one with command 2; with /T:ticks each input request
// after the first waits until that many timer ticks have passed since the
// one before, so that a run spans real time, and name.TXT gets
// "span=TICKS", the ticks from the first input request to the last. Every
// interrupt goes out with distinct values in all registers and varying CF
// and DF. At the end the largest free memory block is filled with HLT
// bytes (F4h) and freed, so that code of the caller's left in freed memory
// cannot go on unnoticed.
// Exit status /EXIT:n (default 0); 3 bad signature, 4 bad command line,
// 5 interrupt vector not set, 6 output file error.
//
// For the benchmarks: /FREE writes name.TXT with the tail and "free=" only
// and needs no control block; /BENCH:ticks adds to name.TXT the number of
// input requests answered during that many timer ticks, through the
// control vector and through a handler that only returns:
// "bench ticks=T bridge=N null=M".
//
// /SHOW runs the live view of gameshow.cpp instead of the requests above,
// after name.TXT and name.BLK as far as "intnum="; /SCREEN alone, without
// a control block, writes name.OLD, the text screen as it is (name.TXT
// with the tail only).
#include "console.h"
#include "dos.h"
#include "gameshow.h"
#include "platform.h"
#include "dosprog.h"
#include "switches.h"
#include "version.h"
#include "zaviregs.h"

namespace {

#pragma pack(push, 1)
struct REGCHECK {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp, esp;
    uint16_t ds, es, fs, gs, ss, flags;
};
#pragma pack(pop)
static_assert(sizeof(REGCHECK) == 44, "REGCHECK must match gamesim_int.S");

}  // namespace

extern "C" {
extern REGCHECK checkIn, checkOut;
extern uint8_t checkVector;
void RaiseChecked();
uint32_t CountRequests(uint32_t vector, uint32_t ticks);
uint32_t CountDriverPairs(uint32_t function, uint32_t ticks);
void ReturnAtOnce();
}

namespace {

enum {
    BLOCK_SIZE = 116,
    AT_ID = 0,
    AT_INTNUM = 2,
    AT_AXES = 4,
    AT_BUTTONSTATE = 28,
    AT_COMMAND = 102,
    SIGNATURE = 0xDEAD,
    EXIT_BAD_SIGNATURE = 3,
    EXIT_USAGE = 4,
    EXIT_NO_VECTOR = 5,
    EXIT_FILE = 6,
    FLAG_CF = 0x0001,
    FLAG_DF = 0x0400,
    NAME_SIZE = 9,
    DRIVER_STATUS = 0x7F,
    BENCH_ROUNDS = 4,
};

enum { C_EAX, C_EBX, C_ECX, C_EDX, C_ESI, C_EDI, C_EBP, C_ESP, C_DS, C_ES, C_FS, C_GS, C_SS, C_CF, C_DF, C_COUNT };
const char* const checkNames[C_COUNT] = {"EAX", "EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP",
                                         "DS",  "ES",  "FS",  "GS",  "SS",  "CF",  "DF"};

uint32_t mismatches[C_COUNT];
uint32_t interrupts;
uint32_t changedBy0, changedBy2;
uint16_t blockSegment, blockOffset;

// One interrupt with fresh patterns in every register; counts what the
// handler did not hand back as it was.
void Raise()
{
    uint32_t k = interrupts++;
    uint32_t vary = k * 0x00010001u;
    checkIn.eax = 0xA1B2C3D4u ^ vary;
    checkIn.ebx = 0xB2C3D4E5u ^ vary;
    checkIn.ecx = 0xC3D4E5F6u ^ vary;
    checkIn.edx = 0xD4E5F607u ^ vary;
    checkIn.esi = 0xE5F60718u ^ vary;
    checkIn.edi = 0xF6071829u ^ vary;
    checkIn.ebp = 0x0718293Au ^ vary;
    uint16_t own = CodeSegment();
    if (k & 1) {
        checkIn.ds = 0x0040;
        checkIn.es = own;
        checkIn.fs = 0x0000;
        checkIn.gs = 0xF000;
    } else {
        checkIn.ds = (uint16_t)(own + 1);
        checkIn.es = (uint16_t)(own + 2);
        checkIn.fs = (uint16_t)(own + 3);
        checkIn.gs = (uint16_t)(own + 4);
    }
    checkIn.flags = (uint16_t)((k & 1 ? FLAG_CF : 0) | (k & 2 ? FLAG_DF : 0));
    RaiseChecked();
    const uint32_t in32[8] = {checkIn.eax, checkIn.ebx, checkIn.ecx, checkIn.edx,
                              checkIn.esi, checkIn.edi, checkIn.ebp, checkIn.esp};
    const uint32_t out32[8] = {checkOut.eax, checkOut.ebx, checkOut.ecx, checkOut.edx,
                               checkOut.esi, checkOut.edi, checkOut.ebp, checkOut.esp};
    for (int r = 0; r < 8; r++)
        if (in32[r] != out32[r])
            mismatches[C_EAX + r]++;
    const uint16_t in16[5] = {checkIn.ds, checkIn.es, checkIn.fs, checkIn.gs, checkIn.ss};
    const uint16_t out16[5] = {checkOut.ds, checkOut.es, checkOut.fs, checkOut.gs, checkOut.ss};
    for (int r = 0; r < 5; r++)
        if (in16[r] != out16[r])
            mismatches[C_DS + r]++;
    if ((checkIn.flags ^ checkOut.flags) & FLAG_CF)
        mismatches[C_CF]++;
    if ((checkIn.flags ^ checkOut.flags) & FLAG_DF)
        mismatches[C_DF]++;
}

void ReadBlock(uint8_t* to)
{
    ReadFar(blockSegment, blockOffset, to, BLOCK_SIZE);
}

uint32_t BlockLong(unsigned at)
{
    return (uint32_t)PeekFarWord(blockSegment, (uint16_t)(blockOffset + at)) |
           (uint32_t)PeekFarWord(blockSegment, (uint16_t)(blockOffset + at + 2)) << 16;
}

// A request that must change nothing in the block.
void IdleRequest(uint16_t command, uint32_t* changed)
{
    SetFarWord(blockSegment, (uint16_t)(blockOffset + AT_COMMAND), command);
    uint8_t before[BLOCK_SIZE], after[BLOCK_SIZE];
    ReadBlock(before);
    Raise();
    ReadBlock(after);
    for (unsigned i = 0; i < BLOCK_SIZE; i++) {
        if (before[i] != after[i]) {
            (*changed)++;
            break;
        }
    }
}

// The largest free memory block: its size in paragraphs. It is filled
// with HLT bytes and given back.
uint16_t PoisonFreeMemory()
{
    uint16_t largest = 0;
    Int21(0x4800, 0xFFFF, 0, 0, &largest);
    if (largest == 0)
        return 0;
    int segment = Int21(0x4800, largest, 0, 0);
    if (segment < 0)
        return largest;
    for (uint32_t done = 0; done < largest;) {
        uint32_t chunk = largest - done < 0x800 ? largest - done : 0x800;
        FillFar((uint16_t)(segment + done), chunk * 16, 0xF4);
        done += chunk;
    }
    FreeSegment((uint16_t)segment);
    return largest;
}

// The tracker driver's identifier * 256, asked for as the bridge asks
// (status code 7Fh; the driver answers with the two bytes of AX swapped),
// or 0 when none answers.
uint16_t FindDriver()
{
    if (ReadVectorEntry(DRIVER_INTERRUPT) == 0)
        return 0;
    for (uint16_t id = DRIVER_FIRST_ID; id <= DRIVER_LAST_ID; id++) {
        uint16_t ax = (uint16_t)(id << 8 | DRIVER_STATUS), bx = 0, cx = 0, dx = 0;
        RaiseDriver(&ax, &bx, &cx, &dx);
        if (ax == (uint16_t)(DRIVER_STATUS << 8 | id))
            return (uint16_t)(id << 8);
    }
    return 0;
}

// Requests per timer tick through the control vector and, on a free
// vector of its own, through a handler that only returns. Before those
// figures name.TXT gets "bench pairs=P idle=I": the pairs of the two
// driver calls of an input request made directly, and the requests with
// command 0 (the handler's entry and exit), in as many ticks.
void Benchmark(int text, uint8_t vector, uint32_t ticks)
{
    uint8_t spare = 0;
    for (uint8_t v = 0x60; v < 0x70 && !spare; v++)
        if (v != vector && ReadVectorEntry(v) == 0)
            spare = v;
    if (!spare) {
        FilePrint(text, "bench no spare vector\n");
        return;
    }
    // The spare vector is hooked in turns: no break or disk error may end
    // the program while it points here.
    TakeBreakAndErrorsAtStartup();
    // The figures are taken in turns, a slice of the ticks each, so that
    // the emulator's speed, which settles only after a while, weighs on all
    // of them alike.
    uint16_t function = FindDriver();
    uint32_t slice = ticks / BENCH_ROUNDS ? ticks / BENCH_ROUNDS : 1;
    uint32_t bridge = 0, null = 0, pairs = 0, idle = 0;
    uint32_t returnAtOnce = FarEntry(CodeSegment(), &ReturnAtOnce);
    for (int round = 0; round < BENCH_ROUNDS; round++) {
        SetFarWord(blockSegment, (uint16_t)(blockOffset + AT_COMMAND), 1);
        bridge += CountRequests(vector, slice);
        // The floor of a request: the two driver calls it makes, made directly.
        pairs += function ? CountDriverPairs(function, slice) : 0;
        // The handler's own entry and exit: requests that ask for nothing.
        SetFarWord(blockSegment, (uint16_t)(blockOffset + AT_COMMAND), 0);
        idle += CountRequests(vector, slice);
        SetVector(spare, returnAtOnce);
        null += CountRequests(spare, slice);
        SetVector(spare, 0);
    }
    ticks = slice * BENCH_ROUNDS;
    FilePrint(text, "bench pairs=%lu idle=%lu\n", (unsigned long)pairs, (unsigned long)idle);
    FilePrint(text, "bench ticks=%lu bridge=%lu null=%lu\n", (unsigned long)ticks, (unsigned long)bridge,
              (unsigned long)null);
}

// Waits until `ticks` timer ticks have passed since *mark, then moves
// *mark to the tick that ended the wait (no drift from the time a request
// takes). Returns the ticks waited.
uint32_t WaitTicks(uint16_t* mark, uint32_t ticks)
{
    uint32_t passed = 0;
    uint16_t last = *mark;
    for (;;) {
        uint16_t now = TickWord();
        passed += TicksBetween(last, now);
        last = now;
        if (passed >= ticks)
            break;
        WaitForInterrupt();
    }
    *mark = last;
    return passed;
}

int OpenOutput(const char* name, const char* extension)
{
    char path[NAME_SIZE + 5];
    FormatString(path, sizeof path, "%s.%s", name, extension);
    int handle = CreateFile(path);
    if (handle < 0)
        PrintOut("GAMESIM: cannot create %s\n", path);
    return handle;
}

}  // namespace

const char usage[] = "usage: GAMESIM -control ADDRESS [/N:count] [/T:ticks]\n"
                     "                       [/SHOW [/HOLD:ticks] [/SCREEN]]\n"
                     "  the stand-in game, started by the bridge: answers count input requests,\n"
                     "  ticks apart, and writes GAME.TXT, GAME.CSV and GAME.REG; /SHOW shows what\n"
                     "  it receives until a key is pressed; /SCREEN alone writes GAME.OLD, the\n"
                     "  text screen. For tests: /EXIT:n /OUT:name /FREE /BENCH:ticks\n"
                     "GAMESIM " ZAVI_VERSION "\n";

int main(int argc, char** argv)
{
    if (AsksForUsage(argc, argv)) {
        WriteText(HANDLE_STDOUT, usage);
        return 0;
    }
    uint32_t address = 0, count = 0, exitStatus = 0, benchTicks = 0, pollTicks = 0;
    int haveAddress = 0, freeOnly = 0, screenOnly = 0;
    const char* name = "GAME";
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (SameNoCase(a, "-control") && i + 1 < argc) {
            haveAddress = ParseDecimal(argv[i + 1], &address);
            i++;
        } else if (StartsNoCase(a, "/N:")) {
            ParseDecimal(a + 3, &count);
        } else if (StartsNoCase(a, "/T:")) {
            ParseDecimal(a + 3, &pollTicks);
        } else if (StartsNoCase(a, "/BENCH:")) {
            ParseDecimal(a + 7, &benchTicks);
        } else if (SameNoCase(a, "/FREE")) {
            freeOnly = 1;
        } else if (SameNoCase(a, "/SCREEN")) {
            screenOnly = 1;
        } else if (StartsNoCase(a, "/EXIT:")) {
            ParseDecimal(a + 6, &exitStatus);
        } else if (StartsNoCase(a, "/OUT:") && a[5] && strlen(a + 5) < NAME_SIZE) {
            name = a + 5;
        }
    }

    int text = OpenOutput(name, "TXT");
    if (text < 0)
        return EXIT_FILE;
    // The tail exactly as DOS gave it, then every token.
    char tail[128];
    unsigned length = TailLength();
    for (unsigned i = 0; i < length; i++)
        tail[i] = TailText()[i];
    tail[length] = '\0';
    FilePrint(text, "[");
    WriteHandle(text, tail, length);
    FilePrint(text, "]\n");
    for (int i = 1; i < argc; i++)
        FilePrint(text, "arg=%s\n", argv[i]);
    if (freeOnly) {
        FilePrint(text, "free=%u\n", PoisonFreeMemory());
        CloseFile(text);
        return (int)(exitStatus & 0xFF);
    }

    if (screenOnly && !haveAddress && !ShowRequested(argc, argv)) {
        CloseFile(text);
        return SaveScreen(name);
    }
    if (!haveAddress || address > 0xFFFFFu - BLOCK_SIZE) {
        FilePrint(text, "no control block address\n");
        PrintOut("GAMESIM: no control block address\n");
        CloseFile(text);
        return EXIT_USAGE;
    }
    FilePrint(text, "address=%lu\n", (unsigned long)address);
    // A game needs its keyboard and timer: interrupts must be enabled
    // when it is started.
    FilePrint(text, "interrupts=%s\n", ReadFlags() & 0x200 ? "on" : "off");
    blockSegment = (uint16_t)(address >> 4);
    blockOffset = (uint16_t)(address & 15);

    uint8_t first[BLOCK_SIZE];
    ReadBlock(first);
    int blk = OpenOutput(name, "BLK");
    if (blk < 0 || WriteRaw(blk, first, BLOCK_SIZE) != 0)
        return EXIT_FILE;
    CloseFile(blk);
    uint16_t id = (uint16_t)(first[AT_ID] | first[AT_ID + 1] << 8);
    if (id != SIGNATURE) {
        FilePrint(text, "bad signature %x at %lu\n", id, (unsigned long)address);
        PrintOut("GAMESIM: bad signature %x at %lu\n", id, (unsigned long)address);
        CloseFile(text);
        return EXIT_BAD_SIGNATURE;
    }
    uint8_t vector = first[AT_INTNUM];
    FilePrint(text, "intnum=%u\n", vector);
    if (count > 0 && ReadVectorEntry(vector) == 0) {
        FilePrint(text, "vector %x not set\n", vector);
        PrintOut("GAMESIM: vector %x not set\n", vector);
        CloseFile(text);
        return EXIT_NO_VECTOR;
    }
    checkVector = vector;
    if (ShowRequested(argc, argv)) {
        int status = ShowLive(text, name, blockSegment, blockOffset, vector, argc, argv);
        CloseFile(text);
        return status;
    }

    int csv = OpenOutput(name, "CSV");
    if (csv < 0)
        return EXIT_FILE;
    FilePrint(csv, "poll,axis0,axis1,axis2,axis3,axis4,axis5,buttonstate\n");
    uint16_t mark = TickWord();
    uint32_t span = 0;
    for (uint32_t poll = 1; poll <= count; poll++) {
        if (pollTicks > 0 && poll > 1)
            span += WaitTicks(&mark, pollTicks);
        SetFarWord(blockSegment, (uint16_t)(blockOffset + AT_COMMAND), 1);
        Raise();
        FilePrint(csv, "%lu", (unsigned long)poll);
        for (unsigned axis = 0; axis < 6; axis++)
            FilePrint(csv, ",%ld", (long)(int32_t)BlockLong(AT_AXES + axis * 4));
        FilePrint(csv, ",%lu\n", (unsigned long)BlockLong(AT_BUTTONSTATE));
        IdleRequest(0, &changedBy0);
        IdleRequest(2, &changedBy2);
    }
    CloseFile(csv);
    if (pollTicks > 0)
        FilePrint(text, "span=%lu\n", (unsigned long)span);

    int reg = OpenOutput(name, "REG");
    if (reg < 0)
        return EXIT_FILE;
    uint32_t bad = changedBy0 + changedBy2;
    for (int r = 0; r < C_COUNT; r++) {
        FilePrint(reg, "%s %lu\n", checkNames[r], (unsigned long)mismatches[r]);
        bad += mismatches[r];
    }
    FilePrint(reg, "CMD0 %lu\nCMD2 %lu\nINTS %lu\n%s\n", (unsigned long)changedBy0, (unsigned long)changedBy2,
              (unsigned long)interrupts, bad ? "bad" : "ok");
    CloseFile(reg);

    if (benchTicks > 0)
        Benchmark(text, vector, benchTicks);
    FilePrint(text, "free=%u\n", PoisonFreeMemory());
    CloseFile(text);
    return (int)(exitStatus & 0xFF);
}
