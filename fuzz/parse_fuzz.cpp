// Feeds arbitrary bytes to the INI reader as a whole file and checks that
// every setting the parser range-checks stays in range and that both text
// fields stay terminated inside their capacity.
//
// Input layout: the first byte selects the run, the rest is the file.
//   the profile: FuzzRow (so a seed written as a row's letter, 'A', 'B',
//             ..., followed by the row's sample file reads naturally)
//   bit 7     simulate a read error ...
//   bits 1-6  ... after this many bytes times 4
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <stdio.h>
#include "bridge.h"
#include "standins.h"
#include "parseini.h"
#include "fuzz_row.h"

namespace {

int fileDescriptor = -1;
char filePath[64];

int InRange(int16_t value, int low, int high)
{
    return value >= low && value <= high;
}

int OnOff(int16_t value)
{
    return value == 0 || value == 1;
}

void Check(int condition)
{
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (fileDescriptor < 0) {
        // An in-memory file: nothing touches the disk, and it is reopened
        // by path the way the parser opens any file.
        fileDescriptor = memfd_create("parse_fuzz.ini", 0);
        if (fileDescriptor < 0)
            __builtin_trap();
        snprintf(filePath, sizeof filePath, "/proc/self/fd/%d", fileDescriptor);
    }
    uint8_t selector = size > 0 ? data[0] : 0x41;
    const uint8_t* text = size > 0 ? data + 1 : data;
    size_t length = size > 0 ? size - 1 : 0;
    if (ftruncate(fileDescriptor, 0) != 0 || pwrite(fileDescriptor, text, length, 0) != (ssize_t)length)
        __builtin_trap();

    StartStandinProfile(FuzzRow(selector).name);  // no keys queued: "pause" gets Enter at once
    standinCapture = 1;                           // output goes nowhere
    if (selector & 0x80)
        standinReadFailAt = (long)((selector >> 1) & 0x3F) * 4;

    int16_t result = ParseFile(filePath);
    Check(result == 0 || result == -2);
    Check(result == 0 || (selector & 0x80));

    Check(InRange(config.headrolldiv, 0, 7));
    Check(InRange(config.headpitchdiv, 0, 7));
    Check(InRange(config.headyawdiv, 0, 7));
    Check(InRange(config.puckrolldiv, 0, 7));
    Check(config.puckpitchdiv == 0);
    Check(InRange(config.headrollthresh, 0, 32000));
    Check(InRange(config.headpitchthresh, 0, 32000));
    Check(InRange(config.headyawthresh, 0, 32000));
    Check(InRange(config.puckrollthresh, 0, 32000));
    Check(InRange(config.puckpitchthresh, 0, 32000));
    Check(OnOff(config.debug));
    Check(OnOff(config.headset));
    Check(OnOff(config.headmoves));
    Check(OnOff(config.puck));
    Check(OnOff(config.puckmoves));
    Check(memchr(config.application, 0, sizeof config.application) != nullptr);
    Check(memchr(config.arguments, 0, sizeof config.arguments) != nullptr);

    standinStdout.clear();
    standinStderr.clear();
    standinReadFailAt = -1;
    return 0;
}
