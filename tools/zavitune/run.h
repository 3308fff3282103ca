// zavitune's own records, shared by its parts: the options, and a run
// (the trace, the block as set up, what the chart draws of the polls).
#ifndef ZAVI_ZAVITUNE_RUN_H
#define ZAVI_ZAVITUNE_RUN_H

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

#include "standins.h"

struct OPTIONS {
    bool help = false, version = false;
    char profile = 0;
    bool haveIni = false, haveCsv = false, haveBlock = false, haveSvg = false;
    bool dosboxChanged = false;
    std::string ini, csv, block, svg;
    std::vector<std::string> traces;
};

// The series a chart draws: the five readings, then axes 0 to 3.
enum { CHART_SERIES = 9 };

// One pixel column of the chart, or one poll while the polls fit the
// plot: the lowest and highest value of each series, and which bits were
// down in any of its polls.
struct CHARTCOLUMN {
    int32_t low[CHART_SERIES], high[CHART_SERIES];
    uint32_t buttonstate;
    uint8_t puckbuttons;
};

// What the chart draws of a run, gathered poll by poll (chart.h): its
// size does not grow with the trace.
struct CHARTDATA {
    size_t polls = 0;  // the run's length, known before its first poll
    size_t added = 0;  // the polls gathered so far
    std::vector<CHARTCOLUMN> columns;
};

struct RUN {
    std::string traceName;
    size_t polls = 0;                      // as the trace's first reading found them
    std::vector<STANDINREADING> readings;  // kept only from a trace that can be read once
    bool readOnce = false;                 // a pipe or a device rather than a file
    std::vector<uint8_t> block;            // the control block before the first request
    CHARTDATA chart;
};

#endif
