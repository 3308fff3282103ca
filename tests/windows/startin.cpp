// Runs a program as a test needs it started, and exits with its exit
// status:
//   startin detached PROGRAM [ARGUMENT]...
//       without standard handles, as a program started detached from any
//       console is (or by a service);
//   startin console PROGRAM [ARGUMENT]...
//       in a console of its own, as Explorer starts one at a double-click,
//       its standard handles this program's.
#define WIN32_LEAN_AND_MEAN
#define NOUSER
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <string>

int main(int argc, char** argv)
{
    bool detached = argc >= 3 && !strcmp(argv[1], "detached");
    if (argc < 3 || (!detached && strcmp(argv[1], "console") != 0)) {
        fprintf(stderr, "usage: startin detached|console PROGRAM [ARGUMENT]...\n");
        return 2;
    }
    // The arguments the tests give have no quotes or backslashes before
    // quotes: each goes in quotes as it is.
    std::string line;
    for (int i = 2; i < argc; i++)
        line += std::string(i > 2 ? " " : "") + "\"" + argv[i] + "\"";
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;  // detached: all three null
    if (!detached) {
        start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION process;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, !detached,
                        detached ? DETACHED_PROCESS : CREATE_NEW_CONSOLE, nullptr, nullptr, &start, &process)) {
        fprintf(stderr, "startin: cannot start %s: error %lu\n", argv[2], GetLastError());
        return 2;
    }
    DWORD status = 2;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return (int)status;
}
