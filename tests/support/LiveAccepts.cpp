/*
 * Checks a written set against the set invariants, then the Live 12 version rules, then the report
 * of the external livecheck tool, adding test failures instead of returning a result. The
 * livecheck part runs just where the tools folder exists.
 */
#include "support/LiveAccepts.h"

#include "foundation/Regex.h"
#include "liveset/LiveVersionRules.h"
#include "merger/SetInvariants.h"
#include "support/CorpusChecks.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy::test {

void expectLiveAccepts(const std::filesystem::path& set, const std::function<bool(const std::string&)>& tolerated)
{
    for (const std::string& violation : ALSMerger::setInvariantViolations(set))
        if (!tolerated || !tolerated(violation)) ADD_FAILURE() << "invariant: " << violation;
    expectLive12Opens(set);
}

void expectLive12Opens(const std::filesystem::path& set)
{
    for (const auto& violation : LiveVersionRules::validate(set, LiveVersion::live12))
        EXPECT_FALSE(violation.fatal) << violation.rule << ": " << violation.detail;
    if (toolsDir().empty()) return;
    static const Regex summary("conformance: [0-9.]+% \\(unknown (\\d+), missing (\\d+), idfaults (\\d+)\\)");
    const std::string report = livecheck(set, "live12-sets");
    const auto match = summary.search(report);
    // A report without the summary line, such as the empty output when python3 cannot run, fails
    // here and ends the checks.
    ASSERT_TRUE(match) << report;
    for (const std::string& context : livecheckContexts(set, "live12-sets", "unknown")) ADD_FAILURE() << "unknown element: " << context;
    for (const std::string& context : livecheckContexts(set, "live12-sets", "missing"))
        if (!isPluginParameterList(context)) ADD_FAILURE() << "missing element: " << context;
    // The unknown and missing counts are not compared, since the loops above judge those by
    // context.
    EXPECT_EQ(match->group(3), "0") << "Id faults: " << report;
}

}  // namespace selvy::test
