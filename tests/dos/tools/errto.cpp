// ERRTO FILE PROGRAM [ARGS...]
//
// Runs PROGRAM (its full name, e.g. ZAVIFENN.COM) with ARGS as its command
// tail, with standard error (handle 2) sent to FILE, and exits with the
// program's exit status. The shell can redirect standard output only, so
// tests capture both streams with  ERRTO ERR.TXT PROG.COM args > OUT.TXT.
// ARGS reach the program exactly as they stand in ERRTO's own command
// tail, runs of blanks included.
#include "console.h"
#include "platform.h"
#include "dosprog.h"
#include "switches.h"

namespace {

enum { EXIT_CANNOT_RUN = 255, NAME_SIZE = 80 };

// Copies the next blank-separated word of the tail from *at into word.
// Returns 0 when there is none (or it does not fit).
int NextWord(const char* tail, unsigned length, unsigned* at, char* word, unsigned size)
{
    unsigned i = *at;
    while (i < length && (tail[i] == ' ' || tail[i] == '\t'))
        i++;
    unsigned n = 0;
    while (i < length && tail[i] != ' ' && tail[i] != '\t' && tail[i] != '\r') {
        if (n + 1 >= size)
            return 0;
        word[n++] = tail[i++];
    }
    word[n] = '\0';
    *at = i;
    return n > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (AsksForUsage(argc, argv)) {
        PrintOut("usage: ERRTO FILE PROGRAM [ARGS...]\n");
        return 0;
    }
    const char* tail = TailText();
    unsigned length = TailLength();
    char file[NAME_SIZE], program[NAME_SIZE];
    unsigned at = 0;
    if (!NextWord(tail, length, &at, file, sizeof file) || !NextWord(tail, length, &at, program, sizeof program)) {
        PrintOut("usage: ERRTO FILE PROGRAM [ARGS...]\n");
        return EXIT_CANNOT_RUN;
    }
    // The program's tail: the rest after the one separating blank, up to CR.
    if (at < length && (tail[at] == ' ' || tail[at] == '\t'))
        at++;
    char rest[128];
    unsigned n = 0;
    while (at < length && tail[at] != '\r')
        rest[n++] = tail[at++];
    rest[n] = '\0';

    int out = CreateFile(file);
    if (out < 0) {
        PrintOut("ERRTO: cannot create %s\n", file);
        return EXIT_CANNOT_RUN;
    }
    uint16_t saved = 0;
    int savedHandle = Int21(0x4500, HANDLE_STDERR, 0, 0);  // duplicate handle 2
    if (savedHandle < 0) {
        CloseFile(out);
        PrintOut("ERRTO: cannot duplicate standard error\n");
        return EXIT_CANNOT_RUN;
    }
    saved = (uint16_t)savedHandle;
    Int21(0x4600, (uint16_t)out, HANDLE_STDERR, 0);  // handle 2 := FILE
    int ran = RunProgram(program, rest);
    Int21(0x4600, saved, HANDLE_STDERR, 0);  // handle 2 back
    CloseFile(saved);
    CloseFile(out);
    if (ran != 0) {
        PrintOut("ERRTO: cannot run %s\n", program);
        return EXIT_CANNOT_RUN;
    }
    return Int21(0x4D00, 0, 0, 0) & 0xFF;
}
