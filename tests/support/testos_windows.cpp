// The tests' system layer on Windows; see testos.h.
#include "testos.h"

#define WIN32_LEAN_AND_MEAN
#define NOUSER
#include <windows.h>

#include <stdlib.h>
#include <string>
#include <vector>

namespace {

std::string TemporaryFolder()
{
    char path[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof path, path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string(".\\");
}

// A name not taken yet, under the temporary folder; make returns false
// when the name is taken.
template <typename MAKE> std::string MakeUnique(const char* prefix, MAKE make)
{
    std::string folder = TemporaryFolder();
    for (unsigned attempt = 0; attempt < 1000; attempt++) {
        std::string path =
            folder + prefix + std::to_string(GetCurrentProcessId()) + "." + std::to_string(GetTickCount() + attempt);
        if (make(path))
            return path;
    }
    return "";
}

// The server ends of the test pipes, open until the tests end.
std::vector<HANDLE> pipes;

}  // namespace

const bool EMPTY_VARIABLES = false;
const char ENDLESS_DEVICE[] = "NUL";
const char NULL_DEVICE[] = "NUL";
const char SYSTEM_FOLDER[] = "C:\\Windows";
const char DOS_DRIVE[] = "";

std::string MakeScratchFolder(const char* prefix)
{
    return MakeUnique(prefix, [](const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; });
}

std::string MakeScratchFile(const char* prefix)
{
    return MakeUnique(prefix, [](const std::string& path) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        return file != INVALID_HANDLE_VALUE && CloseHandle(file);
    });
}

void SetVariable(const char* name, const char* value)
{
    _putenv_s(name, value);
}

void UnsetVariable(const char* name)
{
    _putenv_s(name, "");
}

std::string MakePipe(const std::string&)
{
    // Pipes live under \\.\pipe\, not in folders. Each open takes one of
    // the waiting ends, so a few are made.
    static unsigned made;
    std::string path = "\\\\.\\pipe\\zavi-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(made++);
    for (int i = 0; i < 4; i++) {
        HANDLE end = CreateNamedPipeA(path.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES, 0,
                                      0, 0, nullptr);
        if (end == INVALID_HANDLE_VALUE)
            return "";
        pipes.push_back(end);
    }
    return path;
}
