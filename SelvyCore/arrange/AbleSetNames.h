#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The section names AbleSet reads flags from. A name is up to five parts joined by single
/// blanks: the base name, a loop ("+LOOP" or "+LOOP:n"), a skip ("+SKIP"), a jump (">>> " and
/// the target) and a tail (the text from the first "{" on). The tail is the name's own
/// annotation: readers cut a name before its first "{" before they look for flags, and writers
/// keep the tail last. White space here means blanks and tabs. Everything is a pure function.
namespace selvy::arrange {

/// The three AbleSet flags of one section.
struct SectionFlags {
    /// 0: no loop; 1: an open loop ("+LOOP"); n >= 2: the section plays n times ("+LOOP:n").
    int64_t loopCount = 0;
    /// AbleSet passes over the section ("+SKIP").
    bool skip = false;
    /// The section AbleSet goes to after this one; "SONG END" ends the song there.
    std::optional<std::string> jump;

    bool operator==(const SectionFlags&) const = default;
    /// No loop, no skip, no jump.
    bool isEmpty() const { return loopCount == 0 && !skip && !jump; }
};

/// The name that marks the end of a song in a built set, and a jump target that ends it.
inline constexpr std::string_view kSongEndName = "SONG END";

namespace AbleSetName {

/// The word of a loop tag.
inline constexpr std::string_view loopWord = "LOOP";

/// The flags written in `name` before its first "{". A name without flags gives empty flags.
SectionFlags parse(std::string_view name);
/// The loop count written in `text` (the whole text; it does not cut at "{"): 0 without
/// "+LOOP" (case-sensitive), else the count after "+LOOP:" when it reads as 2 or more, else 1.
int64_t loopCount(std::string_view text);
/// The name cut before its first "{", then before its first " +", then before its first
/// ">>>", trimmed.
std::string baseName(std::string_view name);
/// The text from the first "{" to the end, trimmed; empty without "{".
std::string tail(std::string_view name);
/// Base (trimmed), the loop part when `loopCount` >= 1, "+SKIP" when `skip`, ">>> " and the
/// jump when it is present and not empty (untrimmed), and the tail (trimmed) when not empty,
/// joined by single blanks.
std::string compose(std::string_view base, int64_t loopCount, bool skip, const std::optional<std::string>& jump,
                    std::string_view tail);
/// `name` rewritten with these flags: compose of its base name, the flags and its tail.
std::string withFlags(std::string_view name, int64_t loopCount, bool skip, const std::optional<std::string>& jump);

}  // namespace AbleSetName

}  // namespace selvy::arrange
