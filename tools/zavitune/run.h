// zavitune's own records, shared by its parts: the options, and a run
// (the trace, the block as set up, what each poll gave).
#ifndef ZAVI_ZAVITUNE_RUN_H
#define ZAVI_ZAVITUNE_RUN_H

#include <stdint.h>
#include <string>
#include <vector>

#include "bridge_run.h"
#include "host.h"

struct OPTIONS {
    bool help = false, version = false;
    char profile = 0;
    bool haveIni = false, haveCsv = false, haveBlock = false, haveSvg = false;
    bool dosboxChanged = false;
    std::string ini, csv, block, svg;
    std::vector<std::string> traces;
};

struct RUN {
    std::string traceName;
    std::vector<HOSTREADING> readings;
    std::vector<POLLRESULT> results;
    std::vector<uint8_t> block;  // the control block before the first request
};

#endif
