#pragma once

#include "cli/Arguments.h"
#include "liveset/LiveVersion.h"

namespace kestrova::cli {

/// The Live version `--live` names: 11 or 12 (also written live11, live12); Live 12 when it is
/// not given. Any other value is a usage error.
selvy::LiveVersion liveVersionOf(const Arguments& args);

}  // namespace kestrova::cli
