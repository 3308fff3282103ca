// The per-request translation of tracker readings into axes and buttons.
#include "bridge.h"
#include "zaviregs.h"

// TODO(translation): GetDeviceInput.
RESIDENT void GetDeviceInput()
{
    control.buttonstate = 0x80;
}

void ResetDeviceInput()
{
}
