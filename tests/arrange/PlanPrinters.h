/*
 * Writes plan values to a stream through PrintTo overloads, which GoogleTest finds by the type's
 * namespace; that is why the overload for map sections sits in songcard. Optional parts appear
 * only when they are set, so plain values stay short. The printer of a whole plan calls those for
 * segments and placed sections.
 */
#pragma once

// How the plan's values print in test failures: one readable line per value, so a failed
// comparison of segment or section lists shows where they part.

#include "arrange/RenderPlan.h"
#include "songcard/ArrangementRecords.h"

#include <ostream>

namespace selvy::arrange {

// The source range is half open: beats 4 to 12 placed at 0 print as "[4, 12) at 0".
inline void PrintTo(const Segment& s, std::ostream* out)
{
    *out << "[" << s.srcStart << ", " << s.srcEnd << ") at " << s.dstStart;
    if (s.controlOnly) *out << " control";
    if (s.tempoOverride) *out << " " << *s.tempoOverride << " BPM";
    if (s.meterOverride) *out << " " << s.meterOverride->description();
    if (s.hardEdge) *out << " hard";
}

inline void PrintTo(const SeamCrossfade& c, std::ostream* out) { *out << "fade " << c.before << "/" << c.after; }

inline void PrintTo(const PlacedSection& p, std::ostream* out)
{
    *out << "\"" << p.name << "\" map " << p.mapIndex << " at " << p.beat << "-" << p.endBeat << " src " << p.srcBeat;
    // Zero means no loop and prints nothing.
    if (p.loopCount) *out << " loop " << p.loopCount;
    if (p.countIn) *out << " count-in";
    if (p.crossfade) *out << " fade " << p.crossfade->before << "/" << p.crossfade->after;
    if (p.flags.skip) *out << " skip";
    if (p.announce) *out << " announces \"" << *p.announce << "\"";
    if (p.countBar) *out << " counts " << p.countBar->description();
    if (p.restOfLyrics) *out << " rest-of-lyrics";
    if (p.loopLyrics) *out << " loop-lyrics";
}

inline void PrintTo(const SkipFade& f, std::ostream* out)
{
    *out << "skip fade " << f.start << "-" << f.end << " fade " << f.crossfade.before << "/" << f.crossfade.after;
}

// Skip fades, the title override and the AbleSet flag are not part of this text, so plans that
// differ only there print alike.
inline void PrintTo(const Plan& plan, std::ostream* out)
{
    *out << "plan to " << plan.outputEnd << (plan.isIdentity ? " (identity)" : "") << ":";
    for (const Segment& s : plan.segments) {
        *out << "\n  ";
        PrintTo(s, out);
    }
    for (const PlacedSection& p : plan.placed) {
        *out << "\n  ";
        PrintTo(p, out);
    }
    for (const std::string& w : plan.warnings) *out << "\n  warning: " << w;
}

}  // namespace selvy::arrange

namespace selvy::songcard {

inline void PrintTo(const MapSection& m, std::ostream* out)
{
    *out << "\"" << m.name << "\" " << m.beat << "-" << m.endBeat << " bar " << m.bar << " x" << m.barCount << " colour " << m.color;
}

}  // namespace selvy::songcard
