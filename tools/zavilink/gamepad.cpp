// zavilink --puck gamepad, the part every back end shares; see gamepad.h.
#include "gamepad.h"
#include <cstdio>
#include "gamepad_pad.h"
#include "link.h"

namespace {

// SDL's names, in PADBUTTON order.
const char* const buttonNames[PAD_BUTTON_COUNT] = {
    "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick", "leftshoulder",
    "rightshoulder", "dpup", "dpdown", "dpleft", "dpright", "misc1", "paddle1", "paddle2",
    "paddle3", "paddle4", "touchpad",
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

// The puck's part of the status line.
std::string PuckStatus(const LINK* link)
{
    const GAMEPAD* pad = link->gamepad;
    if (!pad)
        return "";
    if (pad->state.attached) {
        char buttons[8];
        snprintf(buttons, sizeof buttons, "%c%c%c", link->puck.buttons & 1 ? '1' : '-',
                 link->puck.buttons & 2 ? '2' : '-', link->puck.buttons & 4 ? '3' : '-');
        return "puck " + pad->state.name.substr(0, nameWidth) + " " + std::to_string(link->puck.pitch) + "," +
               std::to_string(link->puck.roll) + " " + buttons;
    }
    return pad->unplugged ? "puck unplugged, sent released and centred" : "no gamepad";
}

// Reads the controller, and queues a frame when the puck changed; the
// puck's part of the status line is kept in the link for the status line
// to show.
void Poll(LINK* link)
{
    GAMEPAD* pad = link->gamepad;
    PADSTATE state = ReadPads(pad->pads);
    if (pad->state.attached && !state.attached)
        pad->unplugged = true;
    if (state.attached)
        pad->unplugged = false;
    pad->state = state;
    PUCKSTATE puck = PuckFromPad(state, link->options.puck);
    if (puck.present != link->puck.present || puck.pitch != link->puck.pitch || puck.roll != link->puck.roll ||
        puck.buttons != link->puck.buttons) {
        link->puck = puck;
        link->puckPending = true;
        QueueFrame(link);
    }
    link->puckStatus = PuckStatus(link);
}

} // namespace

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

bool OpenGamepad(LINK* link, std::string* problem)
{
    PADS* pads = OpenPads(problem);
    if (!pads)
        return false;
    link->gamepad = new GAMEPAD;
    link->gamepad->pads = pads;
    link->puckStatus = PuckStatus(link);
    RunEvery(link, &link->puckTimer, pollInterval, Poll);
    return true;
}

void CloseGamepad(LINK* link)
{
    if (!link->gamepad)
        return;
    ClosePads(link->gamepad->pads);
    delete link->gamepad;
    link->gamepad = nullptr;
}
