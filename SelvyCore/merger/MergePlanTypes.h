#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

/// The merge plan's records that the merge options carry, and the lookup of a set's Live
/// project folder.
namespace selvy::ALSMerger {

/// Which song hosts each shared return track.
struct ConsolidationPlan {
    std::map<std::string, int64_t> hostBySong;

    bool operator==(const ConsolidationPlan&) const = default;
};

/// Where a song's track goes on a set template: onto a named template track, into a named
/// template group, left out of the set, or kept where it is.
class TemplateTarget {
public:
    enum class Kind { track, group, leaveOut, stay };

    static TemplateTarget track(std::string name) { return {Kind::track, std::move(name)}; }
    static TemplateTarget group(std::string name) { return {Kind::group, std::move(name)}; }
    static TemplateTarget leaveOut() { return {Kind::leaveOut, {}}; }
    static TemplateTarget stay() { return {Kind::stay, {}}; }

    Kind kind() const { return m_kind; }
    /// The template track's or group's name; empty for `leaveOut` and `stay`.
    const std::string& name() const { return m_name; }

    bool operator==(const TemplateTarget&) const = default;

private:
    TemplateTarget(Kind kind, std::string name) : m_kind(kind), m_name(std::move(name)) {}
    Kind m_kind;
    std::string m_name;
};

/// The set's Live project folder: the nearest folder, from the set's own folder upwards, that
/// holds an entry named "Ableton Project Info"; the file-system root is not tested. The set's
/// own folder when none does. Never throws.
std::filesystem::path projectRoot(const std::filesystem::path& set);

}  // namespace selvy::ALSMerger
