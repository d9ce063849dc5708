/*
 * Words the time left, the stage line and the percentage caption that both front ends show while
 * an engine run reports progress.
 */
#include "app/ProgressText.h"

#include <cstdio>

std::string FormatDuration(double seconds)
{
    // Rounds to whole seconds and clamps negatives to zero: 64.6 gives 65, printed "1:05", while
    // 3723 takes the hour form "1:02:03".
    long total = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

std::string ProgressReportText(const ProgressReport& report, double sinceReport)
{
    // A finished report gives an empty line.
    if (report.Finished())
        return {};
    std::string text = "Stage " + std::to_string(report.stageNumber) + " of " + std::to_string(report.stageCount) +
                       ": " + report.stageName;
    if (report.secondsLeft >= 0) {
        // The estimate runs down by the time since the report and stops at zero: 50 s left,
        // reported 2 s ago, shows "0:48".
        double left = report.secondsLeft - (sinceReport > 0 ? sinceReport : 0);
        text += ", about " + FormatDuration(left < 0 ? 0 : left) + " left";
    }
    return text;
}

int ProgressPercent(int position, int lower, int upper)
{
    // Multiplies in 64 bits so a large position cannot overflow: position 21 of 0..50 gives 42.
    return upper > lower ? static_cast<int>(static_cast<long long>(position) * 100 / (upper - lower)) : 0;
}

std::string ProgressCaption(const std::string& captionTitle, int percent)
{
    return captionTitle + " [" + std::to_string(percent) + "%]";
}
