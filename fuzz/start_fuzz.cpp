// Runs the whole start-up sequence over the stand-ins with arbitrary
// arguments and INI file, and checks that it ends in order: a known exit
// status, nothing left hooked, and at most one launch whose command tail
// fits what DOS passes and carries the block's address.
//
// Input layout: the first byte selects the run, the rest is split at NUL
// bytes: the INI file (under the profile's own name in the working
// folder), then the program's arguments (at most 16; a '/' in the first
// becomes '_').
//   the profile: FuzzRow (with two rows, bit 0: 1 = A, 0 = B)
//   bit 1  the driver answers
//   bit 2  Escape at the facing prompt (else a letter)
//   bit 3  Escape at the debug prompt (else a letter)
//   bit 4  COMSPEC is set
//   bit 5  the game makes requests
//   bit 6  no memory for the handler's stack
//   bit 7  the command interpreter cannot be started
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>
#include "bridge.h"
#include "standins.h"
#include "fuzz_row.h"

namespace {

enum { MAX_ARGUMENTS = 16, DOS_TAIL = 126 };

void Check(int condition)
{
    if (!condition)
        __builtin_trap();
}

void WriteIni(const char* name, const uint8_t* text, size_t length)
{
    FILE* f = fopen(name, "wb");
    Check(f != nullptr);
    Check(fwrite(text, 1, length, f) == length);
    Check(fclose(f) == 0);
}

char folder[] = "/tmp/start_fuzz.XXXXXX";

void RemoveFolder()
{
    for (unsigned i = 0; i < gameRowCount; i++)
        unlink(gameRows[i].profile->ininame);
    rmdir(folder);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A folder of its own for the INI files the runs write, removed at
    // the end.
    Check(mkdtemp(folder) != nullptr);
    Check(chdir(folder) == 0);
    atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t selector = size > 0 ? data[0] : 0x17;
    std::vector<std::string> pieces(1);
    for (size_t i = 1; i < size; i++) {
        if (data[i] == 0)
            pieces.emplace_back();
        else
            pieces.back() += (char)data[i];
    }
    if (pieces.size() > 1 + MAX_ARGUMENTS)
        pieces.resize(1 + MAX_ARGUMENTS);

    const GAMEROW& row = FuzzRow(selector);
    StartStandinProfile(row.name);
    standinCapture = 1;
    functionMask = 0;
    control_started = 0;
    WriteIni(profile.ininame, (const uint8_t*)pieces[0].data(), pieces[0].size());
    standinDriver.present = (selector & 2) != 0;
    standinDriver.id = 0x60;
    standinKeys = {(selector & 4) ? KEY_ESCAPE : 'x', (selector & 8) ? KEY_ESCAPE : 'x'};
    if (selector & 16)
        setenv("COMSPEC", "C:\\COMMAND.COM", 1);
    else
        unsetenv("COMSPEC");
    if (selector & 32)
        standinChild.commands = {1, 0, 1};
    standinHeapFails = (selector & 64) != 0;
    standinChild.fails = (selector & 128) != 0;
    for (int v = 0; v < 256; v++)
        standinVectors[v] = 0xF000u << 16 | (uint32_t)v;  // all in use ...
    standinVectors[0x62] = 0;                             // ... but one
    uint32_t before[256];
    memcpy(before, standinVectors, sizeof before);

    // An INI file named on the command line stays inside the fuzzer's
    // folder: the machine's other files (devices that never end among
    // them) are not what is tried here.
    if (pieces.size() > 1)
        for (char& c : pieces[1])
            if (c == '/')
                c = '_';

    std::vector<char*> argv;
    std::string name = std::string(row.program) + ".COM";
    argv.push_back(&name[0]);
    for (size_t i = 1; i < pieces.size(); i++)
        argv.push_back(&pieces[i][0]);
    argv.push_back(nullptr);

    int status = RunBridge((int)argv.size() - 1, argv.data());

    Check(status == 0 || status == 1 || status == 2);
    Check(control_started == 0);
    Check(memcmp(before, standinVectors, sizeof before) == 0);
    Check(memchr(config.application, 0, sizeof config.application) != nullptr);
    Check(memchr(config.arguments, 0, sizeof config.arguments) != nullptr);
    Check(standinChild.runs <= 1);
    Check(standinChild.released == standinChild.runs);
    if (standinChild.runs == 1) {
        Check(status == 0 || status == 2);
        Check(!standinChild.program.empty());
        Check(standinChild.tail.size() <= DOS_TAIL);
        Check(standinChild.tail.compare(0, 3, "/C ") == 0);
        Check(standinChild.tail.find(" -control ") != std::string::npos);
    }

    standinStdout.clear();
    standinStderr.clear();
    return 0;
}
