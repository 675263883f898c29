#pragma once

#include <cstring>
#include <string>

namespace selvy::detail {

/// The system's own words for an errno value ("No such file or directory"), for the reason part
/// of a user's sentence.
inline std::string systemReason(int error)
{
    return std::strerror(error);
}

}  // namespace selvy::detail
