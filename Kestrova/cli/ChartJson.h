#pragma once

#include "charts/ParsedChart.h"

#include <nlohmann/json_fwd.hpp>

namespace kestrova::cli {

/// The chart as `kestrova chart read` prints it: its fields, its sections with their lines and
/// cues, and its notes.
nlohmann::json chartJSON(const selvy::charts::ParsedChart& chart);

/// The chart `chartJSON` printed; fields that are missing or of another type stay empty.
selvy::charts::ParsedChart chartFromJSON(const nlohmann::json& printed);

}  // namespace kestrova::cli
