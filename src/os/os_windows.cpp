// The OS layer on Windows; see os.h.
//
// Where the C library of Windows (msvcrt) falls short, the system's own
// calls stand in: its st_ino is always 0, so a file's identity comes from
// GetFileInformationByHandle; its rename does not replace an existing
// file, so MoveFileEx does; and a device such as NUL passes for a plain
// file by its attributes, so GetFileType on an open handle tells.
//
// The system's DLLs beyond KERNEL32 that only zavilink needs (winmm, for
// the timer) are loaded when it asks, from the system's folder, so that
// the other tools import nothing more and no DLL of the program's folder
// or the current one can stand in for them.
#include "os.h"
#include "os_system.h"

// Only the base services: winuser.h's INPUT and friends are not needed.
#define WIN32_LEAN_AND_MEAN
#define NOUSER
#include <windows.h>
#include <tlhelp32.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// The system's text for an error, without its closing full stop and line
// end, so that it reads as the rest of a message line.
std::string ErrorText(DWORD code)
{
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.'))
        n--;
    if (n == 0)
        return "system error " + std::to_string(code);
    return std::string(text, n);
}

bool Failed(std::string& error)
{
    error = ErrorText(GetLastError());
    return false;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Where the name begins: after the last separator, or after a drive's
// colon ("C:name" names a file in drive C's current folder).
size_t NameStart(const std::string& path)
{
    size_t i = path.size();
    while (i > 0 && !IsSeparator(path[i - 1]) && !(i == 2 && path[1] == ':'))
        i--;
    return i;
}

// Opens a path to ask about it, not to read or write it: folders too,
// through symbolic links.
HANDLE OpenToAsk(const std::string& path)
{
    return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool WriteAll(HANDLE file, const char* p, size_t left)
{
    while (left > 0) {
        DWORD chunk = left > 0x10000000 ? 0x10000000 : (DWORD)left, done = 0;
        if (!WriteFile(file, p, chunk, &done, nullptr))
            return false;
        if (done == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        p += done;
        left -= done;
    }
    return true;
}

const DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

}  // namespace

// ---- standard streams ------------------------------------------------------

void PrepareStandardStreams()
{
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
}

int WaitForStandardInput(int waitMs)
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD type = GetFileType(input);
    if (type == FILE_TYPE_CHAR)  // a console, or NUL
        return WaitForSingleObject(input, waitMs < 0 ? INFINITE : (DWORD)waitMs) == WAIT_OBJECT_0;
    if (type != FILE_TYPE_PIPE)  // a file can always be read
        return 1;
    // A pipe cannot be waited on: look into it until bytes or its end
    // show, or the time is up.
    DWORD start = GetTickCount();
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) || available > 0)
            return 1;
        if (waitMs >= 0 && GetTickCount() - start >= (DWORD)waitMs)
            return 0;
        Sleep(1);
    }
}

bool WriteStandardStream(int fd, const char* data, size_t size)
{
    // The C library's own descriptor, so that text mode's line ends stay
    // what they were, without the C stream's lock.
    while (size > 0) {
        unsigned chunk = size > 0x10000000 ? 0x10000000 : (unsigned)size;
        int done = _write(fd, data, chunk);
        if (done < 0)
            return false;
        if (done == 0) {  // a pipe set not to wait, and full
            Sleep(1);
            continue;
        }
        data += done;
        size -= (size_t)done;
    }
    return true;
}

bool OpenMissingStandardStreams()
{
    static const DWORD handles[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    FILE* const streams[3] = {stdin, stdout, stderr};
    for (int fd = 0; fd <= 2; fd++) {
        // -1: not open; -2: the C library's mark of a descriptor without
        // a handle (started with none, or detached from any console).
        intptr_t handle = _get_osfhandle(fd);
        if (handle == -1 || handle == -2) {
            int nul = _open("NUL", fd ? _O_WRONLY | _O_BINARY : _O_RDONLY | _O_BINARY);
            if (nul < 0)
                return false;
            if (nul != fd) {
                bool moved = _dup2(nul, fd) == 0;
                _close(nul);
                if (!moved)
                    return false;
            }
            SetStdHandle(handles[fd], (HANDLE)_get_osfhandle(fd));
        }
        // Started without the handle, the C stream may be on no
        // descriptor at all (-2, where freopen refuses it): it is put on
        // its own, as at a start with the handle. msvcrt's FILE is open
        // to programs.
        if (_fileno(streams[fd]) < 0)
            streams[fd]->_file = fd;
    }
    return true;
}

void IgnoreClosedPipes()
{
    // No signal: a write into a pipe whose reader has gone fails.
}

// ---- the console -------------------------------------------------------------

bool EnableEscapeSequences(CONSOLEMODE* before)
{
    *before = CONSOLEMODE();
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    if (!GetConsoleMode(output, &mode))
        return true;  // no console: a file or a pipe
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)
        return true;
    // Consoles before Windows 10 refuse the mode.
    if (!SetConsoleMode(output, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        return false;
    before->changed = true;
    before->mode = mode;
    return true;
}

void KeepConsoleFromFreezing(CONSOLEMODE* before)
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    if (!GetConsoleMode(input, &mode) || !(mode & ENABLE_QUICK_EDIT_MODE))
        return;
    // The extended flags make the console take the QuickEdit bit.
    if (SetConsoleMode(input, (mode | ENABLE_EXTENDED_FLAGS) & ~ENABLE_QUICK_EDIT_MODE)) {
        before->inputChanged = true;
        before->inputMode = mode;
    }
}

void RestoreConsole(const CONSOLEMODE& before)
{
    if (before.changed)
        SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), before.mode);
    if (before.inputChanged)
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), before.inputMode | ENABLE_EXTENDED_FLAGS);
}

