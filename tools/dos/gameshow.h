// GAMESIM /SHOW: a live view, in text mode, of what the game receives.
#ifndef ZAVI_GAMESHOW_H
#define ZAVI_GAMESHOW_H

#include <stdint.h>

// 1 when the command line asks for the live view.
int ShowRequested(int argc, char** argv);
// Runs the live view on the control block at segment:offset, whose
// requests go out on vector, until a key is pressed (or a /N:count limit
// is reached). report is the open name.TXT, name the base of the other
// output files. Returns the exit status.
int ShowLive(int report, const char* name, uint16_t segment, uint16_t offset, uint8_t vector, int argc, char** argv);

// Writes name.OLD, the 4000 bytes of the 80x25 text screen as it is.
// Returns the exit status.
int SaveScreen(const char* name);

#endif
