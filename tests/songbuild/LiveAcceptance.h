#pragma once

// What every built song must pass: Live 12's version rules and the structure checker.

#include "foundation/Regex.h"
#include "liveset/LiveVersionRules.h"
#include "support/TestSupport.h"
#include "support/CorpusChecks.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace selvy::test {

/// Live 12 accepts the set and the structure checker, against the model learned from the
/// Live 12 sets of the corpus, finds no unknown or missing element and no Id fault: every pad,
/// Simpler, plug-in and clip is where and as Live 12 writes it in a set. The one exception is a
/// plug-in's parameter list, which Live fills from the plug-in when it loads it.
inline void expectLiveAccepts(const std::filesystem::path& set)
{
    for (const auto& violation : LiveVersionRules::validate(set, LiveVersion::live12))
        EXPECT_FALSE(violation.fatal) << violation.rule << ": " << violation.detail;
    if (toolsDir().empty()) return;
    static const Regex summary("conformance: [0-9.]+% \\(unknown (\\d+), missing (\\d+), idfaults (\\d+)\\)");
    const std::string report = livecheck(set, "live12-sets");
    const auto match = summary.search(report);
    ASSERT_TRUE(match) << report;
    EXPECT_EQ(match->group(1), "0") << "unknown elements: " << report;
    EXPECT_EQ(match->group(3), "0") << "Id faults: " << report;
    for (const std::string& context : livecheckContexts(set, "live12-sets", "missing"))
        EXPECT_TRUE(isPluginParameterList(context)) << "missing element: " << context;
}

}  // namespace selvy::test
