// zavilink --puck gamepad, the part every back end shares; see gamepad.h.
#include "gamepad.h"
#include <cstdio>
#include "gamepad_pad.h"
#include "link.h"

// The puck's controller: the back end's state, what was read last, and
// the link it is the puck of.
struct GAMEPAD {
    PADS* pads = nullptr;
    LINK* link = nullptr;
    asio::steady_timer timer;  // its polls
    PADSTATE state;
    bool unplugged = false;  // the last one went away and none came since
};

namespace {

// SDL's names, in PADBUTTON order.
const char* const buttonNames[PAD_BUTTON_COUNT] = {
    "a",
    "b",
    "x",
    "y",
    "back",
    "guide",
    "start",
    "leftstick",
    "rightstick",
    "leftshoulder",
    "rightshoulder",
    "dpup",
    "dpdown",
    "dpleft",
    "dpright",
    "misc1",
    "paddle1",
    "paddle2",
    "paddle3",
    "paddle4",
    "touchpad",
};

// Often enough that a button press reaches the game within a tick of
// the DOS timer, as opentrack's 250 poses a second do.
const std::chrono::milliseconds pollInterval(4);

// The status line stays short.
const size_t nameWidth = 24;

bool SameLetters(const std::string& text, const char* lowercase)
{
    size_t i = 0;
    for (; i < text.size() && lowercase[i]; i++) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        if (c != lowercase[i])
            return false;
    }
    return i == text.size() && !lowercase[i];
}

// Reads the controller; a new puck goes out.
void Poll(GAMEPAD* pad)
{
    PADSTATE state = ReadPads(pad->pads);
    if (pad->state.attached && !state.attached)
        pad->unplugged = true;
    if (state.attached)
        pad->unplugged = false;
    pad->state = state;
    SetPuck(pad->link, PuckFromPad(state, pad->link->options.puck));
}

}  // namespace

PUCKSTATE PuckFromPad(const PADSTATE& state, const PUCKOPTIONS& options)
{
    PUCKSTATE puck;  // absent: released and centred
    if (!state.attached)
        return puck;
    puck.present = true;
    puck.pitch = StickToUnits(state.stickY, options.scale);
    puck.roll = StickToUnits(state.stickX, options.scale);
    for (int i = 0; i < PUCK_BUTTONS; i++)
        if (state.held >> options.buttons[i] & 1)
            puck.buttons |= (uint8_t)(1 << i);
    return puck;
}

int ControllerButton(const std::string& name)
{
    for (int button = 0; button < PAD_BUTTON_COUNT; button++)
        if (SameLetters(name, buttonNames[button]))
            return PadHasButton(button) ? button : -1;
    return -1;
}

std::string PuckStatus(const GAMEPAD* pad)
{
    const PUCKSTATE& puck = pad->link->newest.puck;
    if (pad->state.attached) {
        char buttons[8];
        snprintf(buttons, sizeof buttons, "%c%c%c", puck.buttons & 1 ? '1' : '-', puck.buttons & 2 ? '2' : '-',
                 puck.buttons & 4 ? '3' : '-');
        return "puck " + pad->state.name.substr(0, nameWidth) + " " + std::to_string(puck.pitch) + "," +
               std::to_string(puck.roll) + " " + buttons;
    }
    return pad->unplugged ? "puck unplugged, sent released and centred" : "no gamepad";
}

GAMEPAD* OpenGamepad(LINK* link, std::string* problem)
{
    PADS* pads = OpenPads(problem);
    if (!pads)
        return nullptr;
    GAMEPAD* pad = new GAMEPAD{pads, link, asio::steady_timer(link->io), PADSTATE(), false};
    link->riders.statusPart = [pad] { return PuckStatus(pad); };
    RunEvery(link, &pad->timer, pollInterval, [pad] { Poll(pad); });
    return pad;
}

void CloseGamepad(GAMEPAD* pad)
{
    if (!pad)
        return;
    pad->link->riders.statusPart = nullptr;
    ClosePads(pad->pads);
    delete pad;
}
