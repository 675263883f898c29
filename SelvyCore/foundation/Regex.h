#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {

/// A compiled regular expression with Unicode classes (\s, \d, \w, \p{L} match Unicode).
/// Compile once and reuse; matching is thread-safe. Invalid UTF-8 input never matches across
/// the invalid bytes and never crashes.
class Regex {
public:
    struct Options {
        bool caseInsensitive;
    };

    /// One match: group 0 is the whole match; an unset group is absent.
    struct Match {
        std::vector<std::optional<std::string>> groups;
        size_t start = 0;   ///< byte offset of the whole match
        size_t end = 0;     ///< byte offset just past the whole match
        const std::optional<std::string>& operator[](size_t i) const { return groups.at(i); }
        std::string group(size_t i) const { return i < groups.size() && groups[i] ? *groups[i] : std::string(); }
    };

    /// Throws std::invalid_argument with the pattern and the compiler's message on a bad pattern.
    explicit Regex(std::string_view pattern) : Regex(pattern, Options{false}) {}
    Regex(std::string_view pattern, Options options);
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    ~Regex();

    /// The first match at or after byte `from`; absent when there is none.
    std::optional<Match> search(std::string_view text, size_t from = 0) const;
    /// True when the pattern matches anywhere in the text.
    bool matches(std::string_view text) const { return search(text).has_value(); }
    /// True when the pattern matches the whole text.
    bool fullMatch(std::string_view text) const;
    /// Every non-overlapping match, left to right.
    std::vector<Match> searchAll(std::string_view text) const;
    /// Replaces every match; "$1".."$9" in the replacement insert groups, "$$" a dollar sign.
    std::string replaceAll(std::string_view text, std::string_view replacement) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace selvy
