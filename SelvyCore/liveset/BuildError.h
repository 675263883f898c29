#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace selvy::liveset {

/// The builder's error. `what()` is the user's sentence.
class BuildError : public std::runtime_error {
public:
    enum class Kind { trackNotFound, clipContainerNotFound, badClipXML };

    static BuildError trackNotFound(const std::string& trackName);
    static BuildError clipContainerNotFound(const std::string& detail);
    static BuildError badClipXML();

    Kind kind() const { return m_kind; }
    /// The track name or detail text the error carries; empty for badClipXML.
    const std::string& payload() const { return m_payload; }

private:
    BuildError(Kind kind, std::string payload, const std::string& sentence)
        : std::runtime_error(sentence), m_kind(kind), m_payload(std::move(payload)) {}
    Kind m_kind;
    std::string m_payload;
};

}  // namespace selvy::liveset
