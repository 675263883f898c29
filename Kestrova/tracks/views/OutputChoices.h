#pragma once

#include "job/JobParts.h"

#include <vector>

/// The fixed routing choices the output pickers offer. Built once, shared; safe on any thread.
namespace kestrova::OutputChoices {

/// Master, then Ext. Out 1 … 16, then the pairs 1/2 … 15/16 (25 choices).
const std::vector<Output>& allChoices();
/// Ext. Out 1 … 16, then the pairs 1/2 … 15/16 (24 choices).
const std::vector<Output>& hardwareChoices();
/// `hardwareChoices` when it holds `current`; otherwise `current` first, then those 24.
std::vector<Output> hardwareChoicesIncluding(const Output& current);

}  // namespace kestrova::OutputChoices
