/*
 * Brings the cue names in a Live set and in its song card to their canonical spelling and reports
 * each change as a `Rename`. `respellSong` drives both halves: it finds the card, then runs
 * `respellSet` on the set and `respellCard` on the card. Both compare each name with
 * `canonicalName`, change the loaded copy in memory and touch the disk only for `Write::yes` with
 * at least one rename. A run with `Write::no` therefore lists the renames and leaves both files
 * alone.
 */
#include "cuenames/CueNameSpelling.h"

#include "foundation/Environment.h"
#include "library/SongCardLocation.h"
#include "library/SongCardStamps.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileError.h"
#include "library/SongBackup.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "library/SetTitles.h"

#include <array>
#include <nlohmann/json.hpp>
#include <system_error>

namespace selvy::CueNameSpelling {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Matched exactly, letter case included, against the start of a track's name: "+GUIDE 2" counts,
// "Guide" does not. No entry begins with another, so their order does not affect the match.
constexpr std::array<std::string_view, 4> kControlPrefixes{"SECTIONS", "+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"};

/// Re-spells the "Value" of an element when it holds a non-empty name that needs it.
void respellValue(pugi::xml_node element, const std::string& context, std::vector<Rename>& renames)
{
    const auto value = XMLElement::attributeValue(element, "Value");
    if (!value || value->empty()) return;
    const std::string spelled = canonicalName(*value);
    if (spelled == *value) return;
    XMLElement::setAttributeValue(element, "Value", spelled);
    renames.push_back({context, *value, spelled});
}

// One item of another type makes the whole list fail, so callers leave a mixed list untouched
// rather than respell part of it. An empty array passes.
bool isArrayOf(const json& value, json::value_t type)
{
    if (!value.is_array()) return false;
    for (const json& item : value)
        if (item.type() != type) return false;
    return true;
}

void respellString(json& value, const std::string& context, std::vector<Rename>& renames)
{
    const std::string old = value.get<std::string>();
    const std::string spelled = canonicalName(old);
    if (spelled == old) return;
    value = spelled;
    renames.push_back({context, old, spelled});
}

}  // namespace

bool needsRespelling(std::string_view label) { return canonicalName(label) != label; }

// The returned list is the same for either `write` value; a set without a root element gives an
// empty one.
std::vector<Rename> respellSet(const fs::path& set, Write write)
{
    ALSDocument document = ALSDocument::load(set);
    const pugi::xml_node root = document.root();
    if (!root) return {};
    std::vector<Rename> renames;

    for (const pugi::xml_node locator : XMLElement::descendantsNamed(root, "Locator")) {
        const pugi::xml_node name = XMLElement::firstChildNamed(locator, "Name");
        // A title locator carries a song's name, which is no cue however it reads.
        if (SetTitles::isTitleLocatorName(XMLElement::attributeValue(name, "Value").value_or(""))) continue;
        respellValue(name, "locator", renames);
    }

    const pugi::xml_node tracks = XMLElement::firstChildNamed(XMLElement::firstChildNamed(root, "LiveSet"), "Tracks");
    for (const pugi::xml_node track : XMLElement::childElements(tracks)) {
        const std::string trackName = XMLElement::valueAtPath(track, "Name/EffectiveName").value_or("");
        // Stays empty for a track that is no control track, whose pads and clips are then left
        // alone. Otherwise it also labels the clip renames: a clip on "+GUIDE 2" is reported under
        // "+GUIDE".
        std::string_view prefix;
        for (std::string_view candidate : kControlPrefixes)
            if (trackName.rfind(candidate, 0) == 0) {
                prefix = candidate;
                break;
            }
        if (prefix.empty()) continue;
        for (const pugi::xml_node branch : XMLElement::descendantsNamed(track, "DrumBranch")) {
            // A pad holds its name in two places, so one pad can add two renames.
            respellValue(XMLElement::elementAtPath(branch, "Name/EffectiveName"), "pad", renames);
            respellValue(XMLElement::elementAtPath(branch, "Name/UserName"), "pad", renames);
        }
        for (const pugi::xml_node clip : XMLElement::descendantsNamed(track, "MidiClip"))
            respellValue(XMLElement::firstChildNamed(clip, "Name"), std::string(prefix), renames);
    }

    if (write == Write::yes && !renames.empty()) {
        // Must come before the write: until then the changes exist only in `document`, and the
        // file on disk still has the old names.
        [[maybe_unused]] const fs::path backup = SongBackup::ensure(set);
        document.write(set);
    }
    return renames;
}

std::vector<Rename> respellCard(const fs::path& card, Write write)
{
    std::string bytes;
    try {
        bytes = readFile(card);
    } catch (const FileError&) {
        // A card that cannot be read counts as having nothing to respell, whereas one that is read
        // but does not parse throws below.
        return {};
    }
    json object;
    try {
        object = json::parse(bytes);
    } catch (const json::parse_error& e) {
        throw FileError(card, "The song card \"" + card.string() + "\" is not valid JSON: " + e.what());
    }
    if (!object.is_object()) return {};
    std::vector<Rename> renames;

    for (const char* key : {"songMap", "sections", "cues"}) {
        auto found = object.find(key);
        if (found == object.end() || !isArrayOf(*found, json::value_t::object)) continue;
        for (json& item : *found) {
            auto name = item.find("name");
            if (name != item.end() && name->is_string()) respellString(*name, std::string("card ") + key, renames);
        }
    }
    for (const char* key : {"guidePads", "clickPads"}) {
        auto found = object.find(key);
        if (found == object.end() || !isArrayOf(*found, json::value_t::string)) continue;
        for (json& entry : *found) respellString(entry, std::string("card ") + key, renames);
    }
    if (auto arrangements = object.find("arrangements");
        arrangements != object.end() && isArrayOf(*arrangements, json::value_t::object)) {
        for (json& arrangement : *arrangements) {
            auto sections = arrangement.find("sections");
            if (sections == arrangement.end() || !isArrayOf(*sections, json::value_t::object)) continue;
            for (json& section : *sections) {
                auto renameTo = section.find("renameTo");
                if (renameTo != section.end() && renameTo->is_string()) respellString(*renameTo, "card arrangement", renames);
            }
        }
    }

    // The whole object is written back, so members not respelled keep their values. Invalid UTF-8
    // is replaced in the output instead of making `dump` throw.
    if (write == Write::yes && !renames.empty())
        writeFileAtomically(card, object.dump(-1, ' ', false, json::error_handler_t::replace));
    return renames;
}

std::vector<Rename> respellSong(const fs::path& set, Write write, const Environment& environment)
{
    // Without an existing card this is the path a card would have, and the check below then finds
    // nothing there.
    const fs::path card = library::existingSongCardURL(set, environment).value_or(library::songCardURL(set, environment));
    std::error_code ec;
    const bool hasCard = fs::exists(card, ec);
    // A card that cannot be parsed stops the song before its set is changed.
    if (hasCard && write == Write::yes) respellCard(card, Write::no);

    std::vector<Rename> renames = respellSet(set, write);
    if (!hasCard) return renames;
    const std::vector<Rename> cardRenames = respellCard(card, write);
    // A card left as it was must not look older than the set just rewritten.
    if (write == Write::yes && !renames.empty() && cardRenames.empty()) library::markCardCurrent(set, environment);
    renames.insert(renames.end(), cardRenames.begin(), cardRenames.end());
    return renames;
}

}  // namespace selvy::CueNameSpelling
