// What each system's file of the OS layer gives the part every system
// shares (os_shared.cpp); not for the rest of the host code, which
// calls os.h.
#ifndef ZAVI_OS_SYSTEM_H
#define ZAVI_OS_SYSTEM_H

// Whether the program's console window was made for it alone and closes
// when it ends: on Windows, a console no shell shares, made for a program
// that a Windows program started (Explorer, at a double-click). A POSIX
// terminal outlives the program: never.
bool ConsoleWindowIsOwn();

// Waits for a key on the console; where standard input is no console (the
// tests'), for a byte of it or its end.
void WaitForKey();

#endif
