// Runs a program without standard handles, as a program started detached
// from any console is (or by a service), and exits with its exit status:
//   nostdio PROGRAM [ARGUMENT]...
#define WIN32_LEAN_AND_MEAN
#define NOUSER
#include <windows.h>

#include <stdio.h>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: nostdio PROGRAM [ARGUMENT]...\n");
        return 2;
    }
    // The arguments the tests give have no quotes or backslashes before
    // quotes: each goes in quotes as it is.
    std::string line;
    for (int i = 1; i < argc; i++)
        line += std::string(i > 1 ? " " : "") + "\"" + argv[i] + "\"";
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;  // and all three null
    PROCESS_INFORMATION process;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &start,
                        &process)) {
        fprintf(stderr, "nostdio: cannot start %s: error %lu\n", argv[1], GetLastError());
        return 2;
    }
    DWORD status = 2;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return (int)status;
}
