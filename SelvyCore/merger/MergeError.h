#pragma once

#include <stdexcept>

namespace selvy::ALSMerger {

/// Why a merge, or an operation on a set template, could not go on. `what()` is the sentence
/// the user reads.
class MergeError : public std::runtime_error {
public:
    enum class Kind { empty, badDocument };

    /// "No songs to merge."
    static MergeError empty();
    /// "A song file was not a readable Live set.": a set or template lacks an element the
    /// operation needs.
    static MergeError badDocument();

    Kind kind() const { return m_kind; }

    /// Errors of the same kind are equal.
    bool operator==(const MergeError& other) const { return m_kind == other.m_kind; }

private:
    MergeError(Kind kind, const char* sentence) : std::runtime_error(sentence), m_kind(kind) {}
    Kind m_kind;
};

}  // namespace selvy::ALSMerger
