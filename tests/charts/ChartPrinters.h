/*
 * Turns chart values into the text GoogleTest shows when an assertion on them fails. The overloads
 * stand in the namespace of the chart types because GoogleTest finds them by argument-dependent
 * lookup, and they are inline so that several test files can include them. A test file has to
 * include this header before its assertions, or the values print in GoogleTest's default form.
 */
#pragma once

// Readable charts in test failures.

#include "charts/ChartPdf.h"
#include "charts/ParsedChart.h"

#include <ostream>

namespace selvy::charts {

inline void PrintTo(const ChartSectionCue& cue, std::ostream* os) { *os << "(" << cue.section << ": " << cue.note << ")"; }

inline void PrintTo(const TextRun& run, std::ostream* os)
{
    *os << "'" << run.text << "' x=" << run.x << " y=" << run.y << " w=" << run.w << " size=" << run.size;
    if (!run.starts.empty()) {
        *os << " starts=";
        for (double start : run.starts) *os << start << ";";
    }
    // Left out when zero, as starts are when empty, to keep ordinary runs short.
    if (run.blank != 0) *os << " blank=" << run.blank;
}

inline void PrintTo(const Frag& fragment, std::ostream* os)
{
    *os << "'" << fragment.text << "' x=" << fragment.x << " w=" << fragment.w << " y=" << fragment.y;
    if (!fragment.starts.empty()) {
        *os << " starts=";
        for (double start : fragment.starts) *os << start << ";";
    }
}

inline void PrintTo(const ParsedChart& chart, std::ostream* os)
{
    // An absent value prints as "-", which tells it from an empty string.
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
