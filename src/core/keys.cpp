// Keys from the machine's key codes: a cursor or function key arrives as a
// prefix code and its scan code, and is handed out as one key.
#include "platform.h"

int pendingKeyCode = -1;

namespace {

enum { PREFIX_EXTENDED = 0x00, PREFIX_GREY = 0xE0 };

// The scan codes the grey cursor and editing keys send after E0h, alone or
// with Shift (Insert, Home, Page Up, Delete, End, Page Down, the arrows)
// and with Ctrl.
const uint8_t greyScanCodes[] = {
    0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53,
    0x73, 0x74, 0x75, 0x76, 0x77, 0x84, 0x8D, 0x91, 0x92, 0x93,
};

int IsGreyScanCode(int code)
{
    for (uint8_t scan : greyScanCodes)
        if (code == scan)
            return 1;
    return 0;
}

int NextKeyCode()
{
    int code = pendingKeyCode;
    pendingKeyCode = -1;
    return code >= 0 ? code : ReadKeyCode();
}

}  // namespace

int ReadKey()
{
    int code = NextKeyCode();
    if (code == PREFIX_EXTENDED)
        return KEY_EXTENDED | ReadKeyCode();
    if (code == PREFIX_GREY) {
        int next = ReadKeyCode();
        if (IsGreyScanCode(next))
            return KEY_EXTENDED | next;
        pendingKeyCode = next;
    }
    return code;
}
