// The INI command language and the button function names.
#ifndef ZAVI_PARSEINI_H
#define ZAVI_PARSEINI_H

#include <stdint.h>
#include "bridge.h"

// Reads a decimal number the way every numeric INI argument is read:
// leading white space skipped, one optional sign, digits up to the first
// other character, the value taken modulo 2^16 as a signed 16-bit number.
int16_t ReadNumber(const char* text);

// Reads and executes an INI file. Returns 0 once the file has been read to
// its end, -1 if it cannot be opened, -2 if a read error ended it early.
int16_t ParseFile(const char* fileName);
// Parses and executes one line.
int16_t ParseLine(const char* theString);
// The game function code for a button argument (a number or a name of the
// profile's table).
int16_t ButtonFunction(const char* theSymbol);

// The next entry of such a table after the one at entry.
inline const char* NextButtonName(const char* entry)
{
    while (*entry)
        entry++;
    return entry + 2;
}
// The first name a table (GAMEPROFILE.buttonnames) gives the code, or "".
const char* ButtonName(const char* table, uint8_t code);

#endif
