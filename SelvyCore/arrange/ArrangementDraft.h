#pragma once

#include "arrange/DraftSong.h"
#include "arrange/RenderPlan.h"
#include "liveset/LoopLyrics.h"
#include "music/TimeSignature.h"
#include "racks/BarMap.h"
#include "songcard/ArrangementRecords.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace selvy {
struct Environment;
}

namespace selvy::arrange {

/// The editable arrangement of one built song: which map sections play, in which order,
/// trimmed, looped, renamed and joined how, with click loops between them. The arrangement
/// editor changes it only through these operations and shows what its queries compute; the
/// song it arranges is `song()`, and where its sections land in a built set is `DraftLayout`.
/// A plain value: every operation is total, an index that names no section, or a section of the
/// wrong kind, changes nothing (and answers false, 0 or none). Only `load` touches the disk.
class ArrangementDraft {
public:
    using ArrangedSection = liveset::ArrangedSection;

    /// The tempo range of a click loop's own tempo, in beats per minute.
    static constexpr double clickLoopBPMMin = 20;
    static constexpr double clickLoopBPMMax = 999;

    /// A draft over the song's map; without `sections`, one default section per map section.
    ArrangementDraft(std::vector<songcard::MapSection> map, BarMap barMap, double songEnd,
                     std::optional<std::vector<ArrangedSection>> sections, std::string name,
                     std::vector<std::string> guidePads, bool viaAbleSet);

    /// The draft of the arrangement called `name` (exactly) stored in the card of the built
    /// song's set; the song's default order under that name when the card stores none of that
    /// name. None when the card is missing, unreadable, older than version 12 or has no map.
    static std::optional<ArrangementDraft> load(const std::filesystem::path& setFile, const std::string& name,
                                                const Environment& environment);

    /// The default section of a map index: the whole section under its own name, once, with the
    /// default crossfade.
    static ArrangedSection defaultSection(int64_t mapIndex);

    /// The song's map, bar map, end and guide pads, as the draft was made with them.
    const DraftSong& song() const { return m_song; }
    const std::vector<ArrangedSection>& sections() const { return m_sections; }
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    bool viaAbleSet() const { return m_viaAbleSet; }
    /// Stores the switch; off also clears every loop count (also when it was off already).
    void setViaAbleSet(bool viaAbleSet);

    /// The stored form: the draft's name, sections and switch, not yet stamped.
    songcard::NamedArrangement arrangement() const;
    /// Takes the sections, name and switch of a stored arrangement (not its stamp); loop
    /// counts are cleared when its switch is off.
    void setArrangement(const songcard::NamedArrangement& arrangement);

    bool operator==(const ArrangementDraft&) const = default;

    // ---- edits ----

    /// Inserts the default section of a map index inside the map, at the end or at `position`
    /// limited to 0 … count.
    void insertSection(int64_t mapIndex, std::optional<int64_t> position = std::nullopt);
    /// Inserts a click loop of max(1, bars) bars, placed as `insertSection` places.
    void insertClickLoop(std::optional<int64_t> position, int64_t bars);
    void duplicateSection(int64_t index);
    void removeSection(int64_t index);
    /// Moves the sections at `positions` together, in their order, to `destination` counted in
    /// the list before the move; positions outside the list are ignored.
    void moveSections(const std::set<int64_t>& positions, int64_t destination);
    /// One default section per map section.
    void resetToDefault();
    /// Song sections: head bars first, then tail bars, each at least 0, leaving at least one
    /// bar of a section that has one.
    void setTrim(int64_t index, int64_t headBars, int64_t tailBars);
    /// Song sections: the new name, trimmed, cut before "{" and upper-cased; blank clears it.
    /// False, and nothing changed, when the song's guide cannot say the name, or for a click loop.
    bool renameSection(int64_t index, std::string_view text);
    void setLoopCount(int64_t index, int64_t count);
    void setCountIn(int64_t index, bool countIn);
    /// Lengths that are negative or not a number become 0.
    void setCrossfade(int64_t index, bool on, double before, double after);
    void setRestOfLyrics(int64_t index, bool restOfLyrics);
    /// Click loops: name (trimmed, when given), count-in bars (1 or 2), tempo, meter (none:
    /// no meter of its own) and count-in switch.
    void updateClickLoop(int64_t index, std::optional<TimeSignature> meter, bool countIn, int64_t countInBars, double bpm,
                         std::optional<std::string> name);
    /// Click loops: the tempo when finite and inside the click-loop range, else 0.
    void setClickLoopBPM(int64_t index, double bpm);
    void setClickLoopLyrics(int64_t index, std::optional<liveset::LoopLyrics> lyrics);

    // ---- queries ----

    /// Every map section once, in order, whole and under its own name, without count-ins or loops.
    bool isIdentity() const;
    /// The map section section `index` plays; none for a click loop or an index out of range.
    std::optional<songcard::MapSection> mapSection(int64_t index) const;
    bool isClickLoop(int64_t index) const;
    /// Bars the sections play together (`DraftSong::playedBars` of each).
    int64_t totalBars() const;
    /// The song's beats section `index` plays after its trims; none when nothing is left.
    std::optional<std::pair<double, double>> sourceBeatRange(int64_t index) const;
    std::set<int64_t> unusedMapIndices() const;
    int64_t unusedCount() const { return static_cast<int64_t>(unusedMapIndices().size()); }
    /// The text shown for section `index`; none out of range.
    std::optional<std::string> sectionLabel(int64_t index) const;
    /// The planner's plan of the draft; none for an empty map or arrangement, or when planning fails.
    std::optional<Plan> previewPlan() const;

private:
    ArrangedSection* sectionAt(int64_t index);
    const ArrangedSection* sectionAt(int64_t index) const;
    size_t insertionPoint(std::optional<int64_t> position) const;

    DraftSong m_song;
    std::vector<ArrangedSection> m_sections;
    std::string m_name;
    bool m_viaAbleSet = false;
};

}  // namespace selvy::arrange
