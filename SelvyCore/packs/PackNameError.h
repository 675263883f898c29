#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace selvy {

/// A name from outside (a family, a cue, a file name) cannot become part of a path in the
/// system folder. `what()` names the name and says why, for example:
/// The family "Stock/.." cannot be used as a folder name: ".." is not a name.
class PackNameError : public std::runtime_error {
public:
    /// `role` is what the name stands for ("family", "recording"); `problem` is
    /// `PathName::problem` of the offending component.
    PackNameError(std::string_view role, std::string_view name, std::string_view problem);

    const std::string& name() const { return m_name; }

private:
    std::string m_name;
};

}  // namespace selvy
