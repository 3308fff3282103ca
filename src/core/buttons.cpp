// A button code's name in either profile's table, for the live views
// (GAMESIM /SHOW, zavilink --show), which know both profiles.
#include "parseini.h"

const char* ButtonName(const char* table, uint8_t code)
{
    for (const char* entry = table; *entry; entry = NextButtonName(entry))
        if ((uint8_t)NextButtonName(entry)[-1] == code)
            return entry;
    return "";
}

const char* FindButtonName(char profileLetter, uint8_t code)
{
    return ButtonName(profileLetter == 'A' ? buttonNamesA : profileLetter == 'B' ? buttonNamesB : "", code);
}
