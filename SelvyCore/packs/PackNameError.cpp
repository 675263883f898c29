/*
 * Puts role, name and problem into one ready sentence and keeps the bare name apart for callers.
 */
#include "packs/PackNameError.h"

namespace selvy {

PackNameError::PackNameError(std::string_view role, std::string_view name, std::string_view problem)
    : std::runtime_error("The " + std::string(role) + " \"" + std::string(name) + "\" cannot be used as a file or folder name: " +
                         std::string(problem) + "."),
      m_name(name)
{
}

}  // namespace selvy
