// The button function names of profile B; a deliverable links only its
// own profile's table, so no program carries the other's names.
#include "parseini.h"

// Button function names of "hask.exe", in lookup order.
const char buttonNamesB[] =
    "fire\0" "\x05" "open\0" "\x06" "run\0" "\x07" "autorun\0" "\x08" "strafe\0" "\x04"
    "jump\0" "\x09" "crouch\0" "\x0a" "weapon1\0" "\x13" "weapon2\0" "\x14" "weapon3\0" "\x15"
    "weapon4\0" "\x16" "weapon5\0" "\x17" "weapon6\0" "\x18" "weapon7\0" "\x19" "weapon8\0" "\x1a"
    "weapon9\0" "\x1b" "weapon10\0" "\x1c" "inventory\0" "\x1d" "inventoryleft\0" "\x1e"
    "inventoryright\0" "\x1f" "holoduke\0" "\x20" "jetpack\0" "\x21" "nightvision\0" "\x22"
    "medkit\0" "\x23" "turnaround\0" "\x24" "sendmessage\0" "\x25" "map\0" "\x26"
    "holsterweapon\0" "\x2a" "coopview\0" "\x2d" "steroids\0" "\x30" "kick\0" "\x31"
    "nextweapon\0" "\x32" "lastweapon\0" "\x33" "nothing\0" "\x7f";
