// The bridge's run on the stand-ins; see bridge_run.h.
#include "bridge_run.h"
#include "bridge.h"
#include "parseini.h"
#include "profiles.h"
#include "zaviregs.h"

int StartBridgeRun(char profile, const char* ini, int dosboxChanged)
{
    StartStandinProfile(profile);

    int status = BRIDGE_RUN_OK;
    if (ini) {
        // "pause" waits for one byte of standard input; at its end it goes on.
        standinKeysFromInput = 1;
        int16_t result = ParseFile(ini);
        standinKeysFromInput = 0;
        if (result == -1)
            return BRIDGE_RUN_NO_INI;
        if (result != 0)
            status = BRIDGE_RUN_INI_CUT;
    }

    // StartStandinProfile has just blanked standinDriver, so these fields can only be filled after
    // it.
    standinDriver.present = 1;
    standinDriver.id = 0x60;
    standinDriver.dosboxChanged = dosboxChanged ? 1 : 0;
    functionMask = SenseStatus();

    ClearControl();
    SetupControl();
    return status;
}

std::string ListProfiles(const char* before, const char* separator, const char* lastSeparator)
{
    std::string list;
    for (unsigned i = 0; i < gameRowCount; i++) {
        // For three names, i = 1 takes separator and i = 2 takes lastSeparator; for two names only
        // lastSeparator is used.
        if (i > 0)
            list += i + 1 == gameRowCount ? lastSeparator : separator;
        list += before;
        list += gameRows[i].name;
    }
    return list;
}

POLLRESULT ServeReading(const STANDINREADING& reading)
{
    standinDriver.readings.assign(1, reading);
    standinDriver.headNext = standinDriver.puckNext = 0;
    control.command = COMMAND_INPUT;
    ServeControlRequest();
    POLLRESULT r;
    for (int a = 0; a < 6; a++)
        r.axes[a] = control.axes[a];
    r.buttonstate = control.buttonstate;
    standinDriver.calls.clear();
    return r;
}
