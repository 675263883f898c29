#pragma once

// Readable charts in test failures.

#include "charts/ParsedChart.h"

#include <ostream>

namespace selvy::charts {

inline void PrintTo(const ParsedChart& chart, std::ostream* os)
{
    const auto optional = [&](const char* name, const auto& value) {
        *os << " " << name << "=";
        if (value)
            *os << *value;
        else
            *os << "-";
    };
    *os << "{format=" << formatName(chart.format);
    optional("title", chart.title);
    optional("artist", chart.artist);
    optional("key", chart.key);
    optional("bpm", chart.bpm);
    optional("time", chart.timeSig);
    *os << " arrangement=[";
    for (const auto& name : chart.arrangement) *os << name << ";";
    *os << "] body=<<" << chart.body << ">> warnings=[";
    for (const auto& warning : chart.warnings) *os << warning << ";";
    *os << "] cues=[";
    for (const auto& cue : chart.sectionCues) *os << cue.section << ":" << cue.note << ";";
    *os << "]}";
}

}  // namespace selvy::charts
