// HASKZAVI: the bridge for "hask.exe".
#include "bridge.h"
#include "parseini.h"

const GAMEPROFILE profileB = {
    "hask.exe",
    "haskzavi.ini",
    buttonNamesB,
    {0, 5, 6, 9, 50, NO_FUNCTION, 10, 36},
    46,   // held on every poll
    41,   // the head back at level
    0,    // yaw used as read
};

#ifndef ZAVI_NO_ENTRY
RESIDENT int main(int argc, char** argv)
{
    profile = profileB;
    return RunBridge(argc, argv);
}
#endif
