// zavitune's chart of a run.
#ifndef ZAVI_ZAVITUNE_CHART_H
#define ZAVI_ZAVITUNE_CHART_H

#include <string>

#include "run.h"

// The run as an SVG document, after Replay: its readings, the axes and
// the button slots the game receives, the settings in force.
std::string BuildSvg(const OPTIONS& o, const RUN& run);

#endif
