// The button function names of profile A; a deliverable links only its
// own profile's table, so no program carries the other's names.
#include "parseini.h"

// Button function names of "fenn.exe", in lookup order.
const char buttonNamesA[] =
    "fire\0" "\x0d" "open\0" "\x0c" "run\0" "\x0a" "autorun\0" "\x0b" "strafe\0" "\x05"
    "jump\0" "\x08" "crouch\0" "\x09" "weapon1\0" "\x16" "weapon2\0" "\x17" "weapon3\0" "\x18"
    "weapon4\0" "\x19" "weapon5\0" "\x1a" "weapon6\0" "\x1b" "weapon7\0" "\x1c" "weapon8\0" "\x1d"
    "weapon9\0" "\x1e" "weapon10\0" "\x1f" "inventoryuse\0" "\x20" "inventoryleft\0" "\x21"
    "inventoryright\0" "\x22" "crystalball\0" "\x31" "jumpboots\0" "\x32" "beastvision\0" "\x30"
    "medkit\0" "\x33" "turnaround\0" "\x04" "sendmessage\0" "\x27" "maptoggle\0" "\x23"
    "holsterweapon\0" "\x2e" "coopview\0" "\x28" "specialfire\0" "\x0e" "nextweapon\0" "\x2c"
    "prevweapon\0" "\x2d" "strafeleft\0" "\x06" "straferight\0" "\x07" "aimup\0" "\x0f"
    "aimdown\0" "\x10" "aimcenter\0" "\x11" "lookup\0" "\x12" "lookdown\0" "\x13"
    "tiltleft\0" "\x14" "tiltright\0" "\x15" "mapfollow\0" "\x24" "shrinkscreen\0" "\x25"
    "enlargescreen\0" "\x26" "chaseview\0" "\x29" "mouseaim\0" "\x2a" "crosshair\0" "\x2b"
    "showoppweapon\0" "\x2f" "proxbomb\0" "\x34" "remotebomb\0" "\x35" "nothing\0" "\x7f";
