// The game profiles (profiles.def, one row each): each row's profile and
// button names, and the lookups of the programs that know every row (the
// host tools, GAMESIM). A program of the bridge names only its own row,
// so it carries no other's data.
#ifndef ZAVI_PROFILES_H
#define ZAVI_PROFILES_H

#include <stdint.h>
#include "bridge.h"

// profileA, buttonNamesA and so on, for each row.
#define GAME_PROFILE(NAME, PROGRAM, APPLICATION, ININAME, BUTTONS, ALWAYSON, HEADLEVEL, QUANTISEYAW, BUTTONNAMES)      \
    extern const GAMEPROFILE profile##NAME;                                                                            \
    extern const char buttonNames##NAME[];
#include "profiles.def"
#undef GAME_PROFILE

// A row as the programs that know every row see it.
struct GAMEROW {
    char name;                   // NAME: 'A'
    const char* program;         // PROGRAM: "ZAVIFENN"
    const GAMEPROFILE* profile;  // its constants and button names
};

// Every row, in the table's order.
extern const GAMEROW gameRows[];
extern const unsigned gameRowCount;

// The row of that name; null for none.
const GAMEROW* FindGameRow(char name);

// These two go through the rows themselves rather than gameRows, so that
// a DOS program that asks them (GAMESIM) keeps the button names and the
// codes, not every row's profile.

// The button-name table of the profile of that name; "" for none (every
// profile's has names).
inline const char* ProfileButtonNames(char name)
{
#define GAME_PROFILE(NAME, ...)                                                                                        \
    if (name == #NAME[0])                                                                                              \
        return buttonNames##NAME;
#include "profiles.def"
#undef GAME_PROFILE
    return "";
}

// The name of the first profile whose always-on code is code; '?' for
// none.
inline char ProfileOfAlwaysOn(uint8_t code)
{
#define GAME_PROFILE(NAME, PROGRAM, APPLICATION, ININAME, BUTTONS, ALWAYSON, ...)                                      \
    if (code == ALWAYSON)                                                                                              \
        return #NAME[0];
#include "profiles.def"
#undef GAME_PROFILE
    return '?';
}

// The first name that the button-name table of the profile of that name
// gives the code, or "" when it names none (or there is no such profile).
const char* FindButtonName(char name, uint8_t code);

#endif
