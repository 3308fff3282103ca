// ZAVIFENN: the bridge for "fenn.exe".
#include "bridge.h"
#include "parseini.h"

const GAMEPROFILE profileA = {
    "fenn.exe",
    "zavifenn.ini",
    buttonNamesA,
    {0, 13, 12, 8, 44, NO_FUNCTION, 9, 4},
    42,   // "mouseaim", held on every poll
    17,   // "aimcenter", the head back at level
    1,    // yaw rounded toward zero to a multiple of 64
};

#ifndef ZAVI_NO_ENTRY
RESIDENT int main(int argc, char** argv)
{
    profile = profileA;
    return RunBridge(argc, argv);
}
#endif
