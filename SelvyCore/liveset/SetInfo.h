#pragma once

#include "liveset/ALSDocument.h"

#include <nlohmann/json.hpp>

/// A plain description of a set for diagnostics and scripts.
namespace selvy::SetInfo {

/// {"header": {root attributes}, "tracks": [{kind, name, groupId}], "locators": [{time, name}],
///  "tempo": [{time, bpm}], "timeSignatures": [{time, numerator, denominator}]}.
/// Missing parts give empty lists; never throws.
nlohmann::ordered_json describe(const ALSDocument& document);

}  // namespace selvy::SetInfo
