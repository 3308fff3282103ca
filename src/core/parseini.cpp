// The INI command language and the button function names.
#include "parseini.h"
#include "console.h"
#include "textfile.h"

// Button function names of "fenn.exe", in lookup order.
const BUTTONNAME buttonNamesA[] = {
    {"fire", 13}, {"open", 12}, {"run", 10},
    {"autorun", 11}, {"strafe", 5}, {"jump", 8},
    {"crouch", 9},
    {"weapon1", 22}, {"weapon2", 23}, {"weapon3", 24}, {"weapon4", 25}, {"weapon5", 26},
    {"weapon6", 27}, {"weapon7", 28}, {"weapon8", 29}, {"weapon9", 30}, {"weapon10", 31},
    {"inventoryuse", 32},
    {"inventoryleft", 33}, {"inventoryright", 34}, {"crystalball", 49},
    {"jumpboots", 50}, {"beastvision", 48}, {"medkit", 51},
    {"turnaround", 4}, {"sendmessage", 39}, {"maptoggle", 35},
    {"holsterweapon", 46}, {"coopview", 40}, {"specialfire", 14},
    {"nextweapon", 44}, {"prevweapon", 45}, {"strafeleft", 6},
    {"straferight", 7}, {"aimup", 15}, {"aimdown", 16},
    {"aimcenter", 17}, {"lookup", 18}, {"lookdown", 19},
    {"tiltleft", 20}, {"tiltright", 21}, {"mapfollow", 36},
    {"shrinkscreen", 37}, {"enlargescreen", 38}, {"chaseview", 41},
    {"mouseaim", 42}, {"crosshair", 43}, {"showoppweapon", 47},
    {"proxbomb", 52}, {"remotebomb", 53}, {"nothing", 127},
};
const int16_t buttonNamesACount = sizeof buttonNamesA / sizeof buttonNamesA[0];

// Button function names of "hask.exe", in lookup order.
const BUTTONNAME buttonNamesB[] = {
    {"fire", 5}, {"open", 6}, {"run", 7},
    {"autorun", 8}, {"strafe", 4}, {"jump", 9},
    {"crouch", 10},
    {"weapon1", 19}, {"weapon2", 20}, {"weapon3", 21}, {"weapon4", 22}, {"weapon5", 23},
    {"weapon6", 24}, {"weapon7", 25}, {"weapon8", 26}, {"weapon9", 27}, {"weapon10", 28},
    {"inventory", 29},
    {"inventoryleft", 30}, {"inventoryright", 31}, {"holoduke", 32},
    {"jetpack", 33}, {"nightvision", 34}, {"medkit", 35},
    {"turnaround", 36}, {"sendmessage", 37}, {"map", 38},
    {"holsterweapon", 42}, {"coopview", 45}, {"steroids", 48},
    {"kick", 49}, {"nextweapon", 50}, {"lastweapon", 51},
    {"nothing", 127},
};
const int16_t buttonNamesBCount = sizeof buttonNamesB / sizeof buttonNamesB[0];

// TODO(parser): ReadNumber, ParseFile, ParseLine, ButtonFunction.
int16_t ReadNumber(const char*)
{
    return 0;
}

int16_t ParseFile(const char*)
{
    return -1;
}

int16_t ParseLine(const char*)
{
    return 0;
}

int16_t ButtonFunction(const char*)
{
    return 0;
}
