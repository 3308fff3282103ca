// The game profile a fuzzer's input runs with: the row (selector - 'A')
// modulo the number of rows (profiles.def), so that a first byte 'A', 'B',
// ... picks the first, second, ... row, every row is reached, and with two
// rows an odd selector picks the first, an even one the second.
#ifndef ZAVI_FUZZ_ROW_H
#define ZAVI_FUZZ_ROW_H

#include <stdint.h>
#include "profiles.h"

inline const GAMEROW& FuzzRow(uint8_t selector)
{
    int index = ((int)selector - 'A') % (int)gameRowCount;
    return gameRows[index < 0 ? index + (int)gameRowCount : index];
}

#endif
