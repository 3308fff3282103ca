// zavitune's chart of a run.
#ifndef ZAVI_ZAVITUNE_CHART_H
#define ZAVI_ZAVITUNE_CHART_H

#include <string>

#include "bridge_run.h"
#include "standins.h"
#include "run.h"

// Ready to gather a run of polls polls.
void StartChart(CHARTDATA& chart, size_t polls);

// Gathers the next poll of the run: the reading and what the game got.
// Polls past the run's length are not drawn.
void AddToChart(CHARTDATA& chart, const STANDINREADING& reading, const POLLRESULT& result);

// The run as an SVG document, after its last poll: its readings, the
// axes and the button slots the game receives, the settings in force.
std::string BuildSvg(const OPTIONS& o, const RUN& run);

#endif
