/*
 * Reads the Live version from --live: 12 when it is absent, and a usage error for text other than
 * the four accepted spellings.
 */
#include "cli/LiveVersionArgument.h"

namespace kestrova::cli {

selvy::LiveVersion liveVersionOf(const Arguments& args)
{
    const std::optional<std::string> live = args.value("--live");
    if (!live || *live == "12" || *live == "live12") return selvy::LiveVersion::live12;
    if (*live == "11" || *live == "live11") return selvy::LiveVersion::live11;
    throw UsageError("--live takes 11 or 12, not \"" + *live + "\".");
}

}  // namespace kestrova::cli
