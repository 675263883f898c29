/*
 * Checks a built song's card, a JSON file, against the set it belongs to and lists where they
 * disagree. The check first reduces the card to a CheckedCard, then opens the set, so a card that
 * cannot be read is reported without the set being touched. Sections and cues go through one
 * comparison that adds at most one row each, and the lanes are compared last by name prefix. Rows
 * gather in a single vector, so the order of the comparisons is the order of the result.
 */
#include "racks/CardCheck.h"

#include "foundation/Environment.h"
#include "library/SongCardLocation.h"
#include "foundation/FileError.h"
#include "foundation/JsonNumbers.h"
#include "foundation/Text.h"
#include "liveset/SetClips.h"
#include "music/SetNumbers.h"
#include "liveset/SetSelections.h"
#include "liveset/XMLElement.h"
#include "racks/ReadSet.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace selvy::racks {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr int64_t kLaneRowsFromVersion = 11;
constexpr double kBeatTolerance = 1e-6;

/// What the check reads of a card. The card is read leniently, key by key: a key that is
/// missing or of the wrong type takes its default; a list of cue records with one malformed
/// entry reads as empty.
struct CheckedCard {
    int64_t version = 0;
    std::vector<liveset::TimedName> sections;
    std::vector<liveset::TimedName> cues;
    std::vector<std::string> controlLaneNames;
};

// A missing version, or one that is no whole number, becomes 0. That is below
// kLaneRowsFromVersion, so such a card is never compared by lanes.
int64_t readVersion(const json& card)
{
    const auto found = card.find("version");
    if (found == card.end()) return 0;
    return JsonNumbers::wholeNumber(*found, JsonNumbers::Fractions::wholeAccepted).value_or(0);
}

// One bad entry empties the whole list instead of being skipped, so the damage shows up as a
// difference in count: five records of which one lacks its beat read as 0 against the set's 5.
std::vector<liveset::TimedName> readCueRecords(const json& card, const char* key)
{
    const auto found = card.find(key);
    if (found == card.end() || !found->is_array()) return {};
    std::vector<liveset::TimedName> records;
    for (const json& entry : *found) {
        if (!entry.is_object()) return {};
        const auto beat = entry.find("beat");
        const auto name = entry.find("name");
        if (beat == entry.end() || !beat->is_number() || name == entry.end() || !name->is_string()) return {};
        records.push_back({music::BeatPosition::fromBeats(beat->get<double>()), name->get<std::string>()});
    }
    return records;
}

std::vector<std::string> readControlLaneNames(const json& card)
{
    const auto found = card.find("controlLanes");
    if (found == card.end() || !found->is_array()) return {};
    std::vector<std::string> names;
    for (const json& lane : *found) {
        if (!lane.is_object()) return {};
        const auto name = lane.find("name");
        // A lane without a readable name keeps its place as an empty string, which starts with
        // none of the prefixes looked for. Only an entry that is not an object empties the list.
        names.push_back(name != lane.end() && name->is_string() ? name->get<std::string>() : std::string());
    }
    return names;
}

std::optional<CheckedCard> readCard(const fs::path& file)
{
    json card;
    try {
        // Reading and parsing share one handler, so an unreadable file and malformed JSON both end
        // as an absent card.
        card = json::parse(readFile(file));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Valid JSON may still be an array or a number. Without this test it would pass as a card with
    // every field at its default.
    if (!card.is_object()) return std::nullopt;
    return CheckedCard{readVersion(card), readCueRecords(card, "sections"), readCueRecords(card, "cues"), readControlLaneNames(card)};
}

std::string entryText(const liveset::TimedName& entry) { return entry.name + " @" + music::xmlNumber(entry.beat.beats()); }

bool anyStartsWith(const std::vector<std::string>& names, std::string_view prefix)
{
    for (const std::string& name : names)
        if (name.starts_with(prefix)) return true;
    return false;
}

}  // namespace

std::string CardMismatch::description() const { return field + ": card says " + card + ", file has " + file; }

void compareCueLists(std::string_view label, const std::vector<liveset::TimedName>& card, const std::vector<liveset::TimedName>& set,
                     std::vector<CardMismatch>& mismatches)
{
    // Entries are paired by index, so after one insertion every later pair would differ. The two
    // counts say more, and the pairs are not looked at.
    if (card.size() != set.size()) {
        mismatches.push_back({std::string(label), std::to_string(card.size()), std::to_string(set.size())});
        return;
    }
    for (size_t i = 0; i < card.size(); ++i) {
        // The tolerance is inclusive and in beats. "Verse" at 16 against "Verse" at 16.5 is half a
        // beat apart and gives the row "Verse @16" / "Verse @16.5"; later pairs are then left
        // unread.
        if (card[i].name == set[i].name && std::abs((card[i].beat - set[i].beat).beats()) <= kBeatTolerance) continue;
        mismatches.push_back({std::string(label), entryText(card[i]), entryText(set[i])});
        return;
    }
}

std::optional<std::vector<CardMismatch>> verifySongCard(const fs::path& als, const Environment& environment)
{
    const std::vector<CardMismatch> missingCard = {{"card", "missing", "-"}};
    const std::optional<fs::path> cardFile = library::existingSongCardURL(als, environment);
    const std::optional<CheckedCard> card = cardFile ? readCard(*cardFile) : std::nullopt;
    if (!card) return missingCard;

    const std::optional<ALSDocument> document = openSetQuietly(als);
    // Absent means the set could not be read, while an empty vector means that card and set agree.
    // Callers have to keep the two apart.
    if (!document) return std::nullopt;
    const pugi::xml_node root = document->root();

    std::vector<CardMismatch> mismatches;
    compareCueLists("sections", card->sections, liveset::clipsOnTrack(root, "SECTIONS +CC"), mismatches);
    compareCueLists("cues", card->cues, liveset::rowsWithText(liveset::clipsOnTrack(root, "+GUIDE"), [](const liveset::TimedName& cue) { return cue.name; }),
                    mismatches);

    if (card->version >= kLaneRowsFromVersion) {
        std::vector<std::string> trackNames;
        for (pugi::xml_node track : XMLElement::childElements(XMLElement::elementAtPath(root, "LiveSet/Tracks"))) {
            if (auto name = XMLElement::valueAtPath(track, "Name/EffectiveName")) trackNames.push_back(std::move(*name));
        }
        for (std::string_view prefix : {"SECTIONS +CC", "+GUIDE", "+LOOPGUIDE"}) {
            const bool inSet = anyStartsWith(trackNames, prefix);
            const bool onCard = anyStartsWith(card->controlLaneNames, prefix);
            // Only presence counts: two guide tracks in the set against one lane on the card still
            // agree. The prefix test is case-sensitive on both sides.
            if (inSet == onCard) continue;
            mismatches.push_back({"lane " + std::string(prefix), onCard ? "present" : "absent", inSet ? "present" : "absent"});
        }
    }
    return mismatches;
}

}  // namespace selvy::racks
