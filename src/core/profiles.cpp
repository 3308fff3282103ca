// The game profiles' data, made from their rows (profiles.def). Every
// row's data has sections of its own, so that a program keeps only the
// rows it names (a program of the bridge its own; GAMESIM the button
// names; the host all of it).
#include "profiles.h"
#include "parseini.h"

namespace {

// ININAME is PROGRAM in lower case and ".ini": the program's usage names
// it by its INI file.
constexpr bool NamesProgram(const char* iniName, const char* program)
{
    size_t n = 0;
    for (; program[n]; n++)
        if (iniName[n] != (program[n] >= 'A' && program[n] <= 'Z' ? program[n] - 'A' + 'a' : program[n]))
            return false;
    return n >= 1 && n <= 8 && iniName[n] == '.' && iniName[n + 1] == 'i' && iniName[n + 2] == 'n' &&
           iniName[n + 3] == 'i' && iniName[n + 4] == '\0';
}

}  // namespace

// The default single-press codes, given in parentheses.
#define PROFILE_BUTTONS(...)                                                                                           \
    {                                                                                                                  \
        __VA_ARGS__                                                                                                    \
    }

// Each row: its texts as arrays of their own (a string literal would share
// a section with the other rows'), its button names and its profile.
#define GAME_PROFILE(NAME, PROGRAM, APPLICATION, ININAME, BUTTONS, ALWAYSON, HEADLEVEL, QUANTISEYAW, BUTTONNAMES)      \
    static_assert(sizeof #NAME == 2 && #NAME[0] >= 'A' && #NAME[0] <= 'Z', "a profile is named by a capital");         \
    static_assert(NamesProgram(ININAME, #PROGRAM), "the INI file is named as the program");                            \
    static_assert(sizeof APPLICATION <= APPLICATION_SIZE, "the application fits its setting");                         \
    namespace {                                                                                                        \
    const char application##NAME[] = APPLICATION;                                                                      \
    const char iniName##NAME[] = ININAME;                                                                              \
    }                                                                                                                  \
    const char buttonNames##NAME[] = BUTTONNAMES;                                                                      \
    const GAMEPROFILE profile##NAME = {application##NAME, iniName##NAME, buttonNames##NAME, PROFILE_BUTTONS BUTTONS,   \
                                       ALWAYSON,          HEADLEVEL,     QUANTISEYAW};
#include "profiles.def"
#undef GAME_PROFILE

#define GAME_PROFILE(NAME, PROGRAM, ...) {#NAME[0], #PROGRAM, &profile##NAME},
const GAMEROW gameRows[] = {
#include "profiles.def"
};
#undef GAME_PROFILE
const unsigned gameRowCount = sizeof gameRows / sizeof gameRows[0];

const GAMEROW* FindGameRow(char name)
{
    for (unsigned i = 0; i < gameRowCount; i++)
        if (gameRows[i].name == name)
            return &gameRows[i];
    return nullptr;
}

const char* FindButtonName(char name, uint8_t code)
{
    return ButtonName(ProfileButtonNames(name), code);
}
