// What the host tools (zavitune, zavilink) and the stand-ins need
// from the operating system, behind one interface. Each system has one
// file of its own: os_posix.cpp (Linux and the other POSIX systems)
// and os_windows.cpp; the build picks the one that fits. Nothing else
// in the host code asks which system it runs on.
//
// Plain records and free functions. Paths are the bytes the user gave: on
// Windows in the ANSI code page, as main's argv, fopen and the "A"
// functions of the system take them.
//
// What zavilink needs of the system is here in the same way, a function
// per need with one definition per system: its standard streams, escape
// sequences in the console, the timer's resolution for a paced sender,
// and how the program is asked to stop (a signal on POSIX; Ctrl-C,
// Ctrl-Break or a closed console on Windows).
#ifndef ZAVI_OS_H
#define ZAVI_OS_H

#include <stddef.h>
#include <stdint.h>
#include <string>

// ---- standard streams ------------------------------------------------------
// Puts standard input, output and error into binary mode where the system
// has a text mode (Windows), so that a tool reads and writes the same
// bytes everywhere: a CSV on standard output has the line ends of a
// --csv file, and a Ctrl-Z on standard input is a key, not the end.
void PrepareStandardStreams();

// Waits until a byte (or the end) can be read from standard input without
// waiting, for at most waitMs milliseconds. Returns 1 then, 0 when the
// time ran out.
int WaitForStandardInput(int waitMs);

// Opens standard input, output and error on the null device where they
// are closed, so that a program started without them runs as with its
// output discarded, and (POSIX) no socket opened later takes their
// numbers and receives what is written to them. False when that fails.
bool OpenMissingStandardStreams();

// Writes size bytes at data to standard output (fd 1) or standard error
// (fd 2), all of them, straight to the system: no C stream's buffer or
// lock is held meanwhile, so that a write that waits (a pipe nobody
// reads) holds up no other writer, and one left waiting at the end does
// not hold the program's exit. A descriptor left non-blocking by the
// parent is waited for as a blocking one would be. False when a write
// fails (a closed pipe, a full disk).
bool WriteStandardStream(int fd, const char* data, size_t size);

// A write into a pipe whose reader has gone fails and is reported, rather
// than ending the program where it stands (POSIX's SIGPIPE, ignored from
// here on; Windows has no such signal).
void IgnoreClosedPipes();

// ---- the console -------------------------------------------------------------
// What EnableEscapeSequences and KeepConsoleFromFreezing changed, for
// RestoreConsole to give back.
struct CONSOLEMODE {
    bool changed = false;
    uint32_t mode = 0;  // the console's output mode before
    bool inputChanged = false;
    uint32_t inputMode = 0;  // and its input mode
};

// Makes the console take the escape sequences that move the cursor up and
// clear the rest of a line, where standard output is a console: Windows'
// console takes them only when asked (virtual terminal processing, from
// Windows 10 on); a POSIX terminal always does. False when standard
// output is a console that cannot take them. Output that is no console
// (a file, a pipe) gets the bytes as they are: true.
bool EnableEscapeSequences(CONSOLEMODE* before);

// Keeps a click in the console window from freezing the program's output:
// Windows' console, in its QuickEdit mode, holds every write while text
// is selected; the mode goes off while the program runs. A POSIX terminal
// does no such thing.
void KeepConsoleFromFreezing(CONSOLEMODE* before);

// Gives the console back the modes it had before EnableEscapeSequences and
// KeepConsoleFromFreezing.
void RestoreConsole(const CONSOLEMODE& before);

// When the program has its console window to itself (started from
// Explorer by a double-click, that window closes as soon as it ends,
// whatever it said last): says "Press a key to close this window." and
// waits for a key, on the console (standard input for the tests'). Also
// when the environment variable ZAVI_OWN_CONSOLE is 1, which the tests
// set. Started from a console (a shell's, a terminal's), nothing.
void WaitForKeyIfWindowIsOwn();

// The columns of the terminal (the console) standard output writes to,
// where a line longer than that wraps; 0 when it is none or does not say.
int TerminalColumns();

// What the help shows as examples, as the system names them: a serial
// port, and a folder where a player keeps DOSBox's files, with the
// separator a file's name follows.
const char* SerialPortExample();
const char* DosFolderExample();

// ---- timers ------------------------------------------------------------------
// Asks for timers that wake a program within a millisecond, while a paced
// sender runs: Windows' timers go in steps of 15.6 ms unless a program
// asks for finer ones (timeBeginPeriod), which costs power while asked,
// so EndFineTimer gives the request back. POSIX timers are that fine
// already. Returns true when EndFineTimer is to be called.
bool BeginFineTimer();
void EndFineTimer();

