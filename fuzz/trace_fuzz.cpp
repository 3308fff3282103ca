// Feeds arbitrary bytes to the trace reader as a whole file, the way the
// tools feed it, and checks what it hands back: every poll in range, at
// most one per line, a failure with a line number inside the input and a
// one-line message of visible characters, nothing taken after the end.
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include "trace.h"

namespace {

void Check(int condition)
{
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TRACEREADER reader;
    StartTrace(&reader);
    size_t lineEnds = 0, polls = 0, i = 0;
    int step = TRACE_MORE;
    for (; i <= size && step != TRACE_FAILED && step != TRACE_ENDED; i++) {
        step = i < size ? ReadTraceByte(&reader, (char)data[i]) : EndTrace(&reader);
        if (i < size && data[i] == '\n')
            lineEnds++;
        if (step == TRACE_POLL) {
            polls++;
            const TRACEPOLL& p = reader.poll;
            Check(p.puckbuttons >= 0 && p.puckbuttons <= 255);
        }
        Check(polls <= lineEnds + 1);
    }
    // It stops at a failure or the end it was told of, never before.
    Check(step == TRACE_FAILED || step == TRACE_ENDED || i == size + 1);
    if (step == TRACE_FAILED) {
        Check(reader.lineNumber >= 1 && reader.lineNumber <= lineEnds + 1);
        size_t length = strnlen(reader.message, sizeof reader.message);
        Check(length > 0 && length < sizeof reader.message);
        for (size_t k = 0; k < length; k++)
            Check(reader.message[k] >= 0x20 && reader.message[k] < 0x7F);
    }
    // Once it has stopped it takes nothing more.
    Check(ReadTraceByte(&reader, '1') == TRACE_ENDED);
    Check(EndTrace(&reader) == TRACE_ENDED);
    return 0;
}
