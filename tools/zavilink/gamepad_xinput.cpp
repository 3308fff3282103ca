// zavilink --puck gamepad through XInput, on Windows; see gamepad.h,
// gamepad_pad.h and gamepad_xinput.h.
//
// XInput knows up to four controllers, by the number Windows gave each
// (its light on an Xbox pad), and tells no plugging in or out: a
// controller is there when XInputGetState answers for it. Asking for a
// number with no controller is slow (the system looks for new devices),
// so the numbers are tried only while none is in use, twice a second,
// and right after the one in use went away.
#include "gamepad_xinput.h"
#include <chrono>
#include "gamepad_pad.h"

struct PADS {
    HMODULE library = nullptr;
    XINPUTGETSTATE getState = nullptr;
    int user = -1;  // the controller in use, 0..3; -1 for none
    std::chrono::steady_clock::time_point nextSearch;
};

namespace {

XINPUTGETSTATE standIn = nullptr;

const std::chrono::milliseconds searchInterval(500);

// XInput's button bits, in PADBUTTON order; 0 where XInput has no such
// button (its guide button is the system's, for the game bar).
const WORD buttonBits[PAD_BUTTON_COUNT] = {
    XINPUT_GAMEPAD_A,
    XINPUT_GAMEPAD_B,
    XINPUT_GAMEPAD_X,
    XINPUT_GAMEPAD_Y,
    XINPUT_GAMEPAD_BACK,
    0,
    XINPUT_GAMEPAD_START,
    XINPUT_GAMEPAD_LEFT_THUMB,
    XINPUT_GAMEPAD_RIGHT_THUMB,
    XINPUT_GAMEPAD_LEFT_SHOULDER,
    XINPUT_GAMEPAD_RIGHT_SHOULDER,
    XINPUT_GAMEPAD_DPAD_UP,
    XINPUT_GAMEPAD_DPAD_DOWN,
    XINPUT_GAMEPAD_DPAD_LEFT,
    XINPUT_GAMEPAD_DPAD_RIGHT,
    0,
    0,
    0,
    0,
    0,
    0,
};

// The first XInput library the system has, with its XInputGetState.
bool LoadXInput(PADS* pads)
{
    for (const char* name : {"xinput1_4.dll", "xinput9_1_0.dll"}) {
        pads->library = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!pads->library)
            continue;
        pads->getState = (XINPUTGETSTATE)(void*)GetProcAddress(pads->library, "XInputGetState");
        if (pads->getState)
            return true;
        FreeLibrary(pads->library);
        pads->library = nullptr;
    }
    return false;
}

}  // namespace

void UseXInputGetState(XINPUTGETSTATE getState)
{
    standIn = getState;
}

bool PadHasButton(int button)
{
    return button >= 0 && button < PAD_BUTTON_COUNT && buttonBits[button] != 0;
}

PADS* OpenPads(std::string* problem)
{
    PADS* pads = new PADS;
    pads->getState = standIn;
    if (!pads->getState && !LoadXInput(pads)) {
        delete pads;
        *problem = "cannot load XInput, Windows' game controller support (xinput1_4.dll or xinput9_1_0.dll)";
        return nullptr;
    }
    pads->nextSearch = std::chrono::steady_clock::now();
    return pads;
}

PADSTATE ReadPads(PADS* pads)
{
    XINPUT_STATE read = {};
    if (pads->user >= 0 && pads->getState((DWORD)pads->user, &read) != ERROR_SUCCESS) {
        pads->user = -1;  // it went away: another one attached takes over
        pads->nextSearch = std::chrono::steady_clock::now();
    }
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (pads->user < 0 && now >= pads->nextSearch) {
        for (DWORD user = 0; user < XUSER_MAX_COUNT && pads->user < 0; user++)
            if (pads->getState(user, &read) == ERROR_SUCCESS)
                pads->user = (int)user;
        pads->nextSearch = now + searchInterval;
    }
    PADSTATE state;
    if (pads->user < 0)
        return state;
    state.attached = true;
    state.name = "XInput controller " + std::to_string(pads->user + 1);
    state.stickX = read.Gamepad.sThumbLX;
    // XInput's stick is up positive; the puck's pitch is down positive.
    // -32768 (full down) becomes 32767, as far the other way as up goes.
    state.stickY = (int16_t) - (read.Gamepad.sThumbLY < -32767 ? -32767 : read.Gamepad.sThumbLY);
    for (int button = 0; button < PAD_BUTTON_COUNT; button++)
        if (read.Gamepad.wButtons & buttonBits[button])
            state.held |= 1u << button;
    return state;
}

void ClosePads(PADS* pads)
{
    if (pads->library)
        FreeLibrary(pads->library);
    delete pads;
}
