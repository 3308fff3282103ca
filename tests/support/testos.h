// What the tests need from the machine where the systems differ, one
// file per system (testos_posix.cpp, testos_windows.cpp), so that the same
// test sources build and run on Linux and, under Wine, for Windows.
#ifndef ZAVI_TESTOS_H
#define ZAVI_TESTOS_H

#include <string>

// A new, empty folder or file under the system's folder for temporary
// files, its name starting with prefix. Empty when none could be made.
std::string MakeScratchFolder(const char* prefix);
std::string MakeScratchFile(const char* prefix);

// Removes a folder and everything in it; false when something stayed.
bool RemoveTree(const std::string& path);

// Sets or removes an environment variable.
void SetVariable(const char* name, const char* value);
void UnsetVariable(const char* name);
// Whether a variable can hold empty text (not on Windows, where setting
// it empty removes it).
extern const bool EMPTY_VARIABLES;

// Paths every machine of the system has: a device that hands out bytes
// for ever where the system has one (/dev/zero; NUL on Windows, which has
// none), the null device, and a folder.
extern const char ENDLESS_DEVICE[];
extern const char NULL_DEVICE[];
extern const char SYSTEM_FOLDER[];

// What the start-up tests put before the command interpreter's name to
// spell it as DOS does, "C:\": on POSIX part of a file name in the
// current folder; nothing on Windows, where C:\ is a real drive's root.
extern const char DOS_DRIVE[];

// A pipe nothing is written into, in folder where the system keeps pipes
// there (a FIFO), else where it keeps them. Empty when none could be made.
std::string MakePipe(const std::string& folder);

#endif
