/*
 * Keeps the user's sound choices in a JSON file in the app folder. Reading is lenient: read falls
 * back to defaults when the file is missing or not a JSON object, and fromJSON replaces or drops
 * single values of the wrong type. Saving is careful with what it does not know: save compares the
 * old file with knownKeys, carries unknown keys over through extraKeys and mergeKeys, and sets
 * aside a damaged file before writing. update joins the two as read, change, save. The functions
 * for AbleSetTransfer at the end answer which parts are transferred and from where.
 */
#include "packs/SoundLibrary.h"

#include "foundation/AtomicFile.h"
#include "foundation/FileError.h"
#include "foundation/Sha256.h"
#include "foundation/Text.h"
#include "packs/GuidePack.h"
#include "packs/OwnRecordings.h"

#include <cmath>
#include <limits>
#include <system_error>

namespace selvy {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Part = SoundLibrary::AbleSetTransfer::Part;

namespace {

constexpr const char* fileName = "sound-library.json";
// Lies beside the real file. Each later save that finds a damaged file writes its bytes here
// again.
constexpr const char* unreadableCopyName = "sound-library.json.unreadable";

// Indents by two spaces. The replace handler matters: with the default one, text that is not valid
// UTF-8, such as an odd path, would make dump throw and the save fail.
std::string dumpPretty(const json& value) { return value.dump(2, ' ', false, json::error_handler_t::replace); }

// Treats a null value like a missing key, so callers test one pointer for both. The pointer leads
// into object and is valid only as long as that stays alive and unchanged.
const json* member(const json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

std::optional<std::string> stringMember(const json& object, const char* key)
{
    const json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// The fallback also covers a value of the wrong type: "true" in quotes or a 1 does not count as a
// boolean.
bool boolMember(const json& object, const char* key, bool fallback)
{
    const json* value = member(object, key);
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

/// A whole number as JSON may write it (2 or 2.0); none for fractions and out-of-range values.
std::optional<int64_t> wholeNumber(const json& value)
{
    // The library reports unsigned numbers as integers too, so they are excluded here and get
    // their own range check below.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<int64_t>();
    if (value.is_number_unsigned()) {
        const uint64_t number = value.get<uint64_t>();
        // Anything above 9223372036854775807 would turn negative in the cast.
        if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(number);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Lets 2.0 through and refuses 2.5, as well as infinities and NaN, which cannot be cast.
        if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
        // The upper bound is excluded: 2^63 itself does not fit an int64_t, and the largest
        // int64_t has no exact double to compare with. Casting a value outside the range is
        // undefined behaviour.
        if (number < -9223372036854775808.0 || number >= 9223372036854775808.0) return std::nullopt;
        return static_cast<int64_t>(number);
    }
    return std::nullopt;
}

// Items that are not strings are skipped and the others keep their order, so ["A", 3, "B"] gives A
// and B. A missing or wrongly typed list is empty.
std::vector<std::string> stringList(const json& object, const char* key)
{
    std::vector<std::string> list;
    const json* value = member(object, key);
    if (!value || !value->is_array()) return list;
    for (const json& item : *value)
        if (item.is_string()) list.push_back(item.get<std::string>());
    return list;
}

// Reads a JSON object as a map. The convert function answers none for an item it cannot use, and
// only that entry is dropped, so one bad pad does not cost the user the others.
template <typename T, typename Convert>
std::map<std::string, T> dictionary(const json& object, const char* key, Convert convert)
{
    std::map<std::string, T> result;
    const json* value = member(object, key);
    if (!value || !value->is_object()) return result;
    for (const auto& [name, item] : value->items())
        if (std::optional<T> converted = convert(item)) result.emplace(name, *converted);
    return result;
}

/// An id for a group whose own is missing or unreadable, the same at every read of the same
/// group, so that reading an unchanged file twice gives equal libraries.
Uuid derivedId(const json& group)
{
    // Keys are dumped in sorted order and without spacing, so the layout of the file does not
    // affect the id; a change to the group's name, color or cues does.
    const std::string text = group.dump(-1, ' ', false, json::error_handler_t::replace);
    const std::array<uint8_t, 32> digest = sha256(text);
    Uuid id;
    // The digest has 32 bytes, more than an id takes, so only its front part is used.
    for (size_t i = 0; i < id.bytes.size(); ++i) id.bytes[i] = digest[i];
    // Sets the version digit to 5 and, two lines on, the standard variant bits, so the result has
    // the form of a regular name-based UUID. The other bits stay as hashed.
    id.bytes[6] = static_cast<uint8_t>((id.bytes[6] & 0x0F) | 0x50);
    id.bytes[8] = static_cast<uint8_t>((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

// Name, color and cues are required, and a group lacking one is dropped as a whole. An empty cue
// list is accepted, and a missing or unreadable id is replaced.
std::optional<SoundLibrary::CueGroup> cueGroup(const json& group)
{
    if (!group.is_object()) return std::nullopt;
    const auto name = stringMember(group, "name");
    const json* color = member(group, "color");
    const json* cues = member(group, "cues");
    if (!name || !color || !cues || !cues->is_array()) return std::nullopt;
    const auto colorIndex = wholeNumber(*color);
    if (!colorIndex) return std::nullopt;

    SoundLibrary::CueGroup decoded;
    const auto idText = stringMember(group, "id");
    const auto id = idText ? Uuid::parse(*idText) : std::nullopt;
    // A derived id is written out by the next save, and from then on it is read like any other, so
    // it no longer follows the content.
    decoded.id = id ? *id : derivedId(group);
    decoded.name = *name;
    decoded.color = *colorIndex;
    decoded.cues = stringList(group, "cues");
    return decoded;
}

// Each switch passes its own default as the fallback, so a file without a key gives the same
// result as a fresh AbleSetTransfer.
SoundLibrary::AbleSetTransfer transfer(const json& object)
{
    SoundLibrary::AbleSetTransfer decoded;
    if (!object.is_object()) return decoded;
    decoded.source = stringMember(object, "source");
    decoded.partSources = dictionary<std::string>(object, "partSources", [](const json& item) -> std::optional<std::string> {
        if (!item.is_string()) return std::nullopt;
        return item.get<std::string>();
    });
    decoded.cues = boolMember(object, "cues", decoded.cues);
    decoded.canvases = boolMember(object, "canvases", decoded.canvases);
    decoded.canvasNames = stringList(object, "canvasNames");
    decoded.customStyles = boolMember(object, "customStyles", decoded.customStyles);
    decoded.scripting = boolMember(object, "scripting", decoded.scripting);
    decoded.settings = boolMember(object, "settings", decoded.settings);
    decoded.settingsNames = stringList(object, "settingsNames");
    return decoded;
}

// The counterpart of transfer; both must use the same keys. The source is left out when there is
// none, while the other keys are written even when empty.
json transferJSON(const SoundLibrary::AbleSetTransfer& transfer)
{
    json object = json::object();
    if (transfer.source) object["source"] = *transfer.source;
    object["partSources"] = json(transfer.partSources);
    object["cues"] = transfer.cues;
    object["canvases"] = transfer.canvases;
    object["canvasNames"] = transfer.canvasNames;
    object["customStyles"] = transfer.customStyles;
    object["scripting"] = transfer.scripting;
    object["settings"] = transfer.settings;
    object["settingsNames"] = transfer.settingsNames;
    return object;
}

/// Every key this version writes, with null where the value is data rather than structure:
/// a key found here is never carried over from the old file, so a wrongly typed value or a
/// removed pad name does not come back.
const json& knownKeys()
{
    // Must list each key that toJSON and transferJSON write. If "packPath" were missing here, a
    // pack path the user cleared would count as unknown and be carried back from the old file.
    static const json known = [] {
        json ableSet = json::object();
        for (const char* key : {"source", "partSources", "cues", "canvases", "canvasNames", "customStyles", "scripting",
                                "settings", "settingsNames"})
            ableSet[key] = nullptr;
        json top = json::object();
        for (const char* key : {"packPath", "guideVoice", "clickFamily", "clickPadFamilies", "clickPitches",
                                "clickPadMutes", "guidePadOrder", "guideCueGroups"})
            top[key] = nullptr;
        // Given as an object rather than null, so that extraKeys looks inside and keeps unknown
        // keys nested in "ableSet" as well.
        top["ableSet"] = ableSet;
        return top;
    }();
    return known;
}

// Prefers the Guide Samples folder and searches for an older pack folder only when that is absent.
// With neither, the pack path stays unset.
SoundLibrary defaults(const fs::path& userLibrary)
{
    SoundLibrary library;
    const fs::path packs = GuidePack::guideSamplesFolderURL(userLibrary);
    std::error_code ec;
    if (fs::exists(packs, ec))
        library.packPath = packs.string();
    else if (auto legacy = GuidePack::findLegacyPackFolder())
        library.packPath = legacy->string();
    return library;
}

}  // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. Callers that want to edit the groups need a copy of their own.
const std::vector<SoundLibrary::CueGroup>& SoundLibrary::defaultCueGroups()
{
    static const std::vector<CueGroup> groups = [] {
        auto group = [](const char* name, int64_t color, std::vector<std::string> cues) {
            CueGroup made;
            made.name = name;
            made.color = color;
            made.cues = std::move(cues);
            return made;
        };
        return std::vector<CueGroup>{
            group("Structure", 13,
                  {"INTRO", "VERSE", "PRE-CHORUS", "CHORUS", "POST-CHORUS", "REFRAIN", "BRIDGE", "TAG", "VAMP", "TURNAROUND",
                   "INTERLUDE", "INSTRUMENTAL", "BREAKDOWN", "SOLO", "OUTRO", "ENDING", "BIG ENDING"}),
            group("Performance", 5,
                  {"BUILD", "SLOWLY BUILD", "CONTINUE TO BUILD", "ALL IN", "FULL BAND", "HITS", "HOLD", "SOFTLY", "SWELL",
                   "BREAK", "LAST TIME", "KEY CHANGE UP", "KEY CHANGE DOWN", "ACAPELLA", "AD LIB", "RAP", "WORSHIP FREELY",
                   "EXHORTATION"}),
            group("Instruments", 9, {"DRUMS IN", "DRUMS", "DRUM SOLO", "KICK", "CYMBALS", "BASS", "GUITAR IN", "KEYS"}),
            group("Count", 41, {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT"}),
        };
    }();
    return groups;
}

fs::path SoundLibrary::fileURL(const fs::path& userLibrary) { return GuidePack::appFolder(userLibrary) / fileName; }

SoundLibrary SoundLibrary::load(const fs::path& userLibrary) { return read(userLibrary); }

// Does not throw for a missing, unreadable or malformed file. It writes nothing either: defaults
// reach the disk only with a later save.
SoundLibrary SoundLibrary::read(const fs::path& userLibrary)
{
    std::string bytes;
    try {
        bytes = readFile(fileURL(userLibrary));
    } catch (const FileError&) {
        return defaults(userLibrary);
    }
    // With exceptions turned off, broken JSON gives a discarded value, which fails the object test
    // below just as a valid array or number does.
    const json object = json::parse(bytes, nullptr, false);
    if (!object.is_object()) return defaults(userLibrary);
    SoundLibrary library = fromJSON(object);
    // A pack folder stored relative (by hand, or by a run given a relative User Library) is read
    // from the file's own folder, never from the working folder of whoever reads it: the guide
    // samples' paths go into every set built.
    if (library.packPath && !library.packPath->empty() && fs::path(*library.packPath).is_relative())
        library.packPath = (fileURL(userLibrary).parent_path() / *library.packPath).lexically_normal().string();
    return library;
}

void SoundLibrary::save(const SoundLibrary& library, const fs::path& userLibrary)
{
    const fs::path folder = GuidePack::appFolder(userLibrary);
    std::error_code ignored;
    // A failure here is not handled on its own, because the write into the missing folder then
    // fails and is caught below.
    fs::create_directories(folder, ignored);
    const fs::path file = folder / fileName;

    // The fresh data is the base and the old file may only add to it, so a choice made now is not
    // overwritten by an older one.
    json data = library.toJSON();
    std::string existingBytes;
    bool existingRead = false;
    try {
        existingBytes = readFile(file);
        existingRead = true;
    } catch (const FileError&) {
        // No file yet, or one we cannot read (and then most likely cannot replace either).
    }
    if (existingRead) {
        const json existing = json::parse(existingBytes, nullptr, false);
        if (existing.is_object()) {
            // Keeps settings written by another version of the program: an unknown "theme" in the
            // old file is still there after this save.
            if (auto extra = extraKeys(existing, knownKeys())) mergeKeys(*extra, data);
        } else if (!existingBytes.empty()) {
            // The user's choices may still be recoverable from a damaged file by hand: keep
            // it before the fresh data takes its place, or write nothing.
            try {
                writeFileAtomically(folder / unreadableCopyName, existingBytes);
            } catch (const FileError&) {
                return;
            }
        }
    }
    try {
        writeFileAtomically(file, dumpPretty(data));
    } catch (const FileError&) {
        // The file stays as it was; the next save tries again.
    }
}

// Starts from the file rather than from a library in memory, so choices saved since then are kept.
// If change throws, nothing is written. The answer is the changed library, also when the write did
// not succeed.
SoundLibrary SoundLibrary::update(const fs::path& userLibrary, const std::function<void(SoundLibrary&)>& change)
{
    SoundLibrary library = read(userLibrary);
    change(library);
    save(library, userLibrary);
    return library;
}

// An empty path counts as no pack, so callers never get an empty path to join names to.
std::optional<fs::path> SoundLibrary::packURL() const
{
    if (!packPath || packPath->empty()) return std::nullopt;
    return fs::path(*packPath);
}

json SoundLibrary::toJSON() const
{
    json object = json::object();
    // Left out when unset, rather than written as null.
    if (packPath) object["packPath"] = *packPath;
    object["guideVoice"] = guideVoice;
    object["clickFamily"] = clickFamily;
    object["clickPadFamilies"] = json(clickPadFamilies);
    object["clickPitches"] = json(clickPitches);
    object["clickPadMutes"] = json(clickPadMutes);
    object["guidePadOrder"] = guidePadOrder;
    json groups = json::array();
    for (const CueGroup& group : guideCueGroups)
        groups.push_back({{"id", group.id.text()}, {"name", group.name}, {"color", group.color}, {"cues", group.cues}});
    object["guideCueGroups"] = std::move(groups);
    object["ableSet"] = transferJSON(ableSet);
    return object;
}

// Accepts any JSON: a value that is not an object gives a default library, and each field is
// judged by itself. Relative pack paths are left as they are, since only read knows the folder
// they refer to.
SoundLibrary SoundLibrary::fromJSON(const json& object)
{
    SoundLibrary library;
    if (!object.is_object()) return library;
    library.packPath = stringMember(object, "packPath");
    library.guideVoice = stringMember(object, "guideVoice").value_or("");
    library.clickFamily = stringMember(object, "clickFamily").value_or("");
    library.clickPadFamilies = dictionary<std::string>(object, "clickPadFamilies", [](const json& item) -> std::optional<std::string> {
        if (!item.is_string()) return std::nullopt;
        return item.get<std::string>();
    });
    library.clickPitches = dictionary<int64_t>(object, "clickPitches", wholeNumber);
    library.clickPadMutes = dictionary<bool>(object, "clickPadMutes", [](const json& item) -> std::optional<bool> {
        if (!item.is_boolean()) return std::nullopt;
        return item.get<bool>();
    });
    library.guidePadOrder = stringList(object, "guidePadOrder");

    std::vector<CueGroup> groups;
    if (const json* list = member(object, "guideCueGroups"); list && list->is_array())
        for (const json& item : *list)
            if (auto group = cueGroup(item)) groups.push_back(std::move(*group));
    // Groups are never left empty: a list that is missing, empty or holds no readable group gives
    // the default ones. One readable group is enough to keep the user's list.
    library.guideCueGroups = groups.empty() ? defaultCueGroups() : std::move(groups);

    if (const json* ableSet = member(object, "ableSet")) library.ableSet = transfer(*ableSet);
    return library;
}

// Collects what existing holds and known does not, level by level. With "theme" unknown,
// {"guideVoice": 5, "theme": "dark", "ableSet": {"cues": true, "x": 1}} gives {"theme": "dark",
// "ableSet": {"x": 1}}. Answers none rather than an empty object, so no empty shells are merged
// in.
std::optional<json> SoundLibrary::extraKeys(const json& existing, const json& known)
{
    json result = json::object();
    if (!existing.is_object()) return std::nullopt;
    for (const auto& [key, value] : existing.items()) {
        const auto counterpart = known.is_object() ? known.find(key) : known.end();
        if (!known.is_object() || counterpart == known.end()) {
            result[key] = value;
        } else if (value.is_object() && counterpart->is_object()) {
            // Reached only when both sides are objects. A known key whose entry is null is dropped
            // whole, with all its content, which is how a removed pad name stays removed.
            if (auto inner = extraKeys(value, *counterpart)) result[key] = std::move(*inner);
        }
    }
    if (result.empty()) return std::nullopt;
    return result;
}

// Adds only what target lacks. Where both sides have a key, target's value stays, and two objects
// are merged one level down.
void SoundLibrary::mergeKeys(const json& extra, json& target)
{
    if (!extra.is_object() || !target.is_object()) return;
    for (const auto& [key, value] : extra.items()) {
        const auto present = target.find(key);
        if (present == target.end())
            target[key] = value;
        else if (present->is_object() && value.is_object())
            mergeKeys(value, *present);
    }
}

// A part's own path goes before the shared one. An empty text counts as unset in both places, so
// clearing a part's path falls back to the shared source.
std::optional<fs::path> SoundLibrary::AbleSetTransfer::sourceURL(Part part) const
{
    if (const auto own = partSources.find(std::string(rawValue(part))); own != partSources.end() && !own->second.empty())
        return fs::path(own->second);
    if (source && !source->empty()) return fs::path(*source);
    return std::nullopt;
}

// Tells a part's own path from the shared one, which sourceURL does not reveal. The test must
// match the first one there.
bool SoundLibrary::AbleSetTransfer::hasOwnSource(Part part) const
{
    const auto own = partSources.find(std::string(rawValue(part)));
    return own != partSources.end() && !own->second.empty();
}

bool SoundLibrary::AbleSetTransfer::isEnabled(Part part) const
{
    switch (part) {
    case Part::canvases: return canvases;
    case Part::customStyles: return customStyles;
    case Part::scripting: return scripting;
    case Part::settings: return settings;
    }
    return false;
}

// The part's switch comes first: with it off, no name is included whatever the list holds.
bool SoundLibrary::AbleSetTransfer::includes(Part part, std::string_view name) const
{
    if (!isEnabled(part)) return false;
    const std::vector<std::string>* names = part == Part::settings ? &settingsNames : part == Part::canvases ? &canvasNames : nullptr;
    // An empty list means everything, not nothing, and parts without a list are taken whole. With
    // "Main" as the only entry, "main" is included and "Other" is not.
    if (!names || names->empty()) return true;
    for (const std::string& entry : *names)
        if (Text::caseInsensitiveCompare(entry, name) == 0) return true;
    return false;
}

// These texts are the keys of partSources in the saved file, so changing one would cut users off
// from the paths they stored under it.
std::string_view rawValue(Part part)
{
    switch (part) {
    case Part::canvases: return "canvases";
    case Part::customStyles: return "customStyles";
    case Part::scripting: return "scripting";
    case Part::settings: return "settings";
    }
    return "";
}

std::optional<Part> partFromRawValue(std::string_view raw)
{
    // Goes through rawValue, so only the exact spelling matches and a part missing from allParts
    // is not found.
    for (Part part : SoundLibrary::AbleSetTransfer::allParts)
        if (rawValue(part) == raw) return part;
    return std::nullopt;
}

// Separate from label, though most texts agree: the folder is "Custom Styles" while the label
// reads "Custom styles".
std::string_view folderName(Part part)
{
    switch (part) {
    case Part::canvases: return "Canvases";
    case Part::customStyles: return "Custom Styles";
    case Part::scripting: return "Scripting";
    case Part::settings: return "Settings";
    }
    return "";
}

std::string_view label(Part part)
{
    switch (part) {
    case Part::canvases: return "Canvases";
    case Part::customStyles: return "Custom styles";
    case Part::scripting: return "Scripting";
    case Part::settings: return "Settings";
    }
    return "";
}

// Must name the same parts for which includes picks a list; for others, a list of names would have
// no effect.
bool hasNameList(Part part) { return part == Part::canvases || part == Part::settings; }

}  // namespace selvy
