#pragma once

#include "platform/UiServices.h"

#include <string>

// "1:05", "12:00", "1:02:03".
std::string FormatDuration(double seconds);

// How both front ends word an engine run's progress report:
// "Stage 4 of 6: Firmware, about 0:48 left". `sinceReport`: seconds since the report came,
// which the time left has run down by meanwhile (never below 0).
std::string ProgressReportText(const ProgressReport& report, double sinceReport = 0);

// The progress window's percentage at bar position `position` of lower..upper: position x 100
// / (upper - lower), 0 for an empty range (the lower limit is not taken from the position).
int ProgressPercent(int position, int lower, int upper);
// The progress window's caption once a percentage is shown: "Progress [42%]".
std::string ProgressCaption(const std::string& captionTitle, int percent);
