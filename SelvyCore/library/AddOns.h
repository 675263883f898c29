#pragma once

#include <string_view>

namespace selvy {
class UserDefaults;
}

/// The add-on switches: tools outside the system that can carry part of an arrangement. Only the
/// AbleSet add-on has a switch; the arrangement features read it, the settings pane writes it.
namespace selvy::AddOns {

/// The user-defaults key of the AbleSet add-on switch (a Bool).
inline constexpr std::string_view ableSetKey = "addon.ableSet";

/// The AbleSet switch as stored; an absent value, or one that is not a Bool, counts as on.
/// Safe on any thread the defaults are.
bool ableSetEnabled(const UserDefaults& defaults);

}  // namespace selvy::AddOns
