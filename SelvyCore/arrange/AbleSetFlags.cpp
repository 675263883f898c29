/*
 * Turns an arranged list of sections into loop, skip and jump flags on the song's map sections,
 * and such flags back into an order. flagsForArrangement folds neighbouring entries of one section
 * into runs, writes loops and skips, and last the jumps where the order departs from the map. When
 * it gives nullopt, flagProblem walks the same arrangement again to word the reason, so the two
 * must agree on what is playable. An empty arrangement stands for the whole map in order, both as
 * input and as the result of playOrder.
 */
#include "arrange/AbleSetArrangement.h"

#include "cuenames/CueNames.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"

#include <algorithm>
#include <limits>
#include <set>

namespace selvy::arrange::AbleSetArrangement {

namespace {

bool sameSectionName(std::string_view a, std::string_view b) { return Text::caseInsensitiveCompare(a, b) == 0; }

bool isInMap(int64_t index, size_t count) { return index >= 0 && static_cast<uint64_t>(index) < count; }

/// A whole section of the map under its own name: the only kind AbleSet can loop, skip or jump.
bool isPlainSection(const ArrangedSection& section, size_t count)
{
    return !section.isClickLoop() && section.trimStartBars == 0 && section.trimEndBars == 0 && section.renameTo.empty() &&
           !section.countIn && isInMap(section.mapIndex, count);
}

/// Consecutive arranged sections of one map section: AbleSet plays them as one section that loops.
struct Run {
    int64_t mapIndex = 0;
    int64_t plays = 0;
    bool openLoop = false;
};

// Only neighbours merge. Map indexes 0, 2 (loop 3), 2 (loop 0), 1 give three runs: 0 with 1 play,
// 2 with 3 + 1 = 4 plays, and 1 with 1 play. A section that comes back later gets a second run,
// which flagsForArrangement refuses.
std::vector<Run> runsOf(const std::vector<ArrangedSection>& sections)
{
    std::vector<Run> runs;
    for (const ArrangedSection& section : sections) {
        if (runs.empty() || runs.back().mapIndex != section.mapIndex) runs.push_back({section.mapIndex, 0, false});
        Run& run = runs.back();
        const int64_t plays = section.loopCount >= 2 ? section.loopCount : 1;
        // Counts near the integer range saturate instead of overflowing.
        run.plays = plays > std::numeric_limits<int64_t>::max() - run.plays ? std::numeric_limits<int64_t>::max()
                                                                             : run.plays + plays;
        if (section.loopCount == 1) run.openLoop = true;
    }
    return runs;
}

/// The smallest of `used` above `index`: the section AbleSet reaches on its own after it.
std::optional<int64_t> naturalSuccessor(int64_t index, const std::set<int64_t>& used)
{
    const auto next = used.upper_bound(index);
    if (next == used.end()) return std::nullopt;
    return *next;
}

std::string ordinalWord(size_t position)
{
    switch (position) {
    case 1: return "1st";
    case 2: return "2nd";
    case 3: return "3rd";
    default: return std::to_string(position) + "th";
    }
}

std::vector<ArrangedSection> orMapOrder(const std::vector<ArrangedSection>& sections, size_t count)
{
    if (!sections.empty()) return sections;
    std::vector<ArrangedSection> order;
    order.reserve(count);
    for (size_t i = 0; i < count; ++i) order.push_back(defaultSection(static_cast<int64_t>(i)));
    return order;
}

/// The first index after `index`, below `count`, that AbleSet does not skip.
std::optional<size_t> nextPlayed(size_t index, const std::vector<SectionFlags>& flags, size_t count)
{
    // Reads flags up to count - 1, so callers must pass a count no larger than flags.size().
    for (size_t j = index + 1; j < count; ++j)
        if (!flags[j].skip) return j;
    return std::nullopt;
}

}  // namespace

ArrangedSection defaultSection(int64_t mapIndex) { return ArrangedSection::make(mapIndex, 0, 0, false, "", 0); }

bool hasUniqueName(int64_t index, const std::vector<std::string>& names)
{
    if (!isInMap(index, names.size())) return false;
    const std::string& name = names[static_cast<size_t>(index)];
    return std::count_if(names.begin(), names.end(), [&](const std::string& other) { return sameSectionName(other, name); }) == 1;
}

std::string sectionReference(int64_t index, const std::vector<std::string>& names)
{
    if (!isInMap(index, names.size())) return "a section";
    const std::string& name = names[static_cast<size_t>(index)];
    size_t same = 0;
    size_t position = 0;
    // The loop runs on past `index` to learn whether the name comes again. For Verse, Chorus,
    // Verse, Chorus and index 3, both same and position end at 2, giving "the 2nd Chorus"; a name
    // that occurs once is returned bare.
    for (size_t i = 0; i < names.size(); ++i) {
        if (!sameSectionName(names[i], name)) continue;
        ++same;
        if (i == static_cast<size_t>(index)) position = same;
    }
    if (same >= 2) return "the " + ordinalWord(position) + " " + name;
    return name;
}

// Gives nullopt when loops, skips and jumps can't express the order. With names Intro, Verse,
// Chorus, Outro and the order 0, 2, 1, section 3 is skipped, 0 jumps to Chorus, 2 jumps to Verse,
// and 1 jumps to SONG END because Chorus would otherwise follow it.
std::optional<std::vector<SectionFlags>> flagsForArrangement(const std::vector<ArrangedSection>& arranged,
                                                             const std::vector<std::string>& names)
{
    const size_t count = names.size();
    if (count == 0) return std::nullopt;
    const std::vector<ArrangedSection> sections = orMapOrder(arranged, count);
    for (const ArrangedSection& section : sections)
        if (!isPlainSection(section, count)) return std::nullopt;

    const std::vector<Run> runs = runsOf(sections);
    std::set<int64_t> used;
    for (const Run& run : runs)
        if (!used.insert(run.mapIndex).second) return std::nullopt;  // one section, two places
    if (runs.front().mapIndex != 0) return std::nullopt;             // AbleSet starts at the top

    std::vector<SectionFlags> flags(count);
    for (const Run& run : runs) {
        SectionFlags& flag = flags[static_cast<size_t>(run.mapIndex)];
        // One entry with loop count 1 makes the run an open loop and outweighs the summed plays; a
        // single play leaves the count at 0.
        if (run.openLoop) flag.loopCount = 1;
        else if (run.plays >= 2) flag.loopCount = run.plays;
    }
    // Skipping the unused sections is what makes naturalSuccessor hold in the loop below, as it
    // looks at used sections alone.
    for (size_t i = 0; i < count; ++i)
        if (!used.contains(static_cast<int64_t>(i))) flags[i].skip = true;

    for (size_t r = 0; r < runs.size(); ++r) {
        const int64_t m = runs[r].mapIndex;
        const std::optional<int64_t> successor = naturalSuccessor(m, used);
        SectionFlags& flag = flags[static_cast<size_t>(m)];
        if (r + 1 == runs.size()) {
            // Without this jump AbleSet would run on into a used section further down the map.
            if (successor) flag.jump = std::string(kSongEndName);
            continue;
        }
        const int64_t target = runs[r + 1].mapIndex;
        // No jump is needed when the target comes next by itself. An empty successor never equals
        // a target, so a step back from the last used section does get a jump.
        if (successor == target) continue;
        // The jump carries a name and not an index, so a shared name could lead to another
        // section.
        if (!hasUniqueName(target, names)) return std::nullopt;
        flag.jump = names[static_cast<size_t>(target)];
    }
    return flags;
}

std::optional<std::string> flagProblem(const std::vector<ArrangedSection>& sections, const std::vector<std::string>& names)
{
    if (names.empty()) return std::string("the song has no sections to flag.");
    if (flagsForArrangement(sections, names)) return std::nullopt;
    for (const ArrangedSection& section : sections) {
        if (!isInMap(section.mapIndex, names.size())) return std::string("it refers to a section the song doesn't have.");
        const std::string reference = sectionReference(section.mapIndex, names);
        if (section.trimStartBars != 0 || section.trimEndBars != 0)
            return reference + " is trimmed. AbleSet can only loop, skip or jump whole sections.";
        if (!section.renameTo.empty()) return reference + " is renamed. AbleSet plays a section under its own name.";
        if (section.countIn) return reference + " has its own count-in, and a count-in has to be built.";
    }
    // Folds neighbours as runsOf does, so a repeat in place is not reported as a second use.
    std::vector<int64_t> order;
    for (const ArrangedSection& section : sections)
        if (order.empty() || order.back() != section.mapIndex) order.push_back(section.mapIndex);
    if (!order.empty() && order.front() != 0)
        return "it no longer starts on " + sectionReference(0, names) + ", and AbleSet always starts a song at the top.";
    // After this loop met holds the whole set of used sections, which naturalSuccessor needs
    // further down.
    std::set<int64_t> met;
    for (const int64_t index : order) {
        if (!met.insert(index).second)
            return sectionReference(index, names) +
                   " is used in two places with a different section after each. AbleSet can send a section on to only one place.";
    }
    for (size_t k = 0; k + 1 < order.size(); ++k) {
        const int64_t target = order[k + 1];
        if (naturalSuccessor(order[k], met) == target) continue;
        const std::string& name = names[static_cast<size_t>(target)];
        const auto same = std::count_if(names.begin(), names.end(), [&](const std::string& other) { return sameSectionName(other, name); });
        if (same > 1)
            return "it needs a jump to " + sectionReference(target, names) +
                   ", and AbleSet finds a jump by name, so it can't tell this song's " + name + " sections apart.";
    }
    // Reached when no check above fits, for instance with a click loop, which isPlainSection
    // refuses but which has no message of its own here.
    return std::string("AbleSet's loops, skips and jumps can't play that order.");
}

std::vector<ArrangedSection> playOrder(const std::vector<SectionFlags>& flags, const std::vector<std::string>& names)
{
    const size_t count = std::min(flags.size(), names.size());
    std::vector<ArrangedSection> order;
    if (count == 0) return order;
    // Jumps can form a circle, so the walk ends at the first section it meets again and lists none
    // twice.
    std::vector<bool> visited(count, false);
    std::optional<size_t> index = 0;
    while (index && !visited[*index]) {
        const size_t i = *index;
        visited[i] = true;
        ArrangedSection section = defaultSection(static_cast<int64_t>(i));
        section.loopCount = flags[i].loopCount;
        order.push_back(std::move(section));
        if (const std::optional<std::string>& jump = flags[i].jump) {
            // A jump overrides the map order: the song end name, or a target that isn't found,
            // leaves index empty and ends the order.
            index.reset();
            if (cuenames::isSongEndName(*jump)) break;
            // The first section with the name wins. A match at or beyond count has no flags and is
            // treated as not found.
            const auto found = std::find_if(names.begin(), names.end(), [&](const std::string& name) { return sameSectionName(name, *jump); });
            if (found != names.end() && static_cast<size_t>(found - names.begin()) < count)
                index = static_cast<size_t>(found - names.begin());
        } else {
            index = nextPlayed(i, flags, count);
        }
    }
    // Each section must stand at its own index with loop count 0; a single loop or skip keeps the
    // list explicit.
    bool isDefault = order.size() == count;
    for (size_t k = 0; isDefault && k < order.size(); ++k)
        isDefault = order[k].mapIndex == static_cast<int64_t>(k) && order[k].loopCount == 0;
    if (isDefault) order.clear();
    return order;
}

// Goes through the map in order, whether or not playOrder would reach a section. A jump is passed
// on as written, so the name can be SONG END; a last section without a jump gets no pair.
std::vector<std::pair<size_t, std::string>> transitions(const std::vector<SectionFlags>& flags,
                                                        const std::vector<std::string>& names)
{
    const size_t count = std::min(flags.size(), names.size());
    std::vector<std::pair<size_t, std::string>> pairs;
    for (size_t i = 0; i < count; ++i) {
        if (flags[i].skip) continue;
        if (flags[i].jump) {
            pairs.emplace_back(i, *flags[i].jump);
        } else if (const std::optional<size_t> next = nextPlayed(i, flags, count)) {
            pairs.emplace_back(i, names[*next]);
        }
    }
    return pairs;
}

}  // namespace selvy::arrange::AbleSetArrangement

namespace selvy::arrange::AddOns {

bool ableSetEnabled(const UserDefaults& defaults)
{
    const std::optional<nlohmann::json> stored = defaults.object(ableSetKey);
    // The type is tested first because get<bool> throws on another JSON type; such a stored value
    // gives the default, as a missing one does.
    if (!stored || !stored->is_boolean()) return ableSetDefault;
    return stored->get<bool>();
}

}  // namespace selvy::arrange::AddOns