namespace {

// The process that started this one; 0 when none did that Windows knows
// of (under Wine, a program started from a Unix shell).
DWORD ParentProcess()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    DWORD self = GetCurrentProcessId(), parent = 0;
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (entry.th32ProcessID == self)
            parent = entry.th32ParentProcessID;
    CloseHandle(snapshot);
    return parent;
}

}  // namespace

bool ConsoleWindowIsOwn()
{
    // The program alone is attached to it: no shell (cmd, PowerShell) that
    // started it shares it. A console Wine makes for a program started from
    // a Unix terminal is the program's alone too, but the terminal stays
    // once it ends: there no Windows program started it.
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1 && ParentProcess() != 0;
}

void WaitForKey()
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    if (!GetConsoleMode(input, &mode)) {  // the tests' console: standard input
        char key;
        DWORD read;
        ReadFile(input, &key, 1, &read, nullptr);
        return;
    }
    FlushConsoleInputBuffer(input);
    for (;;) {
        INPUT_RECORD record;
        DWORD read;
        if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0)
            return;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
            return;
    }
}

int TerminalColumns()
{
    // A line wraps at the width of the console's buffer.
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return 0;
    return info.dwSize.X;
}

const char* SerialPortExample()
{
    return "COM3";
}

const char* DosFolderExample()
{
    return "C:\\Games\\DOSBox\\";
}

// ---- timers ------------------------------------------------------------------

