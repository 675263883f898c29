#pragma once

#include "music/MusicalTime.h"

#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// Planning the duplication or deletion of one section of a built set (a clip on its
/// "SECTIONS +CC" lane): the section's span, its song, the clips that straddle its edges and
/// what lies after it and would move. It only reads; nothing in the set changes.
namespace selvy::SectionSplice {

enum class Operation { duplicate, remove };

/// "duplicate" or "delete".
std::string_view rawValue(Operation operation);
/// The operation of a raw value; none for any other text.
std::optional<Operation> operationFromRaw(std::string_view raw);

/// A clip that crosses a section edge and would have to be cut there. The clip's times are
/// the set's stored numbers (clips need not sit on the grid); the cut is at a section edge.
struct ClipCut {
    std::string laneName;
    std::string clipName;
    double clipStart = 0;
    double clipEnd = 0;
    music::BeatPosition cutAt{};
    bool isWarped = false;
    bool operator==(const ClipCut&) const = default;
};

struct Plan {
    Operation operation = Operation::duplicate;
    std::string sectionName;
    std::string songTitle;       ///< the song region holding the section; "" when none does
    music::BeatPosition startBeat{};
    music::BeatPosition endBeat{};  ///< always greater than `startBeat`
    int64_t startBar = 1;
    int64_t barCount = 0;
    music::BeatDuration shift{};    ///< + the section's length to duplicate, - to delete
    std::vector<ClipCut> cuts;   ///< track order, then clip order; a spanning clip gives two
    int64_t clipsShifted = 0;
    int64_t clipsInRange = 0;
    int64_t locatorsShifted = 0;
    int64_t tempoPointsShifted = 0;
    int64_t meterPointsShifted = 0;
    std::vector<std::string> warnings;

    bool isNoOp() const { return shift == music::BeatDuration(); }
    bool operator==(const Plan&) const = default;
};

/// The plan for the section holding `beat` in the set under `root`; absent when no section
/// clip starts at or before the beat or the section has no length. Never throws.
std::optional<Plan> plan(pugi::xml_node root, Operation operation, music::BeatPosition beat);
/// The same for a set file; absent also when it cannot be read, inflated or parsed.
std::optional<Plan> plan(const std::filesystem::path& setFile, Operation operation, music::BeatPosition beat);

}  // namespace selvy::SectionSplice
