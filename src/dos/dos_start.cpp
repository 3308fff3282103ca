// The program's arguments, split from the command tail in the PSP: at
// blanks and tabs, with double quotes grouping words.
#include "platform.h"

extern "C" {
// Splits the command tail into zero-terminated words held in static storage, and leaves the
// argument array in startArgv and its count as the return value.
char** startArgv;
int StartArguments();
}

namespace {

enum { MAX_ARGUMENTS = 64, TAIL_AT = 0x81, TAIL_LENGTH_AT = 0x80 };

// Enough for the worst case: 127 tail characters plus 63 terminators make 190 bytes.
char words[128 + MAX_ARGUMENTS];
char* argv[MAX_ARGUMENTS + 1];
char programName[] = "";

}  // namespace

int StartArguments()
{
    const char* tail = (const char*)(uintptr_t)TAIL_AT;
    unsigned length = *(const uint8_t*)(uintptr_t)TAIL_LENGTH_AT;
    if (length > 127)
        length = 127;
    int argc = 0;
    argv[argc++] = programName;
    unsigned i = 0, out = 0;
    // Words beyond the 63rd are dropped, which leaves a slot for the closing null.
    while (argc < MAX_ARGUMENTS) {
        while (i < length && (tail[i] == ' ' || tail[i] == '\t'))
            i++;
        if (i >= length || tail[i] == '\r')
            break;
        argv[argc++] = &words[out];
        // Quotes are removed and may open mid-word: a"b c"d becomes ab cd, and "" an empty
        // argument.
        int quoted = 0;
        while (i < length && tail[i] != '\r') {
            char c = tail[i];
            if (c == '"') {
                quoted = !quoted;
                i++;
                continue;
            }
            if (!quoted && (c == ' ' || c == '\t'))
                break;
            words[out++] = c;
            i++;
        }
        words[out++] = '\0';
    }
    argv[argc] = nullptr;
    startArgv = argv;
    return argc;
}