namespace {

typedef UINT(WINAPI* TIMEPERIOD)(UINT);

// winmm's timeBeginPeriod or timeEndPeriod; null when it cannot be had.
TIMEPERIOD TimePeriodCall(const char* name)
{
    HMODULE winmm = LoadLibraryExA("winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return winmm ? (TIMEPERIOD)(void*)GetProcAddress(winmm, name) : nullptr;
}

}  // namespace

bool BeginFineTimer()
{
    TIMEPERIOD begin = TimePeriodCall("timeBeginPeriod");
    return begin && begin(1) == 0;  // TIMERR_NOERROR
}

void EndFineTimer()
{
    if (TIMEPERIOD end = TimePeriodCall("timeEndPeriod"))
        end(1);
}

// ---- being asked to stop -----------------------------------------------------

namespace {

void (*stopRequested)() = nullptr;

// Called by the system on a thread of its own for each console event.
BOOL WINAPI TakeConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        stopRequested();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The system ends the process once this returns (or a few seconds
        // on): it waits here for main to end it, totals written.
        stopRequested();
        Sleep(INFINITE);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void CatchStopRequests(void (*stop)())
{
    stopRequested = stop;
    SetConsoleCtrlHandler(TakeConsoleEvent, TRUE);
}

// ---- datagrams ---------------------------------------------------------------

bool NoteDatagramArrivals(intptr_t)
{
    // Not asked of Winsock, whose arrival times (SO_TIMESTAMP) come only
    // through WSARecvMsg, from Windows 10 1903 on.
    return false;
}

double DatagramAge(intptr_t)
{
    return -1;
}

// ---- reading files ---------------------------------------------------------

int OpenForReading(const char* path)
{
    // Binary: text mode would fold CR LF and end the file at a Ctrl-Z.
    return _open(path, _O_RDONLY | _O_BINARY);
}

// ---- paths -----------------------------------------------------------------

std::string PathFolder(const std::string& path)
{
    size_t start = NameStart(path);
    if (start == 0)
        return ".";
    std::string folder = path.substr(0, start);
    if (folder.size() == 2 && folder[1] == ':')
        return folder + ".";  // "C:" alone: drive C's current folder
    // Drop the separators that end it, but keep a root's ("C:\", "\").
    while (folder.size() > 1 && IsSeparator(folder.back()) && !(folder.size() == 3 && folder[1] == ':'))
        folder.pop_back();
    return folder;
}

std::string PathName(const std::string& path)
{
    return path.substr(NameStart(path));
}

bool SameFileName(const std::string& a, const std::string& b)
{
    // As the file system compares names: the full path's rules drop a
    // name's closing dots and spaces, and case does not count.
    auto Canonical = [](const std::string& name) {
        std::string full(MAX_PATH + name.size(), '\0');
        DWORD n = GetFullPathNameA(("\\" + name).c_str(), (DWORD)full.size(), &full[0], nullptr);
        if (n == 0 || n >= full.size())
            return name;
        full.resize(n);
        return PathName(full);
    };
    std::string x = Canonical(a), y = Canonical(b);
    int wx = MultiByteToWideChar(CP_ACP, 0, x.data(), (int)x.size(), nullptr, 0);
    int wy = MultiByteToWideChar(CP_ACP, 0, y.data(), (int)y.size(), nullptr, 0);
    std::wstring u(wx, L'\0'), v(wy, L'\0');
    MultiByteToWideChar(CP_ACP, 0, x.data(), (int)x.size(), &u[0], wx);
    MultiByteToWideChar(CP_ACP, 0, y.data(), (int)y.size(), &v[0], wy);
    return CompareStringOrdinal(u.data(), wx, v.data(), wy, TRUE) == CSTR_EQUAL;
}

// ---- what a path leads to ----------------------------------------------------

bool LookUpPath(const std::string& path, FILESTATUS& status, std::string& error)
{
    status = FILESTATUS();
    HANDLE file = OpenToAsk(path);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return true;
        error = ErrorText(code);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        status.kind = FILE_OTHER;  // a device (NUL, CON, COM1) or a pipe
    } else if (GetFileInformationByHandle(file, &info)) {
        bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        status.kind = folder ? FILE_FOLDER : FILE_REGULAR;
        status.volume = info.dwVolumeSerialNumber;
        status.index = (uint64_t)info.nFileIndexHigh << 32 | info.nFileIndexLow;
        status.keep = info.dwFileAttributes & KEPT_ATTRIBUTES;
        status.readOnly = !folder && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    } else {
        DWORD code = GetLastError();
        CloseHandle(file);
        error = ErrorText(code);
        return false;
    }
    CloseHandle(file);
    return true;
}

SYMLINKSTATE FollowLink(const std::string& path, std::string& target, std::string& error)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return SYMLINK_NONE;
    HANDLE file = OpenToAsk(path);
    if (file == INVALID_HANDLE_VALUE) {
        Failed(error);
        return SYMLINK_BROKEN;
    }
    std::string final(MAX_PATH, '\0');
    DWORD n = GetFinalPathNameByHandleA(file, &final[0], (DWORD) final.size(), FILE_NAME_NORMALIZED);
    if (n >= final.size()) {
        final.resize(n);
        n = GetFinalPathNameByHandleA(file, &final[0], (DWORD) final.size(), FILE_NAME_NORMALIZED);
    }
    DWORD code = GetLastError();
    CloseHandle(file);
    if (n == 0 || n >= final.size()) {
        error = ErrorText(code);
        return SYMLINK_BROKEN;
    }
    final.resize(n);
    target = final;
    return SYMLINK_FOLLOWED;
}

// ---- replacing files -------------------------------------------------------

bool CreateNewFile(const std::string& base, const FILESTATUS* replaces, NEWFILE& file, std::string& name,
                   std::string& error)
{
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (replaces && replaces->keep)
        attributes = replaces->keep;
    // CREATE_NEW never opens a file that is already there, so a name
    // taken by someone else is only a reason to try the next one.
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; attempt++) {
        std::string tried = base + ".tmp." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(attempt);
        handle = CreateFileA(tried.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            name = tried;
        else if (GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (handle == INVALID_HANDLE_VALUE)
        return Failed(error);
    file.handle = (intptr_t)handle;
    return true;
}

bool AppendToFile(NEWFILE& file, const char* data, size_t size, std::string& error)
{
    return WriteAll((HANDLE)file.handle, data, size) || Failed(error);
}

bool CloseNewFile(NEWFILE& file, std::string& error)
{
    if (file.handle == -1)
        return true;
    HANDLE handle = (HANDLE)file.handle;
    file.handle = -1;
    return CloseHandle(handle) || Failed(error);
}

std::string AddSecondName(const std::string& path)
{
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string name = path + ".old." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(attempt);
        if (CreateHardLinkA(name.c_str(), path.c_str(), nullptr))
            return name;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    return "";
}

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& error)
{
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) || Failed(error);
}

void RemoveFileName(const std::string& path)
{
    DeleteFileA(path.c_str());
}