// ---- being asked to stop -----------------------------------------------------
// A program that runs until the user ends it (zavilink) takes the requests
// to stop into its own hands, to end in order: on POSIX SIGINT (Ctrl-C)
// and SIGTERM; on Windows Ctrl-C, Ctrl-Break and the console window
// closed (and logging off or shutting down, which the system tells a
// console program the same way).
//
// From this call on, each request calls stop(), on a thread of its own
// (never in a signal handler, so stop may take locks), and nothing else
// happens: stop must make the program end. Call it before the program
// starts a thread of its own: on POSIX the signals are held back in every
// thread and taken by one that waits for them. Where the system ends the
// program as soon as it has been told (the console closed), the thread
// that told it waits until main returns, so that the program still ends
// as after Ctrl-C, its totals written.
void CatchStopRequests(void (*stop)());

// ---- datagrams ---------------------------------------------------------------
// Has the system note when each datagram arrives on a UDP socket (its
// native handle), for DatagramAge; the datagrams waiting already get no
// note. False where the system notes none (Windows).
bool NoteDatagramArrivals(intptr_t socket);

// How many seconds ago the datagram last read from the socket arrived,
// as the system noted it; -1 when it did not.
double DatagramAge(intptr_t socket);

// ---- reading files ---------------------------------------------------------
// Opens a file for reading its raw bytes, without waiting for a writer to
// come (a FIFO). Returns a descriptor for read and close, or -1.
int OpenForReading(const char* path);

// ---- paths -----------------------------------------------------------------
// The folder a path puts its file in ("." when it names none) and the
// file's name in that folder.
std::string PathFolder(const std::string& path);
std::string PathName(const std::string& path);

// Whether two names in one folder name the same file: the same bytes on
// POSIX; regardless of case on Windows.
bool SameFileName(const std::string& a, const std::string& b);

// ---- what a path leads to ----------------------------------------------------
enum FILEKIND { FILE_NONE, FILE_REGULAR, FILE_FOLDER, FILE_OTHER };

struct FILESTATUS {
    FILEKIND kind = FILE_NONE;  // FILE_NONE: nothing has that name
    // Together the identity of a regular file or a folder: the same for
    // every name of one file (the device and inode; the volume and file
    // index on Windows).
    uint64_t volume = 0, index = 0;
    // What a file written in a regular file's place takes over from it:
    // the permission bits on POSIX, the hidden and system attributes on
    // Windows.
    uint32_t keep = 0;
    // A regular file the system does not let be replaced or removed:
    // Windows's read-only attribute (on POSIX the folder decides, and a
    // file's own mode does not stop its replacement).
    bool readOnly = false;
};

// Finds out what a path leads to, through symbolic links. A device, a
// FIFO or a pipe is FILE_OTHER. Returns false with the system's reason
// when that cannot be told; nothing there at all is FILE_NONE and true.
bool LookUpPath(const std::string& path, FILESTATUS& status, std::string& error);

enum SYMLINKSTATE { SYMLINK_NONE, SYMLINK_FOLLOWED, SYMLINK_BROKEN };

// When path itself is a symbolic link: the path of the file it leads to
// in target (SYMLINK_FOLLOWED), or the reason it leads to none in error
// (SYMLINK_BROKEN). Anything else is SYMLINK_NONE.
SYMLINKSTATE FollowLink(const std::string& path, std::string& target, std::string& error);

// ---- replacing files -------------------------------------------------------
// A new file being written, in as many parts as the writer likes.
struct NEWFILE {
    intptr_t handle = -1;  // the descriptor (a HANDLE on Windows); -1: none
};

// Makes a new, empty file named base plus a tail that makes the name
// unique and opens it for writing. name is set as soon as the file
// exists, so that it can be removed after a failure. The file gets what
// replaces keeps (when it is to replace that file) or the usual settings
// of a new file.
bool CreateNewFile(const std::string& base, const FILESTATUS* replaces, NEWFILE& file, std::string& name,
                   std::string& error);

// Adds size bytes to the end of the file.
bool AppendToFile(NEWFILE& file, const char* data, size_t size, std::string& error);

// Closes the file, also after a failure; false when what was written may
// not all be there.
bool CloseNewFile(NEWFILE& file, std::string& error);

// A second name (a hard link) for an existing file, next to it. Empty when
// the file system allows none.
std::string AddSecondName(const std::string& path);

// Gives the file from the name to, in one step; a file that had that name
// is replaced.
bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& error);

// Removes a name of a file; the file goes with its last name.
void RemoveFileName(const std::string& path);

#endif
