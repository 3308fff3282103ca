// The bridge's own run on the stand-ins, minus what needs DOS: the
// set-up a deliverable makes before the game starts, then one request
// per tracker reading, served as the control interrupt serves it. The
// replay tool and zavilink's live view both run the core through here.
#ifndef ZAVI_BRIDGE_RUN_H
#define ZAVI_BRIDGE_RUN_H

#include <stdint.h>
#include <string>
#include "standins.h"

// What the game reads back after one request.
struct POLLRESULT {
    int32_t axes[6];
    uint32_t buttonstate;
};

enum {
    BRIDGE_RUN_OK,
    BRIDGE_RUN_NO_INI,   // the INI file cannot be opened
    BRIDGE_RUN_INI_CUT,  // a read error ended the INI file early
};

// The profile named profile (StartStandinProfile), DefaultConfig, the INI
// file when ini is not null ("pause" takes its key from standard input),
// a driver that answers (changing AX for code 0x91 when dosboxChanged),
// SenseStatus, ClearControl and SetupControl. No vector is chosen, so
// control.intnum stays 0. Returns one of the BRIDGE_RUN values; after
// BRIDGE_RUN_NO_INI nothing else has been done.
int StartBridgeRun(char profile, const char* ini, int dosboxChanged);

// The game profiles' names (profiles.h) as the host tools list them:
// each after before, separator between them and lastSeparator before the
// last ("A|B"; "A or B", "A, B or C"; "--profile A or --profile B").
std::string ListProfiles(const char* before, const char* separator, const char* lastSeparator);

// One request with command 1, the driver answering with this reading for
// head and puck alike. The stand-in's record of calls is emptied after
// it, so that a long run keeps none of them.
POLLRESULT ServeReading(const STANDINREADING& reading);

#endif
