#pragma once

// What every built song must pass: Live 12's version rules and the structure checker.

#include "foundation/Regex.h"
#include "liveset/LiveVersionRules.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace selvy::test {

/// Live 12 accepts the set and the structure checker finds nothing missing and no Id fault.
inline void expectLiveAccepts(const std::filesystem::path& set)
{
    for (const auto& violation : LiveVersionRules::validate(set, LiveVersion::live12))
        EXPECT_FALSE(violation.fatal) << violation.rule << ": " << violation.detail;
    if (toolsDir().empty()) return;
    static const Regex summary("conformance: [0-9.]+% \\(unknown (\\d+), missing (\\d+), idfaults (\\d+)\\)");
    const std::string report = livecheck(set, "live12");
    const auto match = summary.search(report);
    ASSERT_TRUE(match) << report;
    EXPECT_EQ(match->group(2), "0") << "missing elements: " << report;
    EXPECT_EQ(match->group(3), "0") << "Id faults: " << report;
    // What it calls unknown are element kinds the Live 12 reference sets never hold in that
    // place, and which every finished song must: a song group, arrangement and palette clips,
    // locators, a Drum Rack on a track. Anything else would be a real fault.
    static const std::set<std::string> songElements = {
        "Ableton/LiveSet/Tracks > GroupTrack",
        "ClipSlot/ClipSlot/Value > AudioClip",
        "ClipSlot/ClipSlot/Value > MidiClip",
        "ClipTimeable/ArrangerAutomation/Events > MidiClip",
        "DeviceChain/DeviceChain/Devices > DrumGroupDevice",
        "LiveSet/Locators/Locators > Locator",
        "Sample/ArrangerAutomation/Events > AudioClip"};
    for (const std::string& context : livecheckUnknownContexts(set, "live12"))
        EXPECT_TRUE(songElements.count(context)) << "unknown element: " << context;
}

}  // namespace selvy::test
