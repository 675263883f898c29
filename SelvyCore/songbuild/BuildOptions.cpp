/*
 * Maps stem choices to and from their stored texts and builds the three strings of a Live output
 * routing. The hardware outputs take 1-based numbers and bring them into range before use.
 */
#include "songbuild/BuildOptions.h"

#include <algorithm>

namespace selvy::songbuild {

std::string_view rawValue(StemKeep keep)
{
    switch (keep) {
    case StemKeep::leaveOut: return "leaveOut";
    case StemKeep::muted: return "muted";
    case StemKeep::playing: return "playing";
    }
    // Reached only by a value outside the three enumerators.
    return "playing";
}

std::optional<StemKeep> stemKeepFromRaw(std::string_view raw)
{
    for (StemKeep keep : {StemKeep::leaveOut, StemKeep::muted, StemKeep::playing}) {
        // Comparing through `rawValue` keeps both directions on one set of texts.
        if (rawValue(keep) == raw) return keep;
    }
    return std::nullopt;
}

AudioOutput AudioOutput::main() { return {"AudioOut/Main", "Main", ""}; }

AudioOutput AudioOutput::groupTrack() { return {"AudioOut/GroupTrack", "Group", ""}; }

AudioOutput AudioOutput::sendsOnly() { return {"AudioOut/None", "Sends Only", ""}; }

AudioOutput AudioOutput::externalMono(int64_t n)
{
    n = std::max<int64_t>(n, 1);
    // The target counts from 0, the label from 1: n = 3 gives "M2" and "3".
    return {"AudioOut/External/M" + std::to_string(n - 1), "Ext. Out", std::to_string(n)};
}

AudioOutput AudioOutput::externalStereo(int64_t n)
{
    // The largest n still leaves room for n + 1 in the label.
    n = std::clamp<int64_t>(n, 1, INT64_MAX - 1);
    // For n = 3 the pair index is (3 - 1) / 2 = 1, giving "S1" and "3/4".
    return {"AudioOut/External/S" + std::to_string((n - 1) / 2), "Ext. Out", std::to_string(n) + "/" + std::to_string(n + 1)};
}

}  // namespace selvy::songbuild
